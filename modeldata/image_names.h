// The image names of textures in model files of either version: read from the folder of
// the file that gives them, and written so that they reach the same image from the file
// written. Every reader and writer of a model file takes its names through here.
#pragma once

#include "toolkit/str.h"

class BaModelData;

// The name a reader stores for `given`, read from a file in `dir`: its variables expanded,
// and a relative result joined to `dir` (kept relative to the working folder when `dir` is
// null).
BtStr BaImageNameRead(const BtStr& given, const BtStr& dir);

// The name to write, for a file in `outputDir`, of the image named `current`, which a
// reader stored as `read` from the text `text` (both null for a name from elsewhere).
// A relative name read from a file (a "$" one included) is written as read into the folder
// it was read from, and led to the same image from any other folder, the folders compared
// and the way worked out as the system resolves them (links followed); a leading ".." of
// the name takes back the way's last folder when that is not a link, so that names do not
// grow between two folders. A "$" text whose variables give a relative name goes expanded
// into another folder; one that gives an absolute name keeps its text. A writer not told
// its folder (`outputDir` null) writes such names as stored. Every other name is written as
// stored, a leading data directory as "$" and `variable` (not when `variable` is null).
BtStr BaImageNameToWrite(const BtStr& current, const BtStr& text, const BtStr& read, const BtStr& outputDir,
                         const BtStr& variable);

// The first "$" reference of that name to write (BaImageNameToWrite) that a reader would
// expand although the writer does not mean it: one that came with a folder or a stored
// name, as in "../shots$SHOT/skin.png" led from another folder to a folder named
// "shots$SHOT". Such a name cannot be written so that it reads back. The references the
// writer means are left out: the text read, written again into the folder it was read
// from (or naming an absolute file), and the data directory's variable. "$SHOT" as the
// reference stands in the name; null when there is none.
BtStr BaImageNameStrayVariable(const BtStr& current, const BtStr& text, const BtStr& read, const BtStr& outputDir,
                               const BtStr& variable);

// The texture names of model data just read from a v1 file in `dir`, taken as a
// description's reader takes its own (BaImageNameRead), with the text and the stored name
// kept for the writers. Names already marked as read, and empty names (which the v1 file
// can hold and a folder would turn into the folder itself), are left as they are.
void BaFindV1ImagesFromFolder(BaModelData& data, const BtStr& dir);
