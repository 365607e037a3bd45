// Reading an OBJ file with its material library.
#include "wavefront/wf_obj_file.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_text.h"

// True reports a failure: the newest message, posted by this read, is then an error.
bool BaWFObjFile::read(const char* path, BtMessageList& list, bool skipNormals) {
    // The path may be a text of this file (its mtllib, a group or material name, its
    // library's name), which the read replaces: the read works from a copy.
    std::string ownPath;
    try {
        if (path) ownPath = path;
    } catch (const std::bad_alloc&) {
        clear();
        list.addError("Memory allocation error.");
        return true;
    }
    if (path) path = ownPath.c_str();
    // A read starts fresh, the library as the document: a file without a library of its
    // own, or one that fails, must not be left with the library of what was read before.
    library.clear();
    // Only this read's own errors count: an error the caller's list held before is not one.
    const BtMessage* before = list.head();
    auto ownError = [&] { return list.head() != before && BtHasError(list); };
    readFile(path, list, skipNormals);
    if (ownError()) return true;
    try {
        readMaterialLibrary(path, list);
    } catch (const std::bad_alloc&) {
        // Unlike a library that cannot be read, running out of memory fails the read.
        library.clear();
        list.addError("Memory allocation error.");
    }
    return ownError();
}

void BaWFObjFile::readMaterialLibrary(const char* objPath, BtMessageList& list) {
    BtStr dir = BtFileDirName(objPath);
    if (dir.isNull()) dir = ".";
    loadMaterialLibrary(dir, list);
}

namespace {

// Where one library name of "mtllib" leads: beside the OBJ file (`base`, null when its
// folder cannot be reached), else as written from the working folder; when neither file
// exists, the place beside the OBJ file, so that the messages name where it was looked for
// first. `exists` tells whether the file was found. Names written on another system are
// taken in this system's form first.
BtStr libraryFile(std::string_view written, const BtStr& base, bool& exists) {
    const std::string name = BaWFPortableFileName(written);
    const BtStr candidate = base.isNull() ? BtStr() : BtReachedPath(name.c_str(), base.c_str());
    exists = true;
    if (!candidate.isNull() && BtFileExists(candidate.c_str())) return candidate;
    if (BtFileExists(name.c_str())) return BtStr(name.c_str());
    exists = false;
    return candidate.isNull() ? BtStr(name.c_str()) : candidate;
}

// The library files an "mtllib" text names. The format lets one statement name several
// libraries, parted by blanks, while a file name may hold blanks itself: the whole text
// when it names a file, else, from each word on, the longest run of words that names one
// (a word that starts none is taken alone, so that its messages name it). A text of which
// no part names a file is taken whole, as one name. Each file once. Runs of more than
// kMaxWordsInName words are not tried, so that a long line costs a few looks per word.
constexpr std::size_t kMaxWordsInName = 16;

std::vector<BtStr> libraryFiles(std::string_view text, const BtStr& base) {
    bool exists = false;
    const BtStr whole = libraryFile(text, base, exists);
    std::vector<std::pair<std::size_t, std::size_t>> words;  // start and end of each word
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && BaWFIsBlank(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !BaWFIsBlank(text[i])) ++i;
        if (i > start) words.emplace_back(start, i);
    }
    if (exists || words.size() < 2) return {whole};
    std::vector<BtStr> files;
    bool anyFound = false;
    for (std::size_t i = 0; i < words.size();) {
        std::size_t next = i + 1;
        BtStr file;
        for (std::size_t j = std::min(words.size(), i + kMaxWordsInName); j-- > i;) {
            file = libraryFile(text.substr(words[i].first, words[j].second - words[i].first), base, exists);
            if (exists) {
                next = j + 1;
                anyFound = true;
                break;
            }
        }
        if (!exists) file = libraryFile(text.substr(words[i].first, words[i].second - words[i].first), base, exists);
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
        i = next;
    }
    if (!anyFound) return {whole};
    return files;
}

}  // namespace

void BaWFObjFile::loadMaterialLibrary(const BtStr& objDirectory, BtMessageList& list) {
    try {
        const BtStr base = BtReachedPath(objDirectory.c_str(), nullptr);
        std::vector<BtStr> names;
        if (mtllib.isNull()) {
            const BtStr name = BaWFDefaultMaterialLibrary();
            if (name.isNull() || !BtFileExists(name.c_str())) return;
            names.push_back(name);
        } else {
            names = libraryFiles(BaWFTextOf(mtllib), base);
        }
        // Every library named is read; the materials of all that read come together, in
        // the order named (a name found twice gives the first one's material). One that
        // cannot be read is warned of and leaves out only its own materials.
        for (int i = 0; i < library.materials.count; ++i) delete library.materials.data[i];
        library.materials.clear();
        BtPath first;
        for (const BtStr& name : names) {
            BaWFMaterialLib one;
            if (!BaWFReadMtl(one, name.c_str(), list)) {
                list.addError("Unable to read material library '%s'.", name.c_str());
                list.head()->setWarning();
                continue;
            }
            if (first.name.isNull()) first = one.file;
            for (int i = 0; i < one.materials.count; ++i) {
                library.materials.append(one.materials.data[i]);
                one.materials.data[i] = nullptr;  // the library's now
            }
        }
        if (first.name.isNull()) {
            library.clear();
            return;
        }
        library.file = first;
        library.directory = base;
    } catch (const std::bad_alloc&) {
        library.clear();
        list.addError("Memory allocation error.");
    }
}
