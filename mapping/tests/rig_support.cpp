// Mapping-level objects of the shared rig table.
#include "mapping/tests/rig_support.h"

#include <algorithm>
#include <cmath>
#include <functional>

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

int dofIndex(const std::string& name) {
    const char* names[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
    for (int i = 0; i < 6; ++i)
        if (name == names[i]) return i + 1;
    return 0;
}

// The measured body's chain: the row's order and locked DOFs where it gives one, else
// tx ty tz rz ry rx (or its reverse axis order). Variables come from nextVar on; a locked
// DOF takes none. Translation variables are added to translations.
void addMeasuredMap(BaAnimMapping& mapping, const testrigs::Rig& row, int bodyId, bool reverseOrder, int& nextVar,
                    std::vector<int>* translations, const std::function<int(int&)>& take) {
    std::vector<std::string> dofs = row.hasDofOrder() ? row.dofs()
                                    : reverseOrder    ? std::vector<std::string>{"tz", "ty", "tx", "rx", "ry", "rz"}
                                                      : std::vector<std::string>{"tx", "ty", "tz", "rz", "ry", "rx"};
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    for (const std::string& d : dofs) {
        const int index = dofIndex(d);
        const int var = row.isLocked(d) ? 0 : take(nextVar);
        if (var != 0 && index <= kTz && translations) translations->push_back(var);
        map->appendTransform(index, var);
    }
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
    std::vector<int> translations;
    addMeasuredMap(mapping, row, measuredId, false, nextVar, &translations, [](int& n) { return n++; });
    addMap(mapping, limb->id(), {kRz, kRy, kRx}, nextVar);
    mapping.countSysVars();

    motion.setNumSysVars(mapping.numSysVars);
    for (int k = 0; k < kFrames; ++k) {
        BaFrame f(row.firstFrame + k, mapping.numSysVars);
        for (int v = 1; v <= mapping.numSysVars; ++v) {
            bool translation = std::find(translations.begin(), translations.end(), v) != translations.end();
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
    const int count = rig.mapping.numSysVars;
    int nextVar = 1;
    auto fromFarEnd = [count](int& n) { return count - (n++) + 1; };
    const std::vector<int> turns = reverseOrder ? std::vector<int>{kRx, kRy, kRz} : std::vector<int>{kRz, kRy, kRx};
    auto addTurns = [&](int id) {
        auto* map = new BaUnlockedBodyMap();
        map->bodyId = id;
        for (int dof : turns) map->appendTransform(dof, fromFarEnd(nextVar));
        out.adoptBodyMap(map);
    };
    for (BaBody* p : rig.parents) addTurns(p->id());
    // A row's own order with locked axes stays: no other order holds the same poses.
    addMeasuredMap(out, rig.row, rig.measured->id(), reverseOrder, nextVar, nullptr, fromFarEnd);
    addTurns(rig.limb->id());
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
