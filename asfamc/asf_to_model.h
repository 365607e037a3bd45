// ASF skeleton to model: one body per root and bone with its bone element, the skins the
// skeleton (and optionally an animation) names, and the entry point that reads the file.
#pragma once

#include "asfamc/asf_skeleton.h"
#include "units/asf_skin.h"
#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/file.h"
#include "wavefront/wf_skin_params.h"

// Reads the ASF file and builds the dressed model from it (no extra skins, all enabled).
void BaASFLoadModel(BaModelData& model, const char* path, bool alwaysCreateStrayBody, float oldSkinScale);
// Builds the model and imports the skins; every pointer may be null. materialLibs, when
// given, ends with one entry per imported skin. Failures end with "Unable to build model.".
void BaASFSkeletonToModelWithSkins(BaModelData& model, const BaASFSkeleton& skeleton, const char* skinPath,
                                   BtDArray<BtPath>* materialLibs, const BtDArray<BaASFSkin>* extraSkins,
                                   const BtArray<bool>* enabledSkins, float oldSkinScale, bool alwaysCreateStrayBody);
// Adds body 0, the bone material, and a body with its bone element per root and bone: roots
// under body 0, bones below their parents, depth first in skeleton order. The model must
// hold no body (else an error); an id the model refuses ends the build with its error.
// False on error.
bool BaASFSkeletonToModel(BaModelData& model, const BaASFSkeleton& skeleton);
// Appends the parameters of the skins to import: version 1.1 paths (or skinPath in their
// place) with oldSkinScale; later versions' entries, then the extra skins. A skin with
// index i is taken when enabledSkins is null or holds true at i.
void BaASFCollectSkins(BtDArray<BaSkinFileParams>& out, const BaASFSkeleton& skeleton, const char* skinPath,
                       const BtDArray<BaASFSkin>* extraSkins, const BtArray<bool>* enabledSkins, float oldSkinScale);
