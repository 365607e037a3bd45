// BaMapping: construction and copying, body maps and their index, system-variable
// counting and renumbering, combining, comparing, blend-effect maps and includes.
#include "mapping/mapping.h"

#include <algorithm>
#include <atomic>
#include <unordered_map>
#include <unordered_set>

#include "mapping/sys_var_limits.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

void BaBlendEffectMap::renumberSysVars(const BtArray<int>& table) {
    for (BaBlendSliderMap& s : sliders)
        if (s.sysVarId >= 1 && s.sysVarId <= table.count) s.sysVarId = table.data[s.sysVarId - 1];
}

// ---------------------------------------------------------------------------------------
// Construction, copying, destruction

uint64_t BaMapping::takeSerial() {
    // Mappings are made on any thread (a scene model poses through a copy of one).
    static std::atomic<uint64_t> last{0};
    return ++last;
}

BaMapping::BaMapping(const BtList<BaUnlockedBodyMap*>& maps) {
    for (BtListIterator<BaUnlockedBodyMap*> it(maps); it; ++it)
        if (*it) appendBodyMapCopy(**it);
    // The highest id, not the number of distinct ones, so that renumbering tables sized by
    // numSysVars cover every id.
    countSysVars();
}

BaMapping::BaMapping(const BaMapping& other) {
    *this = other;
}

BaMapping& BaMapping::operator=(const BaMapping& other) {
    if (this == &other) return *this;
    clear();
    numSysVars = other.numSysVars;
    // Every map the other holds is copied, also one whose body id a caller set beyond the
    // index through its field: the other keeps it in its list (unindexed), and a copy that
    // dropped it would lose it without a word. Such a map is listed here too, unindexed.
    for (BtListIterator<BaUnlockedBodyMap*> it(other.bodyMaps); it; ++it) {
        auto* copy = new BaUnlockedBodyMap(**it);
        bodyMaps.append(copy);
        storeInIndex(copy);
    }
    markIndexInStep();
    blendEffectMaps = other.blendEffectMaps;
    materialTextureIndexMaps = other.materialTextureIndexMaps;
    for (BtListIterator<BaMappingInclude*> it(other.includes); it; ++it) includes.append(new BaMappingInclude(**it));
    return *this;
}

BaMapping::~BaMapping() {
    clear();
    tag = 0;
}

void BaMapping::clear() {
    bodyMaps.deleteAll();
    for (int i = 0; i < bodyMapIndex.count; ++i) bodyMapIndex.data[i] = nullptr;
    markIndexInStep();
    m_seenMoves = BaBodyMapId::moves();
    numSysVars = 0;
    blendEffectMaps.clear();
    materialTextureIndexMaps.clear();
    clearIncludes();
}

// ---------------------------------------------------------------------------------------
// Body maps

namespace {

// Ids that have (or may get) a slot in the index; no model has a body beyond the bound, so
// a larger id would only size a huge index.
bool hasSlotId(int id) {
    return id >= 0 && id <= BaMaxBodyId;
}

}  // namespace

void BaMapping::storeInIndex(BaUnlockedBodyMap* map) const {
    // From now on a move of the map through its field is counted.
    map->bodyId.m_held = true;
    int id = map->bodyId;
    if (!hasSlotId(id)) return;
    if (id >= bodyMapIndex.count) bodyMapIndex.setCount(id + 1, nullptr);
    bodyMapIndex.data[id] = map;
}

void BaMapping::followBodyIds() const {
    // Slots kept from before a change of the list may hold freed maps: never read them.
    if (bodyMaps.changes != m_indexedChanges) {
        rebuildIndex();
        return;
    }
    // The body ids are public fields, so a caller may have moved a map without the index
    // knowing; every such move of a held map is counted, so that only after one is the
    // index rebuilt from the maps' ids (one pass, the later of two maps of one id indexed).
    // Until then a miss is as sure as a hit: no map can have come to an id unseen.
    if (BaBodyMapId::moves() != m_seenMoves) rebuildIndex();
}

void BaMapping::followList() const {
    if (bodyMaps.changes != m_indexedChanges) rebuildIndex();
}

