// VERTICES records: effect lists (deep copies, offsets), renaming and the vertex-set name rule.
#include "modeldata/md_vertices.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "modeldata/md_index_list.h"
#include "modeldata/md_list_walk.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// Length of "_vertices", the suffix of a body's own vertex set.
const int kVerticesSuffixLength = static_cast<int>(std::strlen("_vertices"));

}  // namespace

void BaMDWarnEffectOutsideSet(const char* kind, const BtStr& set, int vertex, int count) {
    BtWarning("A %s effect in VERTICES \"%s\" names vertex %d, which the set of %d vertices lacks; it is dropped.",
              kind, BtBriefQuote(set).c_str(), vertex, count);
}

// Copies the vertex numbers, sorts them and looks for equal neighbours. For example, weights on
// vertices 3, 1, 3 sort to 1, 3, 3, where adjacent_find stops, so the result is false.
bool BaMDFlexVEffects::hasUniqueVertices() const {
    if (weights.count < 2) return true;
    std::vector<int> v(static_cast<size_t>(weights.count));
    for (int i = 0; i < weights.count; ++i) v[i] = weights.data[i].vertex;
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
}

// The lists start empty, so assign's clear deletes nothing here and only the deep copies are made.
BaMDVertexEffects::BaMDVertexEffects(const BaMDVertexEffects& other) {
    assign(other);
}

BaMDVertexEffects& BaMDVertexEffects::operator=(const BaMDVertexEffects& other) {
    assign(other);
    return *this;
}

// The lists own their effects, so destruction deletes every effect through clear.
BaMDVertexEffects::~BaMDVertexEffects() {
    clear();
}

// The list holds a heap copy and owns it; the returned pointer stays valid until clear deletes it.
BaMDFlexVEffects* BaMDVertexEffects::addFlex(const BaMDFlexVEffects& effect) {
    auto* copy = new BaMDFlexVEffects(effect);
    flexEffects.append(copy);
    return copy;
}

BaMDBlendVEffects* BaMDVertexEffects::addBlend(const BaMDBlendVEffects& effect) {
    auto* copy = new BaMDBlendVEffects(effect);
    blendEffects.append(copy);
    return copy;
}

// Null entries of the other's lists are skipped here, whereas assign copies them as null entries.
void BaMDVertexEffects::addAll(const BaMDVertexEffects& other) {
    BaMDForEachLive<BaMDBlendVEffects>(other.blendEffects, [this](BaMDBlendVEffects* e) {
        if (e) addBlend(*e);
    });
    BaMDForEachLive<BaMDFlexVEffects>(other.flexEffects, [this](BaMDFlexVEffects* e) {
        if (e) addFlex(*e);
    });
}

void BaMDVertexEffects::clear() {
    BaMDDeleteAll<BaMDFlexVEffects>(flexEffects);
    BaMDDeleteAll<BaMDBlendVEffects>(blendEffects);
}

// Without this guard, clear would delete the other's effects before they were copied.
void BaMDVertexEffects::assign(const BaMDVertexEffects& other) {
    if (this == &other) return;
    clear();
    BaMDForEachLive<BaMDFlexVEffects>(
        other.flexEffects, [this](BaMDFlexVEffects* e) { flexEffects.append(e ? new BaMDFlexVEffects(*e) : nullptr); });
    BaMDForEachLive<BaMDBlendVEffects>(other.blendEffects, [this](BaMDBlendVEffects* e) {
        blendEffects.append(e ? new BaMDBlendVEffects(*e) : nullptr);
    });
}

// Null entries are skipped; each 1-based vertex of a flex weight or blend vector goes through
// BaMDAddIndex with n.
void BaMDVertexEffects::offsetVertexIndices(int n) {
    BaMDForEachLive<BaMDFlexVEffects>(flexEffects, [n](BaMDFlexVEffects* e) {
        if (!e) return;
        for (int i = 0; i < e->weights.count; ++i)
            e->weights.data[i].vertex = BaMDAddIndex(e->weights.data[i].vertex, n);
    });
    BaMDForEachLive<BaMDBlendVEffects>(blendEffects, [n](BaMDBlendVEffects* e) {
        if (!e) return;
        for (int i = 0; i < e->vectors.count; ++i)
            e->vectors.data[i].vertex = BaMDAddIndex(e->vectors.data[i].vertex, n);
    });
}

// The name becomes null rather than empty, and the effects are deleted.
void BaMDVertices::clear() {
    name.setNull();
    coordinates.clear();
    effects.clear();
}

// The set name follows only through the "<body>_vertices" rule, while every flex effect's body
// name is mapped directly.
void BaMDVertices::renameBodies(const std::map<BtStr, BtStr>& names) {
    name = BaMDRenamedVerticesName(name, names);
    BaMDForEachLive<BaMDFlexVEffects>(effects.flexEffects, [&names](BaMDFlexVEffects* e) {
        if (e) BaMDMapName(names, e->body);
    });
}

void BaMDMapName(const std::map<BtStr, BtStr>& names, BtStr& name) {
    auto it = names.find(name);
    if (it != names.end()) name = it->second;
}

BtStr BaMDVerticesName(const BtStr& bodyName) {
    return bodyName + "_vertices";
}

BtStr BaMDRenamedVerticesName(const BtStr& setName, const std::map<BtStr, BtStr>& names) {
    // Only a set named after a renamed body follows it; shared or otherwise named sets
    // keep their names, so that every reference to them stays valid.
    int len = setName.length();
    // Null names and names shorter than "_vertices" cannot end in the suffix, so they come back
    // unchanged.
    if (setName.isNull() || len < kVerticesSuffixLength) return setName;
    if (std::strcmp(setName.c_str() + len - kVerticesSuffixLength, "_vertices") != 0) return setName;
    // The body part is looked up. For example, "arm_vertices" with arm mapped to hand becomes
    // "hand_vertices", while "armvertices" keeps its name.
    auto it = names.find(setName.left(len - kVerticesSuffixLength));
    if (it == names.end()) return setName;
    return BaMDVerticesName(it->second);
}
