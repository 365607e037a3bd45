// BtTexture, the root of textures, and BgTexture, the drawing layer's abstract texture:
// image data read from files, the GL texture made from it, its unit and its frames.
#pragma once

#include <cstddef>
#include <ctime>
#include <unordered_set>

#include "gl/texture_sources.h"
#include "toolkit/array.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

struct dirent;

// The root of every texture class; no data, no operations of its own.
class BtTexture {
public:
    virtual ~BtTexture() = default;
};

// Created, loaded, uploaded, bound and deleted only through BgTextureRegistry, which alone
// owns every texture it registered (frames included: `frames` does not own its entries).
class BgTexture : public BtTexture {
public:
    BgTexture() = default;
    BgTexture(const BgTexture&) = delete;
    BgTexture& operator=(const BgTexture&) = delete;
    ~BgTexture() override;

    // Stored flag of the last computeTransparency.
    virtual bool hasTransparency() const = 0;
    virtual void computeTransparency() = 0;
    // 0 plane, 1 sphere map, 2 cube map. Fixed by each class, so it is this virtual alone
    // rather than a field beside it (C++ cannot hold a field and a function of one name).
    virtual int kind() const = 0;
    virtual bool hasGLTexture() const { return glName > 0; }
    // Indexes outside the frames are ignored, so that bind never leaves them.
    virtual void setCurrentFrame(int index);
    // A file the texture was read from (the image, the alpha-override image, a cube face, a
    // frame; a frame added to or gone from a sequence) is no longer the file it read: another
    // file, or the same one re-saved, also within the same second. Names are watched as they
    // were made absolute at the read, whatever the working folder is now.
    virtual bool sourceChanged() const = 0;
    // Takes the files as they are now as the ones read, so that sourceChanged is false.
    virtual void refreshFileTime() = 0;
    // The files the texture's names reach now, and those it took as read (at its load, or at
    // its last refreshFileTime), which sourceChanged compares. A holder of a shared texture
    // that keeps its own copy of what it took asks with these for itself, whatever another
    // holder took. Empty for a texture that was never loaded.
    BgTextureSources sourcesNow() const;
    const BgTextureSources& sourcesTaken() const { return m_sourcesRead; }
    // The files its image was read from, as they were at its load; refreshFileTime leaves
    // them. A holder that the registry gives the texture takes these: the registry gives it
    // only while its names reach those very files, whatever another holder took since (a
    // backup renamed back over a file that another holder took in its place included).
    const BgTextureSources& sourcesLoaded() const { return m_sourcesLoaded; }
    // The candidate frame file names of a directory listing, in listing order.
    virtual BtDArray<BtStr> listFrameFiles(struct dirent** list, int count) const = 0;
    // Sends the image to the GL texture `glName` (which must exist).
    virtual void upload() = 0;
    virtual void enable() = 0;
    virtual void disable() = 0;
    // Reads the image files; failures are posted on the global message list.
    virtual void load(const char* file, const char* alphaFile) = 0;

    // Frames nest no deeper than this: a frame name may itself hold "%N", and a texture
    // reloaded by hand as a sequence may hold itself (or one that holds it) as a frame.
    static constexpr int kMaxFrameDepth = 8;

    BtStr name;                   // label set by the texture's user
    int glName = 0;               // GL texture name, 0 while none exists
    int unit = 0;                 // texture unit 0 to 4 that bind enables it on
    int currentFrame = 0;         // frame that bind descends to
    int components = 0;           // 1 to 4 after a load
    BtDArray<BgTexture*> frames;  // a numbered sequence's frames (not owned)
    int width = -1;
    int height = -1;
    unsigned char* pixels = nullptr;  // packed image, bottom row first, owned