void BaMapping::rebuildIndex() const {
    const unsigned long long moves = BaBodyMapId::moves();
    for (int i = 0; i < bodyMapIndex.count; ++i) bodyMapIndex.data[i] = nullptr;
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) storeInIndex(*it);
    // Taken after the walk: a walk may free a node a caller's cursor removed.
    markIndexInStep();
    m_seenMoves = moves;
}

void BaMapping::adoptBodyMap(BaUnlockedBodyMap* map) {
    if (!map) return;
    // A map this mapping already holds stays held once: held twice, it would be deleted
    // twice, and dropped for an id without a slot, the list would keep it freed. Its slot
    // does not tell (a later map of its id, or an id set through the field, takes it from
    // it), so the list is searched; only maps some mapping has held cost that search. A map
    // a caller put in the list by hand is marked held once the index follows the list.
    followList();
    if (map->bodyId.m_held && holdsBodyMap(map)) return;
    if (!hasSlotId(map->bodyId)) {
        // No slot for it: the mapping owns what it was given, and drops it.
        delete map;
        return;
    }
    bodyMaps.append(map);
    storeInIndex(map);
    markIndexInStep();
}

bool BaMapping::holdsBodyMap(const BaUnlockedBodyMap* map) const {
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it)
        if (*it == map) return true;
    return false;
}

void BaMapping::appendBodyMapCopy(const BaUnlockedBodyMap& map) {
    if (!hasSlotId(map.bodyId)) return;
    adoptBodyMap(new BaUnlockedBodyMap(map));
}

void BaMapping::addBodyMap(const BaUnlockedBodyMap& map) {
    appendBodyMapCopy(map);
    countSysVars();
}

BaUnlockedBodyMap* BaMapping::bodyMap(int bodyId) const {
    if (!hasSlotId(bodyId)) return nullptr;
    followBodyIds();
    BaUnlockedBodyMap* held = bodyId < bodyMapIndex.count ? bodyMapIndex.data[bodyId] : nullptr;
    // A map whose id changed in a way the count did not see (its bytes written over) is
    // caught here too, and the index rebuilt.
    if (held && held->bodyId != bodyId) {
        rebuildIndex();
        held = bodyId < bodyMapIndex.count ? bodyMapIndex.data[bodyId] : nullptr;
    }
    return held;
}

const BtDArray<BaUnlockedBodyMap*>& BaMapping::followedBodyMapIndex() const {
    followBodyIds();
    return bodyMapIndex;
}

namespace {

// Removes (and deletes) every body map the predicate picks, and nulls every index slot
// that holds one of them. Maps left behind whose slot a removed duplicate held are indexed
// again, so that the index keeps finding every map still there.
template <class Pred>
void removeMapsIf(BtList<BaUnlockedBodyMap*>& maps, BtDArray<BaUnlockedBodyMap*>& index, Pred pred) {
    std::vector<const BaUnlockedBodyMap*> removed;
    BtDLListNode* node = maps.firstNode();
    while (node) {
        BtDLListNode* next = node->next;
        while (next && next->deleted) next = next->next;
        auto* cell = static_cast<BaUnlockedBodyMap**>(node->data);
        BaUnlockedBodyMap* map = *cell;
        if (pred(*map)) {
            removed.push_back(map);
            maps.remove(node);
            delete cell;
            delete map;
        }
        node = next;
    }
    if (removed.empty()) return;
    std::sort(removed.begin(), removed.end());
    std::vector<int> freed;
    for (int i = 0; i < index.count; ++i) {
        if (index.data[i] && std::binary_search(removed.begin(), removed.end(), index.data[i])) {
            index.data[i] = nullptr;
            freed.push_back(i);
        }
    }
    if (freed.empty()) return;
    for (BtListIterator<BaUnlockedBodyMap*> it(maps); it; ++it) {
        int id = (*it)->bodyId;
        if (std::binary_search(freed.begin(), freed.end(), id)) index.data[id] = *it;
    }
}

}  // namespace

