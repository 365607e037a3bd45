// Walks over the model data used by its editing operations (every element vector, every
// vertex array, the bodies of a subtree, a compact membership set of body ids), and the
// small list and table steps that its readers and editors share.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "modeldata/model_data.h"

namespace bamd {

// Appends to a body's element list with amortised growth. The list stays trimmed (as
// many slots as elements), so adding one element at a time is linear overall.
template <class T>
void appendToBodyList(BaBodyElementList<T>& list, T* element) {
    list.count = list.used();  // a count raised by hand past the slots
    if (list.slots.size() != list.count) list.slots.resize(list.count);
    list.slots.push_back(element);
    list.count = list.slots.size();
}

// Walks over a model's elements wait on memory at every element: the elements (and their
// vertex arrays) lie apart from the pointer arrays that list them. These ask for the
// element a few steps ahead, and for the vertices of one nearer, while the current one is
// worked on; a hint only, never a read, so an empty slot or a slot past the end is safe.
constexpr size_t kElementsAhead = 16;

template <class T>
inline void prefetchElement(T* const* slots, size_t i, size_t n) {
    if (i + kElementsAhead < n) __builtin_prefetch(slots[i + kElementsAhead]);
}

template <class T>
inline void prefetchElementAndVertices(T* const* slots, size_t i, size_t n) {
    prefetchElement(slots, i, n);
    if (i + kElementsAhead / 2 < n)
        if (const T* e = slots[i + kElementsAhead / 2]) __builtin_prefetch(e->vertices.data);
}

// Deletes every element of the vector and frees its storage.
template <class T>
void deleteElements(std::vector<T*>& v) {
    for (T* e : v) delete e;
    std::vector<T*>().swap(v);
}

// Drops trailing empty slots of a body table: the count becomes one more than the highest
// slot that holds a body, never less than 1.
inline void trimBodyTable(BtDArray<BaBody*>& bodies) {
    int n = bodies.count;
    while (n > 1 && !bodies.data[n - 1]) --n;
    if (n != bodies.count) bodies.setCount(n);
}

// The list of a body that holds elements of one kind, picked by the element type.
inline BaBodyElementList<BaPolygon>& bodyListOf(BaBody& b, BaPolygon*) { return b.polygonList; }
inline BaBodyElementList<BaTexturedPolygon>& bodyListOf(BaBody& b, BaTexturedPolygon*) {
    return b.texturedPolygonList;
}
inline BaBodyElementList<BaFlexiblePolygon>& bodyListOf(BaBody& b, BaFlexiblePolygon*) {
    return b.flexiblePolygonList;
}
inline BaBodyElementList<BaTMesh>& bodyListOf(BaBody& b, BaTMesh*) { return b.tmeshList; }
inline BaBodyElementList<BaTexturedTMesh>& bodyListOf(BaBody& b, BaTexturedTMesh*) { return b.texturedTMeshList; }
inline BaBodyElementList<BaLine>& bodyListOf(BaBody& b, BaLine*) { return b.lineList; }
inline BaBodyElementList<BaBone>& bodyListOf(BaBody& b, BaBone*) { return b.boneList; }

// Takes the given elements out of every body list that holds them, before they are
// deleted. An element's body id is a public field: once a caller has edited it, the body
// that lists the element is no longer the one the id names, so every list is looked at,
// in one pass bounded by the bodies and the elements they list.
template <class T>
void dropFromBodyLists(BtDArray<BaBody*>& bodies, const std::vector<T*>& gone) {
    if (gone.empty()) return;
    std::vector<T*> sorted(gone);
    std::sort(sorted.begin(), sorted.end());
    auto isGone = [&](T* e) { return e && std::binary_search(sorted.begin(), sorted.end(), e); };
    for (int i = 0; i < bodies.count; ++i) {
        BaBody* body = bodies.data[i];
        if (!body) continue;
        BaBodyElementList<T>& list = bodyListOf(*body, static_cast<T*>(nullptr));
        const size_t used = std::min<size_t>(static_cast<size_t>(list.count), list.slots.size());
        size_t kept = 0;
        for (size_t k = 0; k < used; ++k)
            if (!isGone(list.slots[k])) list.slots[kept++] = list.slots[k];
        if (kept == list.count) continue;
        // The slots past the used ones hold nothing to keep.
        if (kept == 0)
            std::vector<T*>().swap(list.slots);
        else
            list.slots.resize(kept);
        list.count = kept;
    }
}

// The bodies' element lists follow the element vectors: each element of a vector is listed
// once, by the body of its id unless it was stored with another body (the add members list
// it with the body they are given), and the lists hold nothing else. A caller that pushes
// an element into a public vector, or edits a list by hand, leaves them out of step; the
// walks that read the lists bring them in step first. Entries that the vector does not hold
// or that come twice are dropped (the others keep their order), and each unlisted element
// is appended to the list of the body of its id, in the vector's order; an element whose
// body is missing cannot be listed. One sort of the kind's pointers, so that a whole-model
// walk stays n log n. True when the lists were in step already.
template <class T>
bool syncBodyList(const BtDArray<BaBody*>& bodies, const std::vector<T*>& vec) {
    std::vector<T*> sorted;
    sorted.reserve(vec.size());
    for (T* e : vec)
        if (e) sorted.push_back(e);
    std::sort(sorted.begin(), sorted.end());
    std::vector<char> listed(sorted.size(), 0);
    auto slotOf = [&](T* e) -> size_t {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), e);
        return it != sorted.end() && *it == e ? static_cast<size_t>(it - sorted.begin()) : sorted.size();
    };
    auto bodyOf = [&](const T* e) -> BaBody* {
        BaBody* b = e->bodyId >= 0 && e->bodyId < bodies.count ? bodies.data[e->bodyId] : nullptr;
        return b && b->id() == e->bodyId ? b : nullptr;
    };
    bool inStep = true;
    for (int i = 0; i < bodies.count; ++i) {
        BaBody* body = bodies.data[i];
        if (!body || body->id() != i) continue;
        BaBodyElementList<T>& list = bodyListOf(*body, static_cast<T*>(nullptr));
        const size_t used = static_cast<size_t>(list.used());
        size_t kept = 0;
        for (size_t k = 0; k < used; ++k) {
            T* e = list.slots[k];
            // An empty slot, passed over by every walk, stays. Nothing is written while the
            // list is in step, so that a model only read stays untouched.
            const size_t at = e ? slotOf(e) : 0;
            if (e && (at == sorted.size() || listed[at])) {
                inStep = false;
                continue;
            }
            if (e) listed[at] = 1;
            if (kept != k) list.slots[kept] = e;
            ++kept;
        }
        if (kept != used) {
            list.slots.resize(kept);
            list.count = kept;
        }
    }
    for (T* e : vec) {
        if (!e) continue;
        const size_t at = slotOf(e);
        BaBody* body = bodyOf(e);
        if (listed[at] || !body) continue;
        inStep = false;
        listed[at] = 1;
        appendToBodyList(bodyListOf(*body, static_cast<T*>(nullptr)), e);
    }
    return inStep;
}

