#include "scene/body_edit_batch.h"

#include <algorithm>
#include <climits>

#include "scene/model.h"
#include "scene/model_edit.h"

namespace {

bool hasFlexEffects(const BagVertex& v) {
    for (int k = 0; k < v.effects.count; ++k)
        if (v.effects.data[k]->kind == Ba_VertexEffect::Flex || v.effects.data[k]->kind == Ba_VertexEffect::Flex2)
            return true;
    return false;
}

// Sorted by address and each once: the steps change each vertex on its own, so the order in
// which a body's vertices take them does not matter.
void sortUnique(std::vector<BagVertex*>& vs) {
    std::sort(vs.begin(), vs.end());
    vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
}

}  // namespace

void BagBodyEditBatch::BodyState::reset() {
    pos = 0;
    seen = 0;
    pending.clear();
    byKey.clear();
    listed.clear();
    listedLive = 0;
}

void BagBodyEditBatch::BodyState::add(int key, BagVertex* v) {
    // Taken lists leave their entries behind: once they are most of the array, and the
    // array has outgrown the key table (the copy walks every slot of it), the live ones
    // are copied to its front, in list order. A body weighed towards many bodies, with few
    // of its vertices listed at a time, would otherwise walk its whole table every few adds.
    if (listed.size() >= 64 && listed.size() > 2 * listedLive && listed.size() >= byKey.size()) {
        std::vector<std::pair<BagVertex*, int>> kept;
        kept.reserve(listedLive * 2);
        byKey.forEach([&](int, KeyList& list) {
            if (list.head < 0) return;
            const int first = static_cast<int>(kept.size());
            for (int e = list.head; e >= 0; e = listed[static_cast<std::size_t>(e)].second)
                kept.emplace_back(listed[static_cast<std::size_t>(e)].first, static_cast<int>(kept.size()) + 1);
            kept.back().second = -1;
            list.head = first;
            list.tail = static_cast<int>(kept.size()) - 1;
        });
        listed.swap(kept);
    }
    KeyList& list = byKey.insert(key, KeyList{});
    const int e = static_cast<int>(listed.size());
    listed.emplace_back(v, -1);
    if (list.head < 0)
        list.head = e;
    else
        listed[static_cast<std::size_t>(list.tail)].second = e;
    list.tail = e;
    ++listedLive;
}

template <class F>
void BagBodyEditBatch::BodyState::take(KeyList& list, F f) {
    for (int e = list.head; e >= 0; e = listed[static_cast<std::size_t>(e)].second) {
        f(listed[static_cast<std::size_t>(e)].first);
        --listedLive;
    }
    list.head = list.tail = -1;
}

void BagBodyEditBatch::setAt(std::vector<int>& byId, int id, int value) {
    if (static_cast<std::size_t>(id) >= byId.size()) byId.resize(static_cast<std::size_t>(id) + 1, -1);
    byId[static_cast<std::size_t>(id)] = value;
}

bool BagBodyEditBatch::isTarget(const BagBody* b) const {
    const auto id = static_cast<std::size_t>(b->id());
    return id < m_target.size() && m_target[id];
}

void BagBodyEditBatch::setTarget(const BagBody* b, bool on) {
    const auto id = static_cast<std::size_t>(b->id());
    if (id >= m_target.size()) {
        if (!on) return;
        m_target.resize(id + 1, 0);
    }
    m_target[id] = on;
}

BagBodyEditBatch::BodyState* BagBodyEditBatch::findState(const BagBody* b) {
    const int slot = at(m_stateAt, b->id());
    return slot < 0 ? nullptr : &m_states[static_cast<std::size_t>(slot)];
}

BagBodyEditBatch::BodyState& BagBodyEditBatch::stateOf(const BagBody* b) {
    if (BodyState* st = findState(b)) return *st;
    int slot;
    if (!m_freeStates.empty()) {
        slot = m_freeStates.back();
        m_freeStates.pop_back();
    } else {
        slot = static_cast<int>(m_states.size());
        m_states.emplace_back();
    }
    setAt(m_stateAt, b->id(), slot);
    return m_states[static_cast<std::size_t>(slot)];
}

void BagBodyEditBatch::releaseState(const BagBody* b) {
    const int slot = at(m_stateAt, b->id());
    if (slot < 0) return;
    m_states[static_cast<std::size_t>(slot)].reset();
    m_freeStates.push_back(slot);
    m_stateAt[static_cast<std::size_t>(b->id())] = -1;
}

