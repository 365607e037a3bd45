// Editing of the model data: giving bodies other ids, moving a chain of bodies with its
// elements and materials into another model, and saving as a v2.0 description.
#include "modeldata/model_data_edit.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/message_list.h"

namespace {

BaBody* bodyIn(const BaModelData& md, int id) {
    return id >= 0 && id < md.bodies.count ? md.bodies.data[id] : nullptr;
}

template <class V>
void mapFlex2(BtDArray<V>& vertices, const std::vector<int>& remap) {
    for (int i = 0; i < vertices.count; ++i) {
        BaVertexEffects& effects = vertices.data[i].effects;
        for (int k = 0; k < effects.count; ++k) {
            Ba_VertexEffect* e = effects.data[k];
            if (!e || e->kind != Ba_VertexEffect::Flex2) continue;
            auto* f = static_cast<BaVertexFlex2Effect*>(e);
            if (f->bodyId >= 0 && static_cast<size_t>(f->bodyId) < remap.size())
                f->bodyId = remap[static_cast<size_t>(f->bodyId)];
        }
    }
}

// The slider groups the blend effects of the vertices name, added to `groups`.
template <class V>
void collectBlendGroups(const BtDArray<V>& vertices, std::set<std::string, std::less<>>& groups) {
    for (int i = 0; i < vertices.count; ++i) {
        const BaVertexEffects& effects = vertices.data[i].effects;
        for (int k = 0; k < effects.count; ++k) {
            const Ba_VertexEffect* e = effects.data[k];
            if (!e || e->kind != Ba_VertexEffect::Blend) continue;
            const BtStr& group = static_cast<const BaVertexBlendEffect*>(e)->sliderGroup;
            const std::string_view name(group.c_str(), group.length());
            if (groups.find(name) == groups.end()) groups.emplace(name);
        }
    }
}

// Deletes the flex2 effects whose body the predicate refuses, keeping the others in order.
template <class V, class Keep>
bool dropFlex2(BtDArray<V>& vertices, Keep keep) {
    auto drops = [&](const Ba_VertexEffect* e) {
        return e && e->kind == Ba_VertexEffect::Flex2 && !keep(static_cast<const BaVertexFlex2Effect*>(e)->bodyId);
    };
    bool removed = false;
    for (int i = 0; i < vertices.count; ++i) {
        BaVertexEffects& effects = vertices.data[i].effects;
        // Most vertices lose nothing: their effect lists are only read.
        int k = 0;
        while (k < effects.count && !drops(effects.data[k])) ++k;
        if (k == effects.count) continue;
        int out = k;
        for (; k < effects.count; ++k) {
            Ba_VertexEffect* e = effects.data[k];
            if (drops(e)) {
                delete e;
                removed = true;
                continue;
            }
            effects.data[out++] = e;
        }
        effects.setCount(out);
    }
    return removed;
}

// Moves the elements whose body id the flags hold to the end of `target`, keeping the
// order on both sides. With `materialIds` given, the material ids of the moved elements
// are added to it in the same pass (a run of equal ids costs one tree search).
template <class T>
void splitByBody(std::vector<T*>& source, std::vector<T*>& target, const bamd::IdFlags& ids,
                 std::set<int>* materialIds = nullptr) {
    size_t kept = 0;
    bool any = false;
    int last = 0;
    const size_t n = source.size();
    // Room for the most that can move, so that the target grows once: pages it never uses
    // are never touched.
    target.reserve(target.size() + n);
    for (size_t i = 0; i < n; ++i) {
        bamd::prefetchElement(source.data(), i, n);
        T* e = source[i];
        if (e && ids.contains(e->bodyId)) {
            target.push_back(e);
            if (materialIds && (!any || e->materialId != last)) {
                last = e->materialId;
                any = true;
                materialIds->insert(last);
            }
        } else {
            source[kept++] = e;
        }
    }
    source.resize(kept);
}

// splitByBody with the bodies' lists kept in step: the moved elements leave every list of
// this model (the body they name, or any other a caller listed them in) and are listed by
// the target's body of their id, once, after what it lists already. A body that both models
// hold (moved with its elements by the caller) is listed in again in the same way. Linear in
// the moved elements and the lists of the bodies involved.
template <class T>
void moveListedElements(BtDArray<BaBody*>& sourceBodies, std::vector<T*>& from, const BtDArray<BaBody*>& targetBodies,
                        std::vector<T*>& to, const bamd::IdFlags& ids) {
    auto targetBody = [&](int id) { return targetBodies.data[id]; };  // checked by the caller
    const size_t start = to.size();
    splitByBody(from, to, ids);
    if (to.size() == start) return;
    const std::vector<T*> moved(to.begin() + static_cast<std::ptrdiff_t>(start), to.end());
    bamd::dropFromBodyLists(sourceBodies, moved);
    std::vector<T*> sorted(moved);
    std::sort(sorted.begin(), sorted.end());
    auto isMoved = [&](T* e) { return e && std::binary_search(sorted.begin(), sorted.end(), e); };
    std::set<BaBody*> receivers;
    for (T* e : moved) receivers.insert(targetBody(e->bodyId));
    for (BaBody* body : receivers) {
        BaBodyElementList<T>& list = bamd::bodyListOf(*body, static_cast<T*>(nullptr));
        const size_t used = static_cast<size_t>(list.used());
        size_t kept = 0;
        for (size_t k = 0; k < used; ++k)
            if (!isMoved(list.slots[k])) list.slots[kept++] = list.slots[k];
        if (kept != used) {
            list.slots.resize(kept);
            list.count = kept;
        }
    }
    for (T* e : moved) bamd::appendToBodyList(bamd::bodyListOf(*targetBody(e->bodyId), static_cast<T*>(nullptr)), e);
}

template <class T>
void insertMaterialIds(const std::vector<T*>& v, size_t from, std::set<int>& ids) {
    // Neighbouring elements mostly share their material: a repeat skips the tree search.
    bool any = false;
    int last = 0;
    for (size_t i = from; i < v.size(); ++i) {
        if (!v[i] || (any && v[i]->materialId == last)) continue;
        last = v[i]->materialId;
        any = true;
        ids.insert(last);
    }
}

template <class T>
void remapMaterials(std::vector<T*>& v, size_t from, const std::map<int, int>& map) {
    // The look-up of the previous element's old id is reused for a run of equal ids.
    bool any = false;
    int lastOld = 0, lastNew = 0;
    for (size_t i = from; i < v.size(); ++i) {
        if (!v[i]) continue;
        const int old = v[i]->materialId;
        if (!any || old != lastOld) {
            auto it = map.find(old);
            lastOld = old;
            lastNew = it == map.end() ? old : it->second;
            any = true;
        }
        v[i]->materialId = lastNew;
    }
}

template <class T>
void insertListMaterialIds(const BaBodyElementList<T>& list, std::set<int>& ids) {
    bool any = false;
    int last = 0;
    for (uint64_t i = 0; i < list.used(); ++i) {
        const T* e = list.slots[i];
        if (!e || (any && e->materialId == last)) continue;
        last = e->materialId;
        any = true;
        ids.insert(last);
    }
}

// Calls f(list) for each element list of the body whose elements have vertices.
template <class F>
void forEachBodyElementList(BaBody& body, F f) {
    f(body.polygonList);
    f(body.texturedPolygonList);
    f(body.flexiblePolygonList);
    f(body.tmeshList);
    f(body.texturedTMeshList);
    f(body.lineList);
}

// After a chain has left `md`: links edited by hand may still join the two models. No body
// that stays lists a moved body as a child or has one as parent, and a moved body whose
// parent stayed takes the chain body that lists it as parent, so that neither model keeps
// a pointer into the other.
void unlinkMovedBodies(BaModelData& md, const std::vector<BaBody*>& chain) {
    const std::unordered_set<const BaBodyObj*> moved(chain.begin(), chain.end());
    for (int i = 0; i < md.bodies.count; ++i) {
        BaBody* b = md.bodies.data[i];
        if (!b) continue;
        // Backwards, so that a child listed twice is seen at each place it holds.
        for (int k = b->childCount() - 1; k >= 0; --k)
            if (k < b->childCount() && moved.count(b->child(k))) b->removeChild(b->child(k));
        if (moved.count(b->parent())) b->setParent(nullptr);
    }
    for (BaBody* b : chain)
        for (int k = 0; k < b->childCount(); ++k) {
            BaBodyObj* c = b->child(k);
            if (c && c != chain.front() && !moved.count(c->parent())) {
                c->setParent(b);
                c->setParentId(b->id());
            }
        }
}

}  // namespace