// Where each of a model's element vectors stood when the bodies' lists were last known to
// be in step with it. A call about one body must not pay a sort of the whole model, so it
// brings a kind's lists in step only when that vector has moved since (an O(1) test of its
// block, size and room): a caller that pushed or erased elements, or an operation that left
// the lists behind (a take, which leaves the body's list as it was), makes the next such call
// bring them in step once. The model's own operations that keep the lists in step note the
// place again when they are done, as long as it was known before they began. What the test
// cannot see: an element replaced in its cell of a vector, a vector replaced by another of the
// same size in the same block, a list edited by hand and a body id edited by hand; the calls
// that read a body's list check it against the elements they find anyway where they scan the
// vector, and every walk over the whole model brings every list in step in full.
class BodyListSteps {
public:
    static size_t kindOf(const BaPolygon*) { return 0; }
    static size_t kindOf(const BaTexturedPolygon*) { return 1; }
    static size_t kindOf(const BaFlexiblePolygon*) { return 2; }
    static size_t kindOf(const BaTMesh*) { return 3; }
    static size_t kindOf(const BaTexturedTMesh*) { return 4; }
    static size_t kindOf(const BaLine*) { return 5; }
    static size_t kindOf(const BaBone*) { return 6; }

    // True while the vector stands where the lists were last in step with it.
    template <class T>
    static bool inStep(const BaModelData& md, const std::vector<T*>& vec) {
        if (!md.m_listsInStepAt) return false;
        const BaModelData::VectorPlace& p = md.m_listsInStepAt[kindOf(static_cast<T*>(nullptr))];
        return p.known && p.block == vec.data() && p.size == vec.size() && p.room == vec.capacity();
    }
    // The lists are in step with the vector as it stands.
    template <class T>
    static void note(const BaModelData& md, const std::vector<T*>& vec) {
        if (!md.m_listsInStepAt) return;
        BaModelData::VectorPlace& p = md.m_listsInStepAt[kindOf(static_cast<T*>(nullptr))];
        p.block = vec.data();
        p.size = vec.size();
        p.room = vec.capacity();
        p.known = true;
    }
    template <class T>
    static void forget(const BaModelData& md, const std::vector<T*>&) {
        if (md.m_listsInStepAt) md.m_listsInStepAt[kindOf(static_cast<T*>(nullptr))].known = false;
    }
    // Every kind, when lists may have lost elements the vectors hold (bodies removed).
    static void forgetAll(const BaModelData& md) {
        if (!md.m_listsInStepAt) return;
        for (size_t k = 0; k < 7; ++k) md.m_listsInStepAt[k].known = false;
    }
    // Every kind as it stands (a model just emptied: no bodies, empty vectors).
    static void noteAll(const BaModelData& md) {
        note(md, md.polygons);
        note(md, md.texturedPolygons);
        note(md, md.flexiblePolygons);
        note(md, md.tMeshes);
        note(md, md.texturedTMeshes);
        note(md, md.lines);
        note(md, md.bones);
    }
};

