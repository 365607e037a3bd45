// Spline smoothing of a body's motion.
#include "mapping/spline_body_motion.h"

#include <algorithm>
#include <vector>

#include "mapping/body_map_view.h"
#include "mapping/catmull_rom_spline.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/pose_solver.h"

void BaSplineBodyMotion(BaMotion& motion, const BtArray<int>& keyFrameIds, const BaReadOnlyBodyMapWrapper& view) {
    std::vector<int> keys;
    keys.reserve(static_cast<size_t>(keyFrameIds.count));
    for (int i = 0; i < keyFrameIds.count; ++i)
        if (motion.findFrame(keyFrameIds.data[i])) keys.push_back(keyFrameIds.data[i]);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    if (keys.empty()) return;

    BtDArray<float> knots;
    BtDArray<BtCoordSystem> points;
    for (int id : keys) {
        knots.append(static_cast<float>(id));
        BtCoordSystem cs;
        BaBodyMapCoordSystem(cs, *motion.findFrame(id), view);
        points.append(cs);
    }
    BtCatmullRomSpline<BtCoordSystem> spline(knots, points);

    // Only the frames that exist in the key range are visited: ids without a frame cost
    // nothing, and each visited frame keeps the Euler angles continuous for the next.
    const BaFrame* reference = nullptr;
    size_t nextKey = 0;
    BtCoordSystem cs;
    for (int i = motion.lowerBound(keys.front()); i < motion.numFrames(); ++i) {
        BaFrame* frame = motion.frame(i);
        int id = frame->frameId;
        if (id > keys.back()) break;
        while (nextKey < keys.size() && keys[nextKey] < id) ++nextKey;
        if (nextKey < keys.size() && keys[nextKey] == id) {
            reference = frame;
            continue;
        }
        spline.evaluate(static_cast<float>(id), cs);
        BaSetBodyCoordSystem(BaDefaultTranslationTolerance, cs, *frame, view, reference, BaDefaultSolveOptions);
        reference = frame;
    }
}
