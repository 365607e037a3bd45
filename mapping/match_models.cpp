// Skeleton matching of two models through their mappings.
#include "mapping/match_models.h"

#include <cmath>
#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/body_map_view.h"
#include "mapping/retarget_motion.h"
#include "modeldata/model_data.h"

namespace {

constexpr float kTolerance = 0.001f;

bool near(float a, float b) {
    return std::fabs(a - b) <= kTolerance;
}

// Both absent, or both present with the same held variables and equal apart from the id.
bool equivalentMaps(const BaAnimMapping& mapA, int idA, const BaAnimMapping& mapB, int idB) {
    const BaUnlockedBodyMap* a = mapA.bodyMap(idA);
    const BaUnlockedBodyMap* b = mapB.bodyMap(idB);
    if (!a || !b) return !a && !b;
    return BaReadOnlyBodyMapWrapper(a, &mapA.held).sameHeldSysVars(BaReadOnlyBodyMapWrapper(b, &mapB.held)) &&
           a->equalsIgnoringBodyId(*b);
}

}  // namespace

bool BaSameBaseRotation(const BaGenericBody& p, const BaGenericBody& q) {
    BtCoordSystem a, b;
    p.baseCoordSystem(a);
    q.baseCoordSystem(b);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!near(a.m[r][c], b.m[r][c])) return false;
    return true;
}

bool BaSameBaseOrigin(const BaGenericBody& p, const BaGenericBody& q) {
    BtCoordSystem a, b;
    p.baseCoordSystem(a);
    q.baseCoordSystem(b);
    return near(a.m[3][0], b.m[3][0]) && near(a.m[3][1], b.m[3][1]) && near(a.m[3][2], b.m[3][2]);
}

bool BaMatchBodies(const BaBody& p, const BaBody& q, const BaAnimMapping& mapA, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>& names, bool freeTranslations) {
    if (!BaHasMappedDescendant(p, mapA) && !BaHasMappedDescendant(q, mapB)) return true;
    const int k = p.childCount();
    if (k != q.childCount()) return false;
    if (k == 0) return true;
    std::vector<char> used(static_cast<size_t>(k), 0);
    for (int i = 0; i < k; ++i) {
        const BaBody& r = *static_cast<const BaBody*>(p.child(i));
        const BaUnlockedBodyMap* rMap = mapA.bodyMap(r.id());
        const bool compareOrigins = !(freeTranslations && rMap && rMap->hasUnlockedTranslation());
        // Each candidate fills its own scratch map; only the chosen one's names are kept,
        // so that a candidate passed over leaves nothing behind.
        int candidates = 0;
        int last = -1;
        int named = -1;
        std::map<BtStr, BtStr> lastNames, namedNames;
        for (int j = 0; j < k; ++j) {
            const BaBody& s = *static_cast<const BaBody*>(q.child(j));
            if (!equivalentMaps(mapA, r.id(), mapB, s.id())) continue;
            if (!BaSameBaseRotation(r, s)) continue;
            if (compareOrigins && !BaSameBaseOrigin(r, s)) continue;
            std::map<BtStr, BtStr> scratch;
            if (!BaMatchBodies(r, s, mapA, mapB, scratch, freeTranslations)) continue;
            ++candidates;
            if (s.name() == r.name()) {
                if (named >= 0) return false;
                named = j;
                namedNames = scratch;
            }
            last = j;
            lastNames.swap(scratch);
        }
        int chosen;
        std::map<BtStr, BtStr>* chosenNames;
        if (candidates == 1) {
            chosen = last;
            chosenNames = &lastNames;
        } else if (candidates > 1 && named >= 0) {
            chosen = named;
            chosenNames = &namedNames;
        } else {
            return false;
        }
        if (used[static_cast<size_t>(chosen)]) return false;
        used[static_cast<size_t>(chosen)] = 1;
        for (auto& e : *chosenNames) names[e.first] = e.second;
        names[r.name()] = q.child(chosen)->name();
    }
    for (char u : used)
        if (!u) return false;
    return true;
}

bool BaMatchModels(const BaModelData& a, const BaAnimMapping& mapA, const BaModelData& b, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>* names, bool freeTranslations) {
    if (a.bodies.count == 0 || b.bodies.count == 0 || !a.bodies.data[0] || !b.bodies.data[0]) return false;
    const BaBody& ra = *a.bodies.data[0];
    const BaBody& rb = *b.bodies.data[0];
    if (!BaSameBaseRotation(ra, rb) || !BaSameBaseOrigin(ra, rb)) return false;
    std::map<BtStr, BtStr> local;
    local[ra.name()] = rb.name();
    if (!BaMatchBodies(ra, rb, mapA, mapB, local, freeTranslations)) return false;
    if (names) names->swap(local);
    return true;
}
