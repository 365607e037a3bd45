// Global coordinate systems of whole models, refilled frame by frame without allocation.
#include "mapping/body_global_table.h"

#include <type_traits>

#include "mapping/body_map_view.h"
#include "mapping/body_walk.h"
#include "mapping/pose_math.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/body.h"

static_assert(std::is_trivially_destructible_v<BtCoordSystem>, "entries are dropped without destruction");

void BaBodyGlobalTable::reset(int numBodies) {
    // Coordinate systems are plain values: dropping the count keeps the block for the refill.
    coordSystems.count = 0;
    if (numBodies < 0) numBodies = 0;
    indexByBodyId.setCount(numBodies);
    for (int i = 0; i < numBodies; ++i) indexByBodyId.data[i] = -1;
}

const BtCoordSystem* BaBodyGlobalTable::find(int bodyId) const {
    if (bodyId < 0 || bodyId >= indexByBodyId.count) return nullptr;
    int at = indexByBodyId.data[bodyId];
    return at >= 0 && at < coordSystems.count ? &coordSystems.data[at] : nullptr;
}

void BaBodyGlobalTable::baseGlobal(BtCoordSystem& out, const BaBody* body) const {
    // The reference body (id 0) contributes nothing to a body's global frame, as in the pose
    // math, the geometry's globalizing and the OBJ imports: a placed one would otherwise carry
    // a transfer's bodies into other coordinates than those its rest check compares.
    if (body->id() == 0) {
        out = BtCoordSystem::identity;
        return;
    }
    const BtCoordSystem& base = body->baseFrame();
    const BaBody* parent = body->parent();
    const BtCoordSystem* parentGlobal = parent && parent->id() != 0 ? find(parent->id()) : nullptr;
    if (parentGlobal)
        out.setProduct(base, *parentGlobal);
    else
        out = base;
}

void BaBodyGlobalTable::setIndex(int bodyId, int position) {
    if (bodyId < 0 || bodyId > BaMaxBodyId) return;
    if (bodyId >= indexByBodyId.count) indexByBodyId.setCount(bodyId + 1, -1);
    indexByBodyId.data[bodyId] = position;
}

template <class Motion>
void BaBodyGlobalTable::addTree(const BaBody* body, Motion&& motion) {
    if (!body) return;
    m_stack.clear();
    m_stack.push_back(body);
    // A body added before this walk gets a new entry, which its index then names; one met
    // again within the walk is a child list that loops back, and is not walked twice.
    const int first = coordSystems.count;
    for (int visits = 0; !m_stack.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        const BaBody* b = m_stack.back();
        m_stack.pop_back();
        const int id = b->id();
        if (id >= 0 && id < indexByBodyId.count && indexByBodyId.data[id] >= first) continue;
        BtCoordSystem entry;
        baseGlobal(entry, b);
        motion(entry, b);
        // Appending within the capacity reuses the block of an earlier fill.
        coordSystems.append(entry);
        setIndex(id, coordSystems.count - 1);
        for (int i = b->childCount() - 1; i >= 0; --i)
            if (const BaBody* c = static_cast<const BaBody*>(b->child(i))) m_stack.push_back(c);
    }
}

void BaBodyGlobalTable::addRestTree(const BaBody* body) {
    addTree(body, [](BtCoordSystem&, const BaBody*) {});
}

void BaBodyGlobalTable::addPosedTree(const BaBody* body, const BtArray<BaUnlockedBodyMap*>& bodyMaps,
                                     const BaFrame& frame) {
    BtCoordSystem motion;
    addTree(body, [&](BtCoordSystem& entry, const BaBody* b) {
        int id = b->id();
        const BaUnlockedBodyMap* map = id >= 0 && id < bodyMaps.count ? bodyMaps.data[id] : nullptr;
        if (!map) return;
        BaBodyMapCoordSystem(motion, frame, BaReadOnlyBodyMapWrapper(map, nullptr));
        entry.setProduct(motion, entry);
    });
}
