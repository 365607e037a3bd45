// Model data built from a row of the shared rig table.
#include "rig_support.h"

#include <string>

#include "toolkit/rotation.h"

namespace mdrig {

// Builds a rotation matrix from the three angles in `order`, scales it, and puts it in a frame at
// `origin`; the other members of the frame stay as in the identity.
BtCoordSystem rigFrame(const BtPoint& origin, const BtPoint& turn, const BtPoint& scale) {
    const float angles[3] = {turn.x, turn.y, turn.z};
    const int order[3] = {3, 2, 1};
    BtMatrix3x3 r;
    BtEulerToMatrix3x3(&r, angles, order);
    const float s[3] = {scale.x, scale.y, scale.z};
    // Row k of the rotation is multiplied by scale component k, so a scale of (2, 1, 1) doubles
    // the first row and leaves the other two as turned.
    for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) r.m[row][c] *= s[row];
    BtCoordSystem f = BtCoordSystem::identity;
    f.setRotation(r);
    f.setOrigin(origin);
    return f;
}

RigModel buildRigModel(const testrigs::Rig& rig, BaModelData& model) {
    RigModel out;
    int parent = 0;
    int id = 1;
    // Chains `posedParents` bodies with ids 1…N, each the child of the one before and turned a
    // little more than it; with none, the pelvis gets id 1 and hangs from body 0.
    for (int k = 1; k <= rig.posedParents; ++k, ++id) {
        const std::string name = "parent" + std::to_string(k);
        model.addBody(id, parent, name.c_str(),
                      rigFrame(BtPoint(0, 1, 0), BtPoint(0.2f * float(k), -0.3f, 0.25f * float(k))));
        out.ids.push_back(id);
        parent = id;
    }
    // The pelvis takes the first id after the chain, i.e. posedParents + 1.
    out.measured = id;
    model.addBody(id, parent, "pelvis", rigFrame(rig.rootOrigin, rig.rootTurn, rig.bodyScale));
    out.ids.push_back(id);
    model.addBody(id + 1, id, "thigh", rigFrame(BtPoint(0.5f, -1, 0.3f), BtPoint(0.1f, 0.4f, -0.2f)));
    out.ids.push_back(id + 1);
    model.addBody(id + 2, id + 1, "shin", rigFrame(BtPoint(0, -2, 0), BtPoint(0.3f, 0, 0)));
    out.ids.push_back(id + 2);
    return out;
}

BtCoordSystem rigGlobal(const BaModelData& model, int id) {
    BtCoordSystem g = BtCoordSystem::identity;
    // Multiplies bases from the body upward, each ancestor's on the right. The walk stops at body
    // 0, which is never multiplied, or at a missing entry; a parent loop would never end.
    for (const BaBody* b = model.bodies.data[id]; b && b->id() != 0; b = model.bodies.data[b->parentId()]) {
        BtCoordSystem next;
        next.setProduct(g, b->baseFrame());
        g = next;
    }
    return g;
}

BtPoint rigWorld(const BaModelData& model, int id, const BtPoint& local) {
    BtPoint p;
    BtTransformPoint(&p, local, rigGlobal(model, id));
    return p;
}

}  // namespace mdrig
