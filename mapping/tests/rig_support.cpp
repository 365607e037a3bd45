// Mapping-level objects of the shared rig table.
#include "mapping/tests/rig_support.h"

#include <cmath>

#include "mapping/pose_math.h"
#include "mapping/unlocked_body_map.h"

namespace maprig {

namespace {

// DOF indices of the mapping files: 1 tx, 2 ty, 3 tz, 4 rx, 5 ry, 6 rz.
constexpr int kTx = 1, kTy = 2, kTz = 3, kRx = 4, kRy = 5, kRz = 6;

void addMap(BaAnimMapping& mapping, int bodyId, const std::vector<int>& dofs, int& nextVar) {
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    for (int dof : dofs) map->appendTransform(dof, nextVar++);
    mapping.adoptBodyMap(map);
}

// A smooth value for variable v at frame k: translations walk a few units, angles stay within
// about a radian so that each pose has one nearby Euler solution.
float valueOf(int v, int k, bool translation) {
    if (translation) return 0.4f * static_cast<float>(k) * (v % 3 == 0 ? -1.0f : 1.0f) + 0.3f * static_cast<float>(v % 4);
    return 0.08f * static_cast<float>(k) * (1.0f + 0.25f * static_cast<float>(v % 3)) - 0.15f * static_cast<float>(v % 5);
}

}  // namespace

BtMatrix3x3 Turn(const BtPoint& angles) {
    BtMatrix3x3 r;
    r.setDiagonal(1.0f);
    r.rotateLocalZ(angles.z);
    r.rotateLocalY(angles.y);
    r.rotateLocalX(angles.x);
    return r;
}

BtCoordSystem Base(const BtPoint& origin, const BtPoint& angles) {
    BtCoordSystem cs;
    cs.setRotationAndOrigin(Turn(angles), origin);
    return cs;
}

MappingRig::MappingRig(const testrigs::Rig& r) : row(r) {
    model.addRootBody();
    int parentId = 0;
    for (int i = 0; i < row.posedParents; ++i) {
        const float t = 0.25f * static_cast<float>(i + 1);
        std::string name = "parent" + std::to_string(i + 1);
        parents.push_back(
            model.addBody(i + 1, parentId, name.c_str(), Base(BtPoint(0, 1, 0), BtPoint(t, -0.5f * t, 0.7f * t))));
        parentId = i + 1;
    }
    const int measuredId = row.posedParents + 1;
    measured = model.addBody(measuredId, parentId, "measured", Base(row.rootOrigin, row.rootTurn));
    // The pose math leaves a body's scale out; a scaled row keeps its (uniform) scale on the body.
    measured->setScale(row.bodyScale.x);
    limb = model.addBody(measuredId + 1, measuredId, "limb", Base(BtPoint(0.5f, 2, 0.25f), BtPoint(0.2f, 0, -0.3f)));

    int nextVar = 1;
    for (BaBody* p : parents) addMap(mapping, p->id(), {kRz, kRy, kRx}, nextVar);
    addMap(mapping, measuredId, {kTx, kTy, kTz, kRz, kRy, kRx}, nextVar);
    addMap(mapping, limb->id(), {kRz, kRy, kRx}, nextVar);
    mapping.countSysVars();

    // Which variables are translations: the measured body's first three.
    const int firstTranslation = 3 * row.posedParents + 1;
    motion.setNumSysVars(mapping.numSysVars);
    for (int k = 0; k < kFrames; ++k) {
        BaFrame f(row.firstFrame + k, mapping.numSysVars);
        for (int v = 1; v <= mapping.numSysVars; ++v) {
            bool translation = v >= firstTranslation && v < firstTranslation + 3;
            f.data[v - 1].value = valueOf(v, k, translation);
        }
        if (row.dropFrame) f.masterTimecode.set(testrigs::rigLabel(f.frameId));
        motion.appendFrame(f);
    }
}

std::vector<BaBody*> MappingRig::mappedBodies() const {
    std::vector<BaBody*> out = parents;
    out.push_back(measured);
    out.push_back(limb);
    return out;
}

void ReorderedMapping(BaAnimMapping& out, const MappingRig& rig, bool reverseOrder) {
    // Variables numbered from the far end, so that no id means what it means in the rig.
    int count = 3 * static_cast<int>(rig.parents.size()) + 9;
    int nextVar = 1;
    std::vector<std::pair<int, std::vector<int>>> maps;
    const std::vector<int> turns = reverseOrder ? std::vector<int>{kRx, kRy, kRz} : std::vector<int>{kRz, kRy, kRx};
    const std::vector<int> moves = reverseOrder ? std::vector<int>{kTz, kTy, kTx} : std::vector<int>{kTx, kTy, kTz};
    for (BaBody* p : rig.parents) maps.push_back({p->id(), turns});
    std::vector<int> all = moves;
    all.insert(all.end(), turns.begin(), turns.end());
    maps.push_back({rig.measured->id(), all});
    maps.push_back({rig.limb->id(), turns});
    for (auto& [id, dofs] : maps) {
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = id;
        for (int dof : dofs) map->appendTransform(dof, count - (nextVar++) + 1);
        out.adoptBodyMap(map);
    }
    out.countSysVars();
}

BtCoordSystem Global(const BaGenericBody& body, const BaMapping& mapping, const BaFrame& frame) {
    BtCoordSystem out;
    BaBodyGlobalCoordSystem(out, body, mapping, frame);
    return out;
}

BtCoordSystem RelativeToParent(const BaGenericBody& body, const BaMapping& mapping, const BaFrame& frame) {
    BtCoordSystem g = Global(body, mapping, frame);
    if (!body.parent() || body.parent()->id() == 0) return g;
    BtCoordSystem parentInverse, out;
    parentInverse.setRigidInverse(Global(*body.parent(), mapping, frame));
    out.setProduct(g, parentInverse);
    return out;
}

}  // namespace maprig
