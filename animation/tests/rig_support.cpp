// Model data, body scalings and placements built from a row of the shared rig table.
#include "animation/tests/rig_support.h"

namespace animrig {

// Rotations are applied about the local Z, then Y, then X axis of an identity frame, and only then
// is the origin set; the same angles in another order give a different frame.
BtCoordSystem turnedFrame(const BtPoint& origin, const BtPoint& turn) {
    BtCoordSystem f = BtCoordSystem::identity;
    f.rotateLocalZ(turn.z);
    f.rotateLocalY(turn.y);
    f.rotateLocalX(turn.x);
    f.setOrigin(origin);
    return f;
}

namespace {

// A polygon of five vertices and a bone off the body's axes, shifted per body.
void addGeometry(BaModelData& data, int id, float flexWeight) {
    // The offset d grows with the body id, so each body gets its own polygon and bone.
    const float d = 0.1f * static_cast<float>(id);
    const BtPoint points[] = {
        {0.2f + d, 0.1f, 0.3f}, {1.1f, 0.2f - d, -0.4f}, {0.3f, 1.2f, 0.5f + d}, {-0.6f, -0.3f + d, 0.2f}, {0.4f, -0.9f, 0.1f}};
    BaPolygon p;
    p.bodyId = id;
    for (const BtPoint& q : points) {
        BaVertex v(q.x, q.y, q.z);
        // Only a positive weight adds a flex effect, once per vertex.
        if (flexWeight > 0.0f) v.addEffect(new BaVertexFlexEffect(flexWeight));
        p.vertices.append(v);
    }
    // The vertex count is set by hand to match the five points appended above.
    p.numVertices = 5;
    data.addPolygon(id, p);
    BaBone bone;
    bone.bodyId = id;
    bone.start = BtPoint(0.1f, -0.2f + d, 0.3f);
    bone.end = BtPoint(0.9f, 0.7f, -0.5f - d);
    data.addBone(bone);
}

}  // namespace

void buildRigModelData(BaModelData& data, const testrigs::Rig& rig, RigIds& ids, float flexWeight) {
    ids = RigIds();
    data.addRootBody();
    // Body ids run in order, each parented to the one before. With posedParents 2, the parents get
    // ids 1 and 2 (1 under the root, 0), the pelvis gets 3 and the thigh 4.
    int id = 1, parent = 0;
    for (int k = 0; k < rig.posedParents; ++k, ++id) {
        const float t = static_cast<float>(k + 1);
        data.addBody(id, parent, ("parent" + std::to_string(k + 1)).c_str(),
                     turnedFrame(BtPoint(0, 1, 0), BtPoint(0.15f * t, -0.2f, 0.1f * t)));
        ids.parents.push_back(id);
        parent = id;
    }
    ids.measured = id++;
    data.addBody(ids.measured, parent, "pelvis", turnedFrame(rig.rootOrigin, rig.rootTurn));
    ids.child = id++;
    data.addBody(ids.child, ids.measured, "thigh", turnedFrame(BtPoint(1, -2, 0.5f), BtPoint(0.3f, 0, -0.2f)));
    for (int b : ids.parents) addGeometry(data, b, 0.0f);
    addGeometry(data, ids.measured, 0.0f);
    // Only the child's vertices carry the flex weight.
    addGeometry(data, ids.child, flexWeight);
}

BtCoordSystem globalOf(const BaModelData& data, int id) {
    BtCoordSystem g = BtCoordSystem::identity;
    // The product starts with the body's own base frame and takes in each parent in turn. The walk
    // stops at id 0, so the root frame is left out, or at a null entry.
    for (const BaBody* b = data.bodies.data[id]; b && b->id() != 0; b = data.bodies.data[b->parentId()]) {
        BtCoordSystem next;
        next.setProduct(g, b->baseFrame());
        g = next;
    }
    return g;
}

BaBodyScaling rigScaling(const testrigs::Rig& rig, const BaBody& body) {
    BaBodyScaling s;
    s.bodyId = body.id();
    const BtPoint& k = rig.bodyScale;
    // A unit rig scale is replaced so the scaling is never a no-op.
    s.scaling = (k.x == 1.0f && k.y == 1.0f && k.z == 1.0f) ? BtPoint(1.25f, 0.8f, 1.1f) : k;
    body.baseFrame().getRotation(&s.rotation);
    const auto& o = body.baseFrame().m[3];
    // Row 3 of the base frame is offset by fixed amounts to give the correction.
    s.otoCorrection = BtPoint(o[0] + 0.5f, o[1] - 0.25f, o[2] + 0.75f);
    return s;
}

BtPoint scaledAlongAxes(const BtPoint& p, const BaBodyScaling& s) {
    const BtMatrix3x3& r = s.rotation;
    const float k[3] = {s.scaling.x, s.scaling.y, s.scaling.z};
    BtPoint out(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        // The point is projected on rotation row i, scaled by k[i] and added back along that row.
        // With an identity rotation the result is (p.x*kx, p.y*ky, p.z*kz).
        const float c = (p.x * r.m[i][0] + p.y * r.m[i][1] + p.z * r.m[i][2]) * k[i];
        out.x += c * r.m[i][0];
        out.y += c * r.m[i][1];
        out.z += c * r.m[i][2];
    }
    return out;
}

}  // namespace animrig
