// Replacing a file through a temporary file beside it.
#include "toolkit/file_replace.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/fd_out_buffer.h"
#include "toolkit/file.h"
#include "toolkit/signal_cleanup.h"
#include "toolkit/str_util.h"
#include "toolkit/system.h"

namespace {

BtJointCommit* g_joint = nullptr;  // the holder of renames, while one lives
int g_syncFault = 0;               // the test seam's errno for syncs

void postErrno(BtMessageList& list, int error) {
    char* text = BtStrError(error);
    list.addError("%s", text);
    free(text);
}

void postUnableToWrite(BtMessageList& list, const BtStr& target, int error) {
    if (error) postErrno(list, error);
    BtAddError(list, "Unable to write \"%s\".", target.c_str());
}

BtStr dirOf(const BtStr& path) {
    BtStr dir = BtFileDirName(path.c_str());
    return dir.isNull() || dir.length() == 0 ? BtStr(".") : dir;
}

// Follows a chain of symbolic links to the name that is finally written, which may not
// exist yet (a dangling link creates the file it names). 0 or an error number.
int followLinks(const BtStr& path, BtStr* real) {
    BtStr current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            *real = current;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *real = current;
            return 0;
        }
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        ssize_t n = readlink(current.c_str(), link.data(), link.size() - 1);
        if (n < 0) return errno;
        BtStr next(link.data(), static_cast<int>(n));
        current = next.length() > 0 && next.c_str()[0] == '/' ? next : BtJoinPath(dirOf(current), next);
    }
    return ELOOP;
}

// A descriptor above the standard three, so that it cannot reach a child as one of them.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int error = errno;
    close(fd);
    errno = error;
    return moved;
}

// Creates a fresh file in `dir` with a short fixed prefix and suffix, so that a target
// of any valid name gets a valid temporary one. The kernel applies the umask to `mode`.
int createTemp(const BtStr& dir, mode_t mode, BtStr* name) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char bytes[6];
        if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes)
            for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
        char middle[7];
        for (int i = 0; i < 6; ++i) middle[i] = kChars[bytes[i] % (sizeof kChars - 1)];
        middle[6] = '\0';
        BtStr candidate = BtJoinPath(dir, BtStr(".vn") + middle + ".tmp");
        int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            *name = candidate;
            return aboveStandard(fd);
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Copies the whole file `source` to the end of `fd`. 0 or an error number.
int copyInto(const BtStr& source, int fd) {
    int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return errno;
    std::vector<char> block(65536);
    int error = 0;
    for (;;) {
        ssize_t got = read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) error = errno;
            break;
        }
        for (ssize_t done = 0; done < got && !error;) {
            ssize_t put = write(fd, block.data() + done, static_cast<std::size_t>(got - done));
            if (put > 0)
                done += put;
            else if (put == 0 || errno != EINTR)
                error = put < 0 ? errno : EIO;
        }
        if (error) break;
    }
    close(in);
    return error;
}

// fsync where the file kind has it: devices and pipes do not.
bool syncFd(int fd) {
    if (g_syncFault) {
        errno = g_syncFault;
        return false;
    }
    if (fsync(fd) == 0) return true;
    return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
}

void syncDirectory(const BtStr& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

// ---------------------------------------------------------------- descriptor level

BtReplacedFile::~BtReplacedFile() {
    discard();
}

void BtReplacedFile::closeFd() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
}