void BaMapping::removeBodyMap(int bodyId) {
    if (bodyId < 0) return;
    followBodyIds();
    removeMapsIf(bodyMaps, bodyMapIndex, [&](const BaUnlockedBodyMap& m) { return m.bodyId == bodyId; });
    markIndexInStep();
}

void BaMapping::removeBodyMapsIf(const std::function<bool(int bodyId)>& gone) {
    // The predicate is the caller's and may change the mapping (remove or add maps): it is
    // asked about the ids present now, before anything is removed, and no map or list node
    // is held across a call of it. Every map of a picked id then goes, as removeBodyMap
    // takes every map of its id.
    std::vector<int> ids;
    ids.reserve(static_cast<size_t>(bodyMaps.count));
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) ids.push_back((*it)->bodyId);
    std::vector<int> picked;
    for (int id : ids)
        if (gone(id)) picked.push_back(id);
    if (picked.empty()) return;
    std::sort(picked.begin(), picked.end());
    followBodyIds();
    removeMapsIf(bodyMaps, bodyMapIndex, [&](const BaUnlockedBodyMap& m) {
        return std::binary_search(picked.begin(), picked.end(), int(m.bodyId));
    });
    markIndexInStep();
}

void BaMapping::removeLockedBodyMaps() {
    followBodyIds();
    removeMapsIf(bodyMaps, bodyMapIndex,
                 [](const BaUnlockedBodyMap& m) { return !m.hasUnlockedTranslation() && !m.hasUnlockedRotation(); });
    markIndexInStep();
}

bool BaMapping::changeBodyId(int oldId, int newId) {
    if (oldId == newId || !hasSlotId(oldId) || !hasSlotId(newId)) return false;
    followBodyIds();
    BaUnlockedBodyMap* map = bodyMap(oldId);
    // An occupied target would leave its map unindexed: the caller moves it aside first.
    if (!map || bodyMap(newId)) return false;
    bodyMapIndex.data[oldId] = nullptr;
    map->bodyId.setByMapping(newId);
    storeInIndex(map);
    return true;
}

bool BaMapping::changeBodyIds(const std::map<int, int>& idMap) {
    return changeBodyIds(std::vector<std::pair<int, int>>(idMap.begin(), idMap.end()));
}

bool BaMapping::changeBodyIds(const std::vector<std::pair<int, int>>& idMap) {
    followBodyIds();
    // The new id of every id the maps hold, read off the pairs in one pass rather than
    // searched for twice per body map.
    int highest = -1;
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) highest = std::max(highest, int((*it)->bodyId));
    std::vector<int> newIds(static_cast<size_t>(highest + 1));
    for (size_t i = 0; i < newIds.size(); ++i) newIds[i] = static_cast<int>(i);
    for (auto [from, to] : idMap)
        if (from >= 0 && from <= highest) newIds[static_cast<size_t>(from)] = to;
    auto target = [&](int id) {
        if (id >= 0) return newIds[static_cast<size_t>(id)];
        auto it = std::lower_bound(idMap.begin(), idMap.end(), id,
                                   [](const std::pair<int, int>& p, int key) { return p.first < key; });
        return it == idMap.end() || it->first != id ? id : it->second;
    };
    std::vector<char> taken;
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        const int id = target((*it)->bodyId);
        if (!hasSlotId(id)) return false;
        if (static_cast<size_t>(id) >= taken.size()) taken.resize(static_cast<size_t>(id) + 1, 0);
        if (taken[static_cast<size_t>(id)]) return false;
        taken[static_cast<size_t>(id)] = 1;
    }
    // Every old slot is cleared before any map is stored, so that no map lands on a slot
    // another one still holds.
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        const int id = (*it)->bodyId;
        if (hasSlotId(id) && id < bodyMapIndex.count) bodyMapIndex.data[id] = nullptr;
    }
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        (*it)->bodyId.setByMapping(target((*it)->bodyId));
        storeInIndex(*it);
    }
    return true;
}

void BaMapping::getBodyIds(BtDArray<int>& out) const {
    out.setCount(0);
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) out.append((*it)->bodyId);
}

// ---------------------------------------------------------------------------------------
// System variables

