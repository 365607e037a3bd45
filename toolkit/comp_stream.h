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
class BtCompOFStream : public BtOFStream {
public:
    BtCompOFStream();
    ~BtCompOFStream() override;
    BtCompOFStream(const BtCompOFStream&) = delete;
    BtCompOFStream& operator=(const BtCompOFStream&) = delete;

    // Opens for writing; on failure sets the fail state and has posted the reason on
    // `list`. Later failures (the compressor's) are posted on the same list, which must
    // outlive the stream. `mode` is accepted for the callers' sake: the file is always
    // written anew, as binary.
    void open(const char* path, BtMessageList& list, int mode = std::ios_base::out);
    // Closes the file; for a compressed name also waits for the compressor; then puts the
    // file in place. False, with an error on the list and the target untouched, when
    // anything failed (a stream in the fail state included).
    bool close();
    // Closes without putting anything in place: a compressor is killed, the temporary
    // file removed, and the target stays as it was.
    void abandon();
    bool is_open() const { return m_file.isOpen(); }

    int pipeNumber() const { return m_pipeNumber; }
    // Path of the named pipe; the null string while the stream has none.
    const BtStr& pipePath() const { return m_pipePath; }

    // Process-wide counter of constructed streams.
    static int nextPipeNumber;

private:
    bool startCompressor(const BtStr& type, const char* path, BtMessageList& list);
    bool helperStillWorking();
    void reportWriteFailure(int error);
    bool finish(bool commit);
    void removePipe();

    int m_pipeNumber;
    BtFdOutBuffer m_buffer;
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
    BtStr m_helperName;
    bool m_reasonPosted = false;  // why the save failed is on the list
    BtMessageList* m_list = nullptr;
};

// Input file stream. A compressed name (or a plain name whose ".gz" or ".Z" variant
// exists) is read through a named pipe that a decompressor fills; reaching the end of
// its data, closing or destroying the stream waits for the decompressor and posts an
// error when it failed.
class BtCompIFStream : public std::ifstream {
public:
    BtCompIFStream();
    ~BtCompIFStream() override;
    BtCompIFStream(const BtCompIFStream&) = delete;
    BtCompIFStream& operator=(const BtCompIFStream&) = delete;

    // Opens for reading (the input mode is always added to `mode`); on failure sets the
    // fail state and has posted the reason on `list`, which must outlive the stream.
    void open(const char* path, BtMessageList& list, int mode = std::ios_base::in);
    // Closes the file; for a compressed name waits for the decompressor. False, with an
    // error on the list, when the decompressor failed.
    bool close();
    bool is_open() const;
    std::filebuf* rdbuf() const { return const_cast<Buffer*>(&m_buffer); }

    int pipeNumber() const { return m_pipeNumber; }
    const BtStr& pipePath() const { return m_pipePath; }
    // The last open found a compression suffix on the name it used.
    bool isCompressed() const { return m_isCompressed; }

    static int nextPipeNumber;

private:
    // The file buffer that notices the end of the decompressor's data.
    class Buffer : public std::filebuf {
    public:
        BtCompIFStream* owner = nullptr;
        // filebuf::open, with the descriptor made close-on-exec.
        Buffer* openCloseOnExec(const char* name, std::ios_base::openmode mode);

    protected:
        int_type underflow() override;

    private:
        // Waits until the pipe has data or its writer is gone; a decompressor found
        // stopped meanwhile is killed, so that the read ends instead of waiting for ever.
        void waitForData();
    };

    bool openCompressed(const BtStr& name, const BtStr& type, BtMessageList& list, std::ios_base::openmode mode);
    bool createPipe(BtMessageList& list);
    bool startDecompressor(const BtStr& type, const BtStr& name, BtMessageList& list, std::ios_base::openmode mode);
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
    pid_t m_helper = -1;
    int m_helperCleanup = -1;
    int m_pipeCleanup = -1;
    int m_dirCleanup = -1;
    BtMessageList* m_list = nullptr;
};

// BtCheckReadable of BtFindCompressedVariant(path).
bool BtCheckReadableVariant(const char* path, BtMessageList& list);