bool BtReplacedFile::open(const char* targetArg, BtMessageList& list, unsigned newMode, BtReplaceStart start) {
    // Kept before anything is released: the name may be this file's own target().
    m_target = BtStr(targetArg ? targetArg : "");
    discard();
    const char* target = m_target.c_str();
    m_inPlace = false;
    if (m_target.length() == 0) {
        postUnableToWrite(list, m_target, ENOENT);
        return false;
    }
    struct stat st;
    if (stat(target, &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            postUnableToWrite(list, m_target, EISDIR);
            return false;
        }
        // Devices, FIFOs, sockets and what a /proc link names: written where they are. A
        // reader that goes away fails the save, not the process (the writes see to that).
        const int keep = start == BtReplaceStart::Empty ? O_TRUNC : start == BtReplaceStart::AfterOld ? O_APPEND : 0;
        // A FIFO's open waits for its reader; a signal of the program's own (a handler
        // without SA_RESTART) only interrupts the wait.
        int fd;
        do {
            fd = ::open(target, O_WRONLY | keep | O_CLOEXEC | O_NOCTTY);
        } while (fd < 0 && errno == EINTR);
        m_fd = aboveStandard(fd);
        if (m_fd < 0) {
            postUnableToWrite(list, m_target, errno);
            return false;
        }
        m_inPlace = true;
        return true;
    }
    int error = followLinks(m_target, &m_real);
    if (error) {
        postUnableToWrite(list, m_target, error);
        return false;
    }
    struct stat old;
    bool exists = stat(m_real.c_str(), &old) == 0;
    m_fd = createTemp(dirOf(m_real), exists ? 0600 : static_cast<mode_t>(newMode & 07777), &m_temp);
    if (m_fd < 0) {
        postUnableToWrite(list, m_target, errno);
        m_temp.setNull();
        return false;
    }
    m_cleanup = BtCleanupOnSignal(BtCleanupKind::File, m_temp.c_str());
    if (m_cleanup < 0) {
        // Recording is refused only when memory runs out: the save fails as it would on any
        // other allocation of its own, and leaves no temporary file behind.
        discard();
        throw std::bad_alloc();
    }
    if (exists) {
        // The new file is the old one's: same mode, and owner where we may set it.
        if (old.st_uid != geteuid() || old.st_gid != getegid())
            if (fchown(m_fd, old.st_uid, old.st_gid) != 0) { /* keeps ours */
            }
        fchmod(m_fd, old.st_mode & 07777);
        if (start != BtReplaceStart::Empty) {
            int copyError = copyInto(m_real, m_fd);
            if (!copyError && start == BtReplaceStart::OverOld && lseek(m_fd, 0, SEEK_SET) != 0) copyError = errno;
            if (copyError) {
                postUnableToWrite(list, m_target, copyError);
                discard();
                return false;
            }
        }
    }
    return true;
}

bool BtReplacedFile::commit(BtMessageList& list) {
    if (m_fd < 0) return false;
    int error = 0;
    if (!syncFd(m_fd)) error = errno;
    if (close(m_fd) != 0 && !error) error = errno;
    m_fd = -1;
    if (m_inPlace) {
        if (error) postUnableToWrite(list, m_target, error);
        return error == 0;
    }
    if (!error && g_joint) {
        // Renamed later, together with the other files of the run.
        g_joint->m_pending.push_back({m_target, m_real, m_temp, m_cleanup});
        m_cleanup = -1;
        m_temp.setNull();
        return true;
    }
    // Named before the rename: out of memory here the target is still untouched, while
    // after the rename nothing may fail.
    const BtStr dir = error ? BtStr() : dirOf(m_real);
    if (!error && rename(m_temp.c_str(), m_real.c_str()) != 0) error = errno;
    if (error) {
        postUnableToWrite(list, m_target, error);
        discard();
        return false;
    }
    BtForgetOnSignal(m_cleanup);
    m_cleanup = -1;
    m_temp.setNull();
    syncDirectory(dir);
    return true;
}

void BtReplacedFile::discard() {
    closeFd();
    if (!m_temp.isNull()) unlink(m_temp.c_str());
    m_temp.setNull();
    BtForgetOnSignal(m_cleanup);
    m_cleanup = -1;
}

// ---------------------------------------------------------------- joint commit

BtJointCommit::BtJointCommit() {
    g_joint = this;
}

BtJointCommit::~BtJointCommit() {
    discard();
    if (g_joint == this) g_joint = nullptr;
}