bool BagBodyEditBatch::applySteps(BagVertex* v, int cursor, bool canonical, bool renames, int own, int flexBody,
                                  int storedParent) {
    // Each rename rewrites the weights in their canonical order even where it moves none,
    // so for a vertex not known to be in that order the next rename is taken whatever it
    // names; otherwise only the steps naming a body the vertex weighs towards change it.
    const int end = static_cast<int>(m_log.size());
    for (;;) {
        int best = INT_MAX;
        if (renames && !canonical) {
            auto it = std::lower_bound(m_renames.begin(), m_renames.end(), cursor);
            if (it != m_renames.end()) best = *it;
        }
        for (int k = 0; k < v->effects.count; ++k) {
            const Bag_VertexEffect* e = v->effects.data[k];
            int renameKey, dropKey;
            if (e->kind == Ba_VertexEffect::Flex) {
                renameKey = flexBody;
                dropKey = storedParent;
            } else if (e->kind == Ba_VertexEffect::Flex2) {
                renameKey = dropKey = static_cast<const BagVertexFlex2Effect*>(e)->body;
            } else {
                continue;
            }
            if (renames)
                if (const int r = at(m_renameAt, renameKey); r >= cursor) best = std::min(best, r);
            if (const int d = at(m_dropAt, dropKey); d >= cursor) best = std::min(best, d);
        }
        if (best >= end) return canonical;
        const Event& ev = m_log[static_cast<size_t>(best)];
        if (ev.rename) {
            v->moveFlexWeight(ev.id, ev.to, own, flexBody, flexBody);
            canonical = true;
        } else {
            noteDropped(m_model.body(own), m_dropOf[static_cast<size_t>(best)],
                        v->removeFlexEffectsFor(ev.id, storedParent));
            canonical = false;
        }
        cursor = best + 1;
    }
}

void BagBodyEditBatch::noteKeys(BodyState& st, BagVertex* v, int flexBody) {
    for (int k = 0; k < v->effects.count; ++k) {
        const Bag_VertexEffect* e = v->effects.data[k];
        if (e->kind == Ba_VertexEffect::Flex)
            st.add(flexBody, v);
        else if (e->kind == Ba_VertexEffect::Flex2)
            st.add(static_cast<const BagVertexFlex2Effect*>(e)->body, v);
    }
}

void BagBodyEditBatch::syncState(BagBody* x, BodyState& st) {
    if (x->vertices.count < st.seen) {
        // The list was compacted: everything is sorted in again.
        const int pos = st.pos;
        st.reset();
        st.pos = pos;
    }
    for (; st.seen < x->vertices.count; ++st.seen)
        if (BagVertex* v = x->vertices.data[st.seen]; v && hasFlexEffects(*v)) st.pending.push_back(v);
    const int end = static_cast<int>(m_log.size());
    if (st.pos >= end) return;
    // Renames reach every body but the reference body (the model's loop starts at 1);
    // drops reach every body.
    const bool renames = x->id() != 0;
    const int own = x->id();
    const int flexBody = x->parentId();
    const int storedParent = x->storedParentId;
    const bool anyRename = renames && std::lower_bound(m_renames.begin(), m_renames.end(), st.pos) != m_renames.end();

    // The lists of the bodies the new steps name, found from whichever is shorter: the
    // steps or the lists.
    m_known.clear();
    auto collect = [&](BagVertex* v) { m_known.push_back(v); };
    if (static_cast<size_t>(end - st.pos) < st.byKey.size()) {
        for (int i = st.pos; i < end; ++i) {
            const Event& ev = m_log[static_cast<size_t>(i)];
            if (ev.rename && !renames) continue;
            if (KeyList* list = st.byKey.find(ev.id)) st.take(*list, collect);
        }
    } else {
        st.byKey.forEach([&](int key, KeyList& list) {
            if (list.head < 0) return;
            if ((renames && at(m_renameAt, key) >= st.pos) || at(m_dropAt, key) >= st.pos) st.take(list, collect);
        });
    }
    m_pendingNow.swap(st.pending);
    st.pending.clear();
    sortUnique(m_pendingNow);
    // The listed vertices that are pending as well take the steps once, as pending.
    sortUnique(m_known);
    m_known.erase(
        std::remove_if(m_known.begin(), m_known.end(),
                       [&](BagVertex* v) { return std::binary_search(m_pendingNow.begin(), m_pendingNow.end(), v); }),
        m_known.end());
    if (!anyRename) {
        // Only drops: a vertex of unknown order stays so.
        for (BagVertex* v : m_pendingNow) {
            applySteps(v, st.pos, false, renames, own, flexBody, storedParent);
            st.pending.push_back(v);
        }
    } else {
        for (BagVertex* v : m_pendingNow) {
            if (applySteps(v, st.pos, false, renames, own, flexBody, storedParent))
                noteKeys(st, v, flexBody);
            else if (hasFlexEffects(*v))
                st.pending.push_back(v);
        }
    }
    for (BagVertex* v : m_known) {
        if (applySteps(v, st.pos, true, renames, own, flexBody, storedParent))
            noteKeys(st, v, flexBody);
        else if (hasFlexEffects(*v))
            st.pending.push_back(v);
    }
    st.pos = end;
}

