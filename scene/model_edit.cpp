// Editing the scene model while everything keeps its place in space: reparenting a body,
// moving a body's geometry to another body, moving elements to the body that weighs most
// in their skin weights, removing a list of bodies in one vertex pass; and the body masses.

#include "scene/model_edit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "animation/body_scaling.h"
#include "modeldata/muscle.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"

namespace {

// The frame of the body's global system without its own scale (what its children hang from
// is the global system with it; this is the parent's global frame times the base).
void globalOf(const BagBody* body, BtCoordSystem& out) {
    BagBodyGlobalCoordSystem(body, out);
}

// The product of the scales on the walk from the body to the reference body (which the
// global systems leave out): the uniform scale of the frame the body's children hang from.
float chainScale(const BagBody* body, int maxSteps) {
    float s = 1.0f;
    for (const BagBody* b = body; b && b->id() != 0 && maxSteps-- > 0; b = b->parentBody) s *= b->scale();
    return s;
}

// Blend offsets are directions: they turn with the 3x3 part of a move.
void turnBlendOffsets(BagVertex& v, const BtMatrix3x3& r) {
    for (int k = 0; k < v.effects.count; ++k) {
        Bag_VertexEffect* e = v.effects.data[k];
        if (e->kind == Ba_VertexEffect::Blend) static_cast<BagVertexBlendEffect*>(e)->offset *= r;
    }
}

}  // namespace

bool BagModel::reparentBody(int id, int newParentId, bool keepGlobal) {
    BagBody* b = body(id);
    BagBody* np = body(newParentId);
    if (!b || !np || id == 0 || b == np) return false;
    // A new parent inside the body's own subtree would close a cycle.
    for (const BagBody* a = np; a; a = a->parentBody)
        if (a == b) return false;
    BagBody* old = b->parentBody;
    const int oldParentId = b->parentId();
    // Under the same parent the base stays as it is: the product below would only add
    // rounding.
    if (keepGlobal && np != old) {
        // base' = base · (old parent's global) · (new parent's global)⁻¹ keeps the body's
        // global system, but between parents of different scale it holds the ratio of the
        // two chains' scales, and the body-scaling pass takes every base for rigid. As a
        // removal that keeps child globals does, the body takes that uniform ratio over as a
        // scale of its own (diag(s·ρ)·(base'/ρ) = diag(s)·base'), and its base stays rigid.
        BtCoordSystem oldParent, newParent, inverse, base;
        globalOf(old, oldParent);
        globalOf(np, newParent);
        inverse.setInverse(newParent);
        base.setProduct(b->base, oldParent);
        base.setProduct(base, inverse);
        const float ratio = chainScale(old, bodies.count) / chainScale(np, bodies.count);
        if (ratio != 1.0f && std::isfinite(ratio) && ratio != 0.0f) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) base.m[r][c] /= ratio;
            b->bodyScale *= ratio;
        }
        b->base = base;
        b->drawMatrix = base;
        // The origin that taking an applied scaling back restores counts in the parent's
        // frame too: it moves with the base, or the body would jump when restored.
        if (bodyScalings)
            if (BaBodyScaling* held = bodyScalings->scaling(id)) {
                BtPoint o;
                BtTransformPoint(&o, held->otoCorrection, oldParent);
                BtTransformPoint(&held->otoCorrection, o, inverse);
            }
    }
    if (old) old->removeChildrenWithId(id);
    b->storedParentId = -1;
    linkUnder(b, np);
    updateBodyIdReferences(oldParentId, id, newParentId, id);
    return true;
}

void BagTransformBodyVertices(BagBody* body, const BtCoordSystem& m) {
    body->resetEffectVertices();
    BtMatrix3x3 turn;
    m.getRotation(&turn);
    for (int i = 0; i < body->vertices.count; ++i) {
        BagVertex* v = body->vertices.data[i];
        if (!v) continue;
        *v *= m;
        turnBlendOffsets(*v, turn);
    }
}

