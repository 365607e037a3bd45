// BagBodyEditBatch: a run of geometry moves and body removals on a scene model, each with the
// result BagModel::moveGeometry (target ids) and BagModel::removeBody give, in time linear in
// the model rather than in the model per step.
#pragma once

#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "toolkit/matrix.h"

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
    bool removed(const BagBody* b) const { return m_gone.count(b) > 0; }
    // Ends the batch; later calls do nothing.
    void finish();

private:
    struct Event {
        bool rename;  // rename: weights towards id go to `to`; else the weights towards id go
        int id;
        int to;
    };
    BagModel& m_model;
    std::vector<Event> m_log;
    std::vector<int> m_renames;               // log positions of the renames, ascending
    std::unordered_map<int, int> m_renameAt;  // body id -> log position
    std::unordered_map<int, int> m_dropAt;    // body id -> log position
    // What the batch knows of a body's vertices: the first log position not yet applied;
    // the vertices whose weights may not be in canonical order (all at first, new ones,
    // and those a drop left), which every rename rewrites; and the others by the bodies
    // they weigh towards, which only the steps naming those bodies change.
    struct BodyState {
        int pos = 0;
        int seen = 0;  // vertices before this index have been sorted into the lists
        std::vector<BagVertex*> pending;
        std::unordered_map<int, std::vector<BagVertex*>> byKey;
    };
    std::unordered_map<const BagBody*, BodyState> m_state;
    std::unordered_set<const BagBody*> m_gone;  // the removed bodies' addresses
    std::vector<BagBody*> m_leftBy;             // parents whose child lists hold removed bodies
    std::unordered_set<BagBody*> m_targets;
    bool m_finished = false;

    void sync(BagBody* x);
    // Applies the logged steps from cursor on that concern v; true when it ends canonical.
    bool applySteps(BagVertex* v, int cursor, bool canonical, bool renames, int own, int flexBody, int storedParent);
    void noteKeys(BodyState& st, BagVertex* v, int flexBody);
    void finishTarget(BagBody* b);
};