void BagBodyEditBatch::finishTarget(BagBody* b) {
    if (!isTarget(b)) return;
    setTarget(b, false);
    sync(b);
    // What the last commit, normals and refresh of a move into the body left: every record
    // holds its vertex's current place.
    b->rebuildEffectVertices();
    b->recomputeNormals();
    b->refreshGeometry();
    b->storeEffectVertexRest();
}

void BagBodyEditBatch::moveGeometry(BagBody* from, BagBody* to, const BtCoordSystem& m) {
    if (!from || !to) return;
    finishTarget(from);
    sync(from);
    if (from == to) {
        // As the model's move into the same body: the vertices move, the elements stay.
        BagTransformBodyVertices(from, m);
        setTarget(from, true);
        return;
    }
    sync(to);
    BagMoveElementsInto(from, to, m, to->id());
    // The weights dropped from the moved vertices are the target's to keep or lose now.
    if (static_cast<size_t>(from->id()) < m_tallyOf.size() && !m_tallyOf[static_cast<size_t>(from->id())].empty()) {
        auto& gone = m_tallyOf[static_cast<size_t>(from->id())];
        if (static_cast<size_t>(to->id()) >= m_tallyOf.size()) m_tallyOf.resize(static_cast<size_t>(to->id()) + 1);
        auto& kept = m_tallyOf[static_cast<size_t>(to->id())];
        kept.insert(kept.end(), gone.begin(), gone.end());
        gone.clear();
    }
    // The new vertices join in the set's order, as a commit adds them; the records of the
    // vertices with effects are made once, at the end.
    const int start = to->vertices.count;
    to->vertices.setCount(start + to->vertexSet.count, nullptr);
    BtSortedSetIterator it;
    it.begin(&to->vertexSet);
    int k = start;
    while (void* p = it.next()) to->vertices.data[k++] = static_cast<BagVertex*>(p);
    to->vertices.setCount(k);
    to->vertexSet.clear();
    to->elements.setCount(to->usedElementCount);
    // updateBodyIdReferences(to's parent, from, to's parent, to) for every body.
    const int seq = static_cast<int>(m_log.size());
    m_log.push_back({true, from->id(), to->id()});
    m_renames.push_back(seq);
    setAt(m_renameAt, from->id(), seq);
    setTarget(to, true);
    setTarget(from, true);
}