// ---- Renumbering ----

namespace {

bool changeSortedBodyIds(BaModelData& md, const BaBodyIdPairs& idMap) {
    int maxKey = -1;
    for (auto [from, to] : idMap) {
        for (int id : {from, to}) {
            if (id < 0 || id > BaMaxBodyId) {
                BtError("Body id %d is outside the supported range 0 to %d.", id, BaMaxBodyId);
                return false;
            }
        }
        maxKey = std::max(maxKey, from);
    }
    // Every id goes where the map sends it, or stays.
    std::vector<int> remap(static_cast<size_t>(maxKey + 1));
    for (size_t i = 0; i < remap.size(); ++i) remap[i] = static_cast<int>(i);
    for (auto [from, to] : idMap) remap[static_cast<size_t>(from)] = to;
    auto mapId = [&](int id) {
        return id >= 0 && static_cast<size_t>(id) < remap.size() ? remap[static_cast<size_t>(id)] : id;
    };

    // Check every move before changing anything.
    std::vector<int> takenBy;  // by new id: 1 + the old id of the body that takes it
    struct Move {
        BaBody* body;
        int from, to;
    };
    std::vector<Move> moves;
    for (auto [from, to] : idMap) {
        BaBody* body = bodyIn(md, from);
        if (from == to || !body) continue;
        if (from == 0) {
            BtError("The root body cannot take another id.");
            return false;
        }
        if (to == 0) {
            BtError("Body id 0 belongs to the root body.");
            return false;
        }
        const auto slot = static_cast<size_t>(to);
        if (slot >= takenBy.size()) takenBy.resize(slot + 1, 0);
        if (takenBy[slot]) {
            BtError("Bodies %d and %d cannot both take id %d.", takenBy[slot] - 1, from, to);
            return false;
        }
        takenBy[slot] = from + 1;
        // A body that holds the id already must itself move elsewhere.
        if (bodyIn(md, to) && mapId(to) == to) {
            BtError("Body id %d is already taken.", to);
            return false;
        }
        moves.push_back({body, from, to});
    }

    // Parent ids first, each mapped once; then the moved bodies take their ids.
    for (int i = 0; i < md.bodies.count; ++i)
        if (BaBody* b = md.bodies.data[i]; b && i != 0) b->setParentId(mapId(b->parentId()));
    int highest = md.bodies.count - 1;
    for (const Move& m : moves) {
        md.bodies.data[m.from] = nullptr;
        highest = std::max(highest, m.to);
    }
    if (highest >= md.bodies.count) md.bodies.setCount(highest + 1, nullptr);
    for (const Move& m : moves) {
        // The node's own setter: the elements follow in the one pass below, where each
        // reference is mapped exactly once (a swap would otherwise map some twice).
        m.body->BaBodyObj::setId(m.to);
        md.bodies.data[m.to] = m.body;
    }
    bamd::trimBodyTable(md.bodies);

    // One visit per element: its body id, then the flex2 effects of its vertices.
    bamd::forEachElementVector(md, [&](auto& v) {
        const size_t n = v.size();
        for (size_t i = 0; i < n; ++i) {
            auto* e = v[i];
            if constexpr (requires { e->vertices; })
                bamd::prefetchElementAndVertices(v.data(), i, n);
            else
                bamd::prefetchElement(v.data(), i, n);
            if (!e) continue;
            e->bodyId = mapId(e->bodyId);
            if constexpr (requires { e->vertices; }) mapFlex2(e->vertices, remap);
        }
    });
    for (BaFlexiblePolygon* p : md.flexiblePolygons)
        if (p) p->otherBodyId = mapId(p->otherBodyId);
    for (BaMuscle* m : md.muscles) {
        if (!m) continue;
        for (BtListIterator<int> it(m->bodyIds); it; ++it) *it = mapId(*it);
    }
    return true;
}

bool removeBodyReferences(BaModelData& md, const bamd::IdFlags& gone) {
    bool removed = false;
    bamd::forEachVertexArray(
        md, [&](auto& vertices) { removed |= dropFlex2(vertices, [&](int id) { return !gone.contains(id); }); });
    for (BaFlexiblePolygon* p : md.flexiblePolygons)
        if (p && gone.contains(p->otherBodyId)) p->otherBodyId = p->bodyId;
    size_t kept = 0;
    for (BaMuscle* m : md.muscles) {
        if (m) {
            bool names = false;
            for (BtListIterator<int> it(m->bodyIds); it && !names; ++it) names = gone.contains(*it);
            if (names) {
                BtList<int> left;
                for (BtListIterator<int> it(m->bodyIds); it; ++it)
                    if (!gone.contains(*it)) left.append(*it);
                m->bodyIds = left;
                if (m->bodyIds.count == 0) {
                    delete m;
                    continue;
                }
            }
        }
        md.muscles[kept++] = m;
    }
    md.muscles.resize(kept);
    return removed;
}

}  // namespace