void BagMoveElementsInto(BagBody* from, BagBody* to, const BtCoordSystem& m, int ownBody) {
    BagTransformBodyVertices(from, m);
    // Into the body they are in, the elements stay: each copy taken would be taken again.
    if (from == to) return;
    const int flexBody = from->parentId();
    BtDArray<Bag_BodyElement*> moved;
    for (int i = 0; i < from->usedElementCount; ++i) {
        Bag_BodyElement* e = from->elements.data[i];
        if (!e) continue;
        to->adoptElement(e, ownBody, flexBody, nullptr);
        moved.append(e);
    }
    // One removal for the whole list keeps this linear in the number of elements.
    from->removeElements(moved);
    from->removeUnusedVertices();
}

void BagModel::moveGeometry(int fromId, int toId, const BtCoordSystem& m, bool useTargetId) {
    BagBody* from = body(fromId);
    BagBody* to = body(toId);
    if (!from || !to) return;
    if (from == to) {
        // Taking each element into the body it is in would only copy and delete it, forever
        // when taken literally: what stays is the move of the vertices by m, and the
        // rebuild that follows any move.
        BagTransformBodyVertices(from, m);
        from->recomputeNormals();
        from->refreshGeometry();
        from->storeEffectVertexRest();
        return;
    }
    BagMoveElementsInto(from, to, m, useTargetId ? to->id() : from->id());
    to->commitVertexSet();
    updateBodyIdReferences(to->parentId(), from->id(), to->parentId(), to->id());
    for (BagBody* b : {to, from}) {
        b->recomputeNormals();
        b->refreshGeometry();
        b->storeEffectVertexRest();
    }
}

namespace {

// The target adopts a copy of the element moved by t. The element's vertices are moved for
// the copy and put back exactly afterwards: the source's other elements share them, and the
// copy shares the target's vertices by position, so moving them after the copy would move
// shared vertices twice.
Bag_BodyElement* adoptKeepingPlace(Bag_BodyElement* element, BagBody* from, BagBody* to, const BtCoordSystem& t) {
    BtMatrix3x3 turn;
    t.getRotation(&turn);
    int n = 0;
    BagVertex* const* vs = BagElementVertexPointers(*element, n);
    std::vector<std::pair<BagVertex*, BtPoint>> saved;
    std::vector<BtPoint> offsets;
    std::unordered_set<BagVertex*> seen;
    for (int i = 0; i < n; ++i) {
        BagVertex* v = vs[i];
        if (!v || !seen.insert(v).second) continue;
        saved.emplace_back(v, *v);
        for (int k = 0; k < v->effects.count; ++k)
            if (v->effects.data[k]->kind == Ba_VertexEffect::Blend)
                offsets.push_back(static_cast<BagVertexBlendEffect*>(v->effects.data[k])->offset);
        *v *= t;
        turnBlendOffsets(*v, turn);
    }
    Bag_BodyElement* made = to->adoptElement(element, from->id(), from->parentId(), nullptr);
    size_t o = 0;
    for (auto& [v, p] : saved) {
        v->set(p.x, p.y, p.z);
        for (int k = 0; k < v->effects.count; ++k)
            if (v->effects.data[k]->kind == Ba_VertexEffect::Blend)
                static_cast<BagVertexBlendEffect*>(v->effects.data[k])->offset = offsets[o++];
    }
    return made;
}

// The transform from the source's frame into the target's, through their global systems.
void placeTransform(BagBody* from, BagBody* to, BtCoordSystem& t) {
    BtCoordSystem gFrom, gTo, inverse;
    BagBodyGlobalCoordSystem(from, gFrom);
    BagBodyGlobalCoordSystem(to, gTo);
    inverse.setInverse(gTo);
    t.setProduct(gFrom, inverse);
}

}  // namespace

Bag_BodyElement* MoveElementKeepingPlace(Bag_BodyElement* element, BagBody* from, BagBody* to) {
    if (!element || !from || !to) return nullptr;
    // Into the body that holds it, the element already keeps its place: it stays as it is,
    // rather than leave a copy at the end of the list whose vertices wait to be committed.
    if (from == to) return element;
    BtCoordSystem t;
    placeTransform(from, to, t);
    Bag_BodyElement* made = adoptKeepingPlace(element, from, to, t);
    if (made) from->removeElement(element);
    return made;
}

