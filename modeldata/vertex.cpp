#include "modeldata/vertex.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "modeldata/object_pools.h"
#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

// ---------------------------------------------------------------------------------------
// BaVertexEffects

namespace {

// The pointer slots that storage for n effects holds: n rounded up to a power of two.
int effectCapacity(int n) {
    if (n <= 0) return 0;
    if (n > (1 << 28)) BtArrayAllocationFailed(n, sizeof(Ba_VertexEffect*));
    int c = 1;
    while (c < n) c *= 2;
    return c;
}

Ba_VertexEffect** allocateEffectSlots(int capacity) {
    const std::size_t bytes = static_cast<std::size_t>(capacity) * sizeof(Ba_VertexEffect*);
#if BA_OBJECT_POOLS
    return static_cast<Ba_VertexEffect**>(BaObjectPools().allocate(bytes));
#else
    return static_cast<Ba_VertexEffect**>(::operator new(bytes));
#endif
}

void releaseEffectSlots(Ba_VertexEffect** slots, int capacity) {
    if (!slots) return;
#if BA_OBJECT_POOLS
    BaObjectPools().release(slots, static_cast<std::size_t>(capacity) * sizeof(Ba_VertexEffect*));
#else
    (void)capacity;
    ::operator delete(slots);
#endif
}

}  // namespace

BaVertexEffects::BaVertexEffects(const BaVertexEffects& other) {
    const int n = other.heldCount();
    if (n <= 0) return;
    setCount(n);
    for (int i = 0; i < n; ++i) data[i] = other.data[i] ? other.data[i]->clone() : nullptr;
}

BaVertexEffects::BaVertexEffects(BaVertexEffects&& other) noexcept {
    swap(other);
}

BaVertexEffects& BaVertexEffects::operator=(const BaVertexEffects& other) {
    if (this == &other) return *this;
    clear();
    const int n = other.heldCount();
    if (n > 0) {
        setCount(n);
        for (int i = 0; i < n; ++i) data[i] = other.data[i] ? other.data[i]->clone() : nullptr;
    }
    return *this;
}

BaVertexEffects& BaVertexEffects::operator=(BaVertexEffects&& other) noexcept {
    if (this == &other) return *this;
    clear();
    swap(other);
    return *this;
}

void BaVertexEffects::append(Ba_VertexEffect* effect) {
    const int n = count;
    setCount(n + 1);
    data[n] = effect;
}

void BaVertexEffects::setCount(int n) {
    if (n < 0) n = 0;
    const int old = count;
    if (n == old) return;
    // The storage's own size, not one worked out from the count: the count is public, and a
    // caller may have changed it by hand (pointers beyond the storage are never read).
    const int held = old < m_capacity ? (old > 0 ? old : 0) : m_capacity;
    const int capacity = effectCapacity(n);
    if (capacity != m_capacity) {
        Ba_VertexEffect** slots = capacity > 0 ? allocateEffectSlots(capacity) : nullptr;
        for (int i = 0; i < held && i < n; ++i) slots[i] = data[i];
        releaseEffectSlots(data, m_capacity);
        data = slots;
        m_capacity = capacity;
    }
    for (int i = held; i < n; ++i) data[i] = nullptr;
    count = n;
}

void BaVertexEffects::clear() {
    // Pointers a caller counted beyond the storage by hand are not there to delete.
    const int held = heldCount();
    for (int i = 0; i < held; ++i) delete data[i];
    setCount(0);
}

void BaVertexEffects::swap(BaVertexEffects& other) noexcept {
    Ba_VertexEffect** d = data;
    const int c = count, k = m_capacity;
    data = other.data;
    count = other.count;
    m_capacity = other.m_capacity;
    other.data = d;
    other.count = c;
    other.m_capacity = k;
}

// ---------------------------------------------------------------------------------------
// BaVertex

BaVertex& BaVertex::operator=(const BaVertex& other) {
    if (this == &other) return *this;
    x = other.x;
    y = other.y;
    z = other.z;
    effects = other.effects;
    return *this;
}

BaVertex& BaVertex::operator=(BaVertex&& other) noexcept {
    if (this == &other) return *this;
    x = other.x;
    y = other.y;
    z = other.z;
    effects = std::move(other.effects);
    return *this;
}

BaVertex::~BaVertex() {
    reset();
}

void BaVertex::swap(BaVertex& other) noexcept {
    std::swap(x, other.x);
    std::swap(y, other.y);
    std::swap(z, other.z);
    effects.swap(other.effects);
}

void BaVertex::transform(const BtCoordSystem& m) {
    const float px = x, py = y, pz = z;
    x = px * m.m[0][0] + py * m.m[1][0] + pz * m.m[2][0] + m.m[3][0];
    y = px * m.m[0][1] + py * m.m[1][1] + pz * m.m[2][1] + m.m[3][1];
    z = px * m.m[0][2] + py * m.m[1][2] + pz * m.m[2][2] + m.m[3][2];
}