void BaSortBodyIdPairs(BaBodyIdPairs& pairs) {
    auto byOldId = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; };
    std::stable_sort(pairs.begin(), pairs.end(), byOldId);
    auto sameOldId = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first == b.first; };
    pairs.erase(std::unique(pairs.begin(), pairs.end(), sameOldId), pairs.end());
}

bool BaChangeBodyIds(BaModelData& md, const std::map<int, int>& idMap) {
    return BaChangeBodyIds(md, BaBodyIdPairs(idMap.begin(), idMap.end()));
}

bool BaChangeBodyIds(BaModelData& md, const BaBodyIdPairs& idMap) {
    auto before = [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first >= b.first; };
    if (std::adjacent_find(idMap.begin(), idMap.end(), before) == idMap.end()) return changeSortedBodyIds(md, idMap);
    BaBodyIdPairs sorted(idMap);
    BaSortBodyIdPairs(sorted);
    return changeSortedBodyIds(md, sorted);
}

bool BaRemoveBodyReferences(BaModelData& md, const std::set<int>& bodyIds) {
    if (bodyIds.empty()) return false;
    return removeBodyReferences(md, bamd::IdFlags(bodyIds));
}

void BaModelData::changeBodyId(int oldId, int newId) {
    if (!bodyAt(oldId)) {
        BtError("Body %d does not exist.", oldId);
        return;
    }
    if (oldId == newId) {
        bamd::trimBodyTable(bodies);
        return;
    }
    BaChangeBodyIds(*this, BaBodyIdPairs{{oldId, newId}});
}

