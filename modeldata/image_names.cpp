// Texture image names of model files: the one rule by which every model reader stores a
// relative name and every model writer writes it.
#include "modeldata/image_names.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/str_util.h"

namespace {

// A path with a leading data directory written as "$" and the variable's name.
BtStr imageWithDataDirVariable(const BtStr& path, const BtStr& variable) {
    if (path.isNull() || variable.isNull()) return path;
    BtStr copy = path;
    copy.substituteEnv(variable);
    return copy;
}

// A folder as the file system resolves it: absolute, its links followed and its "." and
// ".." parts taken where they stand ("link/.." is the link target's parent, not the
// working directory). A part that does not exist is only tidied.
std::filesystem::path resolvedFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path given(dir.empty() ? "." : dir);
    if (!given.is_absolute()) given = fs::current_path(error) / given;
    fs::path resolved = fs::weakly_canonical(given, error);
    if (error) resolved = given.lexically_normal();
    if (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();  // "a/b/"
    return resolved;
}

// Whether two folder names reach the same folder: by the file system when both exist,
// else by their resolved names.
bool sameFolder(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    const fs::path pa = resolvedFolder(a), pb = resolvedFolder(b);
    std::error_code error;
    const bool same = fs::equivalent(pa, pb, error);
    if (!error) return same;
    return pa == pb;
}

// A folder name's text; empty (the working directory) for a null one.
std::string folderText(const BtStr& dir) {
    return dir.isNull() ? std::string() : std::string(dir.c_str(), static_cast<size_t>(dir.length()));
}

// The way to a folder with each leading ".." of `name` taken against the way's last folder
// while that folder is a real folder, not a link, on the file system as seen from `from`:
// "f/.." is then where the way started, so the result reaches the same file, and names
// moved back and forth between two folders do not grow by a way on every write. A link
// keeps its "..", which the system takes from the link's target.
void cancelLeadingParents(std::filesystem::path& way, std::string_view& name, const std::filesystem::path& from) {
    namespace fs = std::filesystem;
    while (name.size() > 3 && name.substr(0, 3) == "../" && way.has_filename()) {
        const fs::path last = way.filename();
        if (last == "." || last == "..") break;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(way.is_absolute() ? way : from / way, error);
        if (error || !fs::is_directory(status)) break;
        way = way.parent_path();
        name.remove_prefix(3);
    }
}

// A relative name that resolves from `inputDir`, for a file in `outputDir`: in the same
// folder `asRead` as it stands, else `name` behind the way from the output's folder to the
// input's. The way is worked out between the resolved folders, so it holds no link that a
// ".." could step back out of. The name's own "." and ".." parts are kept (the system
// resolves them from the input's folder, where the reader resolved them), but for a
// leading ".." that a plain last folder of the way cancels.
BtStr rebasedName(const BtStr& asRead, const BtStr& name, const std::string& inputDir, const BtStr& outputDir) {
    const std::string out = folderText(outputDir);
    if (sameFolder(inputDir, out)) return asRead;
    const std::filesystem::path from = resolvedFolder(out), to = resolvedFolder(inputDir);
    std::filesystem::path way = to.lexically_relative(from);
    if (way.empty()) way = to;
    std::string_view rest(name.c_str(), static_cast<size_t>(name.length()));
    cancelLeadingParents(way, rest, from);
    std::string prefix = way.string();
    if (prefix == "." || prefix.empty()) return BtStr(rest.data(), static_cast<int>(rest.size()));
    if (prefix.back() != '/') prefix += '/';
    prefix.append(rest);
    return BtStr(prefix.c_str(), static_cast<int>(prefix.size()));
}

// The image name to write. A name read from a file that resolves the same from every
// folder (absolute, or a "$" text whose variables give an absolute name) keeps its text.
// A relative one (a "$" text included) resolved from the folder of the file it was read
// from: it is written as read into that same folder, and led there from any other. A
// "$" text whose variable holds a relative folder is led there in its expanded form: the
// variable would be joined to the new file's folder on reading, and a way put before it
// would name the file only while the variable keeps its value. A writer that does not
// know its file's folder (outputDir null) writes such names as stored, as it writes every
// other name: with the data directory as "$" and the variable's name.
//
// *meant (when given) is how many leading characters of the result are written as a "$"
// reference on purpose: all of it when the text read is written again, the "$" and the
// variable's name put before a data directory, else none.
BtStr imageName(const BtStr& current, const BtStr& text, const BtStr& read, const BtStr& outputDir,
                const BtStr& variable, int* meant) {
    *meant = 0;
    auto asStored = [&] {
        const BtStr written = imageWithDataDirVariable(current, variable);
        if (written != current) *meant = 1 + variable.length();
        return written;
    };
    if (current.isNull()) return current;
    const bool asRead = !text.isNull() && !read.isNull() && current == read;
    if (!asRead) return asStored();
    BtStr given = text;
    if (std::strchr(text.c_str(), '$') != nullptr) {
        given.expandEnv();  // as the reader expanded it
        if (BtIsAbsolutePath(given) && given == current) {
            *meant = text.length();
            return text;
        }
    }
    if (BtIsAbsolutePath(given) || outputDir.isNull()) return asStored();
    // The reader joined the name to its folder with a "/": that folder is what stands
    // before the name. When the variables now give another name, the stored name's own
    // folder is the way.
    const std::string_view stored(current.c_str(), static_cast<size_t>(current.length()));
    const std::string_view tail(given.c_str(), static_cast<size_t>(given.length()));
    BtStr written;
    if (stored == tail) {
        written = rebasedName(text, given, std::string(), outputDir);
    } else if (stored.size() > tail.size() && stored.substr(stored.size() - tail.size()) == tail &&
               stored[stored.size() - tail.size() - 1] == '/') {
        written = rebasedName(text, given, std::string(stored.substr(0, stored.size() - tail.size())), outputDir);
    } else {
        const BtStr folder = BtFileDirName(current.c_str());
        const BtStr base = BtFileBaseName(current.c_str());
        return rebasedName(base, base, folderText(folder), outputDir);
    }
    // Into the folder it was read from, the text goes as it was read, its "$" meant.
    if (written == text) *meant = text.length();
    return written;
}

// An environment that has no variable and notes the first name asked for: expanding a text
// through it finds the references a reader would expand, by the reader's own rule.
class ReferenceFinder : public BtAbstractEnv {
public:
    char* getenv(const char* name) override {
        if (found.isNull() && name && name[0] != '\0') found = BtStr(name);
        return nullptr;
    }
    int setenv(const char*, const char*) override { return -1; }
    BtStr found;
};

}  // namespace

