#include "tool/geometry_operations.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "toolkit/message_list.h"

namespace {

// The scene model of the run: freeing a million-element model at the end would only cost time.
BagModel& ReadSceneModel(const char* path) {
    BagModel& model = NewForTheRun<BagModel>();
    model.editingOnly = true;
    model.read(path);
    EndRunOnError();
    return model;
}

int SaveSceneModel(BagModel& model, const char* path) {
    model.save(path);
    EndRunOnError();
    return 0;
}

}  // namespace

bool DuplicateElementLess::operator()(const Bag_BodyElement* a, const Bag_BodyElement* b) const {
    if (a->kind != b->kind) return a->kind < b->kind;
    if (a->kind != Bag_BodyElement::Polygon && a->kind != Bag_BodyElement::TexturedPolygon)
        return std::less<const Bag_BodyElement*>()(a, b);
    const auto* pa = static_cast<const BagPolygon*>(a);
    const auto* pb = static_cast<const BagPolygon*>(b);
    const int na = pa->vertexCount(), nb = pb->vertexCount();
    if (na != nb) return na < nb;
    for (int i = 0; i < na; ++i)
        if (pa->vertices[i] != pb->vertices[i]) return std::less<const BagVertex*>()(pa->vertices[i], pb->vertices[i]);
    return false;
}

void TrimBodyGeometry(BagModel&, BagBody* start, bool recursive, float minX, float maxX, float minY, float maxY,
                      float minZ, float maxZ) {
    // Without recursion, parent first: trees from files may be deep, and each body's global
    // system is its own scaled frame times its parent's, one product per body. The start
    // body's comes from the walk to the root, as a lone body's always did. The path holds
    // only the bodies with children still to visit (a body goes as its last child is
    // visited), so that neither a long chain nor a wide tree makes it long.
    struct Frame {
        BagBody* body;
        BtCoordSystem global;
        int next;  // the next child to visit
    };
    if (!start) return;  // no body, nothing to trim
    BtArray<Bag_BodyElement*> gone;
    auto trim = [&](BagBody* body, const BtCoordSystem& g) {
        if (body->id() == 0) return;
        gone.setCount(0);
        for (int i = 0; i < body->usedElementCount; ++i) {
            Bag_BodyElement* e = body->elements.data[i];
            if (!e) continue;
            int n = 0;
            BagVertex* const* vs = nullptr;
            if (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon ||
                e->kind == Bag_BodyElement::TMesh || e->kind == Bag_BodyElement::TexturedTMesh)
                vs = BagElementVertexPointers(*e, n);
            for (int k = 0; k < n; ++k) {
                BtPoint p;
                BtTransformPoint(&p, *vs[k], g);
                if (p.x < minX || p.x > maxX || p.y < minY || p.y > maxY || p.z < minZ || p.z > maxZ) {
                    gone.append(e);
                    break;
                }
            }
        }
        if (gone.count > 0) {
            body->removeElements(gone);
            body->removeUnusedVertices();
        }
    };
    // Skips the frame's null children; false when none is left.
    auto hasNext = [](Frame& f) {
        while (f.next < f.body->children.count && !f.body->children.data[f.next]) ++f.next;
        return f.next < f.body->children.count;
    };
    std::vector<Frame> path(1, Frame{start, {}, 0});
    BagBodyGlobalCoordSystem(start, path.back().global);
    trim(start, path.back().global);
    if (!recursive || !hasNext(path.back())) return;
    while (!path.empty()) {
        Frame& f = path.back();
        BagBody* child = f.body->children.data[f.next++];
        Frame next{child, {}, 0};
        BagBodyChildGlobalCoordSystem(child, f.global, next.global);
        if (!hasNext(f)) path.pop_back();
        trim(child, next.global);
        if (hasNext(next)) path.push_back(next);
    }
}