void BaModelData::swapBodyIds(int a, int b) {
    for (int id : {a, b}) {
        if (!bodyAt(id)) {
            BtError("Body %d does not exist.", id);
            return;
        }
    }
    if (a == b) return;
    // Every reference is exchanged with the bodies, so that no flex2 effect or muscle
    // ends up naming the other body.
    BaChangeBodyIds(*this, BaBodyIdPairs{{a, b}, {b, a}});
}

// ---- Chains ----

void BaCollectChainIds(BaBody* chainRoot, std::set<int>& chainIds, int& largestId, std::set<int>& materialIds) {
    std::vector<BaBody*> chain;
    bamd::collectSubtree(chainRoot, chain);
    for (BaBody* b : chain) {
        chainIds.insert(b->id());
        largestId = std::max(largestId, b->id());
        insertListMaterialIds(b->polygonList, materialIds);
        insertListMaterialIds(b->boneList, materialIds);
        insertListMaterialIds(b->texturedPolygonList, materialIds);
        insertListMaterialIds(b->tmeshList, materialIds);
        insertListMaterialIds(b->texturedTMeshList, materialIds);
        // Flexible polygons and lines move with the chain too, so their materials must
        // come along.
        insertListMaterialIds(b->flexiblePolygonList, materialIds);
        insertListMaterialIds(b->lineList, materialIds);
    }
}

void BaAccumulateGlobalFrame(BtCoordSystem& frame, BaGenericBody* body) {
    // A parent chain can be no longer than the table; one that is has looped.
    // Accumulated apart and written once: `frame` may be a frame one of the bodies holds.
    const int start = body ? body->id() : 0;
    BtCoordSystem accumulated = frame;
    for (int steps = 0; body && body->id() != 0; body = body->parent()) {
        if (++steps > BaMaxBodyId + 1) {
            frame = accumulated;
            BtError("The parent ids of body %d form a cycle.", start);
            return;
        }
        BtCoordSystem base = BtCoordSystem::identity;
        body->baseCoordSystem(base);
        accumulated.postMultiply(base);
    }
    frame = accumulated;
}

