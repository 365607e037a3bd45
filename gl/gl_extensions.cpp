// The extension loader: libGL.so.1 is opened once, entry points come from its
// glXGetProcAddressARB, and feature answers are cached once a context has given them.
#include "gl/gl_extensions.h"

#include <GL/gl.h>
#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "toolkit/message_list.h"

namespace BgGLExtensions {
namespace {

using GetProcAddressFunc = ProcAddress (*)(const unsigned char*);
using ActiveTextureFunc = void (*)(GLenum);
using MultiTexCoord2fFunc = void (*)(GLenum, GLfloat, GLfloat);

// The library is opened at most once per process; after a failed open, g_getProcAddress stays
// null, and every later lookup returns null without trying again.
bool g_loadAttempted = false;
GetProcAddressFunc g_getProcAddress = nullptr;

// Filled by computeFeature as a side effect of the Multitexturing check; a check that fails
// partway leaves the pointers it had already resolved set.
ActiveTextureFunc g_activeTexture = nullptr;
ProcAddress g_multiTexCoord1f = nullptr;
MultiTexCoord2fFunc g_multiTexCoord2f = nullptr;
ProcAddress g_multiTexCoord3f = nullptr;
ProcAddress g_multiTexCoord4f = nullptr;
ProcAddress g_activeStencilFace = nullptr;

struct CachedAnswer {
    bool known = false;
    bool value = false;
};
// One cached answer for each feature from 0 to 2, the range isSupported accepts; an answer stays
// unknown while no extension string can be had.
CachedAnswer g_features[3];
int g_textureUnits = 0;  // 0: not yet asked

// The units are 0 to kMaxUnit inclusive; the texture functions here ignore any other unit without
// calling GL.
constexpr int kMaxUnit = 4;

const char* extensionString() {
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

// Multitexturing counts only when the extension is listed and all five ARB entry points resolve,
// so setActiveTexture can call g_activeTexture once isSupported has said yes.
bool computeFeature(int feature, const char* list) {
    switch (feature) {
        case CubeMapping:
            return findExtension("GL_ARB_texture_cube_map", list);
        case Multitexturing:
            if (!findExtension("GL_ARB_multitexture", list)) return false;
            g_activeTexture = reinterpret_cast<ActiveTextureFunc>(getProcAddress("glActiveTextureARB"));
            if (!g_activeTexture) return false;
            g_multiTexCoord1f = getProcAddress("glMultiTexCoord1fARB");
            if (!g_multiTexCoord1f) return false;
            g_multiTexCoord2f = reinterpret_cast<MultiTexCoord2fFunc>(getProcAddress("glMultiTexCoord2fARB"));
            if (!g_multiTexCoord2f) return false;
            g_multiTexCoord3f = getProcAddress("glMultiTexCoord3fARB");
            if (!g_multiTexCoord3f) return false;
            g_multiTexCoord4f = getProcAddress("glMultiTexCoord4fARB");
            return g_multiTexCoord4f != nullptr;
        case TwoSidedStencil:
            if (!findExtension("GL_EXT_stencil_two_side", list)) return false;
            g_activeStencilFace = getProcAddress("glActiveStencilFaceEXT");
            return g_activeStencilFace != nullptr;
        default:
            return false;
    }
}

}  // namespace

ProcAddress getProcAddress(const char* name) {
    if (!g_loadAttempted) {
        g_loadAttempted = true;
        // The library stays open for the run: the resolved pointers live in it.
        void* library = dlopen("libGL.so.1", RTLD_NOW);
        if (!library) {
            // A warning on the message list, not an error on standard error: the run goes on
            // with every such feature unsupported, and an error on the list would end a run
            // (a command-line operation) that needs no GL at all.
            const char* text = dlerror();
            BtWarning(BtStr(text ? text : "libGL.so.1 cannot be opened"));
            return nullptr;
        }
        // A library without glXGetProcAddressARB leaves this null, so every lookup returns null
        // while the library stays open.
        g_getProcAddress = reinterpret_cast<GetProcAddressFunc>(dlsym(library, "glXGetProcAddressARB"));
    }
    if (!g_getProcAddress || !name) return nullptr;
    return g_getProcAddress(reinterpret_cast<const unsigned char*>(name));
}

bool hasExtension(const char* name) {
    return findExtension(name, extensionString());
}

// The list is split at single spaces and each whole word is compared without regard to case, so
// "GL_ARB_multitexture" does not match "GL_ARB_multitexture_x". An empty word, as between two
// spaces or after a trailing space, matches an empty name.
bool findExtension(const char* name, const char* list) {
    if (!name || !list) return false;
    std::size_t length = std::strlen(name);
    const char* word = list;
    for (;;) {
        const char* end = std::strchr(word, ' ');
        std::size_t wordLength = end ? static_cast<std::size_t>(end - word) : std::strlen(word);
        if (wordLength == length && strncasecmp(word, name, length) == 0) return true;
        if (!end) return false;
        word = end + 1;
    }
}

// A feature outside 0 to 2 is false and is never cached.
bool isSupported(int feature) {
    if (feature < 0 || feature > 2) return false;
    CachedAnswer& answer = g_features[feature];
    if (answer.known) return answer.value;
    const char* list = extensionString();
    // Without a context there is nothing to ask; a context made later gets its own answer.
    if (!list) return false;
    answer.value = computeFeature(feature, list);
    answer.known = true;
    return answer.value;
}

void setActiveTexture(int unit) {
    if (unit < 0 || unit > kMaxUnit || !isSupported(Multitexturing)) return;
    g_activeTexture(GL_TEXTURE0_ARB + unit);
}

void multiTexCoord2f(int unit, float s, float t) {
    if (unit < 0 || unit > kMaxUnit || !g_multiTexCoord2f) return;
    g_multiTexCoord2f(GL_TEXTURE0_ARB + unit, s, t);
}

// Without multitexturing one unit is reported. A query that leaves 0 is asked again on the next
// call, because 0 marks the count as not yet asked.
int maxTextureUnits() {
    if (!isSupported(Multitexturing)) return 1;
    if (g_textureUnits == 0) {
        GLint units = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        g_textureUnits = units;
    }
    return g_textureUnits;
}

void getVersion(int* major, int* minor, int* release) {
    parseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)), major, minor, release);
}