void BaMapping::countSysVars() {
    int highest = 0;
    auto see = [&](int id) {
        if (id > highest) highest = id;
        return id;
    };
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        BaUnlockedBodyMap& map = **it;
        map.mapSysVarIds(see);
        map.mapAuxSysVarIds(see);
    }
    for (const BaBlendEffectMap& b : blendEffectMaps)
        for (const BaBlendSliderMap& s : b.sliders) see(s.sysVarId);
    numSysVars = highest;
}

void BaMapping::usedSysVarIds(BtDArray<int>& out) const {
    BtDArray<int> ids;
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) (*it)->getSysVarIds(ids);
    std::sort(ids.data, ids.data + ids.count);
    int* end = std::unique(ids.data, ids.data + ids.count);
    ids.setCount(static_cast<int>(end - ids.data));
    out = ids;
}

void BaMapping::renumberSysVars(const BtArray<int>& table) {
    // The table may be ids the mapping holds, which the renumbering rewrites.
    const BtDArray<int> t(table);
    // Every use of a variable moves with it, as compacting and combining move them: a scale,
    // attribute or texture index left on the old id would be driven by another variable's
    // values, and a compaction could not be undone by renumbering back.
    auto renumber = [&t](int id) { return id >= 1 && id <= t.count ? t.data[id - 1] : id; };
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        (*it)->renumberSysVars(t);
        (*it)->mapAuxSysVarIds(renumber);
    }
    for (BaBlendEffectMap& b : blendEffectMaps) b.renumberSysVars(t);
    for (BtListIterator<BaMaterialTextureIndexMap> it(materialTextureIndexMaps); it; ++it)
        it->sysVarId = renumber(it->sysVarId);
    // The count follows the ids, so that motions sized by it hold every variable in use.
    countSysVars();
}

BtDArray<int> BaMapping::compactSysVars() {
    // Every variable named anywhere, so that one renumbering keeps them all distinct and
    // none falls to 0.
    std::vector<int> ids;
    auto collect = [&](int id) {
        if (id >= 1) ids.push_back(id);
        return id;
    };
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        (*it)->mapSysVarIds(collect);
        (*it)->mapAuxSysVarIds(collect);
    }
    for (const BaBlendEffectMap& b : blendEffectMaps)
        for (const BaBlendSliderMap& s : b.sliders) collect(s.sysVarId);
    for (BtListIterator<BaMaterialTextureIndexMap> it(materialTextureIndexMaps); it; ++it) collect(it->sysVarId);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    // A table by old id where the ids are dense enough for one; a search in the sorted ids
    // where they are few and large.
    std::vector<int> byOldId;
    if (!ids.empty() && static_cast<size_t>(ids.back()) <= 4 * ids.size() + 65536) {
        byOldId.assign(static_cast<size_t>(ids.back()) + 1, 0);
        for (size_t k = 0; k < ids.size(); ++k) byOldId[static_cast<size_t>(ids[k])] = static_cast<int>(k) + 1;
    }
    auto renumber = [&](int id) {
        if (id < 1) return id;
        if (static_cast<size_t>(id) < byOldId.size()) return byOldId[static_cast<size_t>(id)];
        auto pos = std::lower_bound(ids.begin(), ids.end(), id);
        return static_cast<int>(pos - ids.begin()) + 1;
    };
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        (*it)->mapSysVarIds(renumber);
        (*it)->mapAuxSysVarIds(renumber);
    }
    for (BaBlendEffectMap& b : blendEffectMaps)
        for (BaBlendSliderMap& s : b.sliders) s.sysVarId = renumber(s.sysVarId);
    for (BtListIterator<BaMaterialTextureIndexMap> it(materialTextureIndexMaps); it; ++it)
        it->sysVarId = renumber(it->sysVarId);
    countSysVars();

    BtDArray<int> old;
    for (int id : ids) old.append(id);
    return old;
}

// The answer is gathered apart: the output may be the id array of a combination the
// mapping holds, which the search reads.
void BaMapping::bodiesDrivenBy(BtDArray<int>& out, int sysVarId) const {
    BtDArray<int> ids;
    if (sysVarId != 0)
        for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it)
            if ((*it)->usesSysVar(sysVarId)) ids.append((*it)->bodyId);
    out = ids;
}