void BaVertex::addEffect(Ba_VertexEffect* effect) {
    effects.append(effect);
}

// An effect the vertex holds already stays as it is, and the answer is true: the vertex
// keeps it, so the caller must not delete it (merging it into itself would double its
// weight and tell the caller to free what the vertex still holds).
static bool holdsEffect(const BaVertexEffects& effects, const Ba_VertexEffect* effect) {
    for (int i = 0; i < effects.count; ++i)
        if (effects.data[i] == effect) return true;
    return false;
}

bool BaVertex::addFlexEffect(BaVertexFlexEffect* effect) {
    if (holdsEffect(effects, effect)) return true;
    for (int i = 0; i < effects.count; ++i) {
        Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex) {
            static_cast<BaVertexFlexEffect*>(e)->weight += effect->weight;
            return false;
        }
    }
    effects.append(effect);
    return true;
}

bool BaVertex::addFlex2Effect(BaVertexFlex2Effect* effect) {
    if (holdsEffect(effects, effect)) return true;
    for (int i = 0; i < effects.count; ++i) {
        Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex2 && static_cast<BaVertexFlex2Effect*>(e)->bodyId == effect->bodyId) {
            static_cast<BaVertexFlex2Effect*>(e)->weight += effect->weight;
            return false;
        }
    }
    effects.append(effect);
    return true;
}

void BaVertex::removeEffect(Ba_VertexEffect* effect) {
    for (int i = 0; i < effects.count; ++i) {
        if (effects.data[i] != effect) continue;
        effects.data[i] = effects.data[effects.count - 1];
        effects.setCount(effects.count - 1);
        return;
    }
}

void BaVertex::reset() {
    x = y = z = 0.0f;
    effects.clear();
}

void BaVertex::replaceFlex2BodyId(int oldId, int newId) {
    for (int i = 0; i < effects.count; ++i) {
        Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex2) {
            auto* f = static_cast<BaVertexFlex2Effect*>(e);
            if (f->bodyId == oldId) f->bodyId = newId;
        }
    }
}

void BaVertex::collectFlex2BodyIds(BtList<int>& ids) const {
    for (int i = 0; i < effects.count; ++i) {
        const Ba_VertexEffect* e = effects.data[i];
        if (!e || e->kind != Ba_VertexEffect::Flex2) continue;
        const int id = static_cast<const BaVertexFlex2Effect*>(e)->bodyId;
        bool known = false;
        for (BtListIterator<int> it(ids); !it.atEnd(); ++it) {
            if (*it == id) {
                known = true;
                break;
            }
        }
        if (!known) ids.append(id);
    }
}

void BaVertex::normalizeFlex2Weights() {
    float sum = 0.0f;
    for (int i = 0; i < effects.count; ++i) {
        const Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex2) sum += static_cast<const BaVertexFlex2Effect*>(e)->weight;
    }
    if (std::isinf(sum) && sum > 0.0f) {
        // Finite weights whose sum overflows float (3e38 and 3e38): scaled down by a power of
        // two first, which changes no ratio, so that they share out as the others do rather
        // than all becoming 0 under a scale of 1/inf.
        float smaller = 0.0f;
        for (int i = 0; i < effects.count; ++i) {
            const Ba_VertexEffect* e = effects.data[i];
            if (e && e->kind == Ba_VertexEffect::Flex2)
                smaller += std::ldexp(static_cast<const BaVertexFlex2Effect*>(e)->weight, -64);
        }
        if (!std::isfinite(smaller)) return;  // an infinite weight: no share to give
        for (int i = 0; i < effects.count; ++i) {
            Ba_VertexEffect* e = effects.data[i];
            if (e && e->kind == Ba_VertexEffect::Flex2) {
                float& w = static_cast<BaVertexFlex2Effect*>(e)->weight;
                w = std::ldexp(w, -64);
            }
        }
        sum = smaller;
    }
    if (!(sum > 1.0f)) return;
    // Weights scaled by the reciprocal may still sum to a hair above 1 once rounded, and a
    // second call would scale them again: the scale is lowered by an ulp at a time until
    // the scaled weights, summed as above, come to at most 1.
    float scale = 1.0f / sum;
    for (int tries = 0; tries < 16; ++tries) {
        float scaled = 0.0f;
        for (int i = 0; i < effects.count; ++i) {
            const Ba_VertexEffect* e = effects.data[i];
            if (e && e->kind == Ba_VertexEffect::Flex2)
                scaled += static_cast<const BaVertexFlex2Effect*>(e)->weight * scale;
        }
        if (!(scaled > 1.0f)) break;
        scale = std::nextafter(scale, 0.0f);
    }
    for (int i = 0; i < effects.count; ++i) {
        Ba_VertexEffect* e = effects.data[i];
        if (e && e->kind == Ba_VertexEffect::Flex2) static_cast<BaVertexFlex2Effect*>(e)->weight *= scale;
    }
}

