#include "tool/hierarchy_operations.h"

#include <ostream>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/body_edit_batch.h"
#include "scene/body_hierarchy.h"
#include "scene/model.h"
#include "toolkit/message_list.h"
#include "toolkit/str_matcher.h"

namespace {

// Warnings of the editing, printed with the save's messages.
using PendingWarnings = std::vector<BtStr>;

bool HasLinesOrBones(const BagBody& body) {
    if (body.bones.count > 0) return true;
    for (int i = 0; i < body.usedElementCount; ++i)
        if (body.elements.data[i] && body.elements.data[i]->kind == Bag_BodyElement::Line) return true;
    return false;
}

bool HasGeometry(const BagBody& body) {
    return body.usedElementCount > 0 || body.bones.count > 0;
}

// moveGeometry that reports what cannot move: bones and lines stay with the body and are
// removed with it.
void MoveGeometryOf(BagBodyEditBatch& batch, BagBody* from, BagBody* to, const BtCoordSystem& m,
                    PendingWarnings& warnings) {
    if (HasLinesOrBones(*from))
        warnings.push_back(BtStr("The bones and lines of body ") + from->bodyName + " are removed with it.");
    batch.moveGeometry(from, to, m);
}

void NoteGeometryLost(const BagBody& body, PendingWarnings& warnings) {
    if (HasGeometry(body))
        warnings.push_back(BtStr("The geometry of body ") + body.bodyName +
                           " is removed with it: its parent is the reference body.");
}

void NoteTargetRemoved(const BagBody& body, PendingWarnings& warnings) {
    if (HasGeometry(body))
        warnings.push_back(BtStr("The geometry of body ") + body.bodyName +
                           " is removed with it: the body it would move to is removed with the chain.");
}

// Whether `body` lies in the subtree of `root` (root itself included).
bool InSubtree(const BagBody* body, BagBody* root) {
    std::vector<BagBody*> stack{root};
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (b == body) return true;
        for (int i = 0; i < b->children.count; ++i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
    return false;
}

// A body's geometry and its children's frames hang from diag(s)·B, its base with its own
// scale: the frame that carries them into the parent's. The base alone would drop the
// scale of a scaled body (the same frame where the scale is 1).
BtCoordSystem ScaledFrame(const BagBody& body) {
    BtCoordSystem m = body.base;
    const float s = body.scale();
    m.scaleLocal(s, s, s);
    return m;
}

// The child's base when its parent goes and it hangs from the parent's parent, keeping
// its global: child base · diag(s)·B. A uniform s passes through the child's rotation, so
// the child takes it over as a scale of its own with its origin scaled, and its base stays
// rigid.
void HangOnParentOf(BagBody& child, const BagBody& removed) {
    const float s = removed.scale();
    child.base.m[3][0] *= s, child.base.m[3][1] *= s, child.base.m[3][2] *= s;
    child.base.postMultiply(removed.base);
    child.drawMatrix = child.base;
    child.bodyScale *= s;
}

// The skin weights that tied the vertices of the bodies that stay to a removed body go
// with it: each such body is named with its count.
void NoteWeightsDropped(const std::vector<std::pair<BtStr, int>>& dropped, PendingWarnings& warnings) {
    for (const auto& [name, count] : dropped) {
        BtStr text;
        text.format("The %d skin weights that tie other bodies' vertices to body ", count);
        warnings.push_back(text + name + " are removed with it.");
    }
}

void PostWarnings(const PendingWarnings& warnings) {
    for (const BtStr& w : warnings) BtWarning(w);
}

// The chain roots that repeated searches from the reference body would find, removing each
// chain before the next search: the pre-order below the reference body, not descending
// into a match (its chain goes with it). One walk instead of one search per chain.
std::vector<BagBody*> FindChainRoots(BagBody* root, BtStrMatcher& matcher) {
    std::vector<BagBody*> found;
    std::vector<BagBody*> stack;
    for (int i = root->children.count - 1; i >= 0; --i)
        if (root->children.data[i]) stack.push_back(root->children.data[i]);
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (matcher.match(b->bodyName.c_str())) {
            found.push_back(b);
            continue;
        }
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
    return found;
}

// The subtree of the body, each body after all its children (in child order): the order
// in which removing leaves one by one empties it.
void AppendPostOrder(BagBody* body, BtDArray<int>& ids) {
    std::vector<std::pair<BagBody*, int>> stack{{body, 0}};
    while (!stack.empty()) {
        auto& [b, next] = stack.back();
        if (next < b->children.count) {
            BagBody* c = b->children.data[next++];
            if (c) stack.emplace_back(c, 0);
            continue;
        }
        ids.append(b->id());
        stack.pop_back();
    }
}

}  // namespace

void RemoveMatchingBodies(BagModel& model, const RemoveBodiesOptions& options) {
    PendingWarnings warnings;
    RemoveMatchingBodies(model, options, warnings);
    PostWarnings(warnings);
}

void RemoveMatchingBodies(BagModel& model, const RemoveBodiesOptions& options, std::vector<BtStr>& warnings) {
    BtStrMatcher matcher;
    matcher.setPattern(options.pattern.c_str(), true, false);
    if (!matcher.isValid()) {
        BtError("Invalid name pattern.");
        EndRunOnError();
        return;
    }
    BtDArray<int> ids;
    for (int i = 1; i < model.bodies.count; ++i) {
        BagBody* b = model.bodies.data[i];
        if (b && matcher.match(b->bodyName.c_str())) ids.append(i);
    }
    std::vector<std::pair<BtStr, int>> dropped;
    if (!options.moveGeoToParent) {
        // Without geometry to move the removals share one pass over the vertices.
        model.removeBodies(ids, options.preserveChildGlobal, dropped);
        NoteWeightsDropped(dropped, warnings);
        return;
    }
    BagBodyEditBatch batch(model);
    std::vector<BagBody*> children;
    for (int n = 0; n < ids.count; ++n) {
        BagBody* b = model.body(ids.data[n]);
        if (!b) continue;
        BagBody* parent = b->parentBody;
        if (parent && parent->id() != 0)
            MoveGeometryOf(batch, b, parent, ScaledFrame(*b), warnings);
        else
            NoteGeometryLost(*b, warnings);
        if (options.preserveChildGlobal) {
            // The rest systems follow once the batch ends.
            batch.liveChildren(b, children);
            for (BagBody* child : children) HangOnParentOf(*child, *b);
        }
        batch.removeBody(b);
    }
    batch.finish();
    NoteWeightsDropped(batch.droppedWeights(), warnings);
}

BagBody* FindFirstMatchingBody(BagBody* body, BtStrMatcher& matcher) {
    if (!body) return nullptr;
    // Pre-order without recursion: trees from files may be deep.
    std::vector<BagBody*> stack{body};
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (matcher.match(b->bodyName.c_str())) return b;
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
    return nullptr;
}

void RemoveBodyChain(BagModel& model, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry) {
    PendingWarnings warnings;
    RemoveBodyChain(model, chainRoot, body, toChainParent, keepGeometry, warnings);
    PostWarnings(warnings);
}

void RemoveBodyChain(BagModel& model, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry, std::vector<BtStr>& warnings) {
    BagBodyEditBatch batch(model);
    RemoveBodyChain(batch, chainRoot, body, toChainParent, keepGeometry, warnings);
    batch.finish();
    NoteWeightsDropped(batch.droppedWeights(), warnings);
}

void RemoveBodyChain(BagBodyEditBatch& batch, BagBody* chainRoot, BagBody* body, const BtCoordSystem& toChainParent,
                     bool keepGeometry, std::vector<BtStr>& warnings) {
    // Bottom-up without recursion: each body goes once all its children are gone, children
    // in list order; each body's frame into the chain parent's is its base times its
    // parent's.
    struct Item {
        BagBody* body;
        BtCoordSystem toParent;
        int next;
    };
    if (!body) return;  // nothing found, nothing to remove
    // Without a chain root of its own the body roots its chain.
    if (!chainRoot) chainRoot = body;
    BagBody* target = chainRoot->parentBody;
    // A chain root given inside the subtree has a parent that this walk removes as well:
    // geometry moved there would go with it, and the bodies after it would be moved into
    // a freed body.
    const bool targetRemoved = keepGeometry && target && chainRoot != body && InSubtree(target, body);
    if (targetRemoved) target = nullptr;
    std::vector<Item> stack{{body, toChainParent, 0}};
    while (!stack.empty()) {
        Item& top = stack.back();
        if (top.next < top.body->children.count) {
            BagBody* c = top.body->children.data[top.next++];
            if (!c || batch.removed(c)) continue;
            BtCoordSystem m = BtCoordSystem::identity;
            if (keepGeometry) {
                // With c's own scale: its geometry and children hang from diag(s)·base.
                m = ScaledFrame(*c);
                m.postMultiply(top.toParent);
            }
            stack.push_back({c, m, 0});
            continue;
        }
        Item item = top;
        stack.pop_back();
        if (keepGeometry) {
            if (target && target->id() != 0)
                MoveGeometryOf(batch, item.body, target, item.toParent, warnings);
            else if (targetRemoved)
                NoteTargetRemoved(*item.body, warnings);
            else
                NoteGeometryLost(*item.body, warnings);
        }
        batch.removeBody(item.body);
    }
}

int RunRemoveBodies(const RemoveBodiesOptions& options, const ModelFiles& files) {
    BagModel& model = NewForTheRun<BagModel>();
    model.editingOnly = true;
    model.read(files.imdl);
    if (BtPrintMessages(BtGlobalMessages)) return 1;
    std::vector<BtStr> warnings;
    RemoveMatchingBodies(model, options, warnings);
    if (model.save(files.omdl)) PostWarnings(warnings);
    return BtPrintMessages(BtGlobalMessages) ? 1 : 0;
}

int RunRemoveChain(const RemoveChainArgs& args) {
    BaModelData& data = NewForTheRun<BaModelData>();
    data.load(args.imdl);
    EndRunOnError();
    BtStrMatcher matcher;
    matcher.setPattern(args.pattern, true, false);
    if (!matcher.isValid()) {
        BtError("Invalid body name pattern.");
        EndRunOnError();
    }
    BagModel& model = NewForTheRun<BagModel>();
    model.editingOnly = true;
    // The model data is written anew from the scene model: it goes once converted.
    model.loadConsumingModelData(data);
    EndRunOnError();
    std::vector<BtStr> warnings;
    if (BagBody* root = model.body(0)) {
        const std::vector<BagBody*> chains = FindChainRoots(root, matcher);
        if (args.keepGeo) {
            BagBodyEditBatch batch(model);
            for (BagBody* found : chains) RemoveBodyChain(batch, found, found, ScaledFrame(*found), true, warnings);
            batch.finish();
            NoteWeightsDropped(batch.droppedWeights(), warnings);
        } else {
            // Without geometry to move, every chain goes in one batch of removals.
            BtDArray<int> ids;
            for (BagBody* found : chains) AppendPostOrder(found, ids);
            std::vector<std::pair<BtStr, int>> dropped;
            model.removeBodies(ids, false, dropped);
            NoteWeightsDropped(dropped, warnings);
        }
    }
    data.clear();
    if (model.checkSavedNames()) {
        // The scene model has done its part: it goes as the model data is written. The
        // conversion names the lines, lights, lighting models and muscles of the input that
        // the data written back does not hold; the save is told to keep them quiet until
        // the file is written.
        PendingWarnings leftOut;
        {
            const BtMessage* before = BtGlobalMessages.head();
            const BtMessageScope quiet(BtMessageScope::dropNew);
            model.writeConsumingModelData(data);
            for (const BtMessage* m = BtGlobalMessages.head(); m && m != before; m = m->older())
                leftOut.insert(leftOut.begin(), m->text());
        }
        data.saveV2(args.omdl, NewForTheRun<BaMDModel>());
        if (!BtHasError(BtGlobalMessages)) {
            PostWarnings(leftOut);
            PostWarnings(warnings);
        }
    }
    EndRunOnError();
    return 0;
}

int RunReparent(const ReparentArgs& args, std::ostream& errorStream) {
    BagModel& model = NewForTheRun<BagModel>();
    model.editingOnly = true;
    model.read(args.imdl);
    if (BtPrintMessages(BtGlobalMessages, errorStream)) return 1;
    BagBody* body = model.findBody(args.body);
    BagBody* parent = model.findBody(args.newParent);
    if (!body) {
        BtError(BtStr("No such body: ") + args.body);
    } else if (!parent) {
        BtError(BtStr("No such body: ") + args.newParent);
    } else if (body == parent) {
        BtError("A body cannot be its own parent.");
    } else if (BagBodyIsDescendant(parent, body)) {
        BtError("New parent is a descendant of the body.");
    } else if (body->id() == 0) {
        // The descendant test never counts the reference body as an ancestor, so it lets
        // this case through; moving the reference body under one of its own descendants
        // would close the tree into a cycle.
        BtError("The reference body cannot be moved.");
    } else {
        model.reparentBody(body->id(), parent->id(), true);
    }
    if (BtPrintMessages(BtGlobalMessages, errorStream)) return 1;
    model.save(args.omdl);
    return BtPrintMessages(BtGlobalMessages, errorStream) ? 1 : 0;
}
