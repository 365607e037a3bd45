// BgTextureSources: the files a texture is read from (its image, alpha-override image, cube
// faces, and every frame of a numbered sequence), each known by what it is: device and
// inode, size and modification time to the nanosecond. BgFrameSequence: a "%N" name split
// into its folder, prefix and suffix, with the frame files its folder holds.
#pragma once

#include <functional>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/str.h"

struct dirent;

// One file as it was when looked at. A file that could not be looked at (missing, no
// permission) is known by its name alone.
struct BgSourceFile {
    // What the file is to the texture; a sequence opens with a Frames entry holding its
    // frame count, and each frame's own entries follow in frame order.
    enum Role { Image = 0, Alpha = 1, Face = 2 /* + face index 0 to 5 */, Frames = 8 };

    int role = Image;
    BtStr path;  // absolute, as named when it was looked at
    bool present = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;  // the frame count for a Frames entry
    long long modifiedNanoseconds = 0;

    // Present files compare by what they are, whatever their names: two names of one file
    // (or one name reaching another file) compare as the files do.
    bool operator==(const BgSourceFile& other) const;
    bool operator<(const BgSourceFile& other) const;
};

class BgTextureSources {
public:
    // The files that a texture of that kind (0 plane, 1 sphere, 2 cube) named `file`, with
    // the alpha-override image `alphaFile` (plane textures only; null for none), reads now:
    // one stat per file, and a listing of the folder of a "%N" name. Relative names are
    // taken from the working folder. `depth` is the sequence nesting the name is read at:
    // from BgTexture::kMaxFrameDepth on, a "%N" name is a plain file, as its load takes it.
    static BgTextureSources of(const char* file, const char* alphaFile, int kind, int depth);

    bool operator==(const BgTextureSources& other) const { return files == other.files; }
    bool operator!=(const BgTextureSources& other) const { return !(files == other.files); }
    bool operator<(const BgTextureSources& other) const { return files < other.files; }

    std::vector<BgSourceFile> files;
};

// A name as the file system takes it from the working folder now: an absolute name as it
// is, a relative one behind the working folder (its "." and ".." kept, for the system to
// resolve). The name itself when the working folder cannot be had.
BtStr BgAbsoluteFileName(const char* name);

// A frame-sequence name: the last component holds "%" followed by "N" (the first "%"
// counts); the text before it is the prefix, the text after it the suffix.
class BgFrameSequence {
public:
    // False, with no effect, when the name is no sequence name.
    bool split(const char* file);
    // An entry is a frame only when its whole name is the prefix, digits and the suffix.
    bool isFrame(const char* name) const;
    // The entries of the folder (the working folder for a name without one), naturally
    // sorted, as the texture kind turns a listing into candidate names (cube base names for
    // cubes); empty when the folder cannot be listed.
    BtDArray<BtStr> candidates(int kind) const;
    // The same, the listing turned into names by `names` (a texture's listFrameFiles).
    BtDArray<BtStr> candidates(const std::function<BtDArray<BtStr>(struct dirent**, int)>& names) const;
    // The path of a candidate: the folder, then the name.
    BtStr pathOf(const BtStr& name) const;
    // The paths of the candidates that are frames, in listing order.
    BtDArray<BtStr> framePaths(const BtDArray<BtStr>& names) const;

    BtStr dir;  // null or empty when the name has no folder
    BtStr prefix;
    BtStr suffix;
};
