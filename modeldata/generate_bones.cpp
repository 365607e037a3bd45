// Bones from the body tree: from each body's origin to the average of its children's
// origins, branching on to each child, and optionally one bone per leaf.
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"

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
    // The bodies whose parent id is the argument: from the table's list for a body of the
    // table, else (the root's parent, -1, or an id outside the table) by a scan.
    const bool inTable = parentId >= 0 && parentId < n;
    std::vector<int> top;
    if (inTable)
        top = children[static_cast<size_t>(parentId)];
    else
        for (int i = 0; i < n; ++i)
            if (bodies.data[i] && bodies.data[i]->parentId() == parentId) top.push_back(i);
    if (top.empty()) return;
    // Depth first, siblings in id order; each body is reached once through its one parent,
    // so a loop of parent ids that does not pass through parentId is never entered.
    std::vector<int> order;
    {
        std::vector<int> stack(top.rbegin(), top.rend());
        std::vector<char> seen(static_cast<size_t>(n), 0);
        if (inTable) seen[static_cast<size_t>(parentId)] = 1;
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
            // A bone whose body id a caller edited is listed by another body than the
            // one its id names: it leaves every list before it is deleted.
            bamd::dropFromBodyLists(bodies, gone);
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
                    // A distance, not a comparison of components: a NaN origin is at
                    // no distance greater than 0 and gets no branch bone.
                    const double dx = static_cast<double>(o.x) - a.x;
                    const double dy = static_cast<double>(o.y) - a.y;
                    const double dz = static_cast<double>(o.z) - a.z;
                    if (!(dx * dx + dy * dy + dz * dz > 0.0)) continue;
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
