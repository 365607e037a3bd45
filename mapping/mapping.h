// BaMapping: the body maps of a model (owned, in file order, indexed by body id), the
// number of system variables, the blend-effect and material texture index maps and the
// included sub-mapping files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "mapping/unlocked_body_map.h"
#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/str.h"

class BaModelData;

// The variable that drives one blend-shape slider.
struct BaBlendSliderMap {
    BtStr slider;
    int sysVarId = 0;  // 1 or more

    bool operator==(const BaBlendSliderMap& o) const { return slider == o.slider && sysVarId == o.sysVarId; }
};

// The sliders of one slider group (its name has no blank or tab), in file order.
struct BaBlendEffectMap {
    BtStr sliderGroup;
    std::vector<BaBlendSliderMap> sliders;

    // Slider ids v within the table become table[v - 1]; others stay.
    void renumberSysVars(const BtArray<int>& table);
    bool operator==(const BaBlendEffectMap& o) const { return sliderGroup == o.sliderGroup && sliders == o.sliders; }
};

// The variable that selects the texture index of a material.
struct BaMaterialTextureIndexMap {
    int materialId = 0;  // 1 or more
    int sysVarId = 0;    // 1 or more

    bool operator==(const BaMaterialTextureIndexMap& o) const {
        return materialId == o.materialId && sysVarId == o.sysVarId;
    }
};

// An included sub-mapping file; the name has its environment variables expanded.
struct BaMappingInclude {
    BtStr fileName;
    int bodyIdOffset = 0;
    int sysVarIdOffset = -1;  // -1: the including mapping's numSysVars when combining

    bool operator==(const BaMappingInclude& o) const {
        return fileName == o.fileName && bodyIdOffset == o.bodyIdOffset && sysVarIdOffset == o.sysVarIdOffset;
    }
};

class BaMapping {
public:
    static constexpr uint64_t kLiveTag = 158433850;  // 0x971823A

    uint64_t tag = kLiveTag;
    // Creation order, process-wide: a mapping made where one that ended lay has another, so
    // that a holder of tables built from a mapping tells the two apart. Kept by assignment.
    const uint64_t serial = takeSerial();
    BtList<BaUnlockedBodyMap*> bodyMaps;        // owned, file order
    // By body id, null where unmapped. Mutable so that a look-up may bring it in line with
    // maps that callers added or removed through the list's own operations, or whose body
    // ids they set through the maps' own fields. Read it through followedBodyMapIndex.
    mutable BtDArray<BaUnlockedBodyMap*> bodyMapIndex;
    int numSysVars = 0;
    std::vector<BaBlendEffectMap> blendEffectMaps;
    BtList<BaMaterialTextureIndexMap> materialTextureIndexMaps;
    BtList<BaMappingInclude*> includes;  // owned

    BaMapping() = default;
    // Copies of the body maps; numSysVars by countSysVars.
    explicit BaMapping(const BtList<BaUnlockedBodyMap*>& maps);
    BaMapping(const BaMapping& other);
    BaMapping& operator=(const BaMapping& other);
    ~BaMapping();

    // Deletes body maps and include records, empties the maps, numSysVars 0; the index
    // keeps its length.
    void clear();

    // Body maps. Body ids below 0 or beyond BaMaxBodyId are ignored (the map given to
    // adoptBodyMap is deleted). The index follows the maps' body ids, which callers may
    // set directly, and the list, which callers may edit through its own operations: the
    // operations below look at the ids and at the list's change counter themselves.
    void adoptBodyMap(BaUnlockedBodyMap* map);
    void appendBodyMapCopy(const BaUnlockedBodyMap& map);
    void addBodyMap(const BaUnlockedBodyMap& map);
    void removeBodyMap(int bodyId);
    // Every map whose body id the predicate picks: the predicate is asked about each map's
    // id as the call found them (it may change the mapping meanwhile), then every map of a
    // picked id is removed in one pass.
    void removeBodyMapsIf(const std::function<bool(int bodyId)>& gone);
    void removeLockedBodyMaps();
    // Moves the map of oldId to newId. False, changing nothing, when the ids are equal or
    // negative, oldId is unmapped, or newId already has a map.
    bool changeBodyId(int oldId, int newId);
    // Moves every body map at once to the id the map gives its own id (ids without an
    // entry stay), so that maps may trade places; file order and the other sections are
    // kept. False, changing nothing, when a new id is negative or two maps would end on
    // one id.
    bool changeBodyIds(const std::map<int, int>& idMap);
    // The same from pairs (old id, new id) in ascending order of old id, each old id once.
    bool changeBodyIds(const std::vector<std::pair<int, int>>& idMap);
    void getBodyIds(BtDArray<int>& out) const;
    // The map of the body id (the later of two); null when unmapped. A hit or a miss costs
    // one slot read, and the hit's id is checked. After the list was changed through its own
    // operations the index is rebuilt from the list first (one pass), its old entries
    // unread; after a map held by a mapping was given another id through its field (which
    // the field counts), the index is rebuilt from the maps' ids once (one pass).
    BaUnlockedBodyMap* bodyMap(int bodyId) const;
    // bodyMapIndex, first brought in line with the maps' body ids (as bodyMap does): a
    // caller that reads the index directly, or many times, takes it from here.
    const BtDArray<BaUnlockedBodyMap*>& followedBodyMapIndex() const;
    int numBodyMaps() const { return bodyMaps.count; }

