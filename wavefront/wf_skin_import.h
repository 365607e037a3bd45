// Skin import: OBJ files (groups naming bodies) and model files (geometry naming bodies)
// imported into a model one by one or as a list, a failed skin leaving only warnings; and
// the scope that keeps a caller's earlier messages out of the import's checks.
#pragma once

#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "wavefront/wf_skin_params.h"

// Imports every skin: first the OBJ skins in list order, then their new geometry is made
// body-local (only what they added: the model's earlier geometry is body-local already and
// would be moved a second time), then the model files. Entry i of materialLibs (when given; entries beyond its end are not written)
// receives the material library of skin i. A path is expanded once (unless it names a file
// as written: a "$" of a folder that a skeleton joined to the name is part of the folder's
// name); the model-file test and the read both use the expanded path: tested as written, a
// model file named through a variable would be taken for an OBJ file and fail as one.
void BaWFImportSkins(BaModelData& model, const BtDArray<BaSkinFileParams>& skins, BtDArray<BtPath>* materialLibs,
                     bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody);
// One skin, geometry of an OBJ skin left in global coordinates. A failure ends as warnings:
// the step's own error turned into one, then "Unable to import skin file '<path>' into model.".
void BaWFImportSkin(BaModelData& model, const BaSkinFileParams& skin, BtPath* materialLib,
                    bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody);
// The convenience form: the stray body always made, and the new geometry of an OBJ skin
// made body-local when no error is left.
void BaWFImportSkin(BaModelData& model, const BtStr& path, const BtStr& link, const BtStr& replacePrefix,
                    const BtStr& withPrefix, const BtStr& replaceSuffix, float unitScale, const BtStr& withSuffix,
                    BtPath* materialLib, bool removeDuplicatePositions, bool reportRemovals);
// True when the file at `path`, taken as written, opens and starts with a v2.00 model
// description header. Posts nothing.
bool BaSkinFileIsModelFile(const BtStr& path);

// While it lives, a caller's error left as the newest global message reads as a warning, so
// that for the code it guards "the newest message is an error" only ever means a new one; at
// the end it is an error again, under the new messages (the toolkit's in-place scope).
using BaSkinMessageScope = BtMessageScope;
