// Exporting a large model to an OBJ document and writing it, against the time the OBJ
// reader takes to read the written file back; with a second model of half the size, how
// the export grows per vertex.
//
// usage: bench_wf_export LARGE.mdl [HALF.mdl] [REPEATS]
//   LARGE.mdl  the generator's model description at scale 1 (bench/gen_large_model.py)
//   HALF.mdl   optionally the same at scale 0.5
// The OBJ file is written into a private directory under $TMPDIR and removed afterwards.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "bench/bench_support.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds of the whole process, all its threads.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// An output stream that counts nothing and keeps nothing.
class NullBuffer : public std::streambuf {
protected:
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    int overflow(int c) override { return c; }
};
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&m_buffer) {}

private:
    NullBuffer m_buffer;
};

struct Times {
    double exportDoc = 1e30;
    double write = 1e30;
    double text = 1e30;  // the OBJ text alone, into a stream that drops it
    double read = 1e30;
    double exportCpu = 1e30;  // CPU seconds of all threads, of the fastest run
    double writeCpu = 1e30;
    long vertices = 0;  // of the model
    long objVertices = 0;
    long faces = 0;
    bool ok = false;
};

Times measure(const char* modelPath, const std::string& objPath, int repeats) {
    Times t;
    BaModelData model;
    if (!model.load(modelPath)) {
        BtPrintGlobalMessages();
        return t;
    }
    t.vertices = model.numVertices();
    for (int r = 0; r < repeats; ++r) {
        BaWFObjFile file;
        auto start = Clock::now();
        double cpu = cpuNow();
        BaWFExportModel(file, model, 0, 1.0f);
        if (since(start) < t.exportDoc) {
            t.exportDoc = since(start);
            t.exportCpu = cpuNow() - cpu;
        }
        BtMessageList list;
        start = Clock::now();
        cpu = cpuNow();
        const bool written = BaWFWriteObjFile(file, BtStr(objPath.c_str()), list);
        if (since(start) < t.write) {
            t.write = since(start);
            t.writeCpu = cpuNow() - cpu;
        }
        if (!written) {
            BtPrintMessages(list);
            return t;
        }
        {
            NullStream sink;
            start = Clock::now();
            BaWFWriteObj(file, sink);
            t.text = std::min(t.text, since(start));
        }
        t.objVertices = file.vertexCount();
        t.faces = file.elementCount();

        BaWFObjFile back;
        start = Clock::now();
        const bool read = back.readFile(objPath.c_str(), list);
        t.read = std::min(t.read, since(start));
        if (!read || back.vertexCount() != file.vertexCount() || back.elementCount() != file.elementCount()) {
            BtPrintMessages(list);
            std::fprintf(stderr, "the written file did not read back whole\n");
            return t;
        }
    }
    t.ok = true;
    return t;
}

void report(const char* label, const Times& t) {
    const double total = t.exportDoc + t.write;
    std::printf("%s: %ld model vertices -> %ld OBJ vertices, %ld faces\n", label, t.vertices, t.objVertices, t.faces);
    std::printf("  export %.3f s + write %.3f s = %.3f s (%.1f ns per model vertex); read back %.3f s\n", t.exportDoc,
                t.write, total, 1e9 * total / double(t.vertices), t.read);
    std::printf("  CPU time of all threads: export %.3f s, write %.3f s\n", t.exportCpu, t.writeCpu);
    std::printf("  of the write: OBJ text %.3f s, the file's replacement (sync and rename) the rest\n", t.text);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_wf_export LARGE.mdl [HALF.mdl] [REPEATS]\n");
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_wf_export_XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = buf.data();
    const std::string objPath = dir + "/export.obj";
    const bool haveHalf = argc >= 3 && std::atoi(argv[2]) == 0;
    const int repeats = std::max(1, std::atoi(argv[argc - 1]) > 0 ? std::atoi(argv[argc - 1]) : 3);

    int status = 0;
    const Times large = measure(argv[1], objPath, repeats);
    if (!large.ok)
        status = 1;
    else
        report("large", large);
    if (status == 0 && haveHalf) {
        const Times half = measure(argv[2], objPath, repeats);
        if (!half.ok) {
            status = 1;
        } else {
            report("half", half);
            const double perLarge = (large.exportDoc + large.write) / double(large.vertices);
            const double perHalf = (half.exportDoc + half.write) / double(half.vertices);
            std::printf("time per vertex, large / half: %.3f (target at most 1.25)\n", perLarge / perHalf);
        }
    }
    if (status == 0)
        std::printf("export + write of the large model / its read back: %.3f (target at most 1)\n",
                    (large.exportDoc + large.write) / large.read);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
