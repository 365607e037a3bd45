// Animated models built from a row of the shared rig table (toolkit/tests/support/test_rigs.h):
// a root animation whose measured body sits where the row says, and, where the row has one, a
// child animation hung and placed as the row says. Tests of the operations that move, turn,
// align, shift or measure check what each operation is for on every row.
//
// The root animation's model (body ids are the same on every row):
//   0 ReferenceSystemZero  placed by the row's reference frame (BagModel::applyMatrixToRoot),
//                       in the child's model too
//   11 -> 12 -> 13      the row's posed parents (as many as it asks for), under body 0; 11 is
//                       then the movable root, free on variables 1-6; 12 turns about y on
//                       variable 9, 13 about x on variable 10
//   1 "pelvis"          the measured body: base = the row's root origin and turn, scale = the
//                       row's body scale (x; the animated model's bodies scale uniformly); under
//                       body 0 (then the movable root, free on variables 1-6) or under 13 (then
//                       free on variables 11-16)
//   2 "hand"            below the pelvis, turning about z on variable 7: a body that every edit
//                       of the pelvis's root carries
//   3 "prop"            under body 0, turning about z on variable 8: posed by the motion, but a
//                       root that cannot translate, so that no move of the pelvis carries it
// Free bodies take tx ty tz rz ry rx in that order. Frames run from the row's first frame on.
//
// The child animation's model: 0, 1 "pelvis" (base origin (0, 1, 0), free on variables 1-6)
// and 2 "hand" below it (turning about z on variable 7). Its frames are the root's frames
// minus the row's frame offset (those from 1 on). It hangs on the root's body 0, the prop or
// the hand, with the row's placement and frame offset.
#pragma once

#include <memory>
#include <ostream>

#include "animmodel/anim.h"
#include "mapping/anim_mapping.h"
#include "mapping/motion.h"
#include "scene/model.h"
#include "toolkit/tests/support/test_rigs.h"

// A row prints as its name in the tests' messages.
namespace testrigs {
inline void PrintTo(const Rig& rig, std::ostream* os) { *os << rig.name; }
}  // namespace testrigs

namespace rigtest {

enum RigBody { kRigPelvis = 1, kRigHand = 2, kRigProp = 3, kRigChainTop = 11 };
constexpr int kRigVars = 16;
constexpr int kRigChildVars = 7;

// The value of variable var (from 1) at the frame's place in a root (child false) or child
// motion, 1 for its first frame.
float rigValue(int place, int var, bool child);

// One row built: the animations own nothing; this object owns everything and outlives them.
class RigScene {
public:
    RigScene(const testrigs::Rig& rig, int frameCount);
    ~RigScene();
    RigScene(const RigScene&) = delete;
    RigScene& operator=(const RigScene&) = delete;

    const testrigs::Rig& rig() const { return m_rig; }
    BagAnim* root() const { return m_anim.get(); }
    BagAnim* child() const { return m_childAnim.get(); }  // null on rows without a child
    BagModel* model() const { return m_model.get(); }
    BagModel* childModel() const { return m_childModel.get(); }
    BaMotion* motion() const { return m_motion.get(); }
    BaMotion* childMotion() const { return m_childMotion.get(); }
    BagBody* body(int id) const { return m_model->body(id); }
    BagBody* pelvis() const { return body(kRigPelvis); }
    BagBody* hand() const { return body(kRigHand); }
    BagBody* prop() const { return body(kRigProp); }
    // The root animation's movable root that carries the pelvis (the pelvis, or the top of the
    // posed parents).
    BagBody* movableRoot() const;
    BagBody* childPelvis() const { return m_childModel ? m_childModel->body(kRigPelvis) : nullptr; }
    // The row's reference frame (body 0's base in both models), built from its numbers, and
    // its inverse: a global in the animation's space times the inverse is the same global in
    // the model's own frame, where body 0 contributes nothing.
    BtCoordSystem reference() const;
    BtCoordSystem referenceInverse() const;

    // The root animation's frame numbers.
    int firstFrame() const { return m_rig.firstFrame; }
    int lastFrame() const { return m_rig.firstFrame + m_frameCount - 1; }
    int frameCount() const { return m_frameCount; }
    // The child's frame number for a root frame number.
    int childFrame(int rootFrame) const { return rootFrame - m_rig.childFrameOffset; }
    // Whether the child has a frame for the root frame number.
    bool childHasFrame(int rootFrame) const;

    // A body's global coordinate system at a root frame number, seen in the root animation's
    // space: the body's global in its own animation (its scale included) at that animation's
    // frame, times the animation's transform into the root's space at that frame.
    BtCoordSystem global(const BagAnim* anim, const BagBody* body, int rootFrame) const;
    BtPoint origin(const BagAnim* anim, const BagBody* body, int rootFrame) const;
    // A point given in the body's space, seen in the root animation's space.
    BtPoint point(const BagAnim* anim, const BagBody* body, const BtPoint& p, int rootFrame) const;
    // The root animation's pelvis and the child's pelvis.
    BtCoordSystem pelvisGlobal(int rootFrame) const { return global(root(), pelvis(), rootFrame); }
    BtCoordSystem childPelvisGlobal(int rootFrame) const { return global(child(), childPelvis(), rootFrame); }

private:
    testrigs::Rig m_rig;
    int m_frameCount;
    std::unique_ptr<BagModel> m_model, m_childModel;
    std::unique_ptr<BaAnimMapping> m_mapping, m_childMapping;
    std::unique_ptr<BaMotion> m_motion, m_childMotion;
    std::unique_ptr<BagAnim> m_anim, m_childAnim;
};

// The row built with frameCount frames.
std::unique_ptr<RigScene> buildRig(const testrigs::Rig& rig, int frameCount = 12);

// A translation and a turn (angles in radians about x, y, z, applied in z y x order) as one
// coordinate system.
BtCoordSystem rigMove(const BtPoint& origin, const BtPoint& angles = BtPoint(0, 0, 0));

}  // namespace rigtest
