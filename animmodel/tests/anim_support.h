// Fixtures of the animated-model tests: a small scene model (pelvis, spine, head, a scaled
// body, a static branch and a prop), a mapping that moves most of it and a motion.
#pragma once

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
// A body map of simple DOFs: dofs[i] on vars[i].
BaUnlockedBodyMap* makeBodyMap(int bodyId, std::initializer_list<int> dofs, std::initializer_list<int> vars);

}  // namespace animtest
