#include "toolkit/comp_stream.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/launch.h"
#include "toolkit/message_list.h"
#include "toolkit/system.h"
#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

extern char** environ;

namespace {

using tktest::messages;
using tktest::writeFile;

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Runs a program (no shell) with a file as standard input; its standard output.
std::string runFilter(const std::vector<std::string>& args, const std::string& input, int* status = nullptr) {
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t n;
    while (error == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int st = -1;
    if (error == 0) waitpid(pid, &st, 0);
    if (status) *status = st;
    return text;
}

std::string readAll(BtCompIFStream& in) {
    std::ostringstream text;
    char buffer[4096];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.write(buffer, in.gcount());
    return text.str();
}

// Entries this process left in the temporary directory.
std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    std::string prefix = "compstream" + std::to_string(getpid()) + ".";
    if (DIR* dir = opendir(BtScratchDir())) {
        while (dirent* e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// The global list's texts, newest first; the list is emptied.
std::vector<std::string> takeCompGlobalMessages() {
    std::vector<std::string> texts = messages(BtGlobalMessages);
    BtGlobalMessages.clear();
    return texts;
}

std::string sampleText(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    return text;
}

// A 16x16 grey image in binary PGM; mid grey survives the lossy JPEG round trip exactly.
std::string greyImage() {
    return "P5\n16 16\n255\n" + std::string(256, '\x80');
}

class CompStreamTest : public tktest::ScratchDirTest {
protected:
    CompStreamTest() : ScratchDirTest("varnel-comp") {}
    void TearDown() override {
        EXPECT_EQ(leftovers(), std::vector<std::string>());
        ScratchDirTest::TearDown();
    }
    // A directory on PATH holding one fake program.
    void fakeProgram(const std::string& name, const std::string& script) {
        std::string bin = at("fakebin");
        mkdir(bin.c_str(), 0755);
        writeFile(bin + "/" + name, "#!/bin/sh\n" + script + "\n", 0755);
        setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    }
};

bool writeText(const std::string& path, const std::string& text, BtMessageList& list) {
    BtCompOFStream out;
    out.open(path.c_str(), list);
    if (out.fail()) return false;
    out << text;
    return out.close();
}

TEST_F(CompStreamTest, RoundTripsThroughEachCompressor) {
    struct Case {
        const char* suffix;
        std::vector<std::string> checker;  // decompresses standard input independently
        std::string text;
    };
    const Case cases[] = {
        {".gz", {"gzip", "-dc"}, sampleText(20000)},  // far more than a pipe holds
        {".Z", {"uncompress", "-c"}, sampleText(20000)},
        {".Z", {"uncompress", "-c"}, "x\n"},  // compress exits 2 when data does not shrink
        {".gz", {"gzip", "-dc"}, ""},
        {".jpeg", {"djpeg", "-grayscale"}, greyImage()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.suffix) + " case " + std::to_string(n));
        std::string path = at("out" + std::to_string(n++) + ".txt" + c.suffix);
        BtMessageList list;
        {
            BtCompOFStream out;
            out.open(path.c_str(), list, std::ios::out);
            ASSERT_FALSE(out.fail()) << (list.head() ? list.head()->text().c_str() : "");
            out << c.text;
        }
        // Complete the moment the stream is gone.
        EXPECT_TRUE(list.head() == nullptr);
        int status;
        EXPECT_EQ(runFilter(c.checker, path, &status), c.text);
        EXPECT_EQ(status, 0);

        BtCompIFStream in;
        in.open(path.c_str(), list, std::ios::in);
        ASSERT_FALSE(in.fail());
        EXPECT_TRUE(in.isCompressed());
        EXPECT_EQ(readAll(in), c.text);
        EXPECT_TRUE(in.close());
        EXPECT_TRUE(list.head() == nullptr);
    }
}

TEST_F(CompStreamTest, ReadsCompressedVariantOfPlainName) {
    BtMessageList list;
    ASSERT_TRUE(writeText(at("model.txt.gz"), "from gz\n", list));
    ASSERT_TRUE(writeText(at("model.txt.Z"), "from Z\n", list));
    {
        BtCompIFStream in;
        in.open(at("model.txt").c_str(), list);
        ASSERT_FALSE(in.fail());
        EXPECT_TRUE(in.isCompressed());
        EXPECT_EQ(readAll(in), "from gz\n");  // .gz wins over .Z
    }
    unlink(at("model.txt.gz").c_str());
    {
        BtCompIFStream in;
        in.open(at("model.txt").c_str(), list);
        EXPECT_EQ(readAll(in), "from Z\n");
    }
    // An existing plain file is read as it is.
    writeFile(at("model.txt"), "plain\n");
    {
        BtCompIFStream in;
        in.open(at("model.txt").c_str(), list);
        EXPECT_FALSE(in.isCompressed());
        EXPECT_EQ(readAll(in), "plain\n");
    }
    EXPECT_TRUE(list.head() == nullptr);

    EXPECT_TRUE(BtCheckReadableVariant(at("model.txt").c_str(), list));
    unlink(at("model.txt").c_str());
    EXPECT_TRUE(BtCheckReadableVariant(at("model.txt").c_str(), list));
    unlink(at("model.txt.Z").c_str());
    EXPECT_FALSE(BtCheckReadableVariant(at("model.txt").c_str(), list));
    EXPECT_EQ(messages(list),
              (std::vector<std::string>{"Unable to open \"" + at("model.txt") + "\".", "File does not exist."}));
}

TEST_F(CompStreamTest, PlainNamesAndJpgAreWrittenDirectly) {
    BtMessageList list;
    ASSERT_TRUE(writeText(at("out.txt"), "plain text\n", list));
    ASSERT_TRUE(writeText(at("picture.jpg"), "not compressed\n", list));
    EXPECT_EQ(TestReadFile(at("out.txt")), "plain text\n");
    EXPECT_EQ(TestReadFile(at("picture.jpg")), "not compressed\n");
    EXPECT_TRUE(list.head() == nullptr);
}

TEST_F(CompStreamTest, MissingCompressedFileFailsWithoutPipe) {
    BtMessageList list;
    BtCompIFStream in;
    std::string path = at("missing.gz");
    in.open(path.c_str(), list);
    EXPECT_TRUE(in.fail());
    EXPECT_TRUE(in.pipePath().isNull());
    EXPECT_EQ(messages(list), (std::vector<std::string>{"Unable to open \"" + path + "\".", "File does not exist."}));
}

// A plain file that passes the checks but that the system will not open (no descriptor
// left) fails with the system's reason, not silently.
TEST_F(CompStreamTest, RefusedOpenOfAPlainFileIsSaid) {
    const std::string path = at("plain.txt");
    tktest::writeFile(path, "text\n");
    int status = tktest::inChild([&] {
        // Every descriptor above the lowest free one is out of reach.
        int lowest = dup(0);
        if (lowest < 0) return 2;
        close(lowest);
        struct rlimit limit = {static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return 3;
        BtMessageList list;
        BtCompIFStream in;
        in.open(path.c_str(), list);
        if (!in.fail()) return 4;
        std::vector<std::string> said = messages(list);
        return said == std::vector<std::string>{"Unable to open \"" + path + "\".", "Too many open files"} ? 0 : 5;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(CompStreamTest, CorruptOrTruncatedInputPostsAnError) {
    std::string text = sampleText(5000);
    BtMessageList list;
    ASSERT_TRUE(writeText(at("good.gz"), text, list));
    std::string packed = TestReadFile(at("good.gz"));
    writeFile(at("truncated.gz"), packed.substr(0, packed.size() / 2));
    writeFile(at("corrupt.gz"), "this is not gzip data\n");
    for (const char* name : {"truncated.gz", "corrupt.gz"}) {
        SCOPED_TRACE(name);
        BtGlobalMessages.clear();
        BtMessageList opening;
        BtCompIFStream in;
        in.open(at(name).c_str(), opening);
        ASSERT_FALSE(in.fail());
        std::string got = readAll(in);
        // Known at the end of the data, while the stream is still open; on the global
        // list, as the list given to open serves that call alone.
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(takeCompGlobalMessages(),
                  (std::vector<std::string>{"Unable to decompress file.", "Unable to read \"" + at(name) + "\"."}));
        EXPECT_FALSE(in.close());
        EXPECT_TRUE(in.fail());
        EXPECT_TRUE(opening.head() == nullptr);
    }
}

TEST_F(CompStreamTest, ReaderMayStopEarly) {
    BtMessageList list;
    ASSERT_TRUE(writeText(at("big.gz"), sampleText(50000), list));
    {
        BtCompIFStream in;
        in.open(at("big.gz").c_str(), list);
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first, "line 0 of the sample text");
    }
    EXPECT_TRUE(list.head() == nullptr);
}

TEST_F(CompStreamTest, MissingCompressorIsReportedAndNothingIsWritten) {
    std::string empty = at("emptybin");
    mkdir(empty.c_str(), 0755);
    setenv("PATH", empty.c_str(), 1);
    BtMessageList list;
    {
        BtCompOFStream out;
        out.open(at("out.gz").c_str(), list);
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(leftovers(), std::vector<std::string>());  // gone already after the failed open
        out << "lost\n";
    }
    EXPECT_EQ(messages(list), (std::vector<std::string>{"Cannot find command 'gzip' to compress\n'" + at("out.gz") +
                                                        "'.\nThis command needs to be in your path."}));
    EXPECT_EQ(entries(), std::vector<std::string>{"emptybin"});

    // The same on input, after the compressed file was written with the real tools.
    setenv("PATH", savedPath.c_str(), 1);
    BtMessageList ok;
    ASSERT_TRUE(writeText(at("in.gz"), "text\n", ok));
    setenv("PATH", empty.c_str(), 1);
    BtMessageList inList;
    BtCompIFStream in;
    in.open(at("in.gz").c_str(), inList);
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(messages(inList), (std::vector<std::string>{"Cannot find command 'gunzip' to uncompress\n'" +
                                                          at("in.gz") + "'.\nThis command needs to be in your path."}));
}

// A compressor found on PATH that the system cannot start (its interpreter is missing) fails
// the open with the system's reason both ways, and leaves nothing behind.
TEST_F(CompStreamTest, CompressorThatCannotStartIsReported) {
    BtMessageList ok;
    ASSERT_TRUE(writeText(at("in.gz"), "text\n", ok));
    std::string bin = at("brokenbin");
    mkdir(bin.c_str(), 0755);
    for (const char* name : {"gzip", "gunzip"}) writeFile(bin + "/" + name, "#!/no/such/interpreter\n", 0755);
    setenv("PATH", bin.c_str(), 1);
    BtMessageList outList;
    {
        BtCompOFStream out;
        out.open(at("out.gz").c_str(), outList);
        EXPECT_TRUE(out.fail());
    }
    EXPECT_EQ(messages(outList),
              (std::vector<std::string>{"Unable to write \"" + at("out.gz") + "\".", "No such file or directory"}));
    BtMessageList inList;
    {
        BtCompIFStream in;
        in.open(at("in.gz").c_str(), inList);
        EXPECT_TRUE(in.fail());
    }
    EXPECT_EQ(messages(inList), (std::vector<std::string>{"Unable to decompress file.", "No such file or directory"}));
    EXPECT_FALSE(BtFileExists(at("out.gz").c_str()));
    EXPECT_EQ(BtGlobalMessages.head(), nullptr);
}

TEST_F(CompStreamTest, FileNamesReachNoShell) {
    const std::string names[] = {"a;touch pwned.gz", "$(touch pwned).gz", "-rf x.Z", "it's \"quoted\" `id`.gz",
                                 "semi;colon\nnewline.jpeg"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string text = name.size() > 5 && name.substr(name.size() - 5) == ".jpeg" ? greyImage() : "text of " + name;
        BtMessageList list;
        ASSERT_TRUE(writeText(at(name), text, list)) << (list.head() ? list.head()->text().c_str() : "");
        EXPECT_TRUE(exists(at(name)));
        BtCompIFStream in;
        in.open(at(name).c_str(), list);
        EXPECT_EQ(readAll(in), text);
        EXPECT_TRUE(list.head() == nullptr);
    }
    EXPECT_FALSE(exists(at("pwned")));
    EXPECT_FALSE(exists("pwned"));
    EXPECT_EQ(entries().size(), std::size(names));
}

TEST_F(CompStreamTest, LongPathsAreNotCut) {
    std::string path = dir;
    for (int i = 0; i < 12; ++i) {
        path += "/" + std::string(120, char('a' + i));
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    }
    path += "/data.txt.gz";
    ASSERT_GT(path.size(), 1100u);
    BtMessageList list;
    ASSERT_TRUE(writeText(path, "deep\n", list));
    BtCompIFStream in;
    in.open(path.substr(0, path.size() - 3).c_str(), list);  // by its plain name
    EXPECT_EQ(readAll(in), "deep\n");
    EXPECT_TRUE(list.head() == nullptr);
}

TEST_F(CompStreamTest, FailingCompressorIsAnErrorAndKeepsTheOldFile) {
    writeFile(at("out.gz"), "old content");
    // Reads everything, then fails.
    fakeProgram("gzip", "cat >/dev/null; exit 1");
    BtGlobalMessages.clear();
    BtMessageList list;
    EXPECT_FALSE(writeText(at("out.gz"), sampleText(100), list));
    EXPECT_EQ(takeCompGlobalMessages(),
              (std::vector<std::string>{"Unable to write compressed file \"" + at("out.gz") + "\".",
                                        "The compressor gzip ended with status 1."}));
    EXPECT_EQ(TestReadFile(at("out.gz")), "old content");

    // Dies at once without reading: neither the open nor the writes may hang or kill us.
    fakeProgram("gzip", "exit 3");
    BtMessageList list2;
    {
        BtCompOFStream out;
        out.open(at("out.gz").c_str(), list2);
        ASSERT_FALSE(out.fail());
        std::string chunk = sampleText(1000);
        for (int i = 0; i < 20 && out; ++i) out << chunk << std::flush;
    }
    EXPECT_EQ(takeCompGlobalMessages(),
              (std::vector<std::string>{"Unable to write compressed file \"" + at("out.gz") + "\".",
                                        "The compressor gzip ended with status 3."}));
    EXPECT_EQ(TestReadFile(at("out.gz")), "old content");

    // Killed by a signal.
    fakeProgram("gzip", "kill -KILL $$");
    BtMessageList list3;
    EXPECT_FALSE(writeText(at("out.gz"), "x", list3));
    EXPECT_TRUE(BtHasError(BtGlobalMessages));
    BtGlobalMessages.clear();
    EXPECT_TRUE(list.head() == nullptr && list2.head() == nullptr && list3.head() == nullptr);
    // No temporary output is left beside the target.
    EXPECT_EQ(entries(), (std::vector<std::string>{"fakebin", "out.gz"}));
}

// A decompressor that fails without writing, or stops (it is killed rather than waited
// on for ever): the read gives nothing and the decompression error.
TEST_F(CompStreamTest, FailingOrStoppedDecompressorThatNeverWrites) {
    BtMessageList written;
    ASSERT_TRUE(writeText(at("in.gz"), sampleText(100), written));
    for (const char* script : {"exit 1", "kill -STOP $$; cat"}) {
        SCOPED_TRACE(script);
        fakeProgram("gunzip", script);
        BtGlobalMessages.clear();
        BtMessageList list;
        BtCompIFStream in;
        in.open(at("in.gz").c_str(), list);
        ASSERT_FALSE(in.fail());
        EXPECT_EQ(readAll(in), "");
        ASSERT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_EQ(BtGlobalMessages.head()->text(), BtStr("Unable to decompress file."));
        BtGlobalMessages.clear();
    }
}

// The same for reads larger than the stream's buffer, which a file buffer takes from its
// descriptor directly; in a child, so that a read that never ends fails the test.
TEST_F(CompStreamTest, LargeReadsOfAFailingOrStoppedDecompressorEnd) {
    BtMessageList written;
    ASSERT_TRUE(writeText(at("in.gz"), sampleText(100), written));
    for (const char* script : {"exit 1", "kill -STOP $$; cat"}) {
        SCOPED_TRACE(script);
        fakeProgram("gunzip", script);
        pid_t child = fork();
        if (child == 0) {
            BtGlobalMessages.clear();
            BtMessageList list;
            BtCompIFStream in;
            in.open(at("in.gz").c_str(), list);
            std::vector<char> buffer(1 << 20);
            std::streamsize got = in.rdbuf()->sgetn(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            bool known =
                BtHasError(BtGlobalMessages) && BtGlobalMessages.head()->text() == BtStr("Unable to decompress file.");
            _exit(!in.fail() || got != 0 || !known ? 1 : 0);
        }
        int status = -1;
        for (int waited = 0; waited < 2000 && waitpid(child, &status, WNOHANG) == 0; ++waited) usleep(10000);
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the read did not end";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

TEST_F(CompStreamTest, PipeNumbersCountPerClass) {
    BtCompOFStream a, b;
    BtCompIFStream c, d;
    EXPECT_EQ(b.pipeNumber(), a.pipeNumber() + 1);
    EXPECT_EQ(d.pipeNumber(), c.pipeNumber() + 1);
    EXPECT_EQ(BtCompOFStream::nextPipeNumber, b.pipeNumber() + 1);
    EXPECT_EQ(BtCompIFStream::nextPipeNumber, d.pipeNumber() + 1);

    // The pipe is named after the stream's number and the process, in a private directory.
    BtMessageList list;
    b.open(at("b.gz").c_str(), list);
    ASSERT_FALSE(b.fail());
    std::string pipe = b.pipePath().c_str();
    std::string prefix = std::string(BtScratchDir()) + "/compstream" + std::to_string(getpid()) + ".";
    std::string name = "/compofstream" + std::to_string(b.pipeNumber()) + "." + std::to_string(getpid());
    EXPECT_EQ(pipe.rfind(prefix, 0), 0u) << pipe;
    EXPECT_EQ(pipe.substr(pipe.size() - name.size()), name);
    EXPECT_EQ(pipe.find('/', prefix.size()), pipe.size() - name.size());
    EXPECT_TRUE(b.close());
}

TEST_F(CompStreamTest, EarlierErrorOnTheListStopsACompressedOpen) {
    BtMessageList list;
    list.addError("earlier");
    BtCompOFStream out;
    out.open(at("out.gz").c_str(), list);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(messages(list), std::vector<std::string>{"earlier"});
}

TEST_F(CompStreamTest, UnwritableTargetIsRefused) {
    BtMessageList list;
    BtCompOFStream out;
    std::string path = at("no/such/dir/out.gz");
    out.open(path.c_str(), list);
    EXPECT_TRUE(out.fail());
    EXPECT_EQ(messages(list),
              (std::vector<std::string>{"File \"" + path + "\" is unwritable.",
                                        "Parent directory \"" + at("no/such/dir") + "\" does not exist."}));
}

// A failure found after open (the compressor's status, the final flush, the rename) when
// the list given to open is gone: it is posted on the global list, never into that list,
// and fails the stream; the target stays as it was.
TEST_F(CompStreamTest, LateFailuresGoToTheGlobalList) {
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> breakIt, mendIt;  // between the writing and the close
        std::vector<std::string> expected;      // newest first
    };
    const std::string gz = at("out.gz"), txt = at("out.txt");
    const Case cases[] = {
        {"compressor",
         gz,
         [] {},
         [] {},
         {"Unable to write compressed file \"" + gz + "\".", "The compressor gzip ended with status 1."}},
        {"final flush",
         txt,
         [] { BtInjectReplaceFault(1, ENOSPC); },
         [] { BtInjectReplaceFault(0, 0); },
         {"Unable to write \"" + txt + "\".", "No space left on device"}},
        // A folder in the target's place, made after the open, stops the rename.
        {"rename",
         txt,
         [&] { mkdir(txt.c_str(), 0755); },
         [&] { rmdir(txt.c_str()); },
         {"Unable to write \"" + txt + "\".", "Is a directory"}},
    };
    fakeProgram("gzip", "cat >/dev/null; exit 1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(txt.c_str());
        writeFile(gz, "old");
        BtGlobalMessages.clear();
        {
            BtCompOFStream out;
            BtMessageList list;  // declared after the stream: gone before its destructor runs
            out.open(c.path.c_str(), list);
            ASSERT_FALSE(out.fail()) << (list.head() ? list.head()->text().c_str() : "");
            out << "new\n";
            c.breakIt();
        }
        c.mendIt();
        EXPECT_EQ(takeCompGlobalMessages(), c.expected);

        // The same with close(), which fails and leaves the stream failed.
        BtCompOFStream out;
        {
            BtMessageList list;
            out.open(c.path.c_str(), list);
            ASSERT_FALSE(out.fail());
        }
        out << "new\n";
        c.breakIt();
        EXPECT_FALSE(out.close());
        c.mendIt();
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(takeCompGlobalMessages(), c.expected);
        EXPECT_EQ(TestReadFile(gz), "old");
        EXPECT_FALSE(exists(txt));
    }

    // A decompressor that fails, found by the destructor of a stream that read nothing.
    setenv("PATH", savedPath.c_str(), 1);
    writeFile(at("corrupt.gz"), "this is not gzip data\n");
    {
        BtCompIFStream in;
        BtMessageList list;
        in.open(at("corrupt.gz").c_str(), list);
        ASSERT_FALSE(in.fail());
    }
    EXPECT_EQ(takeCompGlobalMessages(),
              (std::vector<std::string>{"Unable to decompress file.", "Unable to read \"" + at("corrupt.gz") + "\"."}));
}

// The mode given to open is the file buffer's: app appends, in (without trunc) writes over
// the old text from its start, and the file is still replaced whole. A compressed file is
// appended to only where its format allows; otherwise the open is refused and the file
// stays as it was.
TEST_F(CompStreamTest, OpenModesThatKeepTheOldText) {
    using std::ios;
    struct Case {
        const char* name;
        std::string old;  // "" for no file
        int mode;
        std::string written, expected;  // expected "" for a refused open
        std::vector<std::string> refusal;
    };
    const std::string f = at("f.txt");
    const Case plain[] = {
        {"app", "old\n", ios::out | ios::app, "new\n", "old\nnew\n", {}},
        {"app alone", "old\n", ios::app, "new\n", "old\nnew\n", {}},
        {"app, no file", "", ios::out | ios::app, "new\n", "new\n", {}},
        {"in", "0123456789", ios::in, "ab", "ab23456789", {}},
        {"in ate", "old", ios::in | ios::ate, "+", "old+", {}},
        {"in trunc", "old", ios::in | ios::trunc, "new", "new", {}},
        {"out", "old", ios::out, "new", "new", {}},
        {"in, no file", "", ios::in, "x", "", {"Unable to open \"" + f + "\".", "File does not exist."}},
        {"app trunc", "old", ios::app | ios::trunc, "x", "", {"Invalid open mode for \"" + f + "\"."}},
    };
    for (const Case& c : plain) {
        SCOPED_TRACE(c.name);
        unlink(f.c_str());
        if (!c.old.empty()) writeFile(f, c.old);
        BtMessageList list;
        BtCompOFStream out;
        out.open(f.c_str(), list, c.mode);
        EXPECT_EQ(out.fail(), !c.refusal.empty());
        EXPECT_EQ(messages(list), c.refusal);
        out << c.written;
        EXPECT_EQ(out.close(), c.refusal.empty());
        EXPECT_EQ(exists(f) ? TestReadFile(f) : "", c.refusal.empty() ? c.expected : c.old);
    }
    EXPECT_FALSE(BtGlobalMessages.hasMessages());

    // A gzip file takes one more member, which reads back after the first.
    BtMessageList list;
    ASSERT_TRUE(writeText(at("a.gz"), "first\n", list));
    {
        BtCompOFStream out;
        out.open(at("a.gz").c_str(), list, ios::out | ios::app);
        ASSERT_FALSE(out.fail());
        out << "second\n";
        EXPECT_TRUE(out.close());
    }
    {
        BtCompIFStream in;
        in.open(at("a.gz").c_str(), list);
        EXPECT_EQ(readAll(in), "first\nsecond\n");
        EXPECT_TRUE(in.close());
    }
    EXPECT_TRUE(list.head() == nullptr);

    // Compressed files that cannot keep their content as asked.
    ASSERT_TRUE(writeText(at("b.Z"), sampleText(100), list));
    ASSERT_TRUE(writeText(at("c.jpeg"), greyImage(), list));
    const struct {
        std::string path;
        int mode;
        std::string refusal;
    } refused[] = {
        {at("b.Z"), ios::out | ios::app,
         "Unable to append to \"" + at("b.Z") + "\": a \"Z\" file can only be written anew."},
        {at("c.jpeg"), ios::app,
         "Unable to append to \"" + at("c.jpeg") + "\": a \"jpeg\" file can only be written anew."},
        {at("a.gz"), ios::in,
         "Unable to write into \"" + at("a.gz") + "\": a compressed file can only be written anew."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.path);
        const std::string before = TestReadFile(r.path);
        BtMessageList errors;
        {
            BtCompOFStream out;
            out.open(r.path.c_str(), errors, r.mode);
            EXPECT_TRUE(out.fail());
            out << "lost\n";
        }
        EXPECT_EQ(messages(errors), std::vector<std::string>{r.refusal});
        EXPECT_EQ(TestReadFile(r.path), before);
    }
    // With nothing there yet, there is nothing to keep.
    {
        BtCompOFStream out;
        out.open(at("d.Z").c_str(), list, ios::out | ios::app);
        ASSERT_FALSE(out.fail());
        out << "fresh\n";
        EXPECT_TRUE(out.close());
    }
    EXPECT_TRUE(list.head() == nullptr);
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.gz", "b.Z", "c.jpeg", "d.Z", "f.txt"}));
}

// Closed through the standard base, a stream keeps its text, as its own close() does: the
// close succeeds, the stream is no longer open, and a later write fails as on any closed
// file. The stream puts the file in place at its next write or flush, abandon() or
// destruction.
TEST_F(CompStreamTest, ClosingThroughTheStandardBaseKeepsTheText) {
    const std::string text = sampleText(2000);
    enum After { Destroy, Write, Flush, Abandon };
    for (const char* name : {"out.txt", "out.gz"}) {
        for (After after : {Destroy, Write, Flush, Abandon}) {
            SCOPED_TRACE(std::string(name) + " after " + std::to_string(after));
            const std::string path = at(name);
            writeFile(path, "old");
            BtGlobalMessages.clear();
            BtMessageList list;
            {
                BtCompOFStream out;
                out.open(path.c_str(), list);
                ASSERT_FALSE(out.fail());
                out << text;
                std::ofstream& base = out;
                EXPECT_TRUE(base.is_open());
                base.close();
                EXPECT_FALSE(base.fail());
                EXPECT_FALSE(base.is_open());
                EXPECT_FALSE(out.is_open());
                if (after == Write) {
                    base << std::string(100000, 'x');
                    EXPECT_TRUE(base.bad());
                } else if (after == Flush) {
                    base.flush();
                    EXPECT_TRUE(base.good());
                } else if (after == Abandon) {
                    out.abandon();
                }
                if (after != Destroy) {
                    BtCompIFStream in;
                    in.open(path.c_str(), list);
                    EXPECT_EQ(readAll(in), text);
                }
            }
            BtCompIFStream in;
            in.open(path.c_str(), list);
            EXPECT_EQ(readAll(in), text);
            EXPECT_TRUE(list.head() == nullptr);
            EXPECT_FALSE(BtGlobalMessages.hasMessages());
        }
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"out.gz", "out.txt"}));
}

// Closed through the standard base, an input stream is closed: the close succeeds, the
// stream is no longer open, and once the text it had buffered is read (or the stream is
// gone) its decompressor has been waited for and its pipe is gone. A reader that stops
// early is no failure.
TEST_F(CompStreamTest, ClosingThroughTheStandardBaseWaitsForTheDecompressor) {
    BtMessageList list;
    ASSERT_TRUE(writeText(at("big.gz"), sampleText(50000), list));
    BtStr gunzip;
    ASSERT_TRUE(BtFindExecutableInPath("gunzip", &gunzip));
    const std::string pidFile = at("gunzip.pid");
    fakeProgram("gunzip", "echo $$ >'" + pidFile + "'\nexec '" + gunzip.c_str() + "' \"$@\"");
    for (bool readOn : {true, false}) {
        SCOPED_TRACE(readOn ? "read on" : "destroyed");
        unlink(pidFile.c_str());
        BtGlobalMessages.clear();
        {
            BtCompIFStream in;
            in.open(at("big.gz").c_str(), list);
            ASSERT_FALSE(in.fail());
            std::string first;
            std::getline(in, first);
            EXPECT_EQ(first, "line 0 of the sample text");
            std::ifstream& base = in;
            EXPECT_TRUE(base.is_open());
            base.close();
            EXPECT_FALSE(base.fail());
            EXPECT_FALSE(base.is_open());
            EXPECT_FALSE(in.is_open());
            if (readOn) {
                base.ignore(std::numeric_limits<std::streamsize>::max());
                EXPECT_TRUE(base.eof());
                // Far less than the text: only what had been buffered.
                EXPECT_LT(base.gcount(), 65536);
                const std::string pid = TestReadFile(pidFile);
                ASSERT_FALSE(pid.empty());
                errno = 0;
                EXPECT_EQ(waitpid(std::stoi(pid), nullptr, WNOHANG), -1);
                EXPECT_EQ(errno, ECHILD);  // already waited for
                EXPECT_EQ(leftovers(), std::vector<std::string>());
            }
        }
        const std::string pid = TestReadFile(pidFile);
        ASSERT_FALSE(pid.empty());
        errno = 0;
        EXPECT_EQ(waitpid(std::stoi(pid), nullptr, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
        EXPECT_FALSE(BtGlobalMessages.hasMessages());
    }
    EXPECT_TRUE(list.head() == nullptr);
}

}  // namespace
