// The files a texture is read from, and frame-sequence names.
#include "gl/texture_sources.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <tuple>

#include "gl/image_file.h"
#include "gl/texture.h"
#include "gl/texture_2d.h"
#include "gl/texture_cube.h"
#include "toolkit/file.h"

namespace {

// A null path or a failed stat leaves present false, so the entry is known by its name alone. The
// time packs seconds and nanoseconds into one count: 12 s and 5 ns give 12000000005.
BgSourceFile sourceFileNow(const BtStr& path, int role) {
    BgSourceFile f;
    f.role = role;
    f.path = path;
    struct stat st;
    if (path.isNull() || stat(path.c_str(), &st) != 0) return f;
    f.present = true;
    f.device = static_cast<unsigned long long>(st.st_dev);
    f.inode = static_cast<unsigned long long>(st.st_ino);
    f.size = static_cast<long long>(st.st_size);
    f.modifiedNanoseconds = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return f;
}

// The entries a texture of `kind` reads for `file`, in the order its load reads them.
void collectSources(std::vector<BgSourceFile>& out, const char* file, const char* alphaFile, int kind, int depth) {
    // A "%N" name is expanded only below kMaxFrameDepth; at the limit it falls through and is
    // taken as a plain file, as its load takes it.
    if (file && depth < BgTexture::kMaxFrameDepth) {
        BgFrameSequence sequence;
        if (sequence.split(file)) {
            const BtDArray<BtStr> paths = sequence.framePaths(sequence.candidates(kind));
            // A sequence name whose folder holds no frames falls through as well, so the "%N" name
            // itself is looked at as an image or as cube faces.
            if (paths.count > 0) {
                // The mark carries the frame count, so three frames give a Frames entry of size 3
                // followed by each frame's own entries; a frame added or removed changes the list.
                BgSourceFile mark;
                mark.role = BgSourceFile::Frames;
                mark.present = true;
                mark.size = paths.count;
                out.push_back(mark);
                for (int i = 0; i < paths.count; ++i)
                    collectSources(out, paths.data[i].c_str(), alphaFile, kind, depth + 1);
                return;
            }
        }
    }
    // A cube gets one entry per face in face order; a null file still gives those entries, with
    // null paths, which never count as present.
    if (kind == 2) {
        for (int f = 0; f < BgTextureCube::kFaces; ++f) {
            const BtStr face = file ? BgTextureCube::faceFileName(file, f) : BtStr();
            out.push_back(sourceFileNow(BgAbsoluteFileName(face.c_str()), BgSourceFile::Face + f));
        }
        return;
    }
    // Plane and sphere textures read the image first; only a plane texture adds the alpha-override
    // image after it.
    out.push_back(sourceFileNow(BgAbsoluteFileName(file), BgSourceFile::Image));
    if (kind == 0 && alphaFile) out.push_back(sourceFileNow(BgAbsoluteFileName(alphaFile), BgSourceFile::Alpha));
}

}  // namespace

// Absent files compare by name. Present ones compare by device, inode, size and time, so a touched
// or rewritten file compares unequal under the same name.
bool BgSourceFile::operator==(const BgSourceFile& other) const {
    if (role != other.role || present != other.present) return false;
    if (!present) return path == other.path;
    return device == other.device && inode == other.inode && size == other.size &&
           modifiedNanoseconds == other.modifiedNanoseconds;
}

// The order goes by role first, then puts absent entries before present ones, then compares names
// or file identity.
bool BgSourceFile::operator<(const BgSourceFile& other) const {
    if (role != other.role) return role < other.role;
    if (present != other.present) return !present;
    if (!present) return path < other.path;
    return std::tie(device, inode, size, modifiedNanoseconds) <
           std::tie(other.device, other.inode, other.size, other.modifiedNanoseconds);
}

// The name is resolved against the working folder at this call, so a later change of folder cannot
// change what the collected paths name.
BgTextureSources BgTextureSources::of(const char* file, const char* alphaFile, int kind, int depth) {
    BgTextureSources sources;
    // Made absolute once: the frames and faces found from absolute names are absolute too.
    const BtStr absoluteFile = BgAbsoluteFileName(file), absoluteAlpha = BgAbsoluteFileName(alphaFile);
    collectSources(sources.files, file ? absoluteFile.c_str() : nullptr, alphaFile ? absoluteAlpha.c_str() : nullptr,
                   kind, depth);
    return sources;
}