bool BaVertex::hasUniqueFlex2Bodies() const {
    // A vertex holds a handful of effects: the pairwise test is cheaper than any index.
    for (int i = 0; i < effects.count; ++i) {
        const Ba_VertexEffect* a = effects.data[i];
        if (!a || a->kind != Ba_VertexEffect::Flex2) continue;
        const int id = static_cast<const BaVertexFlex2Effect*>(a)->bodyId;
        for (int j = i + 1; j < effects.count; ++j) {
            const Ba_VertexEffect* b = effects.data[j];
            if (b && b->kind == Ba_VertexEffect::Flex2 && static_cast<const BaVertexFlex2Effect*>(b)->bodyId == id)
                return false;
        }
    }
    return true;
}

bool BaVertex::read(std::istream& in, int* mergedCount) {
    // The entry holds every effect of the vertex: a vertex that had effects reads as a
    // fresh one does. The old effects are kept aside until the end and merges counted in a
    // local, so that a counter held by one of those effects is written before it goes, as
    // a counter of the caller's own would be, and never into an effect already freed.
    BaVertexEffects old;
    old.swap(effects);
    int merged = 0;
    const bool ok = readEntry(in, &merged);
    if (mergedCount) *mergedCount += merged;
    old.clear();
    return ok;
}

bool BaVertex::readEntry(std::istream& in, int* merged) {
    float px = 0.0f, py = 0.0f, pz = 0.0f;
    if (!(BaRecordReadFloat(in, &px) && BaRecordReadFloat(in, &py) && BaRecordReadFloat(in, &pz))) {
        BtError("Unable to read x,y and z.");
        return false;
    }
    x = px;
    y = py;
    z = pz;
    for (;;) {
        int code = 0;
        if (!BaRecordReadInt(in, &code)) {
            BtError("Unable to read effect type.");
            return false;
        }
        if (code == -1) return true;
        Ba_VertexEffect* effect = nullptr;
        const char* failure = nullptr;
        switch (code) {
            case 0:
                effect = new BaVertexBulgeEffect();
                failure = "Unable to read bulge effect.";
                break;
            case 1:
                effect = new BaVertexMorphL1V2Effect();
                failure = "Unable to read morph effect.";
                break;
            case 2:
                effect = new BaVertexFlexEffect();
                failure = "Unable to read flex effect.";
                break;
            case 3:
                effect = new BaVertexFlex2Effect();
                failure = "Unable to read flex2 effect.";
                break;
            default:
                BtError("Unknown vertex effect type - %d.", code);
                return false;
        }
        if (!effect->read(in)) {
            BtError("%s", failure);
            delete effect;
            return false;
        }
        bool kept = true;
        if (code == 2)
            kept = addFlexEffect(static_cast<BaVertexFlexEffect*>(effect));
        else if (code == 3)
            kept = addFlex2Effect(static_cast<BaVertexFlex2Effect*>(effect));
        else
            addEffect(effect);
        if (!kept) {
            ++*merged;
            delete effect;
        }
    }
}

namespace {

// One warning for a run of vertices, not one per vertex of a large blend shape.
void warnNoV1Form() {
    static const char kText[] = "Unknown effect type";
    const BtMessage* newest = BtGlobalMessages.head();
    if (newest && newest->isWarning() && newest->text() == kText) return;
    BtWarning("%s", kText);
}

}  // namespace

bool BaVertex::write(std::ostream& out) const {
    if (!BaV1Finite(*this)) return BaV1RefuseNotFinite(out, "The vertex");
    BaWriteStreamFloat(out, x);
    out.write("   ", 3);
    BaWriteStreamFloat(out, y);
    out.write("   ", 3);
    BaWriteStreamFloat(out, z);
    out.write("   ", 3);
    if (!out) {
        BtError("Unable to write x,y and z.");
        return false;
    }
    for (int i = 0; i < effects.count; ++i) {
        const Ba_VertexEffect* e = effects.data[i];
        if (!e) continue;
        const int code = BaVertexEffectV1Code(e->kind);
        if (code < 0) {
            warnNoV1Form();
            continue;
        }
        BaWriteStreamInt(out, code);
        out.put(' ');
        if (!e->write(out)) {
            BtError("Unable to write effect.");
            return false;
        }
        out.put(' ');
    }
    out.write("-1\n", 3);
    if (!out) {
        BtError("Unable to write effect.");
        return false;
    }
    return true;
}
