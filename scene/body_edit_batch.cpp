#include "scene/body_edit_batch.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "scene/model.h"
#include "scene/model_edit.h"

namespace {

bool hasFlexEffects(const BagVertex& v) {
    for (int k = 0; k < v.effects.count; ++k)
        if (v.effects.data[k]->kind == Ba_VertexEffect::Flex || v.effects.data[k]->kind == Ba_VertexEffect::Flex2)
            return true;
    return false;
}

}  // namespace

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
                if (auto r = m_renameAt.find(renameKey); r != m_renameAt.end() && r->second >= cursor)
                    best = std::min(best, r->second);
            if (auto d = m_dropAt.find(dropKey); d != m_dropAt.end() && d->second >= cursor)
                best = std::min(best, d->second);
        }
        if (best >= end) return canonical;
        const Event& ev = m_log[static_cast<size_t>(best)];
        if (ev.rename) {
            v->moveFlexWeight(ev.id, ev.to, own, flexBody, flexBody);
            canonical = true;
        } else {
            v->removeFlexEffectsFor(ev.id, storedParent);
            canonical = false;
        }
        cursor = best + 1;
    }
}

void BagBodyEditBatch::noteKeys(BodyState& st, BagVertex* v, int flexBody) {
    for (int k = 0; k < v->effects.count; ++k) {
        const Bag_VertexEffect* e = v->effects.data[k];
        if (e->kind == Ba_VertexEffect::Flex)
            st.byKey[flexBody].push_back(v);
        else if (e->kind == Ba_VertexEffect::Flex2)
            st.byKey[static_cast<const BagVertexFlex2Effect*>(e)->body].push_back(v);
    }
}

