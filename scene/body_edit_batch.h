// BagBodyEditBatch: a run of geometry moves and body removals on a scene model, each with the
// result BagModel::moveGeometry (target ids) and BagModel::removeBody give, in time linear in
// the model rather than in the model per step.
#pragma once

#include <cstddef>
#include <deque>
#include <utility>
#include <vector>

#include "scene/flat_table.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BagBody;
class BagModel;
class BagVertex;

// The parts of a step that reach over the whole model are not done at the step:
// - the skin-weight renames (a moved body's weights go to the target) and drops (a removed
//   body's weights go) are logged, and a body's vertices take the steps that concern them,
//   in order, only when the body is next touched or at finish();
// - a removed body is deleted at once, but leaves its parent's child list at finish();
// - the targets' vertex records, normals and render data, and the rest systems of the
//   tree, are made at finish() (or before a target's geometry moves on), from the state
//   the last step left.
// Between steps the model is only partly updated: callers walk it through the batch
// (liveChildren) and read nothing else of it until finish(), which the destructor calls.
// What the batch keeps per body is indexed by body id (ids stay bounded by the body table,
// which a batch never grows), so that no look-up of it hashes.
class BagBodyEditBatch {
public:
    explicit BagBodyEditBatch(BagModel& model) : m_model(model) {}
    ~BagBodyEditBatch() { finish(); }
    BagBodyEditBatch(const BagBodyEditBatch&) = delete;
    BagBodyEditBatch& operator=(const BagBodyEditBatch&) = delete;

    // moveGeometry(from, to, m, true).
    void moveGeometry(BagBody* from, BagBody* to, const BtCoordSystem& m);
    // removeBody(r->id()): false, changing nothing, for the reference body or a body
    // without parent.
    bool removeBody(BagBody* r);
    // The children of b that are not removed, in list order.
    void liveChildren(const BagBody* b, std::vector<BagBody*>& out) const;
    bool removed(const BagBody* b) const { return m_gone.find(b) != nullptr; }
    // Ends the batch; later calls do nothing.
    void finish();
    // In removal order, each removed body's name and the number of skin weights that tied
    // the vertices the model keeps (those of the bodies that stay, and those moved into
    // them) to it and went with it (a removal that dropped none is not listed); complete
    // once finish() has run.
    std::vector<std::pair<BtStr, int>> droppedWeights() const;

private:
    struct Event {
        bool rename;  // rename: weights towards id go to `to`; else the weights towards id go
        int id;
        int to;
    };
    // A chain of vertices through BodyState::listed; -1 ends it, and a head of -1 marks
    // an empty list.
    struct KeyList {
        int head = -1;
        int tail = -1;
    };
    // What the batch knows of a body's vertices: the first log position not yet applied;
    // the vertices whose weights may not be in canonical order (all at first, new ones,
    // and those a drop left), which every rename rewrites; and the others by the bodies
    // they weigh towards, which only the steps naming those bodies change.
    struct BodyState {
        int pos = 0;
        int seen = 0;  // vertices before this index have been sorted into the lists
        std::vector<BagVertex*> pending;
        BagFlatTable<int, KeyList> byKey;
        std::vector<std::pair<BagVertex*, int>> listed;  // a vertex and the next of its list
        std::size_t listedLive = 0;                      // entries still in a list

        void reset();
        void add(int key, BagVertex* v);
        // Hands the list's vertices to f and empties it.
        template <class F>
        void take(KeyList& list, F f);
    };
    using GoneSet = BagFlatTable<const BagBody*, char>;

    BagModel& m_model;
    std::vector<Event> m_log;
    std::vector<int> m_renames;   // log positions of the renames, ascending
    std::vector<int> m_renameAt;  // body id -> log position of its rename, -1 for none
    std::vector<int> m_dropAt;    // body id -> log position of its drop, -1 for none
    // Per removal, in order: the body's name and the weights its drop has taken so far from
    // vertices the model still holds; m_dropOf gives a drop's log position its entry.
    std::vector<std::pair<BtStr, int>> m_dropped;
    std::vector<int> m_dropOf;
    // Body id -> (entry of m_dropped, weights) taken from its vertices: they follow the
    // vertices when the body's geometry moves, and go from the counts when it is removed.
    std::vector<std::vector<std::pair<int, int>>> m_tallyOf;
    void noteDropped(const BagBody* x, int entry, int weights);
    std::deque<BodyState> m_states;
    std::vector<int> m_stateAt;  // body id -> index in m_states, -1 for none
    std::vector<int> m_freeStates;
    BodyState m_scratch;             // the state of a body synced only at finish()
    GoneSet m_gone;                  // the removed bodies' addresses (they are deleted at once)
    std::vector<BagBody*> m_leftBy;  // parents whose child lists hold removed bodies
    std::vector<char> m_target;      // body id -> a target whose records wait for finishTarget
    std::vector<BagVertex*> m_known, m_pendingNow;
    std::vector<BagBody*> m_moving;
    bool m_finished = false;

    static int at(const std::vector<int>& byId, int id) {
        return id >= 0 && static_cast<std::size_t>(id) < byId.size() ? byId[static_cast<std::size_t>(id)] : -1;
    }
    static void setAt(std::vector<int>& byId, int id, int value);
    bool isTarget(const BagBody* b) const;
    void setTarget(const BagBody* b, bool on);
    BodyState* findState(const BagBody* b);
    BodyState& stateOf(const BagBody* b);
    void releaseState(const BagBody* b);
    void sync(BagBody* x) { syncState(x, stateOf(x)); }
    void syncState(BagBody* x, BodyState& st);
    // Applies the logged steps from cursor on that concern v; true when it ends canonical.
    bool applySteps(BagVertex* v, int cursor, bool canonical, bool renames, int own, int flexBody, int storedParent);
    void noteKeys(BodyState& st, BagVertex* v, int flexBody);
    void finishTarget(BagBody* b);
};