void BagModel::moveElementsToDominantBody() {
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        b->commitVertexSet();
        BtDArray<Bag_BodyElement*> gone;
        std::vector<std::pair<Bag_BodyElement*, int>> moves;
        for (int k = b->usedElementCount - 1; k >= 0; --k) {
            Bag_BodyElement* e = b->elements.data[k];
            if (!e) continue;
            int n = 0;
            BagVertex* const* vs = BagElementVertexPointers(*e, n);
            if (!vs || n == 0) continue;
            int best = -1;
            float bestWeight = 0.0f;
            for (int v = 0; v < n; ++v) {
                float sum = 0.0f;
                for (int f = 0; f < vs[v]->effects.count; ++f) {
                    const Bag_VertexEffect* fx = vs[v]->effects.data[f];
                    int other;
                    float w;
                    if (fx->kind == Ba_VertexEffect::Flex) {
                        other = b->parentId();
                        w = static_cast<const BagVertexFlexEffect*>(fx)->weight;
                    } else if (fx->kind == Ba_VertexEffect::Flex2) {
                        other = static_cast<const BagVertexFlex2Effect*>(fx)->body;
                        w = static_cast<const BagVertexFlex2Effect*>(fx)->weight;
                    } else {
                        continue;
                    }
                    if (other == -1) continue;
                    sum += w;
                    if (w > bestWeight) best = other, bestWeight = w;
                }
                // The body that holds the element wins a tie, wherever in the walk it is
                // met: taken strictly, a weight of one half would send the element to the
                // other body and the next call back again, its vertices drifting each time.
                if (1.0f - sum >= bestWeight) best = b->id(), bestWeight = 1.0f - sum;
            }
            if (best != -1 && best != b->id() && body(best)) moves.emplace_back(e, best);
        }
        for (auto& [e, target] : moves) {
            // The source's elements go in one removal below, which keeps the walk linear.
            BagBody* to = body(target);
            BtCoordSystem t;
            placeTransform(b, to, t);
            if (adoptKeepingPlace(e, b, to, t)) gone.append(e);
        }
        b->removeElements(gone);
        b->removeUnusedVertices();
    }
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        b->commitVertexSet();
        b->updateElementNormals();
    }
}

int BagModel::removeBodies(const BtArray<int>& ids, bool preserveChildGlobal) {
    std::vector<std::pair<BtStr, int>> dropped;
    return removeBodies(ids, preserveChildGlobal, dropped);
}

