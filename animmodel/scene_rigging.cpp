// Bones towards child bodies, scaled bodies and subtrees, baked frames and body scale lists
// of the scene model.
#include "animmodel/scene_rigging.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "animmodel/anim.h"
#include "asfamc/asf_scale_to_scalings.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "modeldata/bone_material.h"
#include "modeldata/material.h"
#include "scene/model.h"
#include "toolkit/matrix.h"
#include "wavefront/wf_groups_to_bodies.h"

namespace {

// Child origins closer than this to their mean get no bone of their own.
constexpr float kBoneEndTolerance = 1e-5f;
// Scales closer than this count as unchanged.
constexpr float kScaleTolerance = 1e-4f;

BtPoint originOf(const BtCoordSystem& cs) {
    BtPoint o;
    cs.getOrigin(&o);
    return o;
}

void addBone(BagBody* body, const BtPoint& start, const BtPoint& end, BagMaterial* material) {
    BagBone bone(start, end);
    bone.material = material;
    body->addBone(bone);  // the stored copy builds its own geometry
}

// The base and its reference copy, which the draw uses, always change together.
void setBase(BagBody* body, const BtCoordSystem& base) {
    body->base = base;
    body->drawMatrix = base;
}

// Visits the descendants of `body` (not the body itself) parents first, children in order,
// with an explicit stack so that a long chain cannot exhaust the call stack.
template <class Visit>
void forEachDescendant(BagBody* body, Visit visit) {
    if (!body) return;
    std::vector<BagBody*> stack;
    for (int i = body->children.count - 1; i >= 0; --i)
        if (body->children.data[i]) stack.push_back(body->children.data[i]);
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        visit(b);
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
}

bool isStray(const BagBody* body) {
    return body->bodyName == BaWFStrayBodyName;
}

void setScale(BagBody* body, float scale) {
    body->bodyScale = scale;
    body->updateGlobal();
}

}  // namespace

// ---- bones

void BuildBonesToChildren(BagBody* body, BagMaterial* material, bool always) {
    if (!material || !body || body->bodyId == 0) return;
    BtPoint sum(0, 0, 0);
    int n = 0;
    for (int i = 0; i < body->children.count; ++i) {
        const BagBody* c = body->children.data[i];
        if (!c || c->parentId() != body->bodyId) continue;
        sum += originOf(c->base);
        ++n;
    }
    if (n > 0) {
        body->clearBones();
        const BtPoint mean = sum * (1.0f / static_cast<float>(n));
        addBone(body, BtPoint(0, 0, 0), mean, material);
        if (n > 1) {
            for (int i = 0; i < body->children.count; ++i) {
                const BagBody* c = body->children.data[i];
                if (!c || c->parentId() != body->bodyId) continue;
                const BtPoint o = originOf(c->base);
                if ((o - mean).length() > kBoneEndTolerance) addBone(body, mean, o, material);
            }
        }
    } else if (always && body->bones.count != 1) {
        body->clearBones();
        addBone(body, BtPoint(0, 0, 0), BtPoint(0, 0, 0), material);
    }
}

