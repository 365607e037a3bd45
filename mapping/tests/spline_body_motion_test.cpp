// The Catmull-Rom spline of coordinate systems and the spline smoothing of body motion.
#include "mapping/spline_body_motion.h"

#include <gtest/gtest.h>

#include "mapping/body_map_view.h"
#include "mapping/catmull_rom_spline.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/pose_solver.h"
#include "mapping/tests/pose_test_util.h"

using namespace posetest;

namespace {

// The window choice written as a scan over every inner segment, as a check of the search.
void ReferenceEvaluate(const std::vector<float>& k, const BtArray<BtCoordSystem>& p, float t, BtCoordSystem& out) {
    // For window a, the keys a..d give two parabolas: one through a, b, c and one through b, c, d.
    int n = static_cast<int>(k.size());
    auto window = [&](int a) {
        int b = a + 1, c = a + 2, d = a + 3;
        // Before k[b] only the first parabola is used, and after k[c] only the second.
        if (t < k[b]) {
            BtCoordSystemQuadInterp(&out, p.data[a], p.data[b], p.data[c], k[a], k[b], k[c], t);
        } else if (t > k[c]) {
            BtCoordSystemQuadInterp(&out, p.data[b], p.data[c], p.data[d], k[b], k[c], k[d], t);
        } else {
            BtCoordSystem q1, q2;
            BtCoordSystemQuadInterp(&q1, p.data[a], p.data[b], p.data[c], k[a], k[b], k[c], t);
            BtCoordSystemQuadInterp(&q2, p.data[b], p.data[c], p.data[d], k[b], k[c], k[d], t);
            // Between k[b] and k[c] the two parabolas are blended by the fraction of the way
            // through the segment. With knots 0, 1, 3, 4, 7, 8, 10 and t = 5, the window starts at
            // 2 (keys 4 and 7), giving a fraction of (5 − 4) / 3 = 1/3.
            BtCoordSystemLerp(&out, q1, q2, (t - k[b]) / (k[c] - k[b]));
        }
    };
    // A t at or before the third key, including one before the first key, uses the first window; a
    // t at or after the third-from-last key uses the last window.
    if (t <= k[2]) return window(0);
    if (t >= k[n - 3]) return window(n - 4);
    // A t that falls on a shared knot matches two segments, and the later window's result
    // overwrites out.
    for (int j = 2; j <= n - 4; ++j)
        if (k[j] <= t && t <= k[j + 1]) window(j - 1);
}

// The origin (x, x², 1) keeps the translation path from being a straight line.
BtCoordSystem Pose(float x, float angle) {
    return Frame(Product(Rot(2, angle), Rot(0, angle / 2)), BtPoint(x, x * x, 1));
}

// A motion of frames with the given ids, values tx, ty, tz, rz, ry, rx.
BaMotion MotionWith(const std::vector<int>& ids) {
    BaMotion motion;
    for (int id : ids) {
        BaFrame f(id, 6);
        f.setAllValues(0.0f);
        motion.appendFrame(f);
    }
    return motion;
}

// This solves the map's variables in frame id so that the map yields cs.
void SetPose(BaMotion& motion, int id, const BaUnlockedBodyMap& map, const BtCoordSystem& cs) {
    BaSetBodyCoordSystem(0.1f, cs, *motion.findFrame(id), BaReadOnlyBodyMapWrapper(&map, nullptr), nullptr,
                         BaDefaultSolveOptions);
}

BtCoordSystem PoseAt(const BaMotion& motion, int id, const BaUnlockedBodyMap& map) {
    BtCoordSystem cs;
    BaBodyMapCoordSystem(cs, *motion.findFrame(id), BaReadOnlyBodyMapWrapper(&map, nullptr));
    return cs;
}

}  // namespace

// Samples every 0.25 from −1 to 11 also cover extrapolation beyond both ends of the keys.
TEST(CatmullRomSpline, PassesThroughKeysAndPicksTheSameWindowsAsAScan) {
    std::vector<float> knots = {0, 1, 3, 4, 7, 8, 10};
    BtDArray<float> k;
    BtDArray<BtCoordSystem> points;
    for (size_t i = 0; i < knots.size(); ++i) {
        k.append(knots[i]);
        points.append(Pose(static_cast<float>(i), 0.3f * static_cast<float>(i)));
    }
    BtCatmullRomSpline<BtCoordSystem> spline(k, points);
    BtCoordSystem got, want;
    for (size_t i = 0; i < knots.size(); ++i) {
        spline.evaluate(knots[i], got);
        ExpectNear(got, points.data[i], 1e-4f);
    }
    for (float t = -1.0f; t <= 11.0f; t += 0.25f) {
        SCOPED_TRACE(t);
        spline.evaluate(t, got);
        ReferenceEvaluate(knots, points, t, want);
        ExpectNear(got, want, 1e-5f);
    }
}