int BagModel::removeBodies(const BtArray<int>& ids, bool preserveChildGlobal,
                           std::vector<std::pair<BtStr, int>>& dropped) {
    dropped.clear();
    // The tree changes body by body, as removeBody would make them; the skin weights that
    // each removal drops are only noted, and dropped in one pass over the vertices at the
    // end, in the order the removals would have dropped them. So are the other parts of a
    // removal that touch more than the body and its children: a removed body leaves its
    // parent's child list, the muscles that span it go, and the rest systems below the
    // moved bodies are made, each once, after the last removal. What is noted per body is
    // indexed by id (the removed bodies are deleted only at the end, so their ids stay
    // readable): no look-up hashes.
    const auto slots = static_cast<size_t>(bodies.count);
    std::vector<int> removedAt(slots, -1);  // body id -> step
    std::vector<int> flexAt(slots, -1);     // body id -> step that removed its parent
    std::vector<char> gone(slots, 0);
    std::vector<BagBody*> removed;  // in step order; deleted at the end
    std::vector<BagBody*> leftBy;   // parents whose child lists hold removed bodies
    bool moved = false;
    auto stepAt = [](const std::vector<int>& byId, int id) {
        return id >= 0 && static_cast<size_t>(id) < byId.size() ? byId[static_cast<size_t>(id)] : -1;
    };
    auto present = [&](const BagBody* b) {
        return b && !(static_cast<size_t>(b->id()) < slots && gone[static_cast<size_t>(b->id())]);
    };
    std::vector<BagBody*> moving;
    int step = 0;
    for (int n = 0; n < ids.count; ++n) {
        const int id = ids.data[n];
        BagBody* r = body(id);
        if (!r || id == 0) continue;
        BagBody* q = body(r->parentId());
        if (!q) continue;
        // Children of earlier removals still stand in the list until the end.
        moving.clear();
        for (int c = 0; c < r->children.count; ++c)
            if (present(r->children.data[c])) moving.push_back(r->children.data[c]);
        if (preserveChildGlobal) {
            // A child hangs from the removed body's scaled frame, diag(s)·B: child base ·
            // diag(s) · B keeps its global. A uniform scale passes through the child's
            // rotation, so the child takes it over as a scale of its own with its origin
            // scaled, and its base stays rigid. (The base times B alone drops the scale.)
            const float rs = r->scale();
            for (BagBody* child : moving) {
                BtCoordSystem base = child->base;
                base.m[3][0] *= rs, base.m[3][1] *= rs, base.m[3][2] *= rs;
                base.postMultiply(r->base);
                child->base = base;
                child->drawMatrix = base;
                child->bodyScale *= rs;
                // The origin an applied scaling restores moves with the base.
                if (BaBodyScaling* held = bodyScalings ? bodyScalings->scaling(child->id()) : nullptr) {
                    BtPoint o;
                    BtTransformPoint(&o, held->otoCorrection * rs, r->base);
                    held->otoCorrection = o;
                }
            }
        }
        // Children move up in id order, as a walk over the table finds them.
        std::sort(moving.begin(), moving.end(), [](const BagBody* a, const BagBody* b) { return a->id() < b->id(); });
        for (BagBody* x : moving) {
            // The first removal above a body drops its flex weights.
            if (int& at = flexAt[static_cast<size_t>(x->id())]; at < 0) at = step;
            x->parentBody = q;
            x->owner = q->owner;
            x->storedParentId = q->id();
            q->children.append(x);
            moved = true;
        }
        // The held inverse of an applied scaling would otherwise restore a later body of this id.
        if (bodyScalings) bodyScalings->removeScaling(id);
        removedAt[static_cast<size_t>(id)] = step;
        r->children.setCount(0);
        gone[static_cast<size_t>(id)] = 1;
        leftBy.push_back(q);
        bodies.data[id] = nullptr;
        flexAt[static_cast<size_t>(id)] = -1;
        removed.push_back(r);
        --bodyCount;
        ++step;
    }
    if (step == 0) return 0;
    // A parent of many removed children is listed once per removal: its list is
    // compacted once.
    std::vector<char> compacted(slots, 0);
    for (BagBody* q : leftBy) {
        const auto qid = static_cast<size_t>(q->id());
        if (gone[qid] || compacted[qid]) continue;
        compacted[qid] = 1;
        int kept = 0;
        for (int c = 0; c < q->children.count; ++c)
            if (present(q->children.data[c])) q->children.data[kept++] = q->children.data[c];
        q->children.setCount(kept);
    }
    if (muscles.count > 0) {
        BtList<BaMuscle*> kept;
        for (BtListIterator<BaMuscle*> it(muscles); it; ++it) {
            bool spans = false;
            for (BtListIterator<int> b((*it)->bodyIds); b && !spans; ++b) spans = stepAt(removedAt, *b) >= 0;
            if (spans)
                delete *it;
            else
                kept.append(*it);
        }
        muscles.clear();
        muscles.appendAll(kept);
    }
    // The removed bodies' names, for the weights their removals drop; counted per step.
    std::vector<std::pair<BtStr, int>> droppedBy;
    droppedBy.reserve(removed.size());
    for (BagBody* r : removed) {
        droppedBy.emplace_back(r->bodyName, 0);
        r->parentBody = nullptr;
        r->storedParentId = -1;
        delete r;
    }
    trimBodyTable();
    // Rest systems depend only on the bases and the final tree: one walk from each root.
    if (moved || preserveChildGlobal)
        for (int i = 0; i < bodies.count; ++i)
            if (bodies.data[i] && !bodies.data[i]->parentBody) bodies.data[i]->updateGlobal();

    std::vector<int> steps;
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* x = bodies.data[i];
        if (!x) continue;
        const int flexStep = stepAt(flexAt, x->id());
        auto stepOf = [&](const Bag_VertexEffect* e) {
            if (e->kind == Ba_VertexEffect::Flex) return flexStep;
            if (e->kind == Ba_VertexEffect::Flex2)
                return stepAt(removedAt, static_cast<const BagVertexFlex2Effect*>(e)->body);
            return -1;
        };
        for (int k = 0; k < x->vertices.count; ++k) {
            BagVertex* v = x->vertices.data[k];
            if (!v || v->effects.count == 0) continue;
            steps.clear();
            for (int f = 0; f < v->effects.count; ++f) {
                const int s = stepOf(v->effects.data[f]);
                if (s >= 0) steps.push_back(s);
            }
            if (steps.empty()) continue;
            std::sort(steps.begin(), steps.end());
            steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
            // Each removal deletes its effects with the last one taking the deleted place.
            for (int s : steps) {
                int f = 0;
                while (f < v->effects.count) {
                    if (stepOf(v->effects.data[f]) == s) {
                        v->removeEffect(v->effects.data[f]);
                        ++droppedBy[static_cast<size_t>(s)].second;
                    } else {
                        ++f;
                    }
                }
            }
        }
    }
    for (auto& entry : droppedBy)
        if (entry.second > 0) dropped.push_back(std::move(entry));
    return step;
}