// Notes, once an operation that keeps one kind's lists in step is done, the vector's new
// place, when the place was known as it began (an operation never makes lists that were out
// of step look in step).
template <class T>
class KeepInStep {
public:
    KeepInStep(const BaModelData& md, const std::vector<T*>& vec)
        : m_md(md), m_vec(vec), m_known(BodyListSteps::inStep(md, vec)) {}
    ~KeepInStep() {
        if (!m_keep)
            BodyListSteps::forget(m_md, m_vec);
        else if (m_known)
            BodyListSteps::note(m_md, m_vec);
    }
    KeepInStep(const KeepInStep&) = delete;
    KeepInStep& operator=(const KeepInStep&) = delete;
    bool known() const { return m_known; }
    // The operation left the lists out of step after all: the place is forgotten.
    void lost() { m_keep = false; }

private:
    const BaModelData& m_md;
    const std::vector<T*>& m_vec;
    bool m_known;
    bool m_keep = true;
};

// One kind brought in step in full, and its place noted.
template <class T>
bool syncBodyList(const BaModelData& md, const std::vector<T*>& vec) {
    const bool inStep = syncBodyList(md.bodies, vec);
    BodyListSteps::note(md, vec);
    return inStep;
}

// One kind brought in step only when its vector moved since the lists were last in step with
// it (BodyListSteps): what a call about one body pays, O(1) while nothing moved.
template <class T>
void syncMovedBodyList(const BaModelData& md, const std::vector<T*>& vec) {
    if (!BodyListSteps::inStep(md, vec)) syncBodyList(md, vec);
}

// The seven kinds brought in step; true when they were already. The bodies are objects of
// their own that the table points at, so a walk handed the model as const brings their
// derived lists in step too (no other state of the model changes). A walk over the whole
// model pays this in full whatever moved: one sort per kind, O(log n) per element it visits
// anyway, and a list edited by hand is brought in step too.
inline bool syncBodyLists(const BaModelData& md) {
    bool inStep = syncBodyList(md, md.polygons);
    inStep &= syncBodyList(md, md.texturedPolygons);
    inStep &= syncBodyList(md, md.flexiblePolygons);
    inStep &= syncBodyList(md, md.tMeshes);
    inStep &= syncBodyList(md, md.texturedTMeshes);
    inStep &= syncBodyList(md, md.lines);
    inStep &= syncBodyList(md, md.bones);
    return inStep;
}