    // What every destructor releases: the GL texture (after unbinding everything) and the
    // kind's image buffers; the frames are forgotten (the registry owns them). The object
    // itself stays, without image and GL texture.
    void releaseResources();

protected:
    // The image buffers of the kind; the plane and sphere kinds hold `pixels` alone.
    virtual void releaseImages();
    // What a load starts from: no image, no size, no frames, as a new texture has. A
    // second load must not keep parts of the first (a face, a frame, a file name).
    void clearLoadedImage();
    // Replaces the pixels with a zeroed block of that size; false (and no image) when it
    // cannot be had.
    bool allocatePixelBuffer(int w, int h, int comps);
    // Checks the file and reads it bottom row first into width, height, components and
    // pixels; false after posting the reader's error and "Unable to read texture '%s'.".
    bool readImage(const char* file, bool withAlpha);
    // The pixels hold width x height x components: the sizes are public, so one raised by
    // hand over the block this texture allocated or read is seen. A block a caller set is
    // taken at its sizes.
    bool pixelsHoldSize() const;
    // Called by each kind's load before it reads anything: records the names (made absolute)
    // and the files they reach now, each looked at before it is read, so that a file changed
    // during the read is seen as changed.
    void watchSources(const char* file, const char* alphaFile);
    // Whether the watched names reach other files now than at the read.
    bool watchedSourcesChanged() const;
    // Takes the files the watched names reach now as the ones read (the frames' too).
    void rewatchSources();
    // The modification time in whole seconds of the file read in that role (a
    // BgSourceFile::Role) by a load that was no sequence; 0 when there was none.
    time_t secondsRead(int role) const;
    // Hands visit(frame, first) each frame (null ones passed over), first true when the walk
    // meets that texture for the first time. Frames may lead back to this texture or list one
    // texture many times (frames set by hand): a visit that goes on into a frame only when
    // first keeps the walk finite and linear, and the depth bound keeps a long chain off the
    // stack. Each call site keeps its own walk, which a walk started inside its visits joins.
    template <class Visit>
    void walkFrames(Visit visit);

    // The image at the size the GL takes, found with proxy textures: the pixels themselves
    // or a rescaled copy. tryFullSize tests the image's own size first; otherwise the
    // search starts at the largest powers of two not above it (square for cube faces).
    struct SizedImage {
        const unsigned char* data = nullptr;
        int width = 0;
        int height = 0;
        unsigned char* scratch = nullptr;
        SizedImage() = default;
        SizedImage(const SizedImage&) = delete;
        SizedImage& operator=(const SizedImage&) = delete;
        ~SizedImage();
    };
    static void fitImage(SizedImage& out, unsigned proxyTarget, const unsigned char* image, int w, int h, int comps,
                         bool tryFullSize, bool square);
    // Filters and wrap of the texture bound to target, and the packed layout's unpack
    // alignment of 4.
    static void setSampling(unsigned target, int minFilter, int magFilter, int wrap);
    // GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB or GL_RGBA by component count.
    static unsigned pixelFormat(int comps);

private:
    BtStr m_watchedFile;   // absolute; null before a load
    BtStr m_watchedAlpha;  // absolute; null without an override
    int m_watchedDepth = 0;
    BgTextureSources m_sourcesRead;
    BgTextureSources m_sourcesLoaded;
    const unsigned char* m_pixelBlock = nullptr;  // the block allocated or read into pixels
    std::size_t m_pixelBytes = 0;                 // its size
};

template <class Visit>
void BgTexture::walkFrames(Visit visit) {
    // The walk in progress at this call site (one per Visit type), and how deep it is.
    static std::unordered_set<const BgTexture*>* walked = nullptr;
    static int depth = 0;
    std::unordered_set<const BgTexture*> ownWalk;
    const bool outermost = walked == nullptr;
    if (outermost) walked = &ownWalk;
    walked->insert(this);
    if (depth < kMaxFrameDepth) {
        ++depth;
        for (int i = 0; i < frames.count; ++i) {
            BgTexture* frame = frames.data[i];
            if (frame) visit(frame, walked->insert(frame).second);
        }
        --depth;
    }
    if (outermost) walked = nullptr;
}

// True when an error was posted on the global list after `before` was its newest message.
// Loads judge their own success this way, so that an error already pending never makes a
// good load look failed.
bool BgErrorPostedSince(const BtMessage* before);
// Turns every error posted after `before` into a warning.
void BgDowngradeErrorsSince(const BtMessage* before);
// BtCheckReadable, except that FIFOs, devices and sockets are refused at once with
// "Unable to open ..." instead of being opened (which could block forever).
bool BgCheckTextureReadable(const char* path);
