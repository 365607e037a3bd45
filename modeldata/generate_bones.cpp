// Bones from the body tree: from each body's origin to the average of its children's
// origins, branching on to each child, and optionally one bone per leaf.
#include <vector>

#include "modeldata/model_data.h"

namespace {

BtPoint originOf(const BaBody& b) {
    const BtCoordSystem& f = b.baseFrame();
    return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
}

}  // namespace

void BaModelData::generateBones(int materialId, bool leafBones, bool zeroLengthLeafBones) {
    generateBonesBelow(0, materialId, leafBones, zeroLengthLeafBones);
}

void BaModelData::generateBonesBelow(int parentId, int materialId, bool leafBones, bool zeroLengthLeafBones) {
    const int n = bodies.count;
    // Children by parent id, each list in id order, from one pass over the table instead
    // of a scan of the table per body.
    std::vector<std::vector<int>> children(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const BaBody* b = bodies.data[i];
        if (b && b->parentId() >= 0 && b->parentId() < n && b->parentId() != i)
            children[static_cast<size_t>(b->parentId())].push_back(i);
    }
    if (parentId < 0 || parentId >= n) return;
    // Depth first, siblings in id order; each body is reached once through its one parent,
    // so a loop of parent ids that does not pass through parentId is never entered.
    std::vector<int> order;
    {
        std::vector<int> stack(children[static_cast<size_t>(parentId)].rbegin(),
                               children[static_cast<size_t>(parentId)].rend());
        std::vector<char> seen(static_cast<size_t>(n), 0);
        seen[static_cast<size_t>(parentId)] = 1;
        while (!stack.empty()) {
            const int id = stack.back();
            stack.pop_back();
            if (seen[static_cast<size_t>(id)]) continue;
            seen[static_cast<size_t>(id)] = 1;
            order.push_back(id);
            const std::vector<int>& kids = children[static_cast<size_t>(id)];
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
        }
    }
    // The old bones of every body that gets new ones leave in one pass over the bone list:
    // each body is visited once, so no new bone is among them.
    {
        std::vector<char> renewed(static_cast<size_t>(n), 0);
        bool any = false;
        for (int id : order) {
            if (children[static_cast<size_t>(id)].empty() && !leafBones) continue;
            renewed[static_cast<size_t>(id)] = 1;
            bodies.data[id]->clearBones();
            any = true;
        }
        if (any) {
            std::vector<BaBone*> gone;
            size_t kept = 0;
            for (BaBone* e : bones) {
                if (e && e->bodyId >= 0 && e->bodyId < n && renewed[static_cast<size_t>(e->bodyId)])
                    gone.push_back(e);
                else
                    bones[kept++] = e;
            }
            bones.resize(kept);
            for (BaBone* e : gone) delete e;
        }
    }
    for (int id : order) {
        const std::vector<int>& kids = children[static_cast<size_t>(id)];
        const int k = static_cast<int>(kids.size());
        if (k > 0) {
            BtPoint a(0, 0, 0);
            for (int c : kids) {
                const BtPoint o = originOf(*bodies.data[c]);
                a.x += o.x;
                a.y += o.y;
                a.z += o.z;
            }
            a.x /= static_cast<float>(k);
            a.y /= static_cast<float>(k);
            a.z /= static_cast<float>(k);
            BaBone bone;
            bone.bodyId = id;
            bone.materialId = materialId;
            bone.start = BtPoint(0, 0, 0);
            bone.end = a;
            addBone(bone);
            if (k > 1)
                for (int c : kids) {
                    const BtPoint o = originOf(*bodies.data[c]);
                    if (o.x == a.x && o.y == a.y && o.z == a.z) continue;
                    bone.start = a;
                    bone.end = o;
                    addBone(bone);
                }
        } else if (leafBones) {
            BaBone bone;
            bone.bodyId = id;
            bone.materialId = materialId;
            bone.start = BtPoint(0, 0, 0);
            bone.end = zeroLengthLeafBones ? BtPoint(0, 0, 0) : originOf(*bodies.data[id]);
            addBone(bone);
        }
    }
}
