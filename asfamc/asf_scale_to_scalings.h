// Body scalings from the :asf-scale sections of an AMC header: each bone's scale, passed
// down the skeleton's body tree and re-expressed in each body's axes, becomes the body
// scaling of the body the bone turns into.
#pragma once

#include <list>
#include <vector>

#include "animation/body_scaling.h"
#include "asfamc/amc_asf_scale.h"
#include "asfamc/asf_skeleton.h"
#include "modeldata/model_data.h"
#include "toolkit/list.h"

// `out` receives one scaling for every body of the skeleton's model (every root and
// bone): its 3x3 scale matrix as rotation and scaling, and its origin offset, scaled by its
// parent's matrix, as correction. A record compensating its parent (in the section of the
// parent's record) or its children stops the scale from reaching the compensated bodies.
// The first section holding a record for a bone is the one used. The scalings `out`
// already holds stay: a body that has one keeps it, with the error "There is already a body
// scaling for body %d.", and the other bodies are added. No sections: `out` is emptied. A
// skeleton that does not convert leaves `out` as it was and the errors on the global list.
void BaASFScaleToBodyScalings(BaBodyScalingSet& out, const std::vector<BaAMCASFScaleSet>& scales,
                              const BaASFSkeleton& skeleton);
// The same with the sections in a list.
void BaASFScaleToBodyScalings(BaBodyScalingSet& out, const BtList<BaAMCASFScaleSet>& scales,
                              const BaASFSkeleton& skeleton);
// The same with a header's own `asfScales`. A template, so that a braced list of sections
// still means the vector form.
template <class Allocator>
void BaASFScaleToBodyScalings(BaBodyScalingSet& out, const std::list<BaAMCASFScaleSet, Allocator>& scales,
                              const BaASFSkeleton& skeleton) {
    BaASFScaleToBodyScalings(out, std::vector<BaAMCASFScaleSet>(scales.begin(), scales.end()), skeleton);
}

// The same walk over a model already made from the skeleton, the bodies below body 0, into
// an emptied `out`.
void BaASFScaleModelToBodyScalings(BaBodyScalingSet& out, const std::vector<BaAMCASFScaleSet>& scales,
                                   const BaModelData& model);
