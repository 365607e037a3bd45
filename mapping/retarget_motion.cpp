// Body-map utilities and the transfer of a motion to other base frames.
#include "mapping/retarget_motion.h"

#include <unordered_set>
#include <vector>

#include "mapping/body_map_view.h"
#include "mapping/mapping.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/model_data.h"
#include "toolkit/linked_list.h"
#include "toolkit/rotation.h"

void BaGetUnlockedDofs(BaUnlockedTransform* dofs[6], const BaUnlockedTransformList* map) {
    // Found first and stored after: the output may be the chain's own array of DOFs.
    BaUnlockedTransform* found[6];
    for (int i = 1; i <= 6; ++i) {
        BaUnlockedTransform* t = map ? map->findTransform(i) : nullptr;
        found[i - 1] = t && t->isUnlocked() ? t : nullptr;
    }
    for (int i = 0; i < 6; ++i) dofs[i] = found[i];
}

bool BaIsBodyMapped(const BaMapping& mapping, int bodyId) {
    const BaUnlockedBodyMap* m = mapping.bodyMap(bodyId);
    return m && (m->hasUnlockedTranslation() || m->hasUnlockedRotation());
}

namespace {

// Visits the bodies below `body` depth first in child order, without recursion; visit(b)
// returns whether to go below b, and the walk ends once `done` turns true. Children lists
// can be linked by hand into loops: each body is visited once.
template <class Visit>
void walkBelow(const BaBody& body, bool& done, Visit visit) {
    std::vector<const BaBody*> stack;
    std::unordered_set<const BaBody*> visited{&body};
    for (int i = body.childCount() - 1; i >= 0; --i) stack.push_back(static_cast<const BaBody*>(body.child(i)));
    while (!stack.empty() && !done) {
        const BaBody* b = stack.back();
        stack.pop_back();
        if (!b || !visited.insert(b).second || !visit(b)) continue;
        for (int i = b->childCount() - 1; i >= 0; --i) stack.push_back(static_cast<const BaBody*>(b->child(i)));
    }
}

}  // namespace

bool BaHasMappedDescendant(const BaBody& body, const BaMapping& mapping) {
    bool found = false;
    walkBelow(body, found, [&](const BaBody* b) {
        found = BaIsBodyMapped(mapping, b->id());
        return true;
    });
    return found;
}

void BaCollectTopMappedBodies(BtDoubleLinkedList& out, const BaBody& body, const BaMapping& mapping) {
    bool never = false;
    walkBelow(body, never, [&](const BaBody* b) {
        if (!BaIsBodyMapped(mapping, b->id())) return true;
        out.append(new const BaBody*(b));
        return false;
    });
}

void BaCollectTopMappedBodies(BtDoubleLinkedList& out, const BaModelData& model, const BaMapping& mapping) {
    if (model.bodies.count == 0 || !model.bodies.data[0]) return;
    BaCollectTopMappedBodies(out, *model.bodies.data[0], mapping);
}

void BaModelData::collectTopMappedBodies(BtDoubleLinkedList& out, const BaMapping& mapping) const {
    BaCollectTopMappedBodies(out, *this, mapping);
}

namespace {

// What one body of the new model needs for every frame.
struct RetargetedBody {
    const BaUnlockedBodyMap* oldMap;  // may be null
    BtCoordSystem g;                  // B·Pq·Pv⁻¹·A⁻¹
    BtCoordSystem gi;
    BaExtBodyMap newMap;
};

}  // namespace

