// An editor that embeds the library, run as one: the host keeps its own SIGCHLD handler
// that reaps every child, a 25 Hz interval timer, handlers without SA_RESTART, a blocked
// signal, a grouping decimal-comma locale and a file-size limit with its own SIGXFSZ
// handler; a worker thread loads compressed models and saves them, the main thread draws
// them and watches their textures. Loads, saves and texture reloads complete, or fail with
// their own reason, and the host's state is as it set it. The job runs in a fresh process
// (the test program started again for one disabled test), since it changes process-wide
// state and opens its own GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gl/tests/support/test_files.h"
#include "gl/tests/support/test_gl_context.h"
#include "gl/texture_registry.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/tests/scene_images_support.h"
#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/comma_locale.h"
#include "toolkit/tests/host_number_facets.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

namespace fs = std::filesystem;

volatile sig_atomic_t g_editorTicks = 0;
volatile sig_atomic_t g_editorFileTooLarge = 0;
volatile sig_atomic_t g_editorInterrupts = 0;
// Every child the handler reaped, with its status: the host's own child may end, and be
// reaped, before fork's answer reaches the code that names it.
constexpr int kEditorReapedSlots = 256;
volatile sig_atomic_t g_editorReapedPid[kEditorReapedSlots];
volatile sig_atomic_t g_editorReapedStatus[kEditorReapedSlots];
volatile sig_atomic_t g_editorReapedCount = 0;

void editorTick(int) {
    g_editorTicks = g_editorTicks + 1;
}
void editorFileTooLarge(int) {
    g_editorFileTooLarge = g_editorFileTooLarge + 1;
}
void editorInterrupt(int) {
    g_editorInterrupts = g_editorInterrupts + 1;
}
// As many toolkits do: every child that has ended is reaped here, whoever started it.
void editorReapEveryChild(int) {
    int saved = errno;
    int status;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        const int at = g_editorReapedCount;
        if (at >= kEditorReapedSlots) continue;
        g_editorReapedPid[at] = pid;
        g_editorReapedStatus[at] = status;
        g_editorReapedCount = at + 1;
    }
    errno = saved;
}

constexpr rlim_t kEditorFileLimit = 96 * 1024;

// A quad from -0.5 to 0.5 on body "panel" textured with skin.ppm, and an empty body far away
// whose place has a thousands digit and a fraction (a grouping locale would show both).
std::string editorModelText() {
    return "Zan Graphic Model File\nv2.00\n"
           "BODY {\n  NAME: panel\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
           "BODY {\n  NAME: marker\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1234.5 -0.125 0\n"
           "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
           "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 1 1\n  TEXTURE {\n    NAME: skin.ppm\n  }\n}\n"
           "VERTICES {\n  NAME: panel_vertices\n  COORDINATES {\n"
           "    -0.5 -0.5 0\n    0.5 -0.5 0\n    0.5 0.5 0\n    -0.5 0.5 0\n  }\n}\n"
           "GEOMETRY {\n  BODY: panel\n  VERTICES: panel_vertices\n  TEXTURE_COORDINATES {\n"
           "    0 0\n    1 0\n    1 1\n    0 1\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    TEXTURED_POLYGONS {\n      1/1 2/2 3/3 4/4\n    }\n  }\n}\n";
}

// The same model with triangles on the marker far larger than the host's file-size limit,
// of numbers that compress badly.
std::string editorLargeModelText() {
    std::string text = editorModelText();
    text += "VERTICES {\n  NAME: cloud\n  COORDINATES {\n";
    unsigned seed = 12345;
    char line[96];
    for (int i = 0; i < 24000; ++i) {
        float v[3];
        for (float& x : v) {
            seed = seed * 1103515245u + 12345u;
            x = static_cast<float>((seed >> 8) % 2000000) / 1000.0f - 1000.0f;
        }
        std::snprintf(line, sizeof line, "    %.3f %.3f %.3f\n", v[0], v[1], v[2]);
        text += line;
    }
    text += "  }\n}\nGEOMETRY {\n  BODY: marker\n  VERTICES: cloud\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
            "    POLYGONS {\n";
    for (int i = 1; i + 2 <= 24000; i += 3)
        text += "      " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
    return text + "    }\n  }\n}\n";
}