void BagBuildBonesBelow(BagModel& model, int parentId, BagMaterial* material, bool always) {
    if (!material) return;
    const BtDArray<BagBody*>& table = model.bodies;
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

void BagBuildBones(BagModel& model, int materialId, bool always, bool* materialCreated) {
    if (materialCreated) *materialCreated = false;
    if (materialId < 0) {
        BaMaterial bone;
        bone.setBoneDefaults(model.maxMaterialId() + 1);
        materialId = model.addMaterial(bone);
        if (materialCreated) *materialCreated = true;
    }
    BagBuildBonesBelow(model, 0, model.material(materialId), always);
}

int FindMaterialIdByName(const BtStr& name, const BagModel& model) {
    for (int i = 0; i < model.materials.count; ++i) {
        const BagMaterial* m = model.materials.data[i];
        if (m && m->name == name) return m->id;
    }
    return -1;
}

// ---- scaling and transforming geometry

void ScaleBodyBones(BagModel& model, BagBody* body, float sx, float sy, float sz) {
    if (!body) return;
    auto scaled = [&](const BtPoint& p) { return BtPoint(p.x * sx, p.y * sy, p.z * sz); };
    for (int i = 0; i < body->bones.count; ++i) {
        BagBone& bone = body->bones.data[i];
        bone.start = scaled(bone.start);
        bone.end = scaled(bone.end);
        bone.rebuildGeometry();
    }
    for (int i = 0; i < body->children.count; ++i) {
        BagBody* c = body->children.data[i];
        if (!c) continue;
        BtCoordSystem base = c->base;
        base.setOrigin(scaled(originOf(base)));
        setBase(c, base);
        c->updateGlobal();
        c->refreshGeometry();
        c->recomputeNormals();
        c->storeEffectVertexRest();
    }
    if (body->children.count == 0 && body->bones.count > 0) return;
    int id = FindMaterialIdByName(BaBoneMaterialName(), model);
    if (id < 0) id = FindMaterialIdByName(BtStr("Bone_material"), model);
    BuildBonesToChildren(body, id < 0 ? nullptr : model.material(id), true);
}

void ScaleDescendantBones(BagModel& model, BagBody* body, float sx, float sy, float sz) {
    forEachDescendant(body, [&](BagBody* b) { ScaleBodyBones(model, b, sx, sy, sz); });
}

void TransformBodyVertices(BagBody* body, const BtCoordSystem& m) {
    if (!body) return;
    for (int i = 0; i < body->vertices.count; ++i) {
        BagVertex* v = body->vertices.data[i];
        if (!v) continue;
        BtPoint p;
        BtTransformPoint(&p, BtPoint(v->x, v->y, v->z), m);
        v->set(p.x, p.y, p.z);
    }
    body->storeEffectVertexRest();
}

void TransformDescendantVertices(BagBody* body, const BtCoordSystem& m) {
    forEachDescendant(body, [&](BagBody* b) {
        TransformBodyVertices(b, m);
        b->refreshGeometry();
    });
}

void TransformBodyGeometry(BagModel& model, BagBody* body, const BtCoordSystem& m, bool keepBones, float s) {
    if (!body) return;
    TransformBodyVertices(body, m);
    if (!keepBones) ScaleBodyBones(model, body, s, s, s);
    body->refreshGeometry();
}

namespace {

BtCoordSystem uniformScale(float s) {
    BtCoordSystem m;
    m.setDiagonal(s);
    m.m[3][3] = 1.0f;
    return m;
}

}  // namespace

void ScaleBodyGeometry(BagModel& model, BagBody* body, bool keepBones, float s) {
    if (s == 1.0f) return;
    TransformBodyGeometry(model, body, uniformScale(s), keepBones, s);
}

float ScaleBodySubtree(BagModel& model, BagBody* body, bool keepBones, float s) {
    if (s == 1.0f) return 1.0f;
    const BtCoordSystem m = uniformScale(s);
    TransformBodyGeometry(model, body, m, keepBones, s);
    TransformDescendantVertices(body, m);
    if (!keepBones) ScaleDescendantBones(model, body, s, s, s);
    return s;
}

// ---- baking a frame

void PoseBaseSystems(BagBody* body, const BaMapping& mapping, const BaFrame& frame) {
    if (!body) return;
    const BtDArray<BaUnlockedBodyMap*>& index = mapping.bodyMapIndex;
    auto pose = [&](BagBody* b) {
        const int id = b->bodyId;
        if (id < 0 || id >= index.count || !index.data[id]) return;
        BtCoordSystem motion, base;
        BaBodyMapCoordSystem(motion, frame, BaReadOnlyBodyMapWrapper(index.data[id], nullptr));
        base.setProduct(motion, b->base);
        setBase(b, base);
    };
    pose(body);
    forEachDescendant(body, pose);
    // One update of the whole subtree: the rest systems depend only on the bases and
    // scales, so this ends where an update after every body would, in linear time.
    body->updateGlobal();
}

void BagBakeFrameIntoVertices(BagModel& model, const BaMapping& mapping, const BaFrame& frame) {
    BaAnimMapping animMapping(mapping);
    BaMotion motion;
    motion.numSysVars = frame.count;
    const BaFrame* stored = motion.insertFrame(frame);
    {
        BagAnim anim;
        anim.setModel(&model);
        anim.setMapping(&animMapping);
        anim.setMotion(&motion);
        anim.applyFrame(stored);
    }
    for (int id = 1; id < model.bodies.count; ++id)
        if (BagBody* b = model.bodies.data[id]) b->storeEffectVertexRest();
}

void BagBakeFrame(BagModel& model, const BaMapping& mapping, const BaFrame& frame) {
    BagBakeFrameIntoVertices(model, mapping, frame);
    PoseBaseSystems(model.body(0), mapping, frame);
}

// ---- scale lists

void CollectBodyScaleList(std::vector<BaAMCASFScaleSet>& out, const BagModel& model) {
    const BagBody* root = model.body(0);
    if (!root) return;
    const size_t before = out.size();
    bool allEqual = true;
    for (int i = 0; i < root->children.count; ++i) {
        const BagBody* c = root->children.data[i];
        if (!c || isStray(c)) continue;
        if (out.size() > before && c->bodyScale != out[before].factor) allEqual = false;
        BaAMCASFScaleSet record;
        record.factor = c->bodyScale;
        record.name = c->bodyName;
        out.push_back(std::move(record));
    }
    if (out.size() > before && allEqual) {
        // Only the records of this call collapse; the caller's stay as they were.
        const float common = out[before].factor;
        out.resize(before);
        BaAMCASFScaleSet record;
        record.factor = common;
        out.push_back(std::move(record));
    }
}

bool ApplyBodyScaleList(BagModel& model, const std::vector<BaAMCASFScaleSet>& list) {
    BagBody* root = model.body(0);
    if (!root) return false;
    std::map<const BagBody*, float> previous;
    for (int i = 0; i < root->children.count; ++i) {
        BagBody* c = root->children.data[i];
        if (!c) continue;
        previous.emplace(c, c->bodyScale);
        if (c->bodyScale != 1.0f) setScale(c, 1.0f);
    }
    if (!list.empty()) {
        // The first top-level body of each name, found once rather than per record. A body
        // without name matches no record (a record's name is never null here).
        std::unordered_map<std::string, BagBody*> byName;
        for (int i = 0; i < root->children.count; ++i) {
            BagBody* c = root->children.data[i];
            if (c && !isStray(c) && !c->bodyName.isNull()) byName.emplace(std::string(c->bodyName.c_str()), c);
        }
        std::unordered_set<std::string> handled;
        for (const BaAMCASFScaleSet& r : list) {
            if (r.name.isNull() || !(r.factor > 0.0f)) continue;
            auto it = byName.find(std::string(r.name.c_str()));
            if (it == byName.end()) continue;
            setScale(it->second, r.factor);
            handled.insert(it->first);
        }
        for (const BaAMCASFScaleSet& r : list) {
            if (!r.name.isNull() || !(r.factor > 0.0f)) continue;
            for (int i = 0; i < root->children.count; ++i) {
                BagBody* c = root->children.data[i];
                if (!c || isStray(c)) continue;
                if (c->bodyName.isNull() || !handled.count(std::string(c->bodyName.c_str()))) setScale(c, r.factor);
            }
            break;  // later unnamed records have no effect
        }
    }
    return ScalesChanged(previous);
}

bool ScalesChanged(const std::map<const BagBody*, float>& previous) {
    for (const auto& [body, scale] : previous)
        if (std::fabs(body->bodyScale - scale) > kScaleTolerance) return true;
    return false;
}

bool ApplyAsfScaleList(BagModel& model, const std::vector<BaAMCASFScaleSet>& list, const BaASFSkeleton& skeleton) {
    BaBodyScalingSet set;
    BaASFScaleToBodyScalings(set, list, skeleton);
    bool holds = !set.includes.empty();
    for (int i = 0; !holds && i < set.bodyScalings.count; ++i) holds = set.bodyScalings.data[i] != nullptr;
    if (holds) {
        model.setBodyScalings(set);
        return true;
    }
    if (model.bodyScalings) {
        model.removeBodyScalings();
        return true;
    }
    return false;
}
