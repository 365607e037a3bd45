// Reading an OBJ file with its material library.
#include "wavefront/wf_obj_file.h"

#include <new>
#include <string>

#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_mtl_reader.h"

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

void BaWFObjFile::loadMaterialLibrary(const BtStr& objDirectory, BtMessageList& list) {
    const BtStr base = BtReachedPath(objDirectory.c_str(), nullptr);
    BtStr name;
    if (mtllib.isNull()) {
        name = BaWFDefaultMaterialLibrary();
        if (name.isNull() || !BtFileExists(name.c_str())) return;
    } else {
        const BtStr candidate = base.isNull() ? BtStr() : BtReachedPath(mtllib.c_str(), base.c_str());
        if (!candidate.isNull() && BtFileExists(candidate.c_str()))
            name = candidate;
        else if (BtFileExists(mtllib.c_str()) || candidate.isNull())
            name = mtllib;
        else
            name = candidate;  // so that the messages name where it was looked for first
    }
    if (!BaWFReadMtl(library, name.c_str(), list)) {
        list.addError("Unable to read material library '%s'.", name.c_str());
        list.head()->setWarning();
        library.clear();
        return;
    }
    library.directory = base;
}
