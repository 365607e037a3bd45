// Making global geometry body-local, and the rest global frames of a body subtree.
#include "modeldata/localize_geometry.h"

#include <algorithm>
#include <cmath>

#include "modeldata/model_data.h"

void LocalizeVisitor::visit(BaVertex& vertex) {
    vertex.transform(*frame);
}

// Frames with orthogonal axes keep the orthogonal inverse, so their results keep their bits. A
// body turned below a body with a non-uniform scale has a sheared global frame, whose
// orthogonal "inverse" would move its geometry off the world positions it was given.
void BaInvertBodyGlobal(BtCoordSystem& out, const BtCoordSystem& global) {
    auto dot = [&](int a, int b) {
        return double(global.m[a][0]) * global.m[b][0] + double(global.m[a][1]) * global.m[b][1] +
               double(global.m[a][2]) * global.m[b][2];
    };
    const double tolerance = 1e-5;
    const bool orthogonal = std::abs(dot(0, 1)) <= tolerance * std::sqrt(dot(0, 0) * dot(1, 1)) &&
                            std::abs(dot(0, 2)) <= tolerance * std::sqrt(dot(0, 0) * dot(2, 2)) &&
                            std::abs(dot(1, 2)) <= tolerance * std::sqrt(dot(1, 1) * dot(2, 2));
    if (orthogonal)
        out.setInverseOrthogonal(global);
    else
        out.setInverseAffine(global);
}

bool BaIsRigidFrame(const BtCoordSystem& frame) {
    const double tolerance = 1e-5;
    for (int a = 0; a < 3; ++a)
        for (int b = a; b < 3; ++b) {
            const double d = double(frame.m[a][0]) * frame.m[b][0] + double(frame.m[a][1]) * frame.m[b][1] +
                             double(frame.m[a][2]) * frame.m[b][2];
            if (std::abs(d - (a == b ? 1.0 : 0.0)) > tolerance) return false;
        }
    return true;
}

void BaInvertFrame(BtCoordSystem& out, const BtCoordSystem& frame) {
    if (BaIsRigidFrame(frame))
        out.setRigidInverse(frame);
    else
        BaInvertBodyGlobal(out, frame);
}

void BaBodiesBelowRoot(const BaModelData& model, std::vector<int>& out) {
    out.clear();
    const int n = model.bodies.count;
    if (n == 0) return;
    // Children by parent id as linked lists threaded through one array: the table is
    // walked once backwards so that each list comes out in id order.
    std::vector<int> firstChild(static_cast<size_t>(n), -1);
    std::vector<int> nextSibling(static_cast<size_t>(n), -1);
    for (int i = n - 1; i >= 1; --i) {
        const BaBody* b = model.bodies.data[i];
        if (!b) continue;
        const int p = b->parentId();
        if (p < 0 || p >= n || p == i) continue;
        nextSibling[static_cast<size_t>(i)] = firstChild[static_cast<size_t>(p)];
        firstChild[static_cast<size_t>(p)] = i;
    }
    // Depth first without recursion: a chain of a million bodies must not use the stack.
    std::vector<int> stack;
    for (int c = firstChild[0]; c >= 0; c = nextSibling[static_cast<size_t>(c)]) stack.push_back(c);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const int id = stack.back();
        stack.pop_back();
        out.push_back(id);
        const size_t mark = stack.size();
        for (int c = firstChild[static_cast<size_t>(id)]; c >= 0; c = nextSibling[static_cast<size_t>(c)])
            stack.push_back(c);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
}

void BaComputeRestGlobals(BtDArray<BtCoordSystem>& out, const BaModelData& model, int bodyId) {
    if (bodyId < 0 || bodyId >= model.bodies.count || !model.bodies.data[bodyId]) return;
    std::vector<const BaBody*> stack{model.bodies.data[bodyId]};
    // Children lists can be linked by hand into loops: each id is filled once.
    std::vector<char> done(static_cast<size_t>(std::max(out.count, 0)), 0);
    while (!stack.empty()) {
        const BaBody* body = stack.back();
        stack.pop_back();
        const int id = body->id();
        if (id < 0 || id >= out.count || done[static_cast<size_t>(id)]) continue;
        done[static_cast<size_t>(id)] = 1;
        const int p = body->parentId();
        if (p < 0) {
            out.data[id] = BtCoordSystem::identity;
        } else {
            // A parent outside the table counts as the identity.
            const BtCoordSystem& parent = p < out.count ? out.data[p] : BtCoordSystem::identity;
            out.data[id].setProduct(body->baseFrame(), parent);
        }
        for (int i = body->childCount() - 1; i >= 0; --i) {
            const BaBody* c = static_cast<const BaBody*>(body->child(i));
            if (c) stack.push_back(c);
        }
    }
}

void BaModelData::localizeGeometry() {
    std::vector<int> order;
    BaBodiesBelowRoot(*this, order);
    const int n = bodies.count;
    if (order.empty()) return;
    // Global frames first, parents before children; then all bodies' vertices in one pass
    // over the elements, each with the inverse of its own global frame.
    std::vector<BtCoordSystem> global(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<BtCoordSystem> local(static_cast<size_t>(n), BtCoordSystem::identity);
    std::vector<LocalizeVisitor> visitorStore;
    visitorStore.reserve(order.size());
    std::vector<BaVertexVisitor*> visitors(static_cast<size_t>(n), nullptr);
    for (int id : order) {
        const BaBody* b = bodies.data[id];
        const size_t i = static_cast<size_t>(id);
        const int p = b->parentId();
        global[i].setProduct(b->baseFrame(), p == 0 ? BtCoordSystem::identity : global[static_cast<size_t>(p)]);
        // Not the orthogonal inverse alone: a body turned below a non-uniformly scaled one has
        // a sheared global frame, which only the general inverse undoes.
        BaInvertBodyGlobal(local[i], global[i]);
        visitorStore.emplace_back(&local[i]);
        visitors[i] = &visitorStore.back();
    }
    BaVisitVerticesByBody(*this, visitors);
}