// getcwd with a null buffer allocates the string, which is freed once copied. With working folder
// "/work" and "tex/a.png" the result is "/work/tex/a.png"; with folder "/" no second slash is
// added.
BtStr BgAbsoluteFileName(const char* name) {
    if (!name) return BtStr();
    if (name[0] == '/') return BtStr(name);
    char* cwd = getcwd(nullptr, 0);
    if (!cwd) return BtStr(name);
    BtStr result(cwd);
    std::free(cwd);
    if (result.length() == 0 || result.c_str()[result.length() - 1] != '/') result.append("/");
    result.append(name);
    return result;
}

// "maps/tex%N.png" gives dir "maps", prefix "tex" and suffix ".png". A "%" ending the component
// meets the terminating NUL rather than 'N' and is refused.
bool BgFrameSequence::split(const char* file) {
    if (!file) return false;
    const BtStr last = BtFileBaseName(file);
    int percent = 0;
    if (last.isNull() || !last.find('%', &percent) || last.c_str()[percent + 1] != 'N') return false;
    dir = BtFileDirName(file);
    prefix = last.left(percent);
    suffix = last.mid(percent + 2);
    return true;
}

bool BgFrameSequence::isFrame(const char* name) const {
    // A match anywhere inside the name would take editor backups (tex3.png.bak for
    // tex%N.png) as frames, and for a bare "%N" every entry of the folder, "." and ".."
    // included, whose loads then fail and end the whole sequence with errors.
    const std::size_t n = std::strlen(name), p = std::size_t(prefix.length()), s = std::size_t(suffix.length());
    // "tex12.png" has n 9, p 3 and s 4, so the characters from 3 to 4 ("12") are checked as
    // digits.
    if (n < p + s) return false;
    if (std::memcmp(name, prefix.c_str(), p) != 0) return false;
    if (std::memcmp(name + n - s, suffix.c_str(), s) != 0) return false;
    for (std::size_t i = p; i < n - s; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

BtDArray<BtStr> BgFrameSequence::candidates(const std::function<BtDArray<BtStr>(struct dirent**, int)>& names) const {
    const bool hasDir = !dir.isNull() && dir.length() > 0;
    struct dirent** list = nullptr;
    // scandir returns -1 on failure, leaving the result empty. Each entry and the list are freed
    // once `names` has copied what it keeps.
    const int n = scandir(hasDir ? dir.c_str() : ".", &list, nullptr, BgImageFile::compareNamesNatural);
    BtDArray<BtStr> result;
    if (n > 0) result = names(list, n);
    for (int i = 0; i < n; ++i) std::free(list[i]);
    std::free(list);
    return result;
}

BtDArray<BtStr> BgFrameSequence::candidates(int kind) const {
    // For cubes the listing is first reduced to cube base names, so that one frame stands for a
    // group of faces.
    return candidates([kind](struct dirent** list, int n) {
        return kind == 2 ? BgTextureCube::cubeBaseNames(BgListEveryEntry(list, n)) : BgListEveryEntry(list, n);
    });
}

BtStr BgFrameSequence::pathOf(const BtStr& name) const {
    // A name without a folder lists the working folder; its frames have no folder either.
    if (dir.isNull() || dir.length() == 0) return name;
    // A slash is inserted only when the folder does not already end with one.
    return dir + (dir.c_str()[dir.length() - 1] == '/' ? "" : "/") + name;
}

BtDArray<BtStr> BgFrameSequence::framePaths(const BtDArray<BtStr>& names) const {
    BtDArray<BtStr> paths;
    int kept = 0;
    // The first pass counts the frames so the array is sized once; the second fills it in listing
    // order.
    for (int i = 0; i < names.count; ++i) kept += isFrame(names.data[i].c_str()) ? 1 : 0;
    paths.setCount(kept);
    kept = 0;
    for (int i = 0; i < names.count; ++i)
        if (isFrame(names.data[i].c_str())) paths.data[kept++] = pathOf(names.data[i]);
    return paths;
}