// Only the first blank-separated word is parsed, into at most three dot-separated parts. Each part
// is copied into a buffer capped at 255 characters and read with strtol, so a non-numeric part
// gives 0. For example, "1.4.0 Mesa" gives 1, 4, 0; "2.1" leaves release at 0; and "3." reads an
// empty final part as 0. A null string leaves all three at 0.
void parseVersion(const char* version, int* major, int* minor, int* release) {
    int* parts[3] = {major, minor, release};
    for (int* part : parts) *part = 0;
    if (!version) return;
    std::size_t wordLength = std::strcspn(version, " ");
    const char* p = version;
    const char* wordEnd = version + wordLength;
    for (int i = 0; i < 3 && p <= wordEnd; ++i) {
        const char* dot = static_cast<const char*>(std::memchr(p, '.', static_cast<std::size_t>(wordEnd - p)));
        const char* partEnd = dot ? dot : wordEnd;
        char text[256];
        std::size_t n = static_cast<std::size_t>(partEnd - p);
        if (n > sizeof text - 1) n = sizeof text - 1;
        std::memcpy(text, p, n);
        text[n] = '\0';
        *parts[i] = static_cast<int>(std::strtol(text, nullptr, 10));
        if (!dot) break;
        p = dot + 1;
    }
}

// These use the same whole-word match against the context's GL_EXTENSIONS string, and they are
// false when that string is null.
bool hasMesaSwapControl() {
    return hasExtension("GLX_MESA_swap_control");
}
bool hasSgiSwapControl() {
    return hasExtension("GLX_SGI_swap_control");
}
bool hasExtSwapControl() {
    return hasExtension("GLX_EXT_swap_control");
}

}  // namespace BgGLExtensions