bool BtJointCommit::commit(BtMessageList& list) {
    if (g_joint == this) g_joint = nullptr;
    // Named before the first rename, so that running out of memory cannot stop the
    // renames half way.
    std::vector<BtStr> dirs;
    dirs.reserve(m_pending.size());
    for (const Pending& p : m_pending) dirs.push_back(dirOf(p.real));
    bool ok = true;
    for (Pending& p : m_pending) {
        if (ok && rename(p.temp.c_str(), p.real.c_str()) != 0) {
            postUnableToWrite(list, p.target, errno);
            ok = false;
        }
        if (!ok) unlink(p.temp.c_str());
        BtForgetOnSignal(p.cleanup);
    }
    if (ok)
        for (const BtStr& dir : dirs) syncDirectory(dir);
    m_pending.clear();
    return ok;
}

void BtJointCommit::discard() {
    for (const Pending& p : m_pending) {
        unlink(p.temp.c_str());
        BtForgetOnSignal(p.cleanup);
    }
    m_pending.clear();
}

namespace {

// Where replacing `path` puts its file: the folder the rename lands in (its device and
// inode, so that every link and ".." on the way is resolved as the kernel resolves it)
// and the last name there, after the links of the last component are followed. False
// when there is no such place (a missing folder, a name that is a folder).
struct ReplacedSlot {
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;
};

bool replacedSlotOf(const char* path, ReplacedSlot* slot) {
    BtStr real;
    if (followLinks(BtStr(path), &real) != 0) return false;
    const std::string text = real.c_str();
    const std::size_t slash = text.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    slot->name = slash == std::string::npos ? text : text.substr(slash + 1);
    if (slot->name.empty() || slot->name == "." || slot->name == "..") return false;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    slot->dev = st.st_dev;
    slot->ino = st.st_ino;
    return true;
}

}  // namespace

bool BtSameReplacedFile(const char* a, const char* b) {
    if (!a || !b) return false;
    struct stat sa, sb;
    const bool hasA = stat(a, &sa) == 0, hasB = stat(b, &sb) == 0;
    if (hasA && hasB) return S_ISREG(sa.st_mode) && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A name that does not exist yet (perhaps through a dangling link) is compared by the
    // place the replacement would create it in: names as texts differ through links to
    // folders, and ".." after such a link climbs out of the folder it reaches.
    ReplacedSlot slotA, slotB;
    if (!replacedSlotOf(a, &slotA) || !replacedSlotOf(b, &slotB)) return false;
    return slotA.dev == slotB.dev && slotA.ino == slotB.ino && slotA.name == slotB.name;
}

void BtInjectReplaceFault(int nthWrite, int error, bool failSync) {
    BtFdOutBuffer::failNthWrite(nthWrite, error);
    g_syncFault = failSync ? error : 0;
}

// ---------------------------------------------------------------- stream level

struct BtFileReplacer::Impl {
    BtCompOFStream out;
};

namespace {
std::ostream& failedStream() {
    static std::ofstream none;
    none.setstate(std::ios_base::badbit);
    return none;
}
}  // namespace

BtFileReplacer::BtFileReplacer() = default;

BtFileReplacer::~BtFileReplacer() {
    discard();
}

bool BtFileReplacer::isOpen() const {
    return m_impl != nullptr;
}

std::ostream& BtFileReplacer::stream() {
    return isOpen() ? static_cast<std::ostream&>(m_impl->out) : failedStream();
}

bool BtFileReplacer::open(const char* target, BtMessageList& list) {
    discard();
    // Copied before the old name goes: the name may be this replacer's own target().
    m_target = BtStr(target);
    m_impl = std::make_unique<Impl>();
    // The open is judged by what it meets itself: an error already pending on the list is
    // the caller's, not this replacement's.
    BtOpenOwn(m_impl->out, m_target.c_str(), list);
    if (m_impl->out.fail()) {
        m_impl.reset();
        return false;
    }
    return true;
}

bool BtFileReplacer::commit() {
    if (!isOpen()) return false;
    bool ok = m_impl->out.close();
    m_impl.reset();
    return ok;
}

void BtFileReplacer::discard() {
    if (!m_impl) return;
    m_impl->out.abandon();
    m_impl.reset();
}
