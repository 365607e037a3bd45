// Scaled bodies and subtrees with their bones, baked frames and body scale lists of the
// scene model.
#include "animmodel/scene_rigging.h"

#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "animmodel/anim.h"
#include "asfamc/asf_scale_to_scalings.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "modeldata/bone_material.h"
#include "modeldata/material.h"
#include "scene/model.h"
#include "scene/vertex_effect.h"
#include "toolkit/linked_list.h"
#include "toolkit/matrix.h"
#include "wavefront/wf_groups_to_bodies.h"

namespace {

// Scales closer than this count as unchanged.
constexpr float kScaleTolerance = 1e-4f;

BtPoint originOf(const BtCoordSystem& cs) {
    BtPoint o;
    cs.getOrigin(&o);
    return o;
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

int FindMaterialIdByName(const BtStr& name, const BagModel& model) {
    for (int i = 0; i < model.materials.count; ++i) {
        const BagMaterial* m = model.materials.data[i];
        if (m && m->name == name) return m->id;
    }
    return -1;
}

// ---- scaling and transforming geometry

namespace {

// The material that bones rebuilt by a scaling get: "bone_material", else "Bone_material".
BagMaterial* rebuiltBoneMaterial(const BagModel& model) {
    int id = FindMaterialIdByName(BaBoneMaterialName(), model);
    if (id < 0) id = FindMaterialIdByName(BtStr("Bone_material"), model);
    return id < 0 ? nullptr : model.material(id);
}

// ScaleBodyBones with the bone material found by the caller; the children's rest systems are
// updated only when asked (a caller that scales a whole subtree updates them once at the end).
void scaleBonesOfBody(BagBody* body, float sx, float sy, float sz, BagMaterial* boneMaterial, bool updateGlobals) {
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
        if (updateGlobals) c->updateGlobal();
        // The child's rest copies are stored again from its rest pose: a pose it holds now
        // would otherwise become its rest shape.
        c->resetEffectVertices();
        c->refreshGeometry();
        c->recomputeNormals();
        c->storeEffectVertexRest();
    }
    if (body->children.count == 0 && body->bones.count > 0) return;
    BuildBonesToChildren(body, boneMaterial, true);
}

}  // namespace

void ScaleBodyBones(BagModel& model, BagBody* body, float sx, float sy, float sz) {
    if (!body) return;
    scaleBonesOfBody(body, sx, sy, sz, rebuiltBoneMaterial(model), true);
}

void ScaleDescendantBones(BagModel& model, BagBody* body, float sx, float sy, float sz) {
    if (!body) return;
    BagMaterial* boneMaterial = rebuiltBoneMaterial(model);
    forEachDescendant(body, [&](BagBody* b) { scaleBonesOfBody(b, sx, sy, sz, boneMaterial, false); });
    // The rest systems below follow the moved origins in one walk: an update below every
    // scaled body would walk each subtree again for every ancestor.
    body->updateGlobal();
}

void TransformBodyVertices(BagBody* body, const BtCoordSystem& given) {
    if (!body) return;
    // A copy: the frame given may be held by the body or a body the walk refreshes.
    const BtCoordSystem m = given;
    // From the rest place: a posed vertex moved and stored as rest would keep its pose for
    // good (and take it twice when posed again).
    body->resetEffectVertices();
    BtMatrix3x3 linear;
    m.getRotation(&linear);
    for (int i = 0; i < body->vertices.count; ++i) {
        BagVertex* v = body->vertices.data[i];
        if (!v) continue;
        BtPoint p;
        BtTransformPoint(&p, BtPoint(v->x, v->y, v->z), m);
        v->set(p.x, p.y, p.z);
        // Blend offsets are directions of the same geometry: they follow its linear part,
        // so that a posed shape keeps its size relative to the body.
        for (int k = 0; k < v->effects.count; ++k) {
            Bag_VertexEffect* e = v->effects.data[k];
            if (e->kind == Ba_VertexEffect::Blend) static_cast<BagVertexBlendEffect*>(e)->offset *= linear;
        }
    }
    // The normals follow the moved faces before they are stored as the rest normals.
    body->recomputeNormals();
    body->storeEffectVertexRest();
}

void TransformDescendantVertices(BagBody* body, const BtCoordSystem& given) {
    const BtCoordSystem m = given;
    forEachDescendant(body, [&](BagBody* b) {
        TransformBodyVertices(b, m);
        b->refreshGeometry();
    });
}

namespace {

void transformBodyGeometry(BagModel& model, BagBody* body, const BtCoordSystem& m, bool keepBones, float s) {
    TransformBodyVertices(body, m);
    if (!keepBones) ScaleBodyBones(model, body, s, s, s);
    body->refreshGeometry();
}

// Each moved body's normals were recomputed on their own; where the model combines the
// normals of seams across bodies, they are made again as a save and a read of the moved
// model give them, and stored as the rest normals.
void normalsAsLoaded(BagModel& model) {
    if (!model.combineVertexNormals) return;
    model.recomputeVertexNormals();
    for (int i = 1; i < model.bodies.count; ++i)
        if (BagBody* b = model.bodies.data[i]) b->storeEffectVertexRest();
}

}  // namespace

void TransformBodyGeometry(BagModel& model, BagBody* body, const BtCoordSystem& m, bool keepBones, float s) {
    if (!body) return;
    transformBodyGeometry(model, body, m, keepBones, s);
    normalsAsLoaded(model);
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
    if (!body) return s;
    const BtCoordSystem m = uniformScale(s);
    transformBodyGeometry(model, body, m, keepBones, s);
    TransformDescendantVertices(body, m);
    if (!keepBones) ScaleDescendantBones(model, body, s, s, s);
    normalsAsLoaded(model);
    return s;
}

// ---- baking a frame

void PoseBaseSystems(BagBody* body, const BaMapping& mapping, const BaFrame& frame) {
    if (!body) return;
    const BtDArray<BaUnlockedBodyMap*>& index = mapping.followedBodyMapIndex();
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

namespace {

// One record per top-level body that is listed, in child order; allEqual tells whether
// they all share one scale.
std::vector<BaAMCASFScaleSet> topLevelScaleRecords(const BagModel& model, bool& allEqual) {
    std::vector<BaAMCASFScaleSet> records;
    allEqual = true;
    const BagBody* root = model.body(0);
    if (!root) return records;
    for (int i = 0; i < root->children.count; ++i) {
        const BagBody* c = root->children.data[i];
        if (!c || isStray(c)) continue;
        if (!records.empty() && c->bodyScale != records.front().factor) allEqual = false;
        BaAMCASFScaleSet record;
        record.factor = c->bodyScale;
        record.name = c->bodyName;
        records.push_back(std::move(record));
    }
    return records;
}

// The records of a list of record pointers, live nodes in order (null data skipped).
std::vector<const BaAMCASFScaleSet*> recordsOf(const BtDoubleLinkedList& list) {
    std::vector<const BaAMCASFScaleSet*> out;
    out.reserve(static_cast<size_t>(list.count));
    for (const BtDLListNode* n = list.head; n; n = n->next)
        if (!n->deleted && n->data) out.push_back(static_cast<const BaAMCASFScaleSet*>(n->data));
    return out;
}

std::vector<const BaAMCASFScaleSet*> recordsOf(const std::vector<BaAMCASFScaleSet>& list) {
    std::vector<const BaAMCASFScaleSet*> out;
    out.reserve(list.size());
    for (const BaAMCASFScaleSet& r : list) out.push_back(&r);
    return out;
}

bool applyScaleRecords(BagModel& model, const std::vector<const BaAMCASFScaleSet*>& list) {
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
        for (const BaAMCASFScaleSet* r : list) {
            if (r->name.isNull() || !(r->factor > 0.0f)) continue;
            auto it = byName.find(std::string(r->name.c_str()));
            if (it == byName.end()) continue;
            setScale(it->second, r->factor);
            handled.insert(it->first);
        }
        for (const BaAMCASFScaleSet* r : list) {
            if (!r->name.isNull() || !(r->factor > 0.0f)) continue;
            for (int i = 0; i < root->children.count; ++i) {
                BagBody* c = root->children.data[i];
                if (!c || isStray(c)) continue;
                if (c->bodyName.isNull() || !handled.count(std::string(c->bodyName.c_str()))) setScale(c, r->factor);
            }
            break;  // later unnamed records have no effect
        }
    }
    return ScalesChanged(previous);
}

}  // namespace

void CollectBodyScaleList(std::vector<BaAMCASFScaleSet>& out, const BagModel& model) {
    bool allEqual;
    std::vector<BaAMCASFScaleSet> records = topLevelScaleRecords(model, allEqual);
    if (records.empty()) return;
    if (allEqual) {
        // One unnamed record stands for them all and replaces the whole list, the records
        // the caller had included.
        BaAMCASFScaleSet common;
        common.factor = records.front().factor;
        out.clear();
        out.push_back(std::move(common));
        return;
    }
    for (BaAMCASFScaleSet& r : records) out.push_back(std::move(r));
}

void CollectBodyScaleList(BtDoubleLinkedList& out, const BagModel& model) {
    bool allEqual;
    std::vector<BaAMCASFScaleSet> records = topLevelScaleRecords(model, allEqual);
    if (records.empty()) return;
    if (allEqual) {
        // The list owns its records: every one of them goes, the caller's included.
        while (out.count != 0) {
            BtDLListNode* n = out.lastNode();
            if (!n) break;
            delete static_cast<BaAMCASFScaleSet*>(out.remove(n));
        }
        auto* common = new BaAMCASFScaleSet();
        common->factor = records.front().factor;
        out.append(common);
        return;
    }
    for (BaAMCASFScaleSet& r : records) out.append(new BaAMCASFScaleSet(std::move(r)));
}

bool ApplyBodyScaleList(BagModel& model, const std::vector<BaAMCASFScaleSet>& list) {
    return applyScaleRecords(model, recordsOf(list));
}

bool ApplyBodyScaleList(BagModel& model, const BtDoubleLinkedList& list) {
    return applyScaleRecords(model, recordsOf(list));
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

bool ApplyAsfScaleList(BagModel& model, const BtDoubleLinkedList& list, const BaASFSkeleton& skeleton) {
    // The conversion takes the sections by value; the list's records stay the caller's.
    std::vector<BaAMCASFScaleSet> sections;
    for (const BaAMCASFScaleSet* r : recordsOf(list)) sections.push_back(*r);
    return ApplyAsfScaleList(model, sections, skeleton);
}