// The same for a call about one body: each kind only when its vector moved.
inline void syncMovedBodyLists(const BaModelData& md) {
    syncMovedBodyList(md, md.polygons);
    syncMovedBodyList(md, md.texturedPolygons);
    syncMovedBodyList(md, md.flexiblePolygons);
    syncMovedBodyList(md, md.tMeshes);
    syncMovedBodyList(md, md.texturedTMeshes);
    syncMovedBodyList(md, md.lines);
    syncMovedBodyList(md, md.bones);
}

// Calls f(vector) for each of the seven element vectors that name a body.
template <class F>
void forEachElementVector(BaModelData& md, F f) {
    f(md.polygons);
    f(md.texturedPolygons);
    f(md.flexiblePolygons);
    f(md.tMeshes);
    f(md.texturedTMeshes);
    f(md.lines);
    f(md.bones);
}

// Calls f(vertex array) for every element of the model that has vertices.
template <class F>
void forEachVertexArray(BaModelData& md, F f) {
    for (BaPolygon* e : md.polygons)
        if (e) f(e->vertices);
    for (BaTexturedPolygon* e : md.texturedPolygons)
        if (e) f(e->vertices);
    for (BaFlexiblePolygon* e : md.flexiblePolygons)
        if (e) f(e->vertices);
    for (BaTMesh* e : md.tMeshes)
        if (e) f(e->vertices);
    for (BaTexturedTMesh* e : md.texturedTMeshes)
        if (e) f(e->vertices);
    for (BaLine* e : md.lines)
        if (e) f(e->vertices);
}

// The same over the elements a body lists.
template <class F>
void forEachBodyVertexArray(BaBody& body, F f) {
    for (uint64_t i = 0; i < body.polygonList.used(); ++i)
        if (BaPolygon* e = body.polygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.texturedPolygonList.used(); ++i)
        if (BaTexturedPolygon* e = body.texturedPolygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.flexiblePolygonList.used(); ++i)
        if (BaFlexiblePolygon* e = body.flexiblePolygonList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.tmeshList.used(); ++i)
        if (BaTMesh* e = body.tmeshList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.texturedTMeshList.used(); ++i)
        if (BaTexturedTMesh* e = body.texturedTMeshList.slots[i]) f(e->vertices);
    for (uint64_t i = 0; i < body.lineList.used(); ++i)
        if (BaLine* e = body.lineList.slots[i]) f(e->vertices);
}

// The bodies of a subtree, each before its children, children in order. Kept off the call
// stack, and a body met twice (children lists that loop) is not walked again, so that no
// tree, however deep or broken, overflows the stack or hangs.
inline void collectSubtree(BaBody* top, std::vector<BaBody*>& out) {
    if (!top) return;
    // A body is marked in a slot by its id, counted from the top's: the table gives every
    // body of a model an id of its own, and a subtree's ids mostly follow its top's. The
    // slots reach no further than a few times the bodies met, so the marks stay linear in
    // the walk; a body outside them, or whose slot another body holds, goes in a tree set.
    const int base = top->id();
    std::vector<const BaBody*> slotOwner;
    std::set<const BaBody*> others;
    auto firstVisit = [&](const BaBody* body) {
        const long long offset = static_cast<long long>(body->id()) - base;
        if (offset < 0 || offset >= 4 * static_cast<long long>(out.size()) + 4096) return others.insert(body).second;
        const auto slot = static_cast<size_t>(offset);
        if (slot >= slotOwner.size()) slotOwner.resize(slot + 1, nullptr);
        if (!slotOwner[slot]) {
            // Met before while its slot lay beyond the reach of the slots.
            if (!others.empty() && others.count(body)) return false;
            slotOwner[slot] = body;
            return true;
        }
        return slotOwner[slot] != body && others.insert(body).second;
    };
    std::vector<BaBody*> stack{top};
    while (!stack.empty()) {
        BaBody* body = stack.back();
        stack.pop_back();
        if (!firstVisit(body)) continue;
        out.push_back(body);
        for (int i = body->childCount() - 1; i >= 0; --i)
            if (auto* c = static_cast<BaBody*>(body->child(i))) stack.push_back(c);
    }
}