std::string editorMessages() {
    std::string out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out = std::string(m->isError() ? "E:" : "W:") + m->text().c_str() + "\n" + out;
    return out;
}

std::string editorRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the host set up, and the check that it is still so.
struct EditorHost {
    struct sigaction chld = {}, alrm = {}, xfsz = {}, interrupt = {};
    sigset_t mask;
    rlimit files = {};
    std::string cLocale, cxxLocale;

    bool install(const std::string& scratch, std::string* why) {
        chld.sa_handler = editorReapEveryChild;
        chld.sa_flags = SA_NOCLDSTOP;
        sigaction(SIGCHLD, &chld, nullptr);
        alrm.sa_handler = editorTick;
        sigaction(SIGALRM, &alrm, nullptr);
        xfsz.sa_handler = editorFileTooLarge;
        sigaction(SIGXFSZ, &xfsz, nullptr);
        interrupt.sa_handler = editorInterrupt;
        sigaction(SIGINT, &interrupt, nullptr);
        sigaction(SIGTERM, &interrupt, nullptr);
        sigemptyset(&mask);
        sigaddset(&mask, SIGUSR1);
        pthread_sigmask(SIG_SETMASK, &mask, nullptr);
        if (!TestSelectCommaLocale(scratch)) {
            *why = "no decimal-comma locale";
            return false;
        }
        std::locale::global(std::locale(std::locale(""), new hostlocale::DecimalComma));
        cLocale = setlocale(LC_ALL, nullptr);
        cxxLocale = std::locale().name();
        getrlimit(RLIMIT_FSIZE, &files);
        files.rlim_cur = kEditorFileLimit;
        setrlimit(RLIMIT_FSIZE, &files);
        itimerval every = {{0, 40000}, {0, 40000}};
        setitimer(ITIMER_REAL, &every, nullptr);
        return true;
    }

    // "" when everything is as the host set it, else what changed.
    std::string changed() const {
        struct sigaction now;
        sigaction(SIGCHLD, nullptr, &now);
        if (now.sa_handler != chld.sa_handler || (now.sa_flags & (SA_RESTART | SA_NOCLDSTOP | SA_NOCLDWAIT)) != SA_NOCLDSTOP)
            return "SIGCHLD disposition changed";
        using Handler = void (*)(int);
        const std::pair<int, Handler> handlers[] = {
            {SIGALRM, editorTick}, {SIGXFSZ, editorFileTooLarge}, {SIGINT, editorInterrupt}, {SIGTERM, editorInterrupt}};
        for (auto [signal, handler] : handlers) {
            sigaction(signal, nullptr, &now);
            if (now.sa_handler != handler || (now.sa_flags & SA_RESTART))
                return "the handler of signal " + std::to_string(signal) + " changed";
        }
        sigset_t current;
        pthread_sigmask(SIG_SETMASK, nullptr, &current);
        for (int s = 1; s < 32; ++s)
            if (sigismember(&current, s) != sigismember(&mask, s)) return "signal mask changed at " + std::to_string(s);
        if (setlocale(LC_ALL, nullptr) != cLocale) return "the C locale changed";
        if (std::locale().name() != cxxLocale || !std::has_facet<hostlocale::DecimalComma>(std::locale()))
            return "the global locale changed";
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        if (limit.rlim_cur != kEditorFileLimit) return "the file-size limit changed";
        itimerval left;
        getitimer(ITIMER_REAL, &left);
        if (left.it_interval.tv_sec != 0 || left.it_interval.tv_usec != 40000) return "the timer changed";
        const int before = g_editorTicks;
        for (int i = 0; i < 40; ++i) {
            timespec pause = {0, 5000000};
            nanosleep(&pause, nullptr);
        }
        if (g_editorTicks - before < 2) return "the timer does not tick";
        return "";
    }
};

// A job run on the editor's worker thread; the calling thread waits for it, so that the
// library is called from one thread at a time.
std::string onWorker(const std::function<std::string()>& job) {
    std::string why;
    std::thread worker([&] { why = job(); });
    worker.join();
    return why;
}