// ---------------------------------------------------------------- masses

namespace {

float boundsVolume(const BagBody& b) {
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    if (b.usedElementCount > 0) {
        for (int i = 0; i < b.usedElementCount; ++i) {
            const Bag_BodyElement* e = b.elements.data[i];
            if (!e) continue;
            lo[0] = std::min(lo[0], e->minX()), hi[0] = std::max(hi[0], e->maxX());
            lo[1] = std::min(lo[1], e->minY()), hi[1] = std::max(hi[1], e->maxY());
            lo[2] = std::min(lo[2], e->minZ()), hi[2] = std::max(hi[2], e->maxZ());
        }
    } else {
        for (int i = 0; i < b.bones.count; ++i) {
            float x0, x1, y0, y1, z0, z1;
            b.bones.data[i].boundsFor(&x0, &x1, &y0, &y1, &z0, &z1, 0.15f, 4);
            lo[0] = std::min(lo[0], x0), hi[0] = std::max(hi[0], x1);
            lo[1] = std::min(lo[1], y0), hi[1] = std::max(hi[1], y1);
            lo[2] = std::min(lo[2], z0), hi[2] = std::max(hi[2], z1);
        }
        const float margin = 0.06f;
        for (int a = 0; a < 3; ++a) lo[a] -= margin, hi[a] += margin;
    }
    return (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
}

}  // namespace

void BagSumMassPerSysVar(BtArray<float>& out, const BagModel& model, const BaMapping& mapping) {
    BtDArray<BaBodyMass> masses;
    for (int i = 1; i < model.bodies.count; ++i) {
        const BagBody* b = model.bodies.data[i];
        if (!b) continue;
        const bool hasGeometry = b->usedElementCount > 0 || b->bones.count > 0;
        masses.append(BaBodyMass{b->id(), hasGeometry ? boundsVolume(*b) : 1.0f});
    }
    AccumulateSubtreeMass(masses, model.body(0));
    // Summed apart and assigned at the end: the list may be one the mapping holds (a
    // combination's coefficients), which the sums read.
    BtDArray<float> sums;
    BaSumMassPerSysVar(sums, masses, mapping);
    out = sums;
}

float AccumulateSubtreeMass(BtDArray<BaBodyMass>& masses, BagBody* body) {
    if (!body) return 0.0f;
    std::unordered_map<int, int> entryOf;  // the first entry of each id
    for (int i = masses.count - 1; i >= 0; --i) entryOf[masses.data[i].bodyId] = i;
    // Post-order without recursion: a body's result is ready once all its children's are.
    std::unordered_map<const BagBody*, float> result;
    std::vector<std::pair<BagBody*, int>> stack{{body, 0}};
    std::unordered_set<const BagBody*> onPath{body};
    while (!stack.empty()) {
        auto& [b, next] = stack.back();
        if (next < b->children.count) {
            BagBody* c = b->children.data[next++];
            if (c && onPath.insert(c).second) stack.emplace_back(c, 0);
            continue;
        }
        float sum = 0.0f;
        for (int i = 0; i < b->children.count; ++i) {
            auto it = result.find(b->children.data[i]);
            if (it != result.end()) sum += it->second;
        }
        float mine = sum;
        if (b->id() != 0) {
            auto it = entryOf.find(b->id());
            if (it != entryOf.end()) {
                masses.data[it->second].mass += sum;
                mine = masses.data[it->second].mass;
            }
        }
        result[b] = mine;
        onPath.erase(b);
        stack.pop_back();
    }
    return result[body];
}
