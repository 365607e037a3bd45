// File streams that read and write names ending in ".gz", ".Z" or ".jpeg" through an
// external (de)compressor and a named pipe, and other names directly.
#pragma once

#include <sys/types.h>

#include <fstream>
#include <ios>

#include "toolkit/fd_out_buffer.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "toolkit/string_stream.h"

// Output file stream; every name goes through a BtReplacedFile, so the target is
// complete (or untouched) once the stream is closed or gone. A compressed name is written
// through a named pipe in a private temporary directory into a compressor, whose output
// is the replacement's one temporary file; closing waits for the compressor (one that was
// killed or stopped fails the save instead of being waited on for ever).
//
// The list given to open() serves that call alone: whatever fails later (a write, the
// compressor, putting the file in place) sets the fail state and is posted on the global
// list. Closing through the standard base (std::ofstream::close) is a close too: the text
// is kept. That close reaches only the base's own file buffer, so the stream finishes it
// at the next write or flush that reaches the file, at close() or at the destruction.
class BtCompOFStream : public BtOFStream {
public:
    BtCompOFStream();
    ~BtCompOFStream() override;
    BtCompOFStream(const BtCompOFStream&) = delete;
    BtCompOFStream& operator=(const BtCompOFStream&) = delete;

    // Opens for writing (a file the stream still had open is closed first, as by close());
    // on failure sets the fail state and has posted the reason on `list`. `mode` is added
    // to the output mode: with std::ios::app the text goes after the file's present
    // content, with std::ios::in (without trunc) over it from its start; the file is
    // replaced whole all the same. A compressed file keeps its content only where the
    // format allows (".gz": one more member at its end); otherwise such an open is refused.
    void open(const char* path, BtMessageList& list, int mode = std::ios_base::out);
    // Closes the file; for a compressed name also waits for the compressor; then puts the
    // file in place. False, with an error on the global list, the fail state set and the
    // target untouched, when anything failed (a stream in the fail state included).
    bool close();
    // Closes without putting anything in place: a compressor is killed, the temporary
    // file removed, and the target stays as it was. After a close through the base the
    // text is kept all the same: that was a close.
    void abandon();
    bool is_open() const;
    // The buffer the stream writes through (the base's own file buffer is never written).
    std::streambuf* rdbuf() const { return const_cast<Buffer*>(&m_buffer); }

    int pipeNumber() const { return m_pipeNumber; }
    // Path of the named pipe; the null string while the stream has none.
    const BtStr& pipePath() const { return m_pipePath; }

    // Process-wide counter of constructed streams.
    static int nextPipeNumber;

private:
    // The descriptor buffer, which notices a close through the base before it writes.
    class Buffer : public BtFdOutBuffer {
    public:
        BtCompOFStream* owner = nullptr;

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;
        int sync() override;
    };

    bool startCompressor(const BtStr& type, const char* path, BtReplaceStart start, BtMessageList& list);
    bool helperStillWorking();
    void reportWriteFailure(int error);
    bool closedThroughBase();
    bool finish(bool commit);
    void removePipe();

    int m_pipeNumber;
    Buffer m_buffer;
    BtReplacedFile m_file;
    BtStr m_pipePath;
    BtStr m_pipeDir;  // private directory holding the pipe
    int m_pipeCleanup = -1;
    int m_dirCleanup = -1;
    int m_pipeFd = -1;  // our end of the pipe into the compressor
    pid_t m_helper = -1;
    int m_helperCleanup = -1;
    int m_helperStatus = 0;
    bool m_helperGone = false;  // reaped (its status kept) or given up on
    int m_helperOkStatus = 0;   // an exit status other than 0 that still means success
    int m_helperStoppedBy = 0;  // the signal that stopped it before it was ended
    int m_helperWaitError = 0;  // why its status could not be had (errno), when it could not
    BtStr m_helperName;
    bool m_reasonPosted = false;  // why the save failed is on the global list
    bool m_standIn = false;       // the base's file buffer stands open while the file is
};

// Input file stream. A compressed name (or a plain name whose ".gz" or ".Z" variant
// exists) is read through a named pipe that a decompressor fills; reaching the end of
// its data, closing or destroying the stream waits for the decompressor and, when it
// failed, sets the fail state and posts an error on the global list (the list given to
// open() serves that call alone). Closing through the standard base
// (std::ifstream::close) is a close too; it reaches only the base's own file buffer, so
// the stream finishes it at the next read that reaches the file, at close() or at the
// destruction.
class BtCompIFStream : public std::ifstream {
public:
    BtCompIFStream();
    ~BtCompIFStream() override;
    BtCompIFStream(const BtCompIFStream&) = delete;
    BtCompIFStream& operator=(const BtCompIFStream&) = delete;

    // Opens for reading (the input mode is always added to `mode`; a file the stream
    // still had open is closed first); on failure sets the fail state and has posted the
    // reason on `list`.
    void open(const char* path, BtMessageList& list, int mode = std::ios_base::in);
    // Closes the file; for a compressed name waits for the decompressor. False, with the
    // fail state set and an error on the global list, when the decompressor failed.
    bool close();
    bool is_open() const;
    std::filebuf* rdbuf() const { return const_cast<Buffer*>(&m_buffer); }

    int pipeNumber() const { return m_pipeNumber; }
    const BtStr& pipePath() const { return m_pipePath; }
    // The last open found a compression suffix on the name it used.
    bool isCompressed() const { return m_isCompressed; }

    static int nextPipeNumber;

private:
    // The file buffer that notices the end of the decompressor's data and a close
    // through the base.
    class Buffer : public std::filebuf {
    public:
        BtCompIFStream* owner = nullptr;
        // filebuf::open, with the descriptor made close-on-exec.
        Buffer* openCloseOnExec(const char* name, std::ios_base::openmode mode);

    protected:
        int_type underflow() override;
        std::streamsize xsgetn(char_type* data, std::streamsize size) override;
    };

    bool openCompressed(const BtStr& name, const BtStr& type, BtMessageList& list, std::ios_base::openmode mode);
    bool createPipe(BtMessageList& list);
    bool startDecompressor(const BtStr& type, const BtStr& name, BtMessageList& list, std::ios_base::openmode mode);
    bool closedThroughBase();
    bool finish(bool readerStoppedEarly);
    void removePipe();

    Buffer m_buffer;
    int m_pipeNumber;
    BtStr m_pipePath;
    BtStr m_pipeDir;
    BtStr m_source;   // the compressed file
    BtStr m_command;  // name of the running decompressor
    bool m_isCompressed = false;
    bool m_failed = false;
    bool m_standIn = false;  // the base's file buffer stands open while the file is
    pid_t m_helper = -1;
    int m_helperCleanup = -1;
    int m_pipeCleanup = -1;
    int m_dirCleanup = -1;
};

// BtCheckReadable of BtFindCompressedVariant(path).
bool BtCheckReadableVariant(const char* path, BtMessageList& list);
