/*
 * Estimates a mass for each body from the volume of a box around its geometry, turns those masses
 * into subtree totals and sums them onto the mapping's system variables. BaMassPerSysVar drives
 * the path. It fills one box per body in a single vertex walk, using bone rings for bodies without
 * geometry, and records one mass entry per body. BaAccumulateSubtreeMasses then replaces each
 * entry with its subtree total, and BaSumMassPerSysVar credits each variable with the masses of
 * the bodies whose degrees of freedom use it. Entries are found through FirstEntryIndex, so of
 * duplicate body ids only the first counts.
 */
#include "mapping/body_mass.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "mapping/mapping.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/vertex_visitor.h"

namespace {

// Position of the first entry of each body id, so that a look-up per body or per body
// map does not search the whole array.
std::unordered_map<int, int> FirstEntryIndex(const BtArray<BaBodyMass>& masses) {
    std::unordered_map<int, int> index;
    index.reserve(static_cast<size_t>(masses.count));
    // emplace does not overwrite an existing key, so a repeated body id keeps the index of its
    // first entry.
    for (int i = 0; i < masses.count; ++i) index.emplace(masses.data[i].bodyId, i);
    return index;
}

struct Box {
    // The bounds start inverted, so the first vertex or fmin/fmax sets them. A box nothing touched
    // is recognised by minX still being FLT_MAX.
    float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX, minZ = FLT_MAX, maxZ = -FLT_MAX;

    bool isEmpty() const { return minX == FLT_MAX; }
    // The product of the three extents: a box from (0, 0, 0) to (2, 3, 1) gives 6.
    float volume() const { return (maxZ - minZ) * ((maxY - minY) * (maxX - minX)); }
};

}  // namespace

void BaMassPerSysVar(BtArray<float>& out, BaModelData& model, const BaMapping& mapping) {
    bamd::syncBodyLists(model);  // the bodies' geometry is found through their lists
    const int n = model.bodies.count;
    std::vector<Box> boxes(n > 0 ? static_cast<size_t>(n) : 0);

    // The boxes of all bodies with geometry in one walk over the model's elements.
    std::vector<BoundingBoxVisitor> visitors;
    // The reserve is needed because byBody keeps pointers to visitors.back(). A reallocation would
    // invalidate them, and at most one visitor is added per id below n.
    visitors.reserve(boxes.size());
    std::vector<BaConstVertexVisitor*> byBody(boxes.size(), nullptr);
    // Id 0 is skipped: the root gets no box and no mass entry.
    for (int id = 1; id < n; ++id) {
        const BaBody* body = model.bodies.data[id];
        if (!body || !body->hasGeometry()) continue;
        Box& b = boxes[static_cast<size_t>(id)];
        visitors.emplace_back(&b.minX, &b.maxX, &b.minY, &b.maxY, &b.minZ, &b.maxZ);
        byBody[static_cast<size_t>(id)] = &visitors.back();
    }
    BaVisitVerticesByBody(model, byBody);

    BtDArray<BaBodyMass> masses;
    for (int id = 1; id < n; ++id) {
        const BaBody* body = model.bodies.data[id];
        if (!body) continue;
        Box& b = boxes[static_cast<size_t>(id)];
        if (!body->hasGeometry()) {
            for (uint64_t i = 0; i < body->boneList.used(); ++i) {
                const BaBone* bone = body->boneList.slots[i];
                if (!bone) continue;
                Box ring;
                BaBoneBoundingBox(*bone, &ring.minX, &ring.maxX, &ring.minY, &ring.maxY, &ring.minZ, &ring.maxZ, 0.15f,
                                  4);
                b.minX = std::fmin(b.minX, ring.minX);
                b.minY = std::fmin(b.minY, ring.minY);
                b.minZ = std::fmin(b.minZ, ring.minZ);
                b.maxX = std::fmax(b.maxX, ring.maxX);
                b.maxY = std::fmax(b.maxY, ring.maxY);
                b.maxZ = std::fmax(b.maxZ, ring.maxZ);
            }
        }
        // A box still empty, because nothing was visited and there were no bones, gives mass 1.
        masses.append(BaBodyMass{id, b.isEmpty() ? 1.0f : b.volume()});
    }
    // Body 0 is the root. Afterwards each entry holds its subtree mass: a body of volume 1 with
    // two leaf children of 2 and 3 ends at 6.
    if (n > 0) BaAccumulateSubtreeMasses(masses, model.bodies.data[0]);
    BaSumMassPerSysVar(out, masses, mapping);
}