    // System variables.
    void countSysVars();
    void usedSysVarIds(BtDArray<int>& out) const;
    // Every variable id v within the table (transforms, scale and attribute variables,
    // sliders, texture index maps) becomes table[v - 1]; numSysVars is counted again.
    void renumberSysVars(const BtArray<int>& table);
    // Every variable the mapping names (transforms, scale and attribute variables,
    // sliders, texture index maps) becomes 1, 2, ... in ascending order of its old id;
    // returns the old ids in their new order.
    BtDArray<int> compactSysVars();
    void bodiesDrivenBy(BtDArray<int>& out, int sysVarId) const;
    void transformsUsingSysVar(BtList<const BaUnlockedTransform*>& out, int sysVarId) const;
    void bodiesSharingSysVars(BtDArray<int>& out, const BaUnlockedTransform& transform) const;
    bool isSysVarShared(const BaUnlockedTransform& transform) const;

    // Adds the other mapping's body maps with shifted body and variable ids. Everything is
    // checked first: on an error nothing is added.
    void combine(const BaMapping& other, int bodyIdOffset, int sysVarIdOffset);
    void combine(const BaMapping& first, const BaMapping& second, int bodyIdOffset, int sysVarIdOffset);
    // Content equality; body maps may stand in another order, numSysVars is not compared.
    bool operator==(const BaMapping& other) const;
    bool operator!=(const BaMapping& other) const { return !(*this == other); }
    bool checkTransformsMatch(const BaMapping& source, const BaModelData* model) const;

    // Blend-effect maps and includes.
    // The map is a place in blendEffectMaps, held by value: it lasts until maps are added
    // (a read), removed (removeBlendEffectMaps), or the mapping is cleared or assigned.
    BaBlendEffectMap* findBlendEffectMap(const BtStr& group);
    int sliderSysVarId(const BtStr& slider, const char* group) const;
    void removeBlendEffectMaps(const BtStr& group);
    void addInclude(const BtStr& fileName, int bodyIdOffset, int sysVarIdOffset);
    void clearIncludes();
    // Loads and combines the included files (see mapping_file.h). All or nothing: after a
    // failure the mapping holds its own maps and its include entries, as read.
    void processIncludes();

    // The section readers of the mapping file (see mapping_file.cpp).
    void readMaterialTextureIndexMaps(std::istream& in);
    void readBlendEffectMap(std::istream& in);
    void readInclude(std::istream& in);

private:
    static uint64_t takeSerial();
    // bodyMaps.changes when the index was last in step with the list. Entries kept from an
    // older count may point at maps a caller has removed and deleted: they are never read.
    mutable unsigned long long m_indexedChanges = 0;
    // BaBodyMapId::moves() when the index was last known to follow the maps' body ids.
    mutable unsigned long long m_seenMoves = 0;

    void storeInIndex(BaUnlockedBodyMap* map) const;
    // Whether the map is one of bodyMaps (one pass over the list).
    bool holdsBodyMap(const BaUnlockedBodyMap* map) const;
    // Rebuilds the index when the list changed behind the mapping's back or a held map was
    // given another id through its field since the index was last in step.
    void followBodyIds() const;
    // Rebuilds the index from the list when the list changed behind the mapping's back.
    void followList() const;
    // Nulls every slot (unread) and indexes the maps in list order.
    void rebuildIndex() const;
    void markIndexInStep() const { m_indexedChanges = bodyMaps.changes; }
};

// Finds body maps by id many times in a row (a pose, a pass over a motion): the mapping's
// index is brought in line with the maps' body ids once, when the lookup is made, so that
// every find, a miss included, is one slot read. Valid while the mapping is not changed
// and no map's body id is set through its field.
class BaBodyMapLookup {
public:
    explicit BaBodyMapLookup(const BaMapping& mapping) : m_index(mapping.followedBodyMapIndex()) {}
    BaUnlockedBodyMap* operator()(int bodyId) const {
        return bodyId >= 0 && bodyId < m_index.count ? m_index.data[bodyId] : nullptr;
    }

private:
    const BtDArray<BaUnlockedBodyMap*>& m_index;
};