int RunFixPolys(const ModelFiles& files) {
    std::cerr << "Reading model...";
    BaMDModel& description = NewForTheRun<BaMDModel>();
    description.load(files.imdl, true);
    std::cerr << "\n";
    EndRunOnError();
    std::cerr << "Removing duplicate elements...";
    BagModel& model = NewForTheRun<BagModel>();
    model.editingOnly = true;
    // The loaded description is replaced by the written one: the build may consume it.
    model.loadConsumingDescription(description);
    EndRunOnError();
    description.clear();
    for (int b = 0; b < model.bodies.count; ++b) {
        BagBody* body = model.bodies.data[b];
        if (!body) continue;
        // The elements sorted by the duplicate order, stable so that the first of equal
        // ones leads its run: one array per body instead of a set node per element.
        std::vector<int> order;
        order.reserve(static_cast<size_t>(body->usedElementCount));
        for (int i = 0; i < body->usedElementCount; ++i)
            if (body->elements.data[i]) order.push_back(i);
        const DuplicateElementLess less;
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return less(body->elements.data[a], body->elements.data[b]); });
        std::vector<char> duplicate(static_cast<size_t>(body->usedElementCount), 0);
        for (size_t k = 1; k < order.size(); ++k)
            if (!less(body->elements.data[order[k - 1]], body->elements.data[order[k]]))
                duplicate[static_cast<size_t>(order[k])] = 1;
        BtArray<Bag_BodyElement*> gone;
        for (int i = 0; i < body->usedElementCount; ++i)
            if (duplicate[static_cast<size_t>(i)]) gone.append(body->elements.data[i]);
        body->removeElements(gone);
        body->removeUnusedVertices();
        if (gone.count > 0)
            std::cerr << "Removed " << gone.count << " duplicate elements from body " << body->bodyName.c_str() << "\n";
    }
    BaMDModel written;
    if (model.writeModelDescription(written, false)) description.swap(written);
    std::cerr << "\n";
    EndRunOnError();
    if (description.save(files.omdl)) {
        // What a save of the model names: its lines, and what its load left out.
        model.warnLostLines();
        BaMDWarnLeftOut(model.leftOutOfDescription());
    }
    EndRunOnError();
    return 0;
}

void ScaleSceneModel(BagModel& model, float f) {
    for (int b = 0; b < model.bodies.count; ++b) {
        BagBody* body = model.bodies.data[b];
        if (!body) continue;
        BtCoordSystem base = body->base;
        base.m[3][0] *= f, base.m[3][1] *= f, base.m[3][2] *= f;
        body->base = base;
        body->drawMatrix = base;
        body->resetEffectVertices();
        for (int i = 0; i < body->vertices.count; ++i) {
            BagVertex* v = body->vertices.data[i];
            if (!v) continue;
            *static_cast<BtPoint*>(v) *= f;
            for (int k = 0; k < v->effects.count; ++k)
                if (v->effects.data[k]->kind == Ba_VertexEffect::Blend)
                    static_cast<BagVertexBlendEffect*>(v->effects.data[k])->offset *= f;
        }
        body->storeEffectVertexRest();
        for (int i = 0; i < body->bones.count; ++i) {
            BagBone& bone = body->bones.data[i];
            bone.start *= f;
            bone.end *= f;
            bone.rebuildGeometry();
        }
    }
    // The global systems once for the whole tree, not once per body and its subtree.
    if (BagBody* root = model.body(0)) root->updateGlobal();
}

int RunScale(const ScaleArgs& args) {
    BagModel& model = ReadSceneModel(args.imdl);
    ScaleSceneModel(model, args.factor);
    return SaveSceneModel(model, args.omdl);
}

int RunTrimGeo(const TrimGeoArgs& args) {
    if (args.minX > args.maxX) BtError("Min x cannot be greater than max x.");
    if (args.minY > args.maxY) BtError("Min y cannot be greater than max y.");
    if (args.minZ > args.maxZ) BtError("Min z cannot be greater than max z.");
    EndRunOnError();
    BagModel& model = ReadSceneModel(args.imdl);
    BagBody* root = model.body(0);
    if (!args.body) {
        if (!root || root->children.count == 0)
            BtError("There are no bodies in the model.");
        else
            TrimBodyGeometry(model, root, true, args.minX, args.maxX, args.minY, args.maxY, args.minZ, args.maxZ);
    } else {
        BagBody* body = model.findBody(args.body);
        if (!body)
            BtError(BtStr("There is no body named \"") + args.body + "\".");
        else
            TrimBodyGeometry(model, body, false, args.minX, args.maxX, args.minY, args.maxY, args.minZ, args.maxZ);
    }
    EndRunOnError();
    return SaveSceneModel(model, args.omdl);
}
