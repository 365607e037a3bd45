// BaAnimRecord: one animation loaded from a composition and ready for use: its model data,
// mapping, motion and body scalings (from their files, or the built-in camera for
// "[camera]"), its placement, the frame rate of its motion, the body of the parent
// animation it hangs from, and one child record per sub-animation that could be loaded.
#pragma once

#include <cstdint>
#include <memory>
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

// The record owns what it loaded and its children; it can be moved, not copied.
class BaAnimRecord {
public:
    static constexpr uint64_t kValidTag = 0xa89634;

    uint64_t tag = kValidTag;  // 0 after destruction
    // The body of the parent record's model data this animation is attached to; not owned.
    BaBody* parentBody = nullptr;
    std::unique_ptr<BaModelData> modelData;
    std::unique_ptr<BaAnimMapping> mapping;  // replaced through setMapping
    std::unique_ptr<BaMotion> motion;
    std::unique_ptr<BaBodyScalingSet> scalings;
    BtPoint translation{0.0f, 0.0f, 0.0f};
    BtPoint rotation{0.0f, 0.0f, 0.0f};  // radians
    BtPoint scale{1.0f, 1.0f, 1.0f};
    float frameRate = -1.0f;  // frames per second of the motion; -1 for none
    std::vector<BaAnimRecord> children;

    BaAnimRecord() = default;
    BaAnimRecord(BaAnimRecord&&) = default;
    BaAnimRecord& operator=(BaAnimRecord&&) = default;
    BaAnimRecord(const BaAnimRecord&) = delete;
    BaAnimRecord& operator=(const BaAnimRecord&) = delete;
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

    // Takes the new mapping and destroys the old one.
    void setMapping(std::unique_ptr<BaAnimMapping> newMapping);
    // The motion's frame rate when it has a valid one; -1 without motion; otherwise as before.
    void updateFrameRate();
    // Releases everything loaded, children first; placement and frame rate stay.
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
    // stays as it is (animation/record_resample.h, BaRangeResampler, says what each does
    // and when it refuses). The callback receives this record.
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

// A new record loaded from the composition; null when loading failed.
std::unique_ptr<BaAnimRecord> BaAnimRecordCreate(const BaAnimData& composition, bool withSubAnimations, bool passedOn,
                                                 BaAnimRecordLoadCallback callback, void* data);
// The same from an animation file; null on any failure.
std::unique_ptr<BaAnimRecord> BaAnimRecordCreateFromFile(const BtStr& path, bool withSubAnimations, bool passedOn,
                                                         BaAnimRecordLoadCallback callback, void* data);
