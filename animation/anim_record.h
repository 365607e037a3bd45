// BaAnimRecord: one animation loaded from a composition and ready for use: its model data,
// mapping, motion and body scalings (from their files, or the built-in camera for
// "[camera]"), its placement, the frame rate of its motion, the body of the parent
// animation it hangs from, and one child record per sub-animation that could be loaded.
#pragma once

#include <cstdint>
#include <vector>

#include "animation/anim_data.h"
#include "animation/body_scaling.h"
#include "animation/record_resample.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BaAnimRecord;

// Called once per record after the record and all its sub-animations were loaded, so
// children are reported before their parents.
typedef void (*BaAnimRecordLoadCallback)(BaAnimRecord* record, const BaAnimData* composition, void* data);

// The record holds its loaded data for its user: the destructor leaves the model data,
// mapping, motion and body scalings alone (freeData deletes them), so a caller may take
// them and let the record go. The records in children belong to the record. A copy shares
// the data pointers and copies the children, record by record.
class BaAnimRecord {
public:
    static constexpr uint64_t kValidTag = 0xa89634;

    uint64_t tag = kValidTag;  // 0 after destruction
    // The body of the parent record's model data this animation is attached to; not owned.
    BaBody* parentBody = nullptr;
    BaModelData* modelData = nullptr;
    BaAnimMapping* mapping = nullptr;  // replaced through setMapping
    BaMotion* motion = nullptr;
    BaBodyScalingSet* scalings = nullptr;
    BtPoint translation{0.0f, 0.0f, 0.0f};
    BtPoint rotation{0.0f, 0.0f, 0.0f};  // radians
    BtPoint scale{1.0f, 1.0f, 1.0f};
    float frameRate = -1.0f;  // frames per second of the motion; -1 for none
    std::vector<BaAnimRecord> children;

    BaAnimRecord() = default;
    BaAnimRecord(const BaAnimRecord& other);
    BaAnimRecord& operator=(const BaAnimRecord& other);
    // Destroys the child records; the data stay with whoever holds them.
    ~BaAnimRecord();

    // Fills the record from the composition. False when a file failed to load, a kind other
    // than native was asked for, or the placement was invalid: the record is then as it
    // was and the messages stand on the global list. A sub-animation that fails turns its
    // newest message into a warning and is left out. passedOn goes to the sub-animations.
    bool load(const BaAnimData& composition, bool withSubAnimations, bool passedOn, BaAnimRecordLoadCallback callback,
              void* data);
    // Reads the animation file (and, with sub-animations, the files they name) and loads it.
    bool loadFile(const BtStr& path, bool withSubAnimations, bool passedOn, BaAnimRecordLoadCallback callback,
                  void* data);

    // Stores the pointer; the previous mapping is neither deleted nor returned, so a caller
    // that replaces it deletes the old one itself.
    void setMapping(BaAnimMapping* newMapping);
    // The motion's frame rate when it has a valid one; -1 without motion; otherwise as before.
    void updateFrameRate();
    // Deletes everything loaded, children first, and empties children; each member is null
    // before its object goes. Placement and frame rate stay.
    void freeData();
    // Origin at the translation, turned about z, y, x (local), then scaled.
    void placementCoordSystem(BtCoordSystem& out) const;
    // Ids of the motion's first and last frame, and of the frame after frameId; -1 without
    // motion or frames.
    int firstFrameId() const;
    int lastFrameId() const;
    int nextFrameId(int frameId) const;
    // The global frame of a body of the model data: posed at the motion's frame (the
    // identity when the motion lacks it) when the record holds a mapping and a motion, the
    // rest frame otherwise. The identity without model data or for an id naming no body.
    void bodyCoordSystem(BtCoordSystem& out, int bodyId, int frameId) const;

    // Resampling of a frame range of the motion into out through the mapping; the motion
    // stays as it is unless it is out itself, and then changes only when the operation
    // succeeds, its frames whose id stays keeping their addresses
    // (animation/record_resample.h, BaRangeResampler, says what each does and when it
    // refuses). The callback receives this record.
    bool resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                       BaResampleProgressCallback callback, void* data);
    bool stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve,
                      BaResampleProgressCallback callback, float newLength, void* data);
    bool resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, BaResampleProgressCallback callback,
                            float startStep, float endStep, void* data);
    // The count from the two steps (BaResampledFrameCount).
    bool resampleRangeEased(int firstId, int lastId, BaMotion& out, BaResampleProgressCallback callback,
                            float startStep, float endStep, void* data);
};

// A new record on the heap loaded from the composition, for the caller to delete (and to
// freeData first when the data go with it); null when loading failed.
BaAnimRecord* BaAnimRecordCreate(const BaAnimData& composition, bool withSubAnimations, bool passedOn,
                                 BaAnimRecordLoadCallback callback, void* data);
// The same from an animation file; null on any failure.
BaAnimRecord* BaAnimRecordCreateFromFile(const BtStr& path, bool withSubAnimations, bool passedOn,
                                         BaAnimRecordLoadCallback callback, void* data);
