// Socket helpers over BSD sockets for IPv4 TCP: set-up, options, raw and typed transfers
// (integers most significant byte first, NUL-terminated texts, floats as length + "%g"
// text), bounded receives, waiting, address texts and kernel receive time stamps.
// Diagnostics go to standard error; a process-wide failure flag reports failed transfers.
#pragma once

#include <cstddef>

struct sockaddr;
struct sockaddr_in;

// Process-wide state.
int BtSocketFailed();
void BtSocketSetFailed(int failed);
// Called with `argument` just before a failed transfer sets the failure flag; null: none.
typedef void (*BtSocketErrorCallback)(unsigned long argument);
void BtSocketSetErrorCallback(BtSocketErrorCallback callback, unsigned long argument);
// 0: blocking receives are not bounded; otherwise BtSocketRecvAllTimed and the typed
// receives give up this many seconds after their call. The limit is kept by waiting on
// the socket, never with an alarm: it holds on any thread under any signal mask, and the
// program's own alarm and timers are left alone.
void BtSocketSetAlarmSeconds(int seconds);
// The alarm seconds, also stored through `seconds` when it is given.
int BtSocketAlarmSeconds(int* seconds);
// A SIGALRM handler for a program that bounds receives with an alarm of its own: marks
// that the alarm fired, which ends the receive under way.
void BtSocketAlarmHandler(int signal);

// Set-up. Descriptors are ints; -1 means failure unless said otherwise.
int BtSocketCreate();                       // IPv4 stream socket, close-on-exec
int BtSocketBind(int sock, int port);       // any local address; the socket or -1
int BtSocketListen(int sock, int backlog);  // 0 or -1
int BtSocketCreateServer(int port, int backlog, bool reuseAddress);
int BtSocketCreateServerReuse(int port, int backlog);
int BtSocketCreateServerNoReuse(int port, int backlog);
int BtSocketAccept(int sock);
int BtSocketAcceptIfReady(int sock);  // -1 when no connection is waiting
// Resolves host; false, with h_errno as the look-up left it, when it is not found.
bool BtMakeSocketAddress(sockaddr_in* address, const char* host, int port);
// True when connected or, for a non-blocking socket, when the connection is under way.
bool BtSocketConnect(int sock, const char* host, int port);
int BtSocketShutdownWrite(int sock);
// Abortive close: unsent data is discarded.
int BtSocketClose(int sock);
int BtCloseDescriptor(int fd);

// Options and descriptor modes. A failing fcntl is fatal (message, then abort).
int BtSocketSetReuseAddress(int sock, int value);
int BtSocketSetNoDelay(int sock, int value);
int BtSocketSetTimestamps(int sock, int value);
// Receive time-out in seconds (0: none).
int SetSocketTimeout(int sock, float seconds);
float BtSocketGetTimeout(int sock);
int BtSocketGetError(int sock);
bool BtSocketConnectionWasRefused(int sock);
int BtSetNonBlocking(int fd, bool on);
int BtMakeBlocking(int fd);
int BtMakeNonBlocking(int fd);
bool BtIsNonBlocking(int fd);
// Adds synchronous writes to the descriptor's status flags.
int BtSetSyncWrites(int fd);

// Transfers.
// Sends all len bytes; on a blocking socket a send cut short by a signal of the program's
// own goes on with the rest. A non-blocking socket gets one send: a short count is the
// result, with the failure flag set.
int BtSocketSendAll(int sock, const void* data, unsigned len);
int BtSocketSendByte(int sock, int value);
int BtSocketSendInt16(int sock, int value);
int BtSocketSendInt32(int sock, int value);
int BtSocketSendString(int sock, const char* text);
int BtSocketSendFloat(int sock, float value);
int BtSocketSendSome(int sock, const void* data, std::size_t size);
int BtSocketRecv(int sock, void* buffer, int size);
int BtSocketRecvSome(int sock, void* buffer, std::size_t size);
// Receives until len bytes have arrived. A peer that closes first gives the count received
// so far with the failure flag clear; an error or the alarm gives -1 with the flag set
// (after the error callback). A signal of the program's own (a handler without
// SA_RESTART) ends no receive: it goes on.
int BtSocketRecvAll(int sock, void* buffer, int len);
// BtSocketRecvAll bounded by the alarm seconds when they are set.
int BtSocketRecvAllTimed(int sock, void* buffer, int len);
// The typed receivers give -1 (-1.0) when the failure flag is set afterwards. A value cut
// short by the peer's close sets the flag too (without the error callback).
int BtSocketRecvByte(int sock);   // 0..255
int BtSocketRecvInt16(int sock);  // sign-extended
int BtSocketRecvInt32(int sock);
// A NUL-terminated text of at most size - 1 characters, its NUL taken off the connection.
// A longer text loses no byte: the buffer keeps its first size - 1 characters, terminated,
// the rest stays on the connection for the next receive, the failure flag is set and the
// result is null. Null, with the flag set, also when the connection fails or ends first.
char* BtSocketRecvString(int sock, char* buffer, int size);
float BtSocketRecvFloat(int sock);
// Receives and discards count bytes; false, with the failure flag set, at the first
// failure or short receive.
bool BtSocketSkip(int sock, int count);
int BtSocketRecvAllWithTimeout(int sock, void* buffer, int len, int* timedOut, float seconds);
int BtSocketRecvWithTimeout(int sock, void* buffer, std::size_t size, float seconds);
// One receive; the kernel's receive time in *stamp (-1.0 when there is none).
int BtSocketRecvWithTimestamp(int sock, void* buffer, int size, double* stamp);

// Waiting. A negative `seconds` waits without time-out.
int BtSocketWaitReadableSet(const int* socks, int* ready, int n, int seconds, int microseconds);
int BtSocketWaitAnyReadable(const int* socks, int n, int seconds, int microseconds);
int BtSocketWaitReadable(int sock, int seconds, int microseconds);
int BtSocketPollReadable(int sock);
int BtSocketWaitWritable(int sock, int seconds, int microseconds);
int BtSocketPollWritable(int sock);
int BtSocketPollException(int sock);

// Addresses and names. Address buffers hold at least 17 bytes.
int BtSocketGetSockPort(int sock);
char* BtSocketGetPeerName(const sockaddr* address, char* buffer);
char* BtSocketGetLocalAddress(int sock, char* buffer);
char* BtSocketGetRemoteAddress(int sock, char* buffer);
bool BtResolveHostAddress(char* out, const char* host);
// The resolver's text for the current h_errno, cut to fit `size` bytes.
void BtHostErrorText(char* buffer, int size);