// Marks the bodies whose parent ids lead round in a cycle (not those that merely lead
// into one). Linear in the table's size.
inline std::vector<char> findParentCycles(const BtDArray<BaBody*>& bodies, int* firstCyclic) {
    const int n = bodies.count;
    enum : char { kNew = 0, kOnPath = 1, kDone = 2, kCyclic = 3 };
    std::vector<char> state(n > 0 ? n : 0, kNew);
    std::vector<int> path;
    *firstCyclic = -1;
    for (int start = 1; start < n; ++start) {
        if (!bodies.data[start] || state[start] != kNew) continue;
        path.clear();
        int id = start;
        for (;;) {
            state[id] = kOnPath;
            path.push_back(id);
            int parent = bodies.data[id]->parentId();
            if (parent <= 0 || parent >= n || !bodies.data[parent] || state[parent] == kDone ||
                state[parent] == kCyclic)
                break;
            if (state[parent] == kOnPath) {
                // The path from `parent` onwards is the cycle.
                auto it = std::find(path.begin(), path.end(), parent);
                for (; it != path.end(); ++it) {
                    state[*it] = kCyclic;
                    if (*firstCyclic < 0 || *it < *firstCyclic) *firstCyclic = *it;
                }
                break;
            }
            id = parent;
        }
        for (int p : path)
            if (state[p] == kOnPath) state[p] = kDone;
    }
    std::vector<char> cyclic(state.size(), 0);
    for (size_t i = 0; i < state.size(); ++i) cyclic[i] = state[i] == kCyclic;
    return cyclic;
}

// Membership of body ids with constant-time look-up: ids are bounded by the body table,
// so a flag per id is cheaper than a tree search per vertex effect. The flags reach no
// further than the largest id a body table holds: a caller's set may name any int, and a
// flag per id up to INT_MAX would be gigabytes. Ids outside go in a tree set.
class IdFlags {
public:
    // Any range of ids, in any order.
    template <class Ids>
    explicit IdFlags(const Ids& ids) {
        int highest = -1;
        for (int id : ids)
            if (id <= BaMaxBodyId) highest = std::max(highest, id);
        if (highest >= 0) m_flags.assign(static_cast<size_t>(highest) + 1, 0);
        for (int id : ids)
            if (inFlags(id))
                m_flags[static_cast<size_t>(id)] = 1;
            else
                m_others.insert(id);
    }
    bool contains(int id) const {
        if (!inFlags(id)) return !m_others.empty() && m_others.count(id) != 0;
        return static_cast<size_t>(id) < m_flags.size() && m_flags[static_cast<size_t>(id)];
    }

private:
    static bool inFlags(int id) { return id >= 0 && id <= BaMaxBodyId; }

    std::vector<char> m_flags;
    std::set<int> m_others;  // negative ids and ids above BaMaxBodyId
};

// The names of a model's materials while copies are added to it under names no material
// has: the first material of each name, found without a walk of the list, and per base
// name the number to try next, so that giving many copies of one name "_2", "_3", ...
// stays linear (names are only added while it is in use, so a number once taken stays so).
class MaterialNames {
public:
    explicit MaterialNames(const BaModelData& md) {
        for (BtListIterator<BaMaterial*> it(md.materials); it; ++it)
            if (*it) add(*it);
    }
    // The first material (in list order) with that name; null when none.
    const BaMaterial* find(const BtStr& name) const {
        if (name.isNull()) return m_firstNull;
        auto it = m_first.find(key(name));
        return it == m_first.end() ? nullptr : it->second;
    }
    bool has(const std::string& name) const { return m_first.count(name) != 0; }
    // A material just appended to the model.
    void add(const BaMaterial* material) {
        if (material->name.isNull()) {
            if (!m_firstNull) m_firstNull = material;
        } else {
            m_first.emplace(key(material->name), material);
        }
    }
    // The first of base "_2", base "_3", ... that no material has.
    std::string numbered(std::string base) {
        int& n = m_next.try_emplace(base, 2).first->second;
        for (;; ++n) {
            std::string candidate = base + "_" + std::to_string(n);
            if (!has(candidate)) {
                ++n;
                return candidate;
            }
        }
    }
    static std::string key(const BtStr& name) {
        return name.isNull() ? std::string() : std::string(name.c_str(), static_cast<size_t>(name.length()));
    }

private:
    std::unordered_map<std::string, const BaMaterial*> m_first;
    const BaMaterial* m_firstNull = nullptr;
    std::unordered_map<std::string, int> m_next;
};

}  // namespace bamd
