// Fixtures of the animated-model tests: a small scene model (pelvis, spine, head, a scaled
// body, a static branch and a prop), a mapping that moves most of it and a motion.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>

#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/model.h"

namespace animtest {

enum FixtureBody { kPelvis = 1, kSpine = 2, kHead = 3, kScaled = 4, kStatic = 5, kProp = 6 };
constexpr int kFixtureVars = 10;

// Bodies 1-6 as named above; 5 and 6 are a branch without body maps in the fixture mapping.
std::unique_ptr<BagModel> makeModel();
// Pelvis: tx ty tz rz ry rx on variables 1-6; spine rx on 7; head ry on 8; the scaled body tz
// on 9; the prop rz on 10 (the prop hangs on the static branch).
std::unique_ptr<BaAnimMapping> makeMapping();
// Frames with the given numbers, every variable varying with the frame number.
std::unique_ptr<BaMotion> makeMotion(std::initializer_list<int> frameIds, int numVars = kFixtureVars);
// Frames 1 to n.
std::unique_ptr<BaMotion> makeMotion(int n, int numVars = kFixtureVars);
// A slider group of the named sliders (in that order) appended to the model, which owns it.
BagSliderGroup* addSliderGroup(BagModel& model, const char* name, std::initializer_list<const char*> sliders);
// A body map of simple DOFs: dofs[i] on vars[i].
BaUnlockedBodyMap* makeBodyMap(int bodyId, std::initializer_list<int> dofs, std::initializer_list<int> vars);

// Every element within tol, relative to the expected element's size.
inline ::testing::AssertionResult near(const BtCoordSystem& a, const BtCoordSystem& b, float tol = 1e-4f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol * (1.0f + std::fabs(b.m[i][j]))))
                return ::testing::AssertionFailure()
                       << "element " << i << "," << j << ": " << a.m[i][j] << " vs " << b.m[i][j];
    return ::testing::AssertionSuccess();
}

// Every coordinate within tol.
inline ::testing::AssertionResult near(const BtPoint& a, const BtPoint& b, float tol = 1e-4f) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << "," << a.y << "," << a.z << ") vs (" << b.x << "," << b.y
                                         << "," << b.z << ")";
}

// Takes element i out of a public list by hand, as a caller without the operations would.
template <class T>
void removeByHand(BtDArray<T>& list, int i) {
    for (int k = i; k + 1 < list.count; ++k) list.data[k] = list.data[k + 1];
    list.setCount(list.count - 1);
}

}  // namespace animtest