void BaMapping::transformsUsingSysVar(BtList<const BaUnlockedTransform*>& out, int sysVarId) const {
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) (*it)->getTransformsUsingSysVar(out, sysVarId);
}

void BaMapping::bodiesSharingSysVars(BtDArray<int>& out, const BaUnlockedTransform& transform) const {
    BtDArray<int> ids;  // apart from the output, which may be ids the search reads
    BtDArray<int> vars = transform.sysVarIds();
    for (int v = 0; v < vars.count; ++v) {
        for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
            const BaUnlockedBodyMap& map = **it;
            for (int i = 0; i < map.count; ++i) {
                if (map.data[i] != &transform && map.data[i]->usesSysVar(vars.data[v])) ids.append(map.bodyId);
            }
        }
    }
    std::sort(ids.data, ids.data + ids.count);
    int* end = std::unique(ids.data, ids.data + ids.count);
    ids.setCount(static_cast<int>(end - ids.data));
    out = ids;
}

bool BaMapping::isSysVarShared(const BaUnlockedTransform& transform) const {
    BtDArray<int> vars = transform.sysVarIds();
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        const BaUnlockedBodyMap& map = **it;
        for (int i = 0; i < map.count; ++i) {
            if (map.data[i] == &transform) continue;
            for (int v = 0; v < vars.count; ++v)
                if (map.data[i]->usesSysVar(vars.data[v])) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------
// Combining and comparing

void BaMapping::combine(const BaMapping& other, int bodyIdOffset, int sysVarIdOffset) {
    if (&other == this) {
        // The maps added would otherwise be walked too.
        BaMapping copy(other);
        combine(copy, bodyIdOffset, sysVarIdOffset);
        return;
    }
    if (sysVarIdOffset < 0) sysVarIdOffset = numSysVars;
    const int otherVars = other.numSysVars;
    if (otherVars >= 1 && sysVarIdOffset < numSysVars) {
        BtError("The resulting mapping would have overlapping system variable ids.");
        return;
    }
    if (static_cast<long long>(sysVarIdOffset) + otherVars > BaMaxSysVarId) {
        BtError("The resulting system variable id %lld would be invalid.",
                static_cast<long long>(sysVarIdOffset) + otherVars);
        return;
    }
    // Everything is checked before anything is added, so that a failed combine changes
    // nothing.
    std::unordered_set<int> added;
    for (BtListIterator<BaUnlockedBodyMap*> it(other.bodyMaps); it; ++it) {
        long long id = static_cast<long long>(bodyIdOffset) + (*it)->bodyId;
        if (id < 1 || id > BaMaxBodyId) {
            BtError("The resulting body id %lld would be invalid.", id);
            return;
        }
        if (bodyMap(static_cast<int>(id)) || !added.insert(static_cast<int>(id)).second) {
            BtError("The resulting mapping would contain two mappings for body id %lld.", id);
            return;
        }
    }
    auto shift = [&](int v) { return v >= 1 && v <= otherVars ? sysVarIdOffset + v : v; };
    for (BtListIterator<BaUnlockedBodyMap*> it(other.bodyMaps); it; ++it) {
        BaExtBodyMap copy(**it);
        copy.bodyId = bodyIdOffset + (*it)->bodyId;
        copy.mapSysVarIds(shift);
        copy.mapAuxSysVarIds(shift);
        appendBodyMapCopy(copy);
    }
    countSysVars();
}

void BaMapping::combine(const BaMapping& first, const BaMapping& second, int bodyIdOffset, int sysVarIdOffset) {
    if (&second == this && &first != this) {
        // Assigning first would overwrite second before it is combined.
        const BaMapping copy(second);
        combine(first, copy, bodyIdOffset, sysVarIdOffset);
        return;
    }
    if (this != &first) *this = first;
    clearIncludes();
    combine(second, bodyIdOffset, sysVarIdOffset);
}

namespace {

// The body maps of a mapping grouped by body id, with a mark per map.
struct MapsById {
    std::vector<const BaUnlockedBodyMap*> maps;
    std::unordered_map<int, std::vector<int>> byId;
    std::vector<char> marked;

    explicit MapsById(const BaMapping& m) {
        for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) {
            byId[(*it)->bodyId].push_back(static_cast<int>(maps.size()));
            maps.push_back(*it);
        }
        marked.assign(maps.size(), 0);
    }
    const std::vector<int>* find(int id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : &it->second;
    }
};

}  // namespace

bool BaMapping::operator==(const BaMapping& other) const {
    if (bodyMaps.count != other.bodyMaps.count) return false;
    MapsById theirs(other);
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        const std::vector<int>* same = theirs.find((*it)->bodyId);
        if (!same) return false;
        for (int k : *same) {
            if (!(**it == *theirs.maps[static_cast<size_t>(k)])) return false;
            theirs.marked[static_cast<size_t>(k)] = 1;
        }
    }
    for (char m : theirs.marked)
        if (!m) return false;
    if (blendEffectMaps != other.blendEffectMaps) return false;
    if (materialTextureIndexMaps != other.materialTextureIndexMaps) return false;
    if (includes.count != other.includes.count) return false;
    BtListIterator<BaMappingInclude*> a(includes), b(other.includes);
    for (; a && b; ++a, ++b)
        if (!(**a == **b)) return false;
    return true;
}

