/*
 * Builds the test rig scenes: a model whose bodies are driven by motion variables through unlocked
 * body maps, an animation placed by the rig row, and, when the row asks for one, a child animation
 * hung on a body of the root. Frame values come from rigValue, so tests can recompute any pose
 * from a frame number alone. RigScene owns the models, mappings, motions and animations, and its
 * queries (global, point, origin) map a root frame number into the asked animation before posing.
 * The destructor unlinks the child before either animation is destroyed.
 */
#include "animmodel/tests/rig_support.h"

#include <cmath>
#include <string>
#include <utility>

#include "mapping/unlocked_body_map.h"
#include "scene/body.h"
#include "toolkit/matrix.h"

namespace rigtest {

namespace {

// Unit scale keeps the result rigid, which referenceInverse relies on when it takes a rigid
// inverse.
BtCoordSystem Base(const BtPoint& origin, const BtPoint& angles) {
    BtCoordSystem cs;
    BagComposeCoordSystem(cs, origin, angles, BtPoint(1, 1, 1));
    return cs;
}

// The parent is looked up by id in the model, so it must already have been created; id 0 attaches
// to the model's root.
BagBody* AddBody(BagModel& m, int parent, int id, const char* name, const BtCoordSystem& base, float scale = 1.0f) {
    BagBody* b = m.createBody(m.body(parent), id);
    b->bodyName = name;
    b->base = base;
    b->bodyScale = scale;
    return b;
}

// DOF indexes: 1 tx, 2 ty, 3 tz, 4 rx, 5 ry, 6 rz.
void AddMap(BaAnimMapping& mapping, int bodyId, std::initializer_list<std::pair<int, int>> dofs) {
    // The map is handed to the mapping with adoptBodyMap; each pair routes one DOF index to one
    // motion variable.
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    for (auto [dof, var] : dofs) map->appendTransform(dof, var);
    mapping.adoptBodyMap(map);
}

// Translations take firstVar to firstVar+2, then the turns in the order rz, ry, rx, matching
// rigValue's slots 4, 5 and 6.
void AddFree(BaAnimMapping& mapping, int bodyId, int firstVar) {
    AddMap(mapping, bodyId,
           {{1, firstVar}, {2, firstVar + 1}, {3, firstVar + 2}, {6, firstVar + 3}, {5, firstVar + 4}, {4, firstVar + 5}});
}

// Frames run from first to last inclusive with no gaps unless the caller's range is empty.
std::unique_ptr<BaMotion> Motion(int first, int last, int numVars, bool child, bool dropFrame = false) {
    auto motion = std::make_unique<BaMotion>();
    for (int id = first; id <= last; ++id) {
        BaFrame f(id, numVars);
        // Values follow the frame's place in the take, so a take numbered from its timecode
        // moves as one numbered from 1.
        for (int v = 1; v <= numVars; ++v) f.data[v - 1].value = rigValue(id - first + 1, v, child);
        // Only the root's take gets timecode labels; the child's is always built without them.
        if (dropFrame) f.masterTimecode.set(testrigs::rigLabel(id));
        motion->appendFrame(f);
    }
    motion->numSysVars = numVars;
    return motion;
}

}  // namespace

// Example: place 2, variable 1 gives 0.5*2+0.3 = 1.3 for the root and 0.7*0.5*2+0.3 = 1.0 for the
// child. Slot 5 (ry) ignores k, so root and child share that turn.
float rigValue(int place, int var, bool child) {
    const float t = static_cast<float>(place);
    const float k = child ? 0.7f : 1.0f;
    // Free bodies (variables 1-6 and 11-16): a walk with a sway and a slow turn; single turns
    // (7-10): a swing. Angles stay well inside a half turn, so that solving back is unique.
    const int slot = var >= 11 ? var - 10 : var;
    if (var <= 6 || var >= 11) {
        switch (slot) {
            case 1: return k * 0.5f * t + 0.3f;
            case 2: return 0.4f * std::sin(0.6f * t) * k;
            case 3: return -0.2f * t * k + 0.1f;
            case 4: return 0.05f * t * k;                        // rz
            case 5: return 0.15f * std::sin(0.4f * t + 0.5f);    // ry
            default: return 0.1f * std::cos(0.5f * t) * k;       // rx
        }
    }
    return 0.3f * std::sin(0.3f * t + static_cast<float>(var)) * k;
}

// Bodies must be created parent first, since AddBody resolves the parent id at once: the chain,
// then the pelvis on its last link, the hand on the pelvis and the prop on the model root.
RigScene::RigScene(const testrigs::Rig& rig, int frameCount) : m_rig(rig), m_frameCount(frameCount) {
    const BtCoordSystem reference = Base(rig.referenceOrigin, rig.referenceTurn);
    m_model = std::make_unique<BagModel>();
    m_model->reset();
    m_model->applyMatrixToRoot(reference);
    m_mapping = std::make_unique<BaAnimMapping>(BaMapping());
    int pelvisParent = 0;
    for (int i = 0; i < rig.posedParents; ++i) {
        const int id = kRigChainTop + i;
        const BtCoordSystem base =
            Base(BtPoint(0, i == 0 ? 0.0f : 1.0f, 0), BtPoint(0.2f * (i + 1), -0.3f * i, 0.25f));
        AddBody(*m_model, pelvisParent, id, ("chain" + std::to_string(i + 1)).c_str(), base);
        // Only the top chain link is free on variables 1-6; later links take one turn each,
        // alternating ry and rx on variable 8+i.
        if (i == 0)
            AddFree(*m_mapping, id, 1);
        else
            AddMap(*m_mapping, id, {{i % 2 == 1 ? 5 : 4, 8 + i}});  // 12: ry on 9, 13: rx on 10
        pelvisParent = id;
    }
    AddBody(*m_model, pelvisParent, kRigPelvis, "pelvis", Base(rig.rootOrigin, rig.rootTurn), rig.bodyScale.x);
    // With a chain, variables 1-6 already drive the top link, so the pelvis moves to 11-16.
    AddFree(*m_mapping, kRigPelvis, rig.posedParents > 0 ? 11 : 1);
    AddBody(*m_model, kRigPelvis, kRigHand, "hand", Base(BtPoint(0.5f, -1, 0.3f), BtPoint(0, 0, 0.4f)));
    AddMap(*m_mapping, kRigHand, {{6, 7}});
    AddBody(*m_model, 0, kRigProp, "prop", Base(BtPoint(-3, 0, 1), BtPoint(0, 0.2f, 0)));
    AddMap(*m_mapping, kRigProp, {{6, 8}});
    m_motion = Motion(firstFrame(), lastFrame(), kRigVars, false, rig.dropFrame);

    m_anim = std::make_unique<BagAnim>();
    m_anim->setModel(m_model.get());
    m_anim->setMapping(m_mapping.get());
    m_anim->setMotion(m_motion.get());
    BtCoordSystem placement;
    BagComposeCoordSystem(placement, rig.placementOrigin, rig.placementTurn, rig.placementScale);
    m_anim->setTransform(placement);
    if (!rig.hasChild()) return;

    m_childModel = std::make_unique<BagModel>();
    m_childModel->reset();
    m_childModel->applyMatrixToRoot(reference);
    AddBody(*m_childModel, 0, kRigPelvis, "pelvis", Base(BtPoint(0, 1, 0), BtPoint(0, 0, 0)));
    AddBody(*m_childModel, kRigPelvis, kRigHand, "hand", Base(BtPoint(0.3f, 0.5f, 0), BtPoint(0.1f, 0, 0)));
    m_childMapping = std::make_unique<BaAnimMapping>(BaMapping());
    AddFree(*m_childMapping, kRigPelvis, 1);
    AddMap(*m_childMapping, kRigHand, {{6, 7}});
    // A child frame mapped below 1 is clamped up to 1, so the child's take starts at frame 1.
    const int childFirst = std::max(1, childFrame(firstFrame()));
    m_childMotion = Motion(childFirst, childFrame(lastFrame()), kRigChildVars, true);

    m_childAnim = std::make_unique<BagAnim>();
    m_childAnim->setModel(m_childModel.get());
    m_childAnim->setMapping(m_childMapping.get());
    m_childAnim->setMotion(m_childMotion.get());
    // Any other hang choice hangs the child on body 0, the model root.
    const int hangOn = rig.childHang == testrigs::ChildHang::PosedBody     ? kRigProp
                       : rig.childHang == testrigs::ChildHang::CarriedBody ? kRigHand
                                                                           : 0;
    m_anim->appendChildToBody(hangOn, m_childAnim.get());
    m_childAnim->setTransform(Base(rig.childOrigin, rig.childTurn));
    m_childAnim->setFrameOffset(rig.childFrameOffset);
}

// The child is unlinked and freed before the root animation, and both animations go before the
// models, mappings and motions they point to, which are destroyed afterwards as members.
RigScene::~RigScene() {
    if (m_childAnim) m_anim->removeChild(m_childAnim.get());
    m_childAnim.reset();
    m_anim.reset();
}

BtCoordSystem RigScene::reference() const {
    return Base(m_rig.referenceOrigin, m_rig.referenceTurn);
}

BtCoordSystem RigScene::referenceInverse() const {
    BtCoordSystem inverse;
    inverse.setRigidInverse(reference());
    return inverse;
}

BagBody* RigScene::movableRoot() const {
    return body(m_rig.posedParents > 0 ? kRigChainTop : kRigPelvis);
}

bool RigScene::childHasFrame(int rootFrame) const {
    // False when there is no child or when the mapped number falls outside the child's take.
    return m_childAnim && m_childAnim->motionFrame(childFrame(rootFrame)) != nullptr;
}

BtCoordSystem RigScene::global(const BagAnim* anim, const BagBody* body, int rootFrame) const {
    // The root frame is renumbered into the asked animation before posing; the same number is then
    // used to carry the pose into the root's space.
    const int frame = BagAnim::frameInDescendant(m_anim.get(), anim, rootFrame);
    BtCoordSystem g, into;
    anim->bodyGlobalTransformAtFrameNumber(g, body, frame);
    m_anim->transformFromAtFrame(into, anim, frame, nullptr);
    g.setProduct(g, into);
    return g;
}

BtPoint RigScene::origin(const BagAnim* anim, const BagBody* body, int rootFrame) const {
    return point(anim, body, BtPoint(0, 0, 0), rootFrame);
}

BtPoint RigScene::point(const BagAnim* anim, const BagBody* body, const BtPoint& p, int rootFrame) const {
    BtPoint out;
    BtTransformPoint(&out, p, global(anim, body, rootFrame));
    return out;
}

std::unique_ptr<RigScene> buildRig(const testrigs::Rig& rig, int frameCount) {
    return std::make_unique<RigScene>(rig, frameCount);
}

BtCoordSystem rigMove(const BtPoint& origin, const BtPoint& angles) {
    return Base(origin, angles);
}

}  // namespace rigtest
