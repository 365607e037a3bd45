// Reading an operation's input model, with the relative image names of an old v1.30 model
// file taken from the file's folder, as a v2.00 description's are.
#pragma once

class BagModel;
class BaModelData;

// The v1.30 reader leaves relative texture names as the file gives them, so they would be
// looked up from the working folder and written unchanged into another one. For model data
// read from a v1.30 file at `path`, each relative name (not one holding a "$" variable,
// which that reader keeps as text) is joined to the file's folder and marked as read from
// there, so that a save leads it from the output's folder to the same file. Model data of
// a v2.00 file is left alone: its reader did this already.
void FindV1ImagesFromModelFolder(BaModelData& data, const char* path);

// Loads the scene model at `path` as BagModel::read does, with its messages, but with a
// v1.30 file's image names found from the file's folder (FindV1ImagesFromModelFolder)
// before its materials look for their images. False after posting the error.
bool ReadInputSceneModel(BagModel& model, const char* path);