TEST(CatmullRomSpline, FewKeys) {
    BtDArray<float> k;
    BtDArray<BtCoordSystem> points;
    BtCoordSystem out = Translation(9, 9, 9);
    // With no keys, evaluate leaves out untouched, which the sentinel (9, 9, 9) shows.
    BtCatmullRomSpline<BtCoordSystem> none(k, points);
    none.evaluate(1.0f, out);
    EXPECT_EQ(out, Translation(9, 9, 9));
    k.append(2.0f);
    points.append(Pose(1, 0.2f));
    BtCatmullRomSpline<BtCoordSystem> one(k, points);
    // A single key is returned at any t, even far outside it.
    one.evaluate(5.0f, out);
    EXPECT_EQ(out, points.data[0]);
    k.append(4.0f);
    points.append(Pose(3, 0.6f));
    BtCatmullRomSpline<BtCoordSystem> two(k, points);
    two.evaluate(3.0f, out);
    // With two keys, t = 3 is halfway from key 2 to key 4, giving a lerp with fraction 0.5.
    ExpectNear(out, BtCoordSystemLerp(points.data[0], points.data[1], 0.5f));
}

// A spline whose hook moves each partial value up by 1 along z and counts its calls.
class LiftingSpline : public BtCatmullRomSpline<BtCoordSystem> {
public:
    using BtCatmullRomSpline<BtCoordSystem>::BtCatmullRomSpline;
    int calls = 0;
    void adjust(BtCoordSystem& value, float /*t*/) override {
        ++calls;
        // This raises the z of the origin row, so every hooked partial value moves up by 1.
        value.m[3][2] += 1.0f;
    }
};

TEST(CatmullRomSpline, AdjustRunsOnBothPartialValuesOfABlendedSegmentOnly) {
    BtDArray<float> k;
    BtDArray<BtCoordSystem> points;
    for (int i = 0; i < 5; ++i) {
        k.append(static_cast<float>(i));
        points.append(Pose(static_cast<float>(i), 0.2f * static_cast<float>(i)));
    }
    BtCatmullRomSpline<BtCoordSystem> plain(k, points);
    LiftingSpline lifting(k, points);
    BtCoordSystem want, got;
    struct Case {
        float t;
        int calls;  // adjust calls for one evaluation
    } cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 0}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        lifting.calls = 0;
        plain.evaluate(c.t, want);
        lifting.evaluate(c.t, got);
        EXPECT_EQ(lifting.calls, c.calls);
        // Both partial values lifted by 1 blend to a value lifted by 1.
        want.m[3][2] += c.calls ? 1.0f : 0.0f;
        ExpectNear(got, want, 1e-5f);
    }
    // Three keys follow one parabola: no blending, no hook.
    k.setCount(3);
    points.setCount(3);
    LiftingSpline three(k, points);
    three.evaluate(1.5f, got);
    EXPECT_EQ(three.calls, 0);
}

TEST(SplineBodyMotion, TwoKeysFollowTheGeodesicAndMissingIdsStayMissing) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    // Frames 14 and 9 are absent; 8 and 21 lie outside the keys.
    BaMotion motion = MotionWith({8, 10, 11, 12, 13, 15, 16, 17, 18, 19, 20, 21});
    SetPose(motion, 10, map, Pose(0, 0.0f));
    SetPose(motion, 20, map, Pose(2, 1.2f));
    // Copies of the keys are taken so the test can check that smoothing leaves them exactly as
    // set.
    BaFrame key10 = *motion.findFrame(10), key20 = *motion.findFrame(20);
    BtDArray<int> keys;
    keys.append(20);
    keys.append(10);
    // The keys are given out of order, and one names a missing frame.
    keys.append(14);  // no such frame: skipped
    BaSplineBodyMotion(motion, keys, BaReadOnlyBodyMapWrapper(&map, nullptr));
    EXPECT_EQ(motion.numFrames(), 12);
    EXPECT_EQ(motion.findFrame(14), nullptr);
    EXPECT_EQ(*motion.findFrame(10), key10);
    EXPECT_EQ(*motion.findFrame(20), key20);
    // Frames outside the key range keep their zero values.
    EXPECT_EQ(motion.findFrame(8)->valueAt(0), 0.0f);
    EXPECT_EQ(motion.findFrame(21)->valueAt(0), 0.0f);
    for (int id : {11, 12, 13, 15, 19}) {
        SCOPED_TRACE(id);
        // With keys 10 and 20, frame id lies (id − 10) / 10 of the way along; for example, 15
        // gives 0.5.
        ExpectNear(PoseAt(motion, id, map), BtCoordSystemLerp(Pose(0, 0.0f), Pose(2, 1.2f), (id - 10) / 10.0f), 1e-3f);
    }
}

