// An OBJ file read together with its material library (BaWFObjFile).
#pragma once

#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_obj.h"

// The document and the library its "mtllib" names (or the default library when it names
// none). A library that cannot be read leaves a warning and an empty library, never a
// failed read.
class BaWFObjFile : public BaWFObj {
public:
    BaWFObjFile() = default;
    BaWFObjFile(const BaWFObjFile& other) = default;
    BaWFObjFile& operator=(const BaWFObjFile& other) = default;
    ~BaWFObjFile() = default;

    // Reads the OBJ file, then its library. Gives whether the read posted an error that is
    // the list's newest message afterwards: true when the OBJ read failed, false after a
    // clean read and after a library that could not be read (its troubles end as the
    // warning "Unable to read material library '<name>'."). An error the list held before
    // the read plays no part.
    bool read(const char* path, BtMessageList& list, bool skipNormals = false);
    // loadMaterialLibrary with the directory of `objPath` ("." when it has none).
    void readMaterialLibrary(const char* objPath, BtMessageList& list);
    // Finds and reads the library: "mtllib" taken beside the OBJ file, else as written from
    // the working directory; without "mtllib" the default library when that file exists.
    // An "mtllib" text may name several libraries (or one whose name holds blanks): the
    // materials of every one that reads come together in `library`, whose file is the
    // first of them; each that cannot be read leaves the warning "Unable to read material
    // library '<name>'." Names written on Windows ("\" as separator, a drive letter) are
    // taken in this system's form.
    void loadMaterialLibrary(const BtStr& objDirectory, BtMessageList& list);

    BaWFMaterialLib library;
};
