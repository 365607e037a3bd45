// Whole-motion conversion: a motion re-expressed for another mapping of the same skeleton,
// carried from one model and mapping onto another by global poses, or resampled to
// another frame rate.
#pragma once

#include <vector>

#include "mapping/body_global_table.h"
#include "mapping/body_map_view.h"
#include "mapping/pose_solver.h"
#include "toolkit/wrapper_ptr.h"

class BaAnimMapping;
class BaBody;
class BaFrame;
class BaMapping;
class BaModelData;
class BaMotion;

// What a transfer keeps per target model. Every table is indexed by target body id and
// sized to the target's body table (largest id + 1); the tables are standard vectors,
// read by index as arrays are. The context points into the models and the mapping it was
// built from (given const to build, which only reads them) and owns none of it.
struct BaTransferContext {
    // The source body of the same name; null when the source has none (or no target body
    // holds the id).
    std::vector<BaBody*> sourceBodies;
    // The target mapping's body map with the mapping's held set, reached as through a
    // pointer (targetMaps[id]->map); both null for an unmapped body (or one the transfer
    // leaves alone).
    std::vector<BtWrapperPtr<BaWritableBodyMapWrapper>> targetMaps;
    // The target model at rest.
    BaBodyGlobalTable targetRest;

    // Fills the tables of context. Body maps of ids beyond the target's table are left out.
    static void build(BaTransferContext& context, const BaModelData& targetModel, const BaModelData& sourceModel,
                      const BaAnimMapping& targetMapping);
    // The same, giving a new context.
    [[nodiscard]] static BaTransferContext build(const BaModelData& targetModel, const BaModelData& sourceModel,
                                                 const BaAnimMapping& targetMapping);
};

// Each output variable takes the value, or the mean value, of the input variables that
// drive the same DOF in the input mapping, matched body by body and, within a chain, by
// family and axis (a lock that moves a DOF in the chain's order moves no value onto another
// axis; only the locked axis's own values are left out). Variables no simple DOF drives come
// out 0. On mismatched body maps (an output DOF without an input DOF on a variable, or
// chains that turn their carried DOFs in another order, whose values cannot carry the pose:
// BaTransferMotion converts those) out stays unchanged and the errors are posted. A
// conversion that goes ahead names, in one warning, each body and DOF whose values have no
// place in the output: a DOF the output locks, or drives by a combination or a held
// variable, a DOF on a variable beyond the output's count, scale and attribute variables,
// and a body the output does not map. The take's properties (frame rate, timecode rate, ...)
// go to out where it has none of that name; one out holds otherwise is kept and named.
void BaConvertMotion(BaMotion& out, const BaMotion& in, const BaAnimMapping& inMapping,
                     const BaAnimMapping& outMapping);

// Carries the motion onto the target model and mapping: for each frame, the global pose of
// every source body (its origin times scale, the rotation corrected by the difference of
// the rest poses when matchRestPoses is set) is solved into the target body's map, from
// the root down. Bodies are paired by name. Validation errors leave out unchanged; a frame
// that fails ends the transfer with the earlier frames in out, unless out is the source
// motion itself, which is then left as it was. The source's properties go to out as
// BaConvertMotion carries them.
void BaTransferMotion(float scale, BaMotion& out, const BaModelData& sourceModel, const BaAnimMapping& sourceMapping,
                      const BaMotion& sourceMotion, const BaModelData& targetModel, const BaAnimMapping& targetMapping,
                      bool matchRestPoses, bool onlyBodiesWithMotion, BaSolveOptions options, float tolerance,
                      bool missingBodiesAreWarnings);

// One frame of the transfer: targetFrame (sized to the target mapping's variables) gets
// the values of every target body the context maps.
void BaTransferFrame(float scale, BaFrame& targetFrame, const BaModelData& sourceModel,
                     const BaAnimMapping& sourceMapping, const BaFrame& sourceFrame, const BaModelData& targetModel,
                     const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, bool matchRestPoses,
                     BaSolveOptions options, float tolerance);

// The transfer of targetBody and its descendants, parentGlobal being the global coordinate
// system of its parent at the target frame. Stops at the first error it posts.
void BaTransferBodyTree(float scale, BaFrame& targetFrame, const BaBodyGlobalTable& sourceGlobals,
                        const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, const BaBody* targetBody,
                        const BtCoordSystem& parentGlobal, bool matchRestPoses, BaSolveOptions options,
                        float tolerance);

// True when the body's map names a variable whose value changes over the motion (a value
// that is not a number counts as a change); false for an unmapped body or an empty motion.
bool BaBodyHasMotion(int bodyId, const BaMapping& mapping, const BaMotion& motion);

// Output frame n copies the input frame whose id is n·(inRate / outRate) rounded, where the
// input has one. Rates that are not positive and finite, or an output of more ids than a
// motion may hold, are refused with an error and out stays unchanged. The input's properties
// go to out as BaConvertMotion carries them, its frame rate times outRate / inRate.
void BaResampleMotion(BaMotion& out, const BaMotion& in, float outRate, float inRate);