void BagBodyEditBatch::sync(BagBody* x) {
    BodyState& st = m_state[x];
    if (x->vertices.count < st.seen) {
        // The list was compacted: everything is sorted in again.
        st.seen = 0;
        st.pending.clear();
        st.byKey.clear();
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

    std::vector<BagVertex*> known;
    std::unordered_set<BagVertex*> picked;
    // The lists of the bodies the new steps name, found from whichever is shorter: the
    // steps or the lists.
    auto take = [&](std::vector<BagVertex*>& list) {
        for (BagVertex* v : list)
            if (picked.insert(v).second) known.push_back(v);
        list.clear();
    };
    if (static_cast<size_t>(end - st.pos) < st.byKey.size()) {
        for (int i = st.pos; i < end; ++i) {
            const Event& ev = m_log[static_cast<size_t>(i)];
            if (ev.rename && !renames) continue;
            if (auto it = st.byKey.find(ev.id); it != st.byKey.end()) take(it->second);
        }
    } else {
        for (auto& [key, list] : st.byKey) {
            bool named = false;
            if (renames)
                if (auto r = m_renameAt.find(key); r != m_renameAt.end() && r->second >= st.pos) named = true;
            if (auto d = m_dropAt.find(key); d != m_dropAt.end() && d->second >= st.pos) named = true;
            if (named) take(list);
        }
    }
    std::vector<BagVertex*> pending;
    {
        std::unordered_set<BagVertex*> once;
        for (BagVertex* v : st.pending)
            if (once.insert(v).second) pending.push_back(v);
        st.pending.clear();
    }
    if (!anyRename) {
        // Only drops: a vertex of unknown order stays so.
        for (BagVertex* v : pending) {
            picked.erase(v);
            applySteps(v, st.pos, false, renames, own, flexBody, storedParent);
            st.pending.push_back(v);
        }
    } else {
        for (BagVertex* v : pending) {
            picked.erase(v);
            if (applySteps(v, st.pos, false, renames, own, flexBody, storedParent))
                noteKeys(st, v, flexBody);
            else if (hasFlexEffects(*v))
                st.pending.push_back(v);
        }
    }
    for (BagVertex* v : known) {
        if (!picked.count(v)) continue;  // was pending as well, and is done
        if (applySteps(v, st.pos, true, renames, own, flexBody, storedParent))
            noteKeys(st, v, flexBody);
        else if (hasFlexEffects(*v))
            st.pending.push_back(v);
    }
    st.pos = end;
}

void BagBodyEditBatch::finishTarget(BagBody* b) {
    if (!m_targets.erase(b)) return;
    sync(b);
    // What the last commit, normals and refresh of a move into the body left: every record
    // holds its vertex's current place.
    b->rebuildEffectVertices();
    b->recomputeNormals();
    b->refreshGeometry();
    b->storeEffectVertexRest();
}

void BagBodyEditBatch::moveGeometry(BagBody* from, BagBody* to, const BtCoordSystem& m) {
    if (!from || !to || from == to) return;
    finishTarget(from);
    sync(from);
    sync(to);
    BagMoveElementsInto(from, to, m, to->id());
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
    m_renameAt[from->id()] = seq;
    m_targets.insert(to);
    m_targets.insert(from);
}

bool BagBodyEditBatch::removeBody(BagBody* r) {
    if (!r || r->id() == 0 || m_gone.count(r)) return false;
    const int id = r->id();
    BagBody* q = m_model.body(r->parentId());
    if (!q) return false;
    m_model.removeMusclesOf(id);
    // The children move up in id order, as the model's walk over its table finds them, each
    // first dropping its weights towards the removed body.
    std::vector<BagBody*> moving;
    liveChildren(r, moving);
    std::sort(moving.begin(), moving.end(), [](const BagBody* a, const BagBody* b) { return a->id() < b->id(); });
    for (BagBody* x : moving) sync(x);
    const int seq = static_cast<int>(m_log.size());
    m_log.push_back({false, id, 0});
    m_dropAt[id] = seq;
    for (BagBody* x : moving) {
        // The drop is made here, before the child's parent changes; the vertices it
        // touched, and those weighing towards the new parent, lose their known order.
        x->removeFlexEffectsFor(id);
        BodyState& st = m_state[x];
        st.pos = seq + 1;
        for (int key : {id, q->id()}) {
            auto it = st.byKey.find(key);
            if (it == st.byKey.end()) continue;
            for (BagVertex* v : it->second) st.pending.push_back(v);
            st.byKey.erase(it);
        }
        x->parentBody = q;
        x->owner = q->owner;
        x->storedParentId = q->id();
        q->children.append(x);
    }
    r->children.setCount(0);
    m_gone.insert(r);
    m_targets.erase(r);
    m_leftBy.push_back(q);
    m_model.bodies.data[id] = nullptr;
    m_model.trimBodyTable();
    --m_model.bodyCount;
    // Nothing reaches a removed body again but its address in child lists (compared, never
    // followed): it goes now, so that its memory serves the rest of the batch.
    m_state.erase(r);
    r->parentBody = nullptr;
    r->storedParentId = -1;
    delete r;
    return true;
}

void BagBodyEditBatch::liveChildren(const BagBody* b, std::vector<BagBody*>& out) const {
    out.clear();
    for (int c = 0; c < b->children.count; ++c) {
        BagBody* x = b->children.data[c];
        if (x && !m_gone.count(x)) out.push_back(x);
    }
}

void BagBodyEditBatch::finish() {
    if (m_finished) return;
    m_finished = true;
    // A body's state goes once the body is up to date: only a target is synced again.
    for (int i = 0; i < m_model.bodies.count; ++i) {
        BagBody* b = m_model.bodies.data[i];
        if (!b) continue;
        sync(b);
        if (!m_targets.count(b)) m_state.erase(b);
    }
    for (int i = 0; i < m_model.bodies.count; ++i) {
        BagBody* b = m_model.bodies.data[i];
        if (!b) continue;
        finishTarget(b);
        m_state.erase(b);
    }
    m_targets.clear();
    // A parent of many removed children is listed once per removal: its list is
    // compacted once.
    std::unordered_set<const BagBody*> compacted;
    for (BagBody* q : m_leftBy) {
        if (m_gone.count(q) || !compacted.insert(q).second) continue;
        int kept = 0;
        for (int c = 0; c < q->children.count; ++c)
            if (q->children.data[c] && !m_gone.count(q->children.data[c]))
                q->children.data[kept++] = q->children.data[c];
        q->children.setCount(kept);
    }
    m_leftBy.clear();
    m_gone.clear();
    // Rest systems depend only on the bases and the final tree: one walk from each root.
    for (int i = 0; i < m_model.bodies.count; ++i)
        if (m_model.bodies.data[i] && !m_model.bodies.data[i]->parentBody) m_model.bodies.data[i]->updateGlobal();
    m_log.clear();
    m_renames.clear();
    m_renameAt.clear();
    m_dropAt.clear();
    m_state.clear();
}