bool BaRemoveDanglingFlex2Effects(BtDArray<BaVertex>& vertices, const std::set<int>& chainIds) {
    return dropFlex2(vertices, [&](int id) { return chainIds.count(id) != 0; });
}

bool BaRemoveDanglingFlex2Effects(BaBody* chainRoot, const std::set<int>& chainIds) {
    const bamd::IdFlags ids(chainIds);
    std::vector<BaBody*> chain;
    bamd::collectSubtree(chainRoot, chain);
    bool removed = false;
    for (BaBody* b : chain)
        bamd::forEachBodyVertexArray(
            *b, [&](auto& vertices) { removed |= dropFlex2(vertices, [&](int id) { return ids.contains(id); }); });
    return removed;
}

void BaModelData::moveElementsTo(BaModelData& target, const std::set<int>& chainIds) {
    if (&target == this) {
        // The elements would leave this model for this model: a move into a separate
        // model has no like result here, so the call is refused as extractChain's is.
        BtError("Elements cannot be moved into their own model.");
        return;
    }
    const bamd::IdFlags ids(chainIds);
    // Each moved element is listed by the target's body of its id, so that body must be
    // there: refused before anything moves.
    bool missing = false;
    int missingId = 0;
    bamd::forEachElementVector(*this, [&](auto& elements) {
        for (size_t i = 0; i < elements.size() && !missing; ++i) {
            const auto* e = elements[i];
            if (e && ids.contains(e->bodyId) && !target.bodyAt(e->bodyId)) {
                missing = true;
                missingId = e->bodyId;
            }
        }
    });
    if (missing) {
        BtError("Body %d does not exist in the target model.", missingId);
        return;
    }
    moveListedElements(bodies, polygons, target.bodies, target.polygons, ids);
    moveListedElements(bodies, texturedPolygons, target.bodies, target.texturedPolygons, ids);
    moveListedElements(bodies, flexiblePolygons, target.bodies, target.flexiblePolygons, ids);
    moveListedElements(bodies, tMeshes, target.bodies, target.tMeshes, ids);
    moveListedElements(bodies, texturedTMeshes, target.bodies, target.texturedTMeshes, ids);
    moveListedElements(bodies, lines, target.bodies, target.lines, ids);
    moveListedElements(bodies, bones, target.bodies, target.bones, ids);
}