TEST(SplineBodyMotion, ThreeAndFourKeys) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    std::vector<int> ids;
    for (int id = 10; id <= 20; ++id) ids.push_back(id);
    struct Case {
        std::vector<int> keys;
    } cases[] = {{{10, 15, 20}}, {{10, 12, 16, 20}}};
    for (const Case& c : cases) {
        BaMotion motion = MotionWith(ids);
        BtDArray<int> keys;
        BtDArray<BtCoordSystem> poses;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            SetPose(motion, c.keys[i], map, Pose(static_cast<float>(i), 0.4f * static_cast<float>(i)));
            keys.append(c.keys[i]);
            // Each key pose is read back from the motion, so the checks compare against what the
            // map really yields after solving.
            poses.append(PoseAt(motion, c.keys[i], map));
        }
        BaSplineBodyMotion(motion, keys, BaReadOnlyBodyMapWrapper(&map, nullptr));
        // Before the second key the curve is the parabola through the first three keys.
        for (int id = 10; id < c.keys[1]; ++id) {
            SCOPED_TRACE(id);
            ExpectNear(PoseAt(motion, id, map),
                       BtCoordSystemQuadInterp(poses.data[0], poses.data[1], poses.data[2],
                                               static_cast<float>(c.keys[0]), static_cast<float>(c.keys[1]),
                                               static_cast<float>(c.keys[2]), static_cast<float>(id)),
                       1e-3f);
        }
        // With three keys the whole range follows one parabola, so frame 18 past the second key
        // lies on it too.
        if (c.keys.size() == 3)
            ExpectNear(PoseAt(motion, 18, map),
                       BtCoordSystemQuadInterp(poses.data[0], poses.data[1], poses.data[2], 10, 15, 20, 18), 1e-3f);
    }
}

// A take numbered from its timecode (an hour in at 30 frames a second is frame 108 000, a day
// 2 592 000): the curve is the same curve as on frames from 0, shifted, through every key.
TEST(CatmullRomSpline, KeysNumberedFromATimecode) {
    auto spline = [](float start, BtDArray<float>& k, BtDArray<BtCoordSystem>& points) {
        for (int i = 0; i < 5; ++i) {
            k.append(start + static_cast<float>(i));
            BtCoordSystem p = Pose(static_cast<float>(i), 0.3f * static_cast<float>(i));
            // The 100 offset in origin x makes large coordinates combine with large key times.
            p.m[3][0] += 100;  // a root well away from the origin
            points.append(p);
        }
    };
    BtDArray<float> k0;
    BtDArray<BtCoordSystem> p0;
    spline(0, k0, p0);
    BtCatmullRomSpline<BtCoordSystem> atZero(k0, p0);
    for (float start : {1000.0f, 3000.0f, 86400.0f, 108000.0f, 2592000.0f}) {
        SCOPED_TRACE(start);
        BtDArray<float> k;
        BtDArray<BtCoordSystem> points;
        spline(start, k, points);
        BtCatmullRomSpline<BtCoordSystem> shifted(k, points);
        BtCoordSystem got, want;
        for (int i = 0; i < 5; ++i) {
            shifted.evaluate(k.data[i], got);
            ExpectNear(got, points.data[i], 1e-4f);
        }
        // Quarter frames are exact in float up to 4 194 304.
        for (float u = -1.0f; u <= 5.0f; u += 0.25f) {
            SCOPED_TRACE(u);
            shifted.evaluate(start + u, got);
            atZero.evaluate(u, want);
            // This is looser than the key check because times near 2 592 000 leave little float
            // precision for the fractions.
            ExpectNear(got, want, 1e-3f);
        }
    }
}

TEST(SplineBodyMotion, TakeNumberedFromATimecode) {
    BaUnlockedBodyMap map;
    maptest::AppendDofs(map, "tx:1 ty:2 tz:3 rz:4 ry:5 rx:6");
    // Keys every 2 frames near (100, 95, 103); the in-betweens on frames from 10 are the reference.
    auto smoothed = [&](int start) {
        std::vector<int> ids;
        for (int i = 0; i <= 8; ++i) ids.push_back(start + i);
        BaMotion motion = MotionWith(ids);
        BtDArray<int> keys;
        for (int i = 0; i <= 8; i += 2) {
            BtCoordSystem p = Pose(0.2f * static_cast<float>(i), 0.1f * static_cast<float>(i));
            // The origins sit near (100, 95, 103) and bend along y, so the translation path is
            // curved.
            p.setOrigin(BtPoint(100 + 0.5f * i, 95 - 0.25f * i * i / 8, 103 + 0.1f * i));
            SetPose(motion, start + i, map, p);
            keys.append(start + i);
        }
        BaSplineBodyMotion(motion, keys, BaReadOnlyBodyMapWrapper(&map, nullptr));
        return motion;
    };
    // Frames from 10 give the reference; each large start must reproduce its in-betweens frame for
    // frame.
    BaMotion reference = smoothed(10);
    for (int start : {86400, 108000, 2592000}) {
        SCOPED_TRACE(start);
        BaMotion motion = smoothed(start);
        for (int i = 0; i <= 8; ++i) {
            SCOPED_TRACE(i);
            ExpectNear(PoseAt(motion, start + i, map), PoseAt(reference, 10 + i, map), 1e-3f);
        }
    }
}