// The colour drawn at the middle of the window, the quad filling the middle half, lit.
std::array<int, 3> drawnColour(BagModel& model) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A white light from the eye, which the quad faces.
    const GLfloat towardsEye[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsEye);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    model.prepareDrawing();
    for (int i = 0; i < model.bodies.count; ++i)
        if (model.bodies.data[i]) model.bodies.data[i]->drawElements = true;
    model.draw();
    glFinish();
    BagMaterial::releaseCurrent();
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(BgTestGLContext::kWidth / 2, BgTestGLContext::kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

bool looks(const std::array<int, 3>& c, unsigned rgb) {
    const int want[3] = {int(rgb >> 16 & 255), int(rgb >> 8 & 255), int(rgb & 255)};
    for (int i = 0; i < 3; ++i)
        if (std::abs(c[i] - want[i]) > 40) return false;
    return true;
}

std::string colourText(const std::array<int, 3>& c) {
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

// The editor's session; "" when every job did what it is for.
std::string editorSession(const std::string& dir) {
    auto at = [&](const std::string& name) { return dir + "/" + name; };
    if (!scenetest::writeImage(at("skin.ppm"), 4, 4, 0xff0000)) return "no texture";
    {
        BtCompOFStream out;
        out.open(at("panel.mdl.gz").c_str(), BtGlobalMessages);
        out << editorModelText();
        if (!out.close()) return "no compressed model: " + editorMessages();
    }
    std::ofstream(at("large.mdl"), std::ios::binary) << editorLargeModelText();
    std::string why;
    std::string context;
    BgTestGLContext* gl = BgTestGLContext::get(&context);
    if (!gl) return "no GL context: " + context;
    gl->makeContextCurrent();

    EditorHost host;
    if (!host.install(dir, &why)) return why;
    const pid_t own = fork();
    if (own == 0) _exit(7);

    // Loads on the worker, drawing on the main thread, several times over.
    std::unique_ptr<BagModel> model;
    for (int run = 0; run < 6 && why.empty(); ++run) {
        auto loaded = std::make_unique<BagModel>();
        why = onWorker([&] {
            BtGlobalMessages.clear();
            if (!loaded->read(at("panel.mdl.gz").c_str())) return "load " + std::to_string(run) + ": " + editorMessages();
            return BtGlobalMessages.head() ? "load messages: " + editorMessages() : std::string();
        });
        if (!why.empty()) break;
        model = std::move(loaded);
        std::array<int, 3> c = drawnColour(*model);
        if (!looks(c, 0xff0000)) why = "run " + std::to_string(run) + " drew " + colourText(c);
    }
    if (!why.empty()) return why;
    if (BagBody* marker = model->body(2); !marker || marker->base.m[3][0] != 1234.5f)
        return "the marker was read elsewhere";

    // Saves on the worker, compressed and plain; each reads back, its numbers as written.
    why = onWorker([&] {
        BtGlobalMessages.clear();
        for (const char* name : {"saved.mdl.gz", "saved.mdl"}) {
            if (!model->save(at(name).c_str())) return std::string("save of ") + name + ": " + editorMessages();
            BagModel back;
            if (!back.read(at(name).c_str())) return std::string("read of ") + name + ": " + editorMessages();
            if (!back.body(2) || back.body(2)->base.m[3][0] != 1234.5f || back.body(2)->base.m[3][1] != -0.125f)
                return std::string(name) + " holds the marker elsewhere";
        }
        if (editorRead(at("saved.mdl")).find("TRANSLATION: 1234.5 -0.125 0") == std::string::npos)
            return "saved.mdl writes the marker as " + editorRead(at("saved.mdl")).substr(0, 400);
        return BtGlobalMessages.head() ? "save messages: " + editorMessages() : std::string();
    });
    if (!why.empty()) return why;

    // A save larger than the host's file-size limit fails with that reason, plain and
    // compressed, and the file it would have replaced stays whole.
    why = onWorker([&] {
        BagModel large;
        BtGlobalMessages.clear();
        if (!large.read(at("large.mdl").c_str())) return "read of large.mdl: " + editorMessages();
        for (const char* name : {"saved.mdl", "saved.mdl.gz"}) {
            const std::string before = editorRead(at(name));
            BtGlobalMessages.clear();
            if (large.save(at(name).c_str())) return std::string("a save past the file-size limit passed: ") + name;
            const std::string said = editorMessages();
            if (said.find("File too large") == std::string::npos && said.find("compressor") == std::string::npos)
                return std::string("the failed save of ") + name + " said: " + said;
            if (editorRead(at(name)) != before) return std::string("the failed save replaced ") + name;
        }
        BtGlobalMessages.clear();
        return std::string();
    });
    if (!why.empty()) return why;
    if (g_editorFileTooLarge < 1) return "the host's SIGXFSZ handler never ran";

    // A texture re-saved while the editor shows the model: the model reports it, a load on
    // the worker takes the new picture, which the main thread draws, and once the editor
    // takes the files as they are nothing is reported.
    if (model->texturesHaveChanged()) return "a change was reported before the texture changed";
    {
        struct stat st;
        stat(at("skin.ppm").c_str(), &st);
        if (!scenetest::writeImage(at("skin.ppm"), 4, 4, 0x00ff00)) return "no new texture";
        const timespec later[2] = {{st.st_mtim.tv_sec, st.st_mtim.tv_nsec + 1000 < 1000000000 ? st.st_mtim.tv_nsec + 1000 : 0},
                                   {st.st_mtim.tv_sec, st.st_mtim.tv_nsec + 1000 < 1000000000 ? st.st_mtim.tv_nsec + 1000 : 0}};
        utimensat(AT_FDCWD, at("skin.ppm").c_str(), later, 0);
    }
    if (!model->texturesHaveChanged()) return "the re-saved texture was not reported";
    auto reloaded = std::make_unique<BagModel>();
    why = onWorker([&] {
        BtGlobalMessages.clear();
        if (!reloaded->read(at("panel.mdl.gz").c_str())) return "reload: " + editorMessages();
        return std::string();
    });
    if (!why.empty()) return why;
    std::array<int, 3> c = drawnColour(*reloaded);
    if (!looks(c, 0x00ff00)) return "the reloaded texture drew " + colourText(c);
    model->updateTextureTimes();
    if (model->texturesHaveChanged() || reloaded->texturesHaveChanged()) return "a change is still reported";
    model.reset();
    reloaded.reset();

    // The status the host's handler had for its own child.
    auto ownStatus = [own]() {
        for (int i = 0; i < g_editorReapedCount; ++i)
            if (g_editorReapedPid[i] == own) return static_cast<int>(g_editorReapedStatus[i]);
        return -1;
    };
    for (int i = 0; i < 500 && ownStatus() == -1; ++i) usleep(10000);
    const int status = ownStatus();
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 7)
        return "the host's own child was not reaped by the host with its status";
    if (g_editorInterrupts != 0) return "a signal reached the host's SIGINT or SIGTERM handler";
    return host.changed();
}

}  // namespace

// The editor's session in a process of its own; its findings come back in a file.
TEST(EditorHost, LoadsSavesAndTextureReloadsInsideAHost) {
    const std::string dir = fs::canonical(TestMakeScratchDir("scene_editor_host_")).string();
    const int status = BgRunTestsInChild("EditorHost.DISABLED_Session", {"TMPDIR"},
                                         {"TMPDIR=" + dir, "VARNEL_EDITOR_DIR=" + dir}, true);
    const std::string found = editorRead(dir + "/found.txt");
    EXPECT_EQ(status, 0) << found;
    EXPECT_EQ(found, "done\n");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST(EditorHost, DISABLED_Session) {
    const char* dir = getenv("VARNEL_EDITOR_DIR");
    ASSERT_NE(dir, nullptr);
    std::string why = editorSession(dir);
    // Written with the host's limit still on: the finding is short.
    std::ofstream(std::string(dir) + "/found.txt") << (why.empty() ? "done" : why) << "\n";
    EXPECT_EQ(why, "");
}
