#include "tool/model_input.h"

#include <cstring>

#include "modeldata/material.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/model.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// One image name of a v1.30 texture; text and read as a description reader sets them.
void JoinV1ImageToFolder(BtStr& name, BtStr& text, BtStr& read, const BtStr& dir) {
    if (name.isNull() || name.length() == 0 || BtIsAbsolutePath(name) || !text.isNull()) return;
    if (std::strchr(name.c_str(), '$') != nullptr) return;
    text = name;
    name = BtJoinPath(dir, name);
    read = name;
}

BtStr ModelFolderOf(const char* path) {
    BtStr dir = BtFileDirName(path);
    if (dir.isNull()) dir = ".";
    return dir;
}

void JoinV1ImagesToFolder(BaModelData& data, const BtStr& dir) {
    for (BtListIterator<BaMaterial*> it(data.materials); it; ++it) {
        BaMaterial* m = *it;
        if (!m) continue;
        for (int k = 0; k < m->textures.count; ++k) {
            BaTexture& t = m->textures.data[k];
            JoinV1ImageToFolder(t.fileName, t.fileNameText, t.fileNameRead, dir);
            JoinV1ImageToFolder(t.alphaOverrideImage, t.alphaOverrideText, t.alphaOverrideRead, dir);
        }
    }
}

// The model file of either version from an open stream, the v1.30 image names joined to
// `dir` before the build looks for their images.
bool ReadInputSceneModelFrom(BagModel& model, std::istream& in, const BtStr& dir, const BtStr& path) {
    BaMDErrorWatch watch;
    float version = 0.0f;
    if (!BaReadModelFileHeader(in, &version) || watch.posted()) {
        BtError("File is not a valid %s.", BagModelFileIdentifier.c_str());
        return false;
    }
    if (version < 2.0f) {
        BaModelData data;
        data.fileVersion = version;
        if (!data.readV1(in) || watch.posted()) return false;
        JoinV1ImagesToFolder(data, dir);
        return model.loadConsumingModelData(data);
    }
    BaMDModel description;
    // The description is discarded after the build: its records may go as they are used.
    return description.read(in, dir, true, path) && !watch.posted() && model.loadConsumingDescription(description);
}

}  // namespace

void FindV1ImagesFromModelFolder(BaModelData& data, const char* path) {
    if (data.fileVersion >= 2.0f) return;
    JoinV1ImagesToFolder(data, ModelFolderOf(path));
}

bool ReadInputSceneModel(BagModel& model, const char* pathArg) {
    const BtStr pathCopy(pathArg);
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    BtCompIFStream in;
    in.open(path, BtGlobalMessages);
    if (watch.posted()) return false;
    if (!in) {
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    bool ok = ReadInputSceneModelFrom(model, in, ModelFolderOf(path), BtStr(path));
    // A compressed file whose decompressor failed reports it only when closed.
    if (!in.close()) ok = false;
    if (!ok || watch.posted()) {
        BtError("Unable to read \"%s\".", path);
        model.clear();
        return false;
    }
    return true;
}