bool BagBodyEditBatch::removeBody(BagBody* r) {
    if (!r || r->id() == 0 || removed(r)) return false;
    const int id = r->id();
    BagBody* q = m_model.body(r->parentId());
    if (!q) return false;
    m_model.removeMusclesOf(id);
    // The children move up in id order, as the model's walk over its table finds them, each
    // first dropping its weights towards the removed body.
    liveChildren(r, m_moving);
    std::sort(m_moving.begin(), m_moving.end(), [](const BagBody* a, const BagBody* b) { return a->id() < b->id(); });
    for (BagBody* x : m_moving) sync(x);
    const int seq = static_cast<int>(m_log.size());
    m_log.push_back({false, id, 0});
    setAt(m_dropAt, id, seq);
    m_dropOf.resize(m_log.size(), -1);
    m_dropOf[static_cast<size_t>(seq)] = static_cast<int>(m_dropped.size());
    m_dropped.emplace_back(r->bodyName, 0);
    for (BagBody* x : m_moving) {
        // The drop is made here, before the child's parent changes; the vertices it
        // touched, and those weighing towards the new parent, lose their known order.
        noteDropped(x, static_cast<int>(m_dropped.size()) - 1, x->removeFlexEffectsFor(id));
        BodyState& st = stateOf(x);
        st.pos = seq + 1;
        for (int key : {id, q->id()})
            if (KeyList* list = st.byKey.find(key)) st.take(*list, [&](BagVertex* v) { st.pending.push_back(v); });
        x->parentBody = q;
        x->owner = q->owner;
        x->storedParentId = q->id();
        q->children.append(x);
    }
    // The vertices of a removed body go with it: what was dropped from them is not counted.
    if (static_cast<size_t>(id) < m_tallyOf.size()) {
        for (const auto& [entry, weights] : m_tallyOf[static_cast<size_t>(id)])
            m_dropped[static_cast<size_t>(entry)].second -= weights;
        m_tallyOf[static_cast<size_t>(id)].clear();
    }
    r->children.setCount(0);
    m_gone.insert(r, 1);
    setTarget(r, false);
    m_leftBy.push_back(q);
    m_model.bodies.data[id] = nullptr;
    m_model.trimBodyTable();
    --m_model.bodyCount;
    // Nothing reaches a removed body again but its address in child lists (compared, never
    // followed): it goes now, so that its memory serves the rest of the batch.
    releaseState(r);
    r->parentBody = nullptr;
    r->storedParentId = -1;
    delete r;
    return true;
}

void BagBodyEditBatch::liveChildren(const BagBody* b, std::vector<BagBody*>& out) const {
    out.clear();
    for (int c = 0; c < b->children.count; ++c) {
        BagBody* x = b->children.data[c];
        if (x && !removed(x)) out.push_back(x);
    }
}

void BagBodyEditBatch::noteDropped(const BagBody* x, int entry, int weights) {
    if (weights <= 0 || !x || x->id() < 0) return;
    m_dropped[static_cast<size_t>(entry)].second += weights;
    const auto id = static_cast<size_t>(x->id());
    if (id >= m_tallyOf.size()) m_tallyOf.resize(id + 1);
    m_tallyOf[id].emplace_back(entry, weights);
}

std::vector<std::pair<BtStr, int>> BagBodyEditBatch::droppedWeights() const {
    std::vector<std::pair<BtStr, int>> out;
    for (const auto& entry : m_dropped)
        if (entry.second > 0) out.push_back(entry);
    return out;
}

void BagBodyEditBatch::finish() {
    if (m_finished) return;
    m_finished = true;
    // A body's state goes once the body is up to date: only a target is synced again. A
    // body without state is synced in a scratch state that the next one reuses.
    for (int i = 0; i < m_model.bodies.count; ++i) {
        BagBody* b = m_model.bodies.data[i];
        if (!b) continue;
        if (BodyState* st = findState(b)) {
            syncState(b, *st);
            if (!isTarget(b)) releaseState(b);
        } else if (isTarget(b)) {
            sync(b);
        } else {
            m_scratch.reset();
            syncState(b, m_scratch);
        }
    }
    for (int i = 0; i < m_model.bodies.count; ++i) {
        BagBody* b = m_model.bodies.data[i];
        if (!b) continue;
        finishTarget(b);
        releaseState(b);
    }
    m_target.clear();
    // A parent of many removed children is listed once per removal: its list is
    // compacted once.
    std::vector<char> compacted(static_cast<size_t>(m_model.bodies.count), 0);
    for (BagBody* q : m_leftBy) {
        if (removed(q)) continue;
        const auto qid = static_cast<size_t>(q->id());
        if (qid < compacted.size()) {
            if (compacted[qid]) continue;
            compacted[qid] = 1;
        }
        int kept = 0;
        for (int c = 0; c < q->children.count; ++c)
            if (q->children.data[c] && !removed(q->children.data[c])) q->children.data[kept++] = q->children.data[c];
        q->children.setCount(kept);
    }
    m_leftBy.clear();
    m_gone = GoneSet();
    // Rest systems depend only on the bases and the final tree: one walk from each root.
    for (int i = 0; i < m_model.bodies.count; ++i)
        if (m_model.bodies.data[i] && !m_model.bodies.data[i]->parentBody) m_model.bodies.data[i]->updateGlobal();
    m_log.clear();
    m_dropOf.clear();
    m_tallyOf.clear();
    m_renames.clear();
    m_renameAt.clear();
    m_dropAt.clear();
    m_states.clear();
    m_stateAt.clear();
    m_freeStates.clear();
    m_scratch = BodyState();
}