namespace {

const BtStr* modelBodyName(const BaModelData* model, int id) {
    if (!model || id < 0 || id >= model->bodies.count || !model->bodies.data[id]) return nullptr;
    return &model->bodies.data[id]->name();
}

}  // namespace

bool BaMapping::checkTransformsMatch(const BaMapping& source, const BaModelData* model) const {
    MapsById theirs(source);
    for (BtListIterator<BaUnlockedBodyMap*> it(bodyMaps); it; ++it) {
        const std::vector<int>* same = theirs.find((*it)->bodyId);
        if (!same) continue;
        for (int k : *same) {
            if (**it == *theirs.maps[static_cast<size_t>(k)]) {
                theirs.marked[static_cast<size_t>(k)] = 1;
                continue;
            }
            int id = (*it)->bodyId;
            if (const BtStr* name = modelBodyName(model, id))
                BtError("The transformations do not match for body \"%s\".", name->c_str());
            else
                BtError("The transformations do not match for body with id of %d.", id);
            return false;
        }
    }
    for (size_t k = 0; k < theirs.maps.size(); ++k) {
        if (theirs.marked[k]) continue;
        int id = theirs.maps[k]->bodyId;
        if (const BtStr* name = modelBodyName(model, id))
            BtError("The source model has extra transformations for body \"%s\".", name->c_str());
        else
            BtError("The source model has extra transformations for body with id of %d.", id);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Blend-effect maps and includes

BaBlendEffectMap* BaMapping::findBlendEffectMap(const BtStr& group) {
    for (BaBlendEffectMap& b : blendEffectMaps)
        if (b.sliderGroup == group) return &b;
    return nullptr;
}

int BaMapping::sliderSysVarId(const BtStr& slider, const char* group) const {
    for (const BaBlendEffectMap& b : blendEffectMaps) {
        if (b.sliderGroup != group) continue;
        for (const BaBlendSliderMap& s : b.sliders)
            if (s.slider == slider) return s.sysVarId;
    }
    return 0;
}

void BaMapping::removeBlendEffectMaps(const BtStr& group) {
    // A copy: the name may be the group of one of the maps, which removing moves over.
    const BtStr name(group);
    blendEffectMaps.erase(std::remove_if(blendEffectMaps.begin(), blendEffectMaps.end(),
                                         [&](const BaBlendEffectMap& b) { return b.sliderGroup == name; }),
                          blendEffectMaps.end());
}

void BaMapping::addInclude(const BtStr& fileName, int bodyIdOffset, int sysVarIdOffset) {
    includes.append(new BaMappingInclude{fileName, bodyIdOffset, sysVarIdOffset});
}

void BaMapping::clearIncludes() {
    includes.deleteAll();
}