float BaAccumulateSubtreeMasses(BtDArray<BaBodyMass>& masses, const BaBody* body) {
    if (!body) return 0.0f;
    // Children before parents without recursion, so that a chain of a million bodies
    // does not exhaust the stack.
    std::vector<BaBody*> order;
    bamd::collectSubtree(const_cast<BaBody*>(body), order);
    const std::unordered_map<int, int> index = FirstEntryIndex(masses);
    std::unordered_map<const BaBodyObj*, float> subtree;
    subtree.reserve(order.size());
    float sum = 0.0f;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const BaBody* b = *it;
        // Reset for each body, so it holds only this body's subtree when stored.
        sum = 0.0f;
        for (int c = 0; c < b->childCount(); ++c) {
            auto found = subtree.find(b->child(c));
            if (found != subtree.end()) sum += found->second;
        }
        if (b->id() != 0) {
            auto entry = index.find(b->id());
            if (entry != index.end()) {
                BaBodyMass& m = masses.data[entry->second];
                sum += m.mass;
                m.mass = sum;
            }
        }
        // Stored even for a body without an entry, so its children's masses still reach its
        // parent.
        subtree[b] = sum;
    }
    return sum;
}

void BaSumMassPerSysVar(BtArray<float>& out, const BtArray<BaBodyMass>& masses, const BaMapping& mapping) {
    const int count = mapping.numSysVars > 0 ? mapping.numSysVars : 0;
    // Summed apart (from the output's own values) and stored at the end: the output may be
    // coefficients the mapping holds.
    BtDArray<float> sums(out);
    // New entries become 0; existing values are kept as the starting sums.
    sums.setCount(count, 0.0f);
    const std::unordered_map<int, int> index = FirstEntryIndex(masses);
    // Combination terms are weighed in double precision and stored as floats.
    auto add = [&](int id, double amount) {
        // Variable ids are 1-based: id 1 sums at index 0, and ids past count are dropped.
        if (id < 1 || id > count) return;
        sums.data[id - 1] = static_cast<float>(static_cast<double>(sums.data[id - 1]) + amount);
    };
    for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) {
        const BaUnlockedBodyMap* map = *it;
        if (!map) continue;
        auto entry = index.find(map->bodyId);
        const float m = entry == index.end() ? 0.0f : masses.data[entry->second].mass;
        for (int i = 0; i < map->count; ++i) {
            const BaUnlockedTransform* dof = map->data[i];
            if (!dof) continue;
            if (dof->isSimple()) {
                const int v = dof->simpleSysVarId();
                // A simple DOF adds the body's whole mass, in float.
                if (v >= 1 && v <= count) sums.data[v - 1] += m;
            } else if (const BaSysVarComb* comb = dof->sysVarComb()) {
                // Each term adds |coefficient| times the mass: a coefficient of -0.5 on a body of
                // mass 4 adds 2.
                for (int t = 0; t < comb->termCount(); ++t)
                    add(comb->sysVarIds.data[t], std::fabs(static_cast<double>(comb->coefficients.data[t])) * m);
            }
        }
    }
    // The sums are written back only at the end, after out has been resized to count.
    out.setCount(count);
    for (int i = 0; i < count; ++i) out.data[i] = sums.data[i];
}