BtStr BaImageNameToWrite(const BtStr& current, const BtStr& text, const BtStr& read, const BtStr& outputDir,
                         const BtStr& variable) {
    int meant = 0;
    return imageName(current, text, read, outputDir, variable, &meant);
}

BtStr BaImageNameStrayVariable(const BtStr& current, const BtStr& text, const BtStr& read, const BtStr& outputDir,
                               const BtStr& variable) {
    int meant = 0;
    const BtStr written = imageName(current, text, read, outputDir, variable, &meant);
    if (written.isNull() || meant >= written.length()) return BtStr();
    BtStr rest = written.mid(meant);
    ReferenceFinder finder;
    rest.expandEnv(finder);
    return finder.found.isNull() ? BtStr() : BtStr("$") + finder.found;
}

BtStr BaImageNameRead(const BtStr& given, const BtStr& dir) {
    BtStr value = given;
    value.expandEnv();
    if (!dir.isNull() && !BtIsAbsolutePath(value)) value = BtJoinPath(dir, value);
    return value;
}

void BaFindV1ImagesFromFolder(BaModelData& data, const BtStr& dirArg) {
    // The folder may be a name this model holds.
    const BtStr dir(dirArg);
    for (BtListIterator<BaMaterial*> it(data.materials); it; ++it) {
        BaMaterial* m = *it;
        if (!m) continue;
        for (int k = 0; k < m->textures.count; ++k) {
            BaTexture& t = m->textures.data[k];
            if (t.fileName.isNull() || t.fileName.length() == 0 || !t.fileNameText.isNull()) continue;
            t.fileNameText = t.fileName;
            t.fileName = BaImageNameRead(t.fileNameText, dir);
            t.fileNameRead = t.fileName;
        }
    }
}
