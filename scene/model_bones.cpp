// Bones of the scene model built from its body tree: from each body's origin towards its
// children's origins, for the bodies below a parent or for the whole model.

#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/material.h"
#include "scene/model.h"
#include "scene/model_edit.h"

namespace {

BtPoint baseOriginOf(const BagBody* body) {
    BtPoint o;
    body->base.getOrigin(&o);
    return o;
}

// Child origins closer than this to their mean get no bone of their own.
constexpr float kChildBoneEndTolerance = 1e-5f;

void addBoneToBody(BagBody* body, const BtPoint& start, const BtPoint& end, BagMaterial* material) {
    BagBone bone(start, end);
    bone.material = material;
    body->addBone(bone);  // the stored copy builds its own geometry
}

}  // namespace

void BuildBonesToChildren(BagBody* body, BagMaterial* material, bool always) {
    if (!material || !body || body->bodyId == 0) return;
    BtPoint sum(0, 0, 0);
    int n = 0;
    for (int i = 0; i < body->children.count; ++i) {
        const BagBody* c = body->children.data[i];
        if (!c || c->parentId() != body->bodyId) continue;
        sum += baseOriginOf(c);
        ++n;
    }
    if (n > 0) {
        body->clearBones();
        const BtPoint mean = sum * (1.0f / static_cast<float>(n));
        addBoneToBody(body, BtPoint(0, 0, 0), mean, material);
        if (n > 1) {
            for (int i = 0; i < body->children.count; ++i) {
                const BagBody* c = body->children.data[i];
                if (!c || c->parentId() != body->bodyId) continue;
                const BtPoint o = baseOriginOf(c);
                if ((o - mean).length() > kChildBoneEndTolerance) addBoneToBody(body, mean, o, material);
            }
        }
    } else if (always && body->bones.count != 1) {
        body->clearBones();
        addBoneToBody(body, BtPoint(0, 0, 0), BtPoint(0, 0, 0), material);
    }
}

void BagModel::buildBonesBelow(int parentId, BagMaterial* material, bool always) {
    if (!material) return;
    const BtDArray<BagBody*>& table = bodies;
    // The children of each parent id in ascending id order, gathered in one pass over the
    // table (counting sort by parent id), so that no body costs a pass of its own and a
    // body in an empty last slot still counts.
    const int n = table.count;
    std::vector<int> first(static_cast<size_t>(n) + 2, 0);
    auto slotOf = [n](int parent) { return parent >= 0 && parent < n ? parent : -1; };
    std::vector<int> roots;  // children of a parent id outside the table
    for (int id = 1; id < n; ++id) {
        const BagBody* b = table.data[id];
        if (!b || b->bodyId == 0) continue;
        const int p = b->parentId();
        if (slotOf(p) >= 0)
            ++first[static_cast<size_t>(p) + 1];
        else if (p == parentId)
            roots.push_back(id);
    }
    for (int i = 0; i <= n; ++i) first[static_cast<size_t>(i) + 1] += first[static_cast<size_t>(i)];
    std::vector<int> ordered(static_cast<size_t>(first[static_cast<size_t>(n)]));
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int id = 1; id < n; ++id) {
        const BagBody* b = table.data[id];
        if (!b || b->bodyId == 0) continue;
        const int p = slotOf(b->parentId());
        if (p >= 0) ordered[static_cast<size_t>(fill[static_cast<size_t>(p)]++)] = id;
    }
    auto childrenOf = [&](int parent, const int** begin, const int** end) {
        if (slotOf(parent) < 0) {
            *begin = *end = nullptr;
            return;
        }
        *begin = ordered.data() + first[static_cast<size_t>(parent)];
        *end = ordered.data() + first[static_cast<size_t>(parent) + 1];
    };

    // Depth-first: a body's bones, then its subtree, then its next sibling. Each body is
    // visited once, so a table whose parent ids form a cycle still ends.
    struct Level {
        const int* next;
        const int* end;
    };
    std::vector<Level> stack;
    std::vector<char> visited(static_cast<size_t>(n), 0);
    const int *b = nullptr, *e = nullptr;
    if (slotOf(parentId) >= 0) {
        childrenOf(parentId, &b, &e);
    } else {
        b = roots.data();
        e = roots.data() + roots.size();
    }
    stack.push_back({b, e});
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.end) {
            stack.pop_back();
            continue;
        }
        const int id = *level.next++;
        if (visited[static_cast<size_t>(id)]) continue;
        visited[static_cast<size_t>(id)] = 1;
        BuildBonesToChildren(table.data[id], material, always);
        childrenOf(id, &b, &e);
        if (b != e) stack.push_back({b, e});
    }
}

void BagModel::buildBones(int materialId, bool always, bool* materialCreated) {
    if (materialCreated) *materialCreated = false;
    if (materialId < 0) {
        // A bone material already there (from an earlier build) is taken again: a second
        // one of the same name would make the model unsavable.
        for (const BtStr& name : {BtStr(BaBoneMaterialName()), BtStr("Bone_material")}) {
            for (int i = 0; i < materials.count && materialId < 0; ++i)
                if (const BagMaterial* m = materials.data[i]; m && m->name == name) materialId = m->id;
            if (materialId >= 0) break;
        }
    }
    if (materialId < 0) {
        BaMaterial bone;
        bone.setBoneDefaults(maxMaterialId() + 1);
        materialId = addMaterial(bone);
        if (materialCreated) *materialCreated = true;
    }
    buildBonesBelow(0, material(materialId), always);
}
