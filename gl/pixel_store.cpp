// The packed layout of the system's pixel blocks for one read, draw or upload.
#include "gl/pixel_store.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "gl/gl_extensions.h"

namespace {

// Both tables list the same settings in the same order, so index i names one setting for reads and
// draws alike. The constructor's static_assert ties their length to kSettings.
const GLenum kPack[] = {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS, GL_PACK_SWAP_BYTES,
                        GL_PACK_LSB_FIRST};
const GLenum kUnpack[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SWAP_BYTES,
                          GL_UNPACK_LSB_FIRST};

// Pixel buffers came with GL 2.1 (or the extension before it).
bool pixelBuffersKnown() {
    int major = 0, minor = 0, release = 0;
    BgGLExtensions::getVersion(&major, &minor, &release);
    // Pixel-buffer support counts only for GL 2.1 or later (a major of 3 or more passes whatever
    // the minor) or for the ARB extension name. Otherwise the binding queries below are never
    // made.
    return major > 2 || (major == 2 && minor >= 1) || BgGLExtensions::hasExtension("GL_ARB_pixel_buffer_object");
}

}  // namespace

BgBlockPixelLayout::BgBlockPixelLayout(bool pack) : m_pack(pack) {
    static_assert(sizeof kPack / sizeof kPack[0] == kSettings && sizeof kUnpack / sizeof kUnpack[0] == kSettings);
    const GLenum* names = pack ? kPack : kUnpack;
    for (int i = 0; i < kSettings; ++i) {
        GLint v = 0;
        glGetIntegerv(names[i], &v);
        m_saved[i] = v;
        // Only settings the caller left nonzero are written here. The destructor restores the same
        // nonzero ones, so settings already at 0 cost no call either way.
        if (v != 0) glPixelStorei(names[i], 0);
    }
    glPixelStorei(pack ? GL_PACK_ALIGNMENT : GL_UNPACK_ALIGNMENT, 4);
    if (pixelBuffersKnown()) {
        GLint bound = 0;
        glGetIntegerv(pack ? GL_PIXEL_PACK_BUFFER_BINDING : GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
        m_buffer = bound;
        // A bound buffer id is kept and unbound. Zero means none was bound, and the destructor
        // then rebinds nothing.
        if (m_buffer != 0) bindBuffer(0);
    }
}

BgBlockPixelLayout::~BgBlockPixelLayout() {
    const GLenum* names = m_pack ? kPack : kUnpack;
    for (int i = 0; i < kSettings; ++i)
        if (m_saved[i] != 0) glPixelStorei(names[i], m_saved[i]);
    if (m_buffer != 0) bindBuffer(static_cast<unsigned>(m_buffer));
}

void BgBlockPixelLayout::bindBuffer(unsigned buffer) const {
    using BindBuffer = void (*)(GLenum, GLuint);
    // The entry point is looked up on every call. When no address comes back the bind is silently
    // skipped, and whatever buffer was bound stays bound.
    if (auto bind = reinterpret_cast<BindBuffer>(BgGLExtensions::getProcAddress("glBindBuffer")))
        bind(m_pack ? GL_PIXEL_PACK_BUFFER : GL_PIXEL_UNPACK_BUFFER, buffer);
}