void BaRetargetMotion(BaMapping& outMapping, BaMotion& outMotion, const BaModelData& newModel,
                      const BaModelData& oldModel, const BaMapping& oldMapping, const BaMotion& oldMotion) {
    if (&outMotion == &oldMotion) {
        // The old values are read after the output's values are cleared: read a copy.
        const BaMotion old(oldMotion);
        BaRetargetMotion(outMapping, outMotion, newModel, oldModel, oldMapping, old);
        return;
    }
    outMotion = oldMotion;
    outMotion.setNumSysVars(0);
    int n = 0;
    const BaBodyMapLookup oldMapOf(oldMapping);
    std::vector<RetargetedBody> bodies;
    for (int id = 0; id < newModel.bodies.count; ++id) {
        const BaBody* q = newModel.bodies.data[id];
        if (!q) continue;
        // A body the old model lacks has nothing to carry over.
        const BaBody* v = id < oldModel.bodies.count ? oldModel.bodies.data[id] : nullptr;
        if (!v) continue;
        BtCoordSystem pv = BtCoordSystem::identity;
        BtCoordSystem pq = BtCoordSystem::identity;
        if (v->parent()) BaBodyBaseGlobalCoordSystem(pv, *v->parent());
        if (q->parent()) BaBodyBaseGlobalCoordSystem(pq, *q->parent());
        // G takes coordinates of the new body's frame to the old body's through the rest
        // pose. Equal frames give the identity exactly, so that identical models skip
        // their unmapped bodies whatever the rounding of an inverse would give.
        RetargetedBody r;
        const bool sameParents = pq == pv;
        const bool sameBases = q->baseFrame() == v->baseFrame();
        if (sameParents && sameBases) {
            r.g = BtCoordSystem::identity;
        } else {
            BtCoordSystem pvInv, aInv;
            pvInv.setInverseOrthogonal(pv);
            aInv.setInverseOrthogonal(v->baseFrame());
            r.g = q->baseFrame();
            if (!sameParents) {
                r.g.setProduct(r.g, pq);
                r.g.setProduct(r.g, pvInv);
            }
            r.g.setProduct(r.g, aInv);
        }
        r.gi.setInverseOrthogonal(r.g);
        r.oldMap = oldMapOf(id);
        BtMatrix3x3 rotation;
        BtMatrix3x3 unit;
        unit.setDiagonal(1.0f);
        r.g.getRotation(&rotation);
        if (!r.oldMap && rotation == unit) continue;
        r.newMap.bodyId = id;
        BaUnlockedTransform* old[6];
        BaGetUnlockedDofs(old, r.oldMap);
        if (old[0] || old[1] || old[2]) {
            for (int axis = 1; axis <= 3; ++axis) r.newMap.appendTransform(axis, ++n);
        } else {
            for (int axis = 1; axis <= 3; ++axis) r.newMap.appendTransform(axis, 0);
        }
        for (int axis = 6; axis >= 4; --axis) r.newMap.appendTransform(axis, ++n);
        bodies.push_back(r);
    }
    // The frames are sized once, for every body's variables.
    outMotion.setNumSysVars(n);
    const int order[3] = {3, 2, 1};
    for (RetargetedBody& r : bodies) {
        BaUnlockedTransform* dofs[6];
        BaGetUnlockedDofs(dofs, &r.newMap);
        // The copy passed the old motion's empty slots over: its frames pair with the old
        // motion's existing frames in order.
        int o = 0;
        for (int k = 0; k < oldMotion.frames.count; ++k) {
            const BaFrame* in = oldMotion.frames.data[k];
            if (!in) continue;
            BaFrame* out = o < outMotion.frames.count ? outMotion.frames.data[o++] : nullptr;
            if (!out) continue;
            BtCoordSystem f = BtCoordSystem::identity;
            if (r.oldMap) BaBodyMapCoordSystem(f, *in, BaReadOnlyBodyMapWrapper(r.oldMap, nullptr));
            // The old motion seen from the new frame: G·M·G⁻¹, so that every point of the
            // body moves in the world as it did on the old model.
            f.setProduct(r.g, f);
            f.postMultiply(r.gi);
            if (dofs[0]) {
                dofs[0]->setValue(*out, f.m[3][0]);
                if (dofs[1]) dofs[1]->setValue(*out, f.m[3][1]);
                if (dofs[2]) dofs[2]->setValue(*out, f.m[3][2]);
            }
            BtMatrix3x3 rotation;
            f.getRotation(&rotation);
            float angles[3];
            BtMatrix3x3ToEuler(angles, order, rotation);
            for (int a = 0; a < 3; ++a)
                if (dofs[3 + a]) dofs[3 + a]->setValue(*out, angles[a]);
        }
        outMapping.addBodyMap(r.newMap);
    }
}
