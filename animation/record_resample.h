// Resampling a frame range of a motion: the range becomes a given number of frames (or a
// length with a fraction) spanning the same poses, evenly or along an easing curve, and
// the later frames move so that their spacing stays. The animation record's operations
// and the animated model's run on the same resampler over their own motion and mapping.
#pragma once

class BaAnimMapping;
class BaAnimRecord;
class BaMotion;
class BtInterpCurve;

// Called before each in-between frame is made, with the id that frame will get; false
// stops the operation. The record is null when the resampler works for no record.
typedef bool (*BaResampleProgressCallback)(BaAnimRecord* record, BaMotion* out, void* data, int frameId);

// Reads a motion through a mapping and writes resampled copies into an output motion. It
// neither owns nor changes the motion and the mapping.
//
// Every operation first checks its input: a motion and a mapping, firstId and lastId ids
// of frames with firstId below lastId, the ids in between all present once, and no output
// id beyond the largest frame id. A refusal posts an error on the global list and returns
// false with out unchanged. Otherwise out is emptied and receives, in ascending ids, the
// frames before the range, the range's replacement and the frames after it. False then
// means the callback stopped the operation; out holds what was appended so far. out may
// be the motion itself: the result is then built in a motion of its own (the one the
// callback is handed) and taken in only when the operation succeeds, so that a stop leaves
// the motion as it was, and every frame whose id stays keeps its address. A callback that
// replaces the record's motion or mapping ends the operation with an error and false. A
// separate output takes the motion's properties (frame rate, timecode rate, ...) where it
// holds none of that name; one it holds otherwise stays and is named.
class BaRangeResampler {
public:
    BaRangeResampler(const BaMotion* motion, const BaAnimMapping* mapping, BaResampleProgressCallback callback,
                     void* data, BaAnimRecord* record);

    // The range becomes count frames: its first frame unchanged, count - 2 frames between,
    // its last frame at firstId + count - 1. Count 1 leaves the pose halfway through the
    // range at firstId; count 0 removes the range and closes the gap. Count below 0 is
    // refused.
    bool resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve) const;
    // The range becomes newLength frames (at least 1, finite); with a fraction it ends
    // short of lastId.
    bool stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve, float newLength) const;
    // resampleRange along the cubic that advances startStep frames of the range per output
    // frame at its start and endStep at its end (their mean must be positive and finite).
    bool resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep, float endStep) const;
    // The same with the count of BaResampledFrameCount for the two steps.
    bool resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep, float endStep) const;

private:
    bool checkRange(int firstId, int lastId) const;
    bool checkLastId(long long lastOutId) const;
    bool checkSteps(float startStep, float endStep, bool countFromSteps) const;
    // Makes the frame at fraction t of the range, numbered id, and appends it.
    // The in-between frame at the fraction numerator / denominator of the range, given exactly.
    bool inBetween(BaMotion& out, int firstId, int lastId, const BtInterpCurve* curve, double numerator,
                   double denominator, int id) const;

    const BaMotion* m_motion;
    const BaAnimMapping* m_mapping;
    BaResampleProgressCallback m_callback;
    void* m_data;
    BaAnimRecord* m_record;
    // The record's motion and mapping when the resampler was made: the callback is handed the
    // record, and one that replaces (and frees) either ends the operation.
    const BaMotion* m_recordMotion;
    const BaAnimMapping* m_recordMapping;
};
