// Skeletons and models built from a row of the shared rig table.
#include "rig_support.h"

#include <memory>

#include "toolkit/rotation.h"

namespace asfrig {

namespace {

// The angles go in x, y, z order with the order array {3, 2, 1}; buildRigModel builds every body
// frame this way.
BtCoordSystem frame(const BtPoint& origin, const BtPoint& turn) {
    const float angles[3] = {turn.x, turn.y, turn.z};
    const int order[3] = {3, 2, 1};
    BtMatrix3x3 r;
    BtEulerToMatrix3x3(&r, angles, order);
    BtCoordSystem f = BtCoordSystem::identity;
    f.setRotation(r);
    f.setOrigin(origin);
    return f;
}

// Sets the order 1, 2, 3, which the femur's comment below calls x y z.
void setXYZ(BtArray<int>& order) {
    order.setCount(3);
    for (int i = 0; i < 3; ++i) order.data[i] = i + 1;
}

BaASFBone* addBone(BaASFSkeleton& s, int id, const std::string& name, BaASFBone* parent, const BtPoint& direction,
                   float length, const BtPoint& axis) {
    auto bone = std::make_unique<BaASFBone>();
    bone->id = id;
    bone->name = name.c_str();
    // Every bone is put under the first root, so a root must be pushed before any bone is added.
    bone->root = s.roots.front().get();
    bone->parentBone = parent;
    // The direction is stored as a unit vector, so it must be nonzero; the length is kept apart.
    bone->direction = direction / direction.length();
    bone->length = length;
    bone->axisAngles = {axis.x, axis.y, axis.z};
    setXYZ(bone->axisOrder);
    // Only a parent's first child is recorded; later children leave firstChild as it is.
    if (parent && !parent->firstChild) parent->firstChild = bone.get();
    s.bones.push_back(std::move(bone));
    return s.bones.back().get();
}

// The element runs from the body's origin to `end` and uses material 1, which buildRigModel adds
// first.
void addBoneElement(BaModelData& model, int id, const BtPoint& end) {
    BaBone b;
    b.bodyId = id;
    b.materialId = 1;
    b.start = BtPoint(0, 0, 0);
    b.end = end;
    model.addBone(b);
}

BtPoint originOf(const BtCoordSystem& f) {
    return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
}

}  // namespace

// Ids run root 1, then the posed parents, femur, tibia and spine; with two posed parents they are
// 2 and 3, femur 4, tibia 5, spine 6.
void buildRigSkeleton(const testrigs::Rig& rig, BaASFSkeleton& s) {
    s.versionKind = BaASFVersion22;
    s.name = "rig";
    auto root = std::make_unique<BaASFRoot>();
    root->id = 1;
    root->name = "hips";
    root->position = rig.rootOrigin;
    root->orientation = {rig.rootTurn.x, rig.rootTurn.y, rig.rootTurn.z};
    setXYZ(root->axisOrder);
    s.roots.push_back(std::move(root));
    BaASFBone* parent = nullptr;
    int id = 2;
    // Each posed parent hangs under the one before it, the first under the root, since the parent
    // passed starts as null.
    for (int k = 1; k <= rig.posedParents; ++k, ++id)
        parent = addBone(s, id, "parent" + std::to_string(k), parent, BtPoint(0, 1, 0), 1,
                         BtPoint(0.2f * float(k), -0.3f, 0.25f * float(k)));
    BaASFBone* femur = addBone(s, id++, "femur", parent, BtPoint(0.3f, -1, 0.2f), 4, BtPoint(0.1f, 0.4f, -0.2f));
    // An axis order other than x y z: the frames, not the angles, are what must agree.
    femur->axisOrder.data[0] = 3;
    femur->axisOrder.data[1] = 1;
    femur->axisOrder.data[2] = 2;
    addBone(s, id++, "tibia", femur, BtPoint(0, -1, 0.1f), 3, BtPoint(0.3f, 0, 0.5f));
    // The spine is given no parent bone, so it starts at the root's position, beside the leg
    // chain.
    addBone(s, id++, "spine", nullptr, BtPoint(0, 1, 0), 2, BtPoint(0, 0.2f, 0));
}

// Body ids run the posed parents first, then pelvis, thigh, shin and spine; with no posed parents
// the pelvis is 1 and the spine 4.
void buildRigModel(const testrigs::Rig& rig, BaModelData& model) {
    model.addRootBody();
    BaMaterial bone;
    bone.name = "bone_material";
    bone.id = 1;
    model.addMaterial(bone);
    int parent = 0;
    int id = 1;
    for (int k = 1; k <= rig.posedParents; ++k, ++id) {
        model.addBody(id, parent, ("parent" + std::to_string(k)).c_str(),
                      frame(BtPoint(0, parent == 0 ? 0.0f : 1.0f, 0), BtPoint(0.2f * float(k), -0.3f, 0.25f * float(k))));
        parent = id;
    }
    const int pelvis = id;
    model.addBody(pelvis, parent, "pelvis", frame(rig.rootOrigin, rig.rootTurn));
    const BtCoordSystem thigh = frame(BtPoint(0.5f, -1, 0.3f), BtPoint(0.1f, 0.4f, -0.2f));
    model.addBody(pelvis + 1, pelvis, "thigh", thigh);
    const BtCoordSystem shin = frame(BtPoint(0, -2, 0), BtPoint(0.3f, 0, 0));
    model.addBody(pelvis + 2, pelvis + 1, "shin", shin);
    model.addBody(pelvis + 3, pelvis, "spine", frame(BtPoint(0, 1.5f, 0), BtPoint(0, 0.3f, 0.1f)));
    // Each posed parent's bone reaches the next body's origin.
    for (int k = 1; k < pelvis; ++k) addBoneElement(model, k, originOf(model.bodies.data[k + 1]->baseFrame()));
    addBoneElement(model, pelvis, originOf(thigh));
    addBoneElement(model, pelvis + 1, originOf(shin));
    addBoneElement(model, pelvis + 2, BtPoint(0.2f, -2.5f, 0.1f));
    addBoneElement(model, pelvis + 3, BtPoint(0, 2, 0.3f));
}

// Starts from identity and takes each base frame from the body up to the root, taking the child's
// frame first; body 0 and a null entry end the walk and add nothing.
BtCoordSystem rigGlobal(const BaModelData& model, int id) {
    BtCoordSystem g = BtCoordSystem::identity;
    for (const BaBody* b = model.bodies.data[id]; b && b->id() != 0; b = model.bodies.data[b->parentId()]) {
        BtCoordSystem next;
        next.setProduct(g, b->baseFrame());
        g = next;
    }
    return g;
}

BtPoint inWorld(const BaModelData& model, int id, const BtPoint& local) {
    BtPoint p;
    BtTransformPoint(&p, local, rigGlobal(model, id));
    return p;
}

// Uses the first bone element found for the body; a body without one gives its own origin.
BtPoint boneEndInWorld(const BaModelData& model, int id) {
    for (const BaBone* b : model.bones)
        if (b && b->bodyId == id) return inWorld(model, id, b->end);
    return inWorld(model, id, BtPoint(0, 0, 0));
}

}  // namespace asfrig