void BaModelData::extractChain(BaModelData& target, int chainRootId, bool globalize) {
    if (&target == this) {
        BtError("A chain cannot be extracted into its own model.");
        return;
    }
    BaBody* chainRoot = bodyAt(chainRootId);
    if (!chainRoot) {
        BtError("Body %d does not exist.", chainRootId);
        return;
    }
    if (chainRootId == 0) {
        BtError("The root body cannot be extracted as a chain.");
        return;
    }
    // The chain's bodies first; their elements are walked once the ids are settled.
    std::vector<BaBody*> chain;
    bamd::collectSubtree(chainRoot, chain);
    // The chain follows the children lists, which callers may edit: a chain body that is not
    // the one stored under its id, or the root reached through them, would end up owned by
    // both models (the move empties the slots of the chain's ids only).
    for (const BaBody* b : chain) {
        if (b->id() == 0) {
            BtError("The root body cannot be extracted as a chain.");
            return;
        }
        if (bodyAt(b->id()) != b) {
            BtError("Body %d of the chain is not stored under its id.", b->id());
            return;
        }
    }
    // The chain's ids in ascending order, and a flag per id for the walks below.
    std::vector<int> chainIds;
    std::set<int> materialIds;
    int largestId = -1;
    auto collectIds = [&] {
        chainIds.clear();
        for (BaBody* b : chain) chainIds.push_back(b->id());
        std::sort(chainIds.begin(), chainIds.end());
        chainIds.erase(std::unique(chainIds.begin(), chainIds.end()), chainIds.end());
        largestId = chainIds.empty() ? -1 : chainIds.back();
    };
    collectIds();

    // A chain body whose id the target already holds takes a fresh id first (free in both
    // models), so that no body of the target is overwritten.
    std::map<int, int> fresh;
    const int countBefore = bodies.count;
    int next = std::max(bodies.count, target.bodies.count);
    for (int id : chainIds)
        if (id >= 0 && id < target.bodies.count && target.bodies.data[id]) fresh.emplace_hint(fresh.end(), id, next++);
    if (!fresh.empty()) {
        if (!BaChangeBodyIds(*this, fresh)) return;
        for (auto [from, to] : fresh)
            BtWarning("Body %d of the chain takes id %d: the target model already holds a body with id %d.", from, to,
                      from);
        collectIds();
    }
    const bamd::IdFlags ids(chainIds);

    // The slider groups the chain's blend effects name: without them the extracted model's
    // blend effects would name groups it lacks and it would not read back.
    std::set<std::string, std::less<>> usedGroups;
    // One walk over the chain bodies' elements: the materials they use, and the flex2
    // effects towards bodies outside the chain (references across the cut) removed.
    bool removed = false;
    {
        for (BaBody* b : chain) {
            insertListMaterialIds(b->boneList, materialIds);
            forEachBodyElementList(*b, [&](auto& list) {
                // As insertListMaterialIds, with each element's vertices seen on the same visit.
                bool any = false;
                int last = 0;
                const size_t n = static_cast<size_t>(list.count);
                for (size_t i = 0; i < n; ++i) {
                    bamd::prefetchElementAndVertices(list.slots.data(), i, n);
                    auto* e = list.slots[i];
                    if (!e) continue;
                    if (!any || e->materialId != last) {
                        last = e->materialId;
                        any = true;
                        materialIds.insert(last);
                    }
                    removed |= dropFlex2(e->vertices, [&](int id) { return ids.contains(id); });
                    if (sliderGroups.count) collectBlendGroups(e->vertices, usedGroups);
                }
            });
        }
    }

    if (globalize) {
        BtCoordSystem frame = BtCoordSystem::identity;
        BaAccumulateGlobalFrame(frame, chainRoot);
        chainRoot->setBaseCoordSystem(frame);
    }

    if (target.bodies.count == 0 || !target.bodies.data[0]) {
        // The chain hangs from a reference body with this model's name and frame, so that it
        // keeps its place in space (the reference body's frame places the whole tree).
        if (const BaBody* root = bodyAt(0)) {
            BtCoordSystem frame = BtCoordSystem::identity;
            root->baseCoordSystem(frame);
            BaBody record;
            record.setId(0);
            record.setParentId(-1);
            record.setName(root->name());
            record.setBaseCoordSystem(frame);
            target.addBody(record);
        } else {
            target.addRootBody();
        }
    }
    BaBody* targetRoot = target.bodies.count > 0 ? target.bodies.data[0] : nullptr;
    if (!targetRoot) return;  // allocation failed; reported by addRootBody
    if (largestId >= target.bodies.count) target.bodies.setCount(largestId + 1, nullptr);

    for (BaBody* b : chain) {
        const int id = b->id();
        if (id < bodies.count && bodies.data[id] == b) bodies.data[id] = nullptr;
        target.bodies.data[id] = b;
    }
    // The fresh ids grew this table only for the chain, which has left it: the slots above
    // its former count are empty again, and the table keeps the count it had.
    if (bodies.count > countBefore) bodies.setCount(countBefore);
    if (BaBody* parent = chainRoot->parent()) parent->removeChild(chainRoot);
    chainRoot->setParentId(0);
    chainRoot->setParent(targetRoot);
    targetRoot->addChild(chainRoot);
    unlinkMovedBodies(*this, chain);

    // Where the moved elements start in the target's vectors.
    const size_t p0 = target.polygons.size(), tp0 = target.texturedPolygons.size(),
                 fp0 = target.flexiblePolygons.size(), tm0 = target.tMeshes.size(),
                 ttm0 = target.texturedTMeshes.size(), l0 = target.lines.size(), b0 = target.bones.size(),
                 m0 = target.muscles.size();
    {
        splitByBody(polygons, target.polygons, ids, &materialIds);
        splitByBody(texturedPolygons, target.texturedPolygons, ids, &materialIds);
        splitByBody(flexiblePolygons, target.flexiblePolygons, ids, &materialIds);
        splitByBody(tMeshes, target.tMeshes, ids, &materialIds);
        splitByBody(texturedTMeshes, target.texturedTMeshes, ids, &materialIds);
        splitByBody(lines, target.lines, ids, &materialIds);
        splitByBody(bones, target.bones, ids, &materialIds);
    }

    // A muscle that spans only chain bodies goes with them: left here it would name only
    // bodies this model no longer holds. One that also spans bodies that stay is left here
    // and loses the chain bodies below.
    {
        size_t kept = 0;
        for (BaMuscle* m : muscles) {
            bool all = m && m->bodyIds.count > 0;
            if (m)
                for (BtListIterator<int> it(m->bodyIds); it && all; ++it) all = ids.contains(*it);
            if (all)
                target.muscles.push_back(m);
            else
                muscles[kept++] = m;
        }
        muscles.resize(kept);
    }

    // Each element vector of the target with the first position the chain added to it.
    auto eachMovedKind = [&](auto&& fn) {
        fn(target.polygons, p0);
        fn(target.texturedPolygons, tp0);
        fn(target.flexiblePolygons, fp0);
        fn(target.tMeshes, tm0);
        fn(target.texturedTMeshes, ttm0);
        fn(target.lines, l0);
        fn(target.bones, b0);
        fn(target.muscles, m0);
    };
    insertMaterialIds(target.muscles, m0, materialIds);

    std::map<int, int> materialMap;
    // The target's names looked up without a walk of its materials per candidate name.
    bamd::MaterialNames targetNames(target);
    for (int m : materialIds) {
        const BaMaterial* source = findMaterial(m);
        if (!source) continue;
        const BaMaterial* same = targetNames.find(source->name);
        if (same && same->id != 0) {
            materialMap[m] = same->id;
            continue;
        }
        BaMaterial copy(*source);
        if (same) {
            // "%s_%d" of the source's name, with the first d from 2 that no material has.
            copy.name = BtStr(targetNames.numbered(bamd::MaterialNames::key(source->name)).c_str());
        }
        // The source's id, unless the target already gives it to another material.
        if (target.findMaterial(copy.id)) copy.id = target.unusedMaterialId();
        const BaMaterial* added = target.addMaterial(copy);
        if (!added) return;
        targetNames.add(added);
        materialMap[m] = copy.id;
    }
    // A map that keeps every id changes nothing: the moved elements are not walked again.
    const bool keepsIds = std::all_of(materialMap.begin(), materialMap.end(),
                                      [](const std::pair<const int, int>& m) { return m.first == m.second; });
    if (!keepsIds) eachMovedKind([&](auto& elements, size_t from) { remapMaterials(elements, from, materialMap); });

    // References across the cut: in the chain (removed above) to bodies that stay, here to
    // bodies that left.
    {
        for (size_t i = fp0; i < target.flexiblePolygons.size(); ++i) {
            BaFlexiblePolygon* p = target.flexiblePolygons[i];
            if (p && !ids.contains(p->otherBodyId)) p->otherBodyId = p->bodyId;
        }
    }
    // The source's own references to the chain go silently: the warning speaks of effects
    // the extracted chain lost, and a skin weighted across the cut loses nothing there.
    removeBodyReferences(*this, ids);
    if (removed) BtWarning("Removed invalid vertex effects that were flexing to bodies that do not exist.");

    // In the source's order; a group the target already holds stays as it is there.
    for (BtListIterator<BaMDSliderGroup*> it(sliderGroups); it && !usedGroups.empty(); ++it) {
        const BaMDSliderGroup* g = *it;
        if (!g || usedGroups.find(std::string_view(g->name.c_str(), g->name.length())) == usedGroups.end()) continue;
        if (target.findSliderGroup(g->name)) continue;
        BaMDSliderGroup* copy = new (std::nothrow) BaMDSliderGroup(*g);
        if (!BaCheckAllocation(copy)) return;
        target.sliderGroups.append(copy);
    }
}

// ---- Saving ----

bool BaModelData::saveV2(const char* path) const {
    BaMDModel description;
    return saveV2(path, description);
}

bool BaModelData::saveV2(const char* pathArg, BaMDModel& description) const {
    // The path may be text the description holds, which the conversion replaces.
    const std::string pathCopy(pathArg ? pathArg : "");
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    // Only what the conversion posts fails the save, not an error the caller left pending.
    const BaMDErrorWatch converting;
    description.setFromModelData(*this, true);
    if (converting.posted()) {
        BtError("Unable to convert to zan format v2.0.");
        return false;
    }
    // The save refuses, with an error, what its reader would refuse; the target stays.
    if (!description.save(path)) return false;
    // The description has no record for these: only a written file has lost them.
    BaMDWarnLeftOut(BaMDLeftOutOf(*this));
    return true;
}
