// The rigs on which every test of an operation that moves, turns, aligns, scales, re-parents,
// shifts or measures checks what the operation is for. One table for every folder: each folder
// builds its own objects (a model description, a scene model, a mapping and a motion, a tree of
// animated models, a skeleton) from a row, using the fields its operations can hold.
//
// The identity row is the one the older tests were built on: on it every formula agrees with
// what the operation is for, so it shows that a mend leaves today's results alone. Every other
// row moves one thing away from the identity, so a formula right only for the identity fails on
// at least one of them.
#pragma once

#include <string>
#include <vector>

#include "toolkit/point.h"
#include "toolkit/timecode.h"

namespace testrigs {

// Where a child animation hangs in its parent (a tree of animated models).
enum class ChildHang {
    None,         // no child animation
    ParentRoot,   // on the parent animation's body 0, which no motion moves
    PosedBody,    // on a body of the parent that the parent's motion poses, but no root edit moves
    CarriedBody,  // on a body that a root edit of the parent carries (below the parent's movable root)
};

struct Rig {
    std::string name;
    // The measured root body's base: its origin, and its turn in radians about x, y and z (applied
    // in Z Y X order, as the model files write rotations).
    BtPoint rootOrigin{0, 0, 0};
    BtPoint rootTurn{0, 0, 0};
    // A non-uniform body scale, where the operation's objects allow one ((1, 1, 1) elsewhere).
    BtPoint bodyScale{1, 1, 1};
    // Posed parents above the measured body: 0 makes it a root; each parent sits one unit above the
    // last with a turn of its own, and is moved by the motion.
    int posedParents = 0;
    // A child animation: where it hangs, its placement (origin and turn, as rootOrigin and
    // rootTurn) and its frame offset.
    ChildHang childHang = ChildHang::None;
    BtPoint childOrigin{0, 0, 0};
    BtPoint childTurn{0, 0, 0};
    // The root animation's placement, where the folder's objects hold one: its axes scaled by
    // placementScale, then turned by placementTurn (as rootTurn) and moved to placementOrigin
    // (diag(k)·R·T); the identity elsewhere.
    BtPoint placementScale{1, 1, 1};
    BtPoint placementTurn{0, 0, 0};
    BtPoint placementOrigin{0, 0, 0};
    // The reference body's own frame (body 0's base, as a model file's BODY with id 0 gives it
    // or as placing a scene model's root sets it: origin and turn, as rootOrigin and rootTurn),
    // in every model the row builds, where the folder's objects hold one; the identity
    // elsewhere.
    BtPoint referenceOrigin{0, 0, 0};
    BtPoint referenceTurn{0, 0, 0};
    int childFrameOffset = 0;
    // The id of the motion's first frame (ids then run on by one).
    int firstFrame = 1;
    // The measured body's body map, where the folder's objects can hold one: its DOFs in chain
    // order, nearest the parent first ("tx rz ty ry tz rx"; empty keeps the folder's own order),
    // and which of them are locked ("ry", "ry rx"; empty for none).
    std::string dofOrder;
    std::string lockedDofs;
    // A take at 29.97 drop frame numbered from its timecode: each frame carries the drop-frame
    // label whose count is its id (rigLabel), one label a frame. Folders whose objects hold no
    // timecode ignore it.
    bool dropFrame = false;

    bool hasChild() const { return childHang != ChildHang::None; }
    bool hasDofOrder() const { return !dofOrder.empty(); }
    // The names of dofOrder, in order.
    std::vector<std::string> dofs() const { return words(dofOrder); }
    bool isLocked(const std::string& dof) const {
        for (const std::string& w : words(lockedDofs))
            if (w == dof) return true;
        return false;
    }
    static std::vector<std::string> words(const std::string& text) {
        std::vector<std::string> out;
        std::string word;
        for (char c : text + " ") {
            if (c != ' ') {
                word += c;
            } else if (!word.empty()) {
                out.push_back(word);
                word.clear();
            }
        }
        return out;
    }
    bool isIdentity() const { return name == "identity"; }
};

// The master timecode label of a frame of a drop-frame row: the drop-frame label (rate 30)
// whose count is the frame's id.
inline BtPackedTimecode rigLabel(int frameId) {
    BtTimecodeParts p;
    p.setFrameCount(frameId, 30, true);
    BtPackedTimecode out = 0;
    p.pack(&out);
    return out;
}

inline Rig rig(std::string name) {
    Rig r;
    r.name = std::move(name);
    return r;
}

// Every rig, the identity first.
inline const std::vector<Rig>& allRigs() {
    static const std::vector<Rig> rigs = [] {
        std::vector<Rig> v;
        v.push_back(rig("identity"));
        Rig r = rig("rootOffOrigin");
        r.rootOrigin = BtPoint(3, 10, -2);
        v.push_back(r);
        r = rig("baseTurnedX");
        r.rootOrigin = BtPoint(1, 10, 2);
        r.rootTurn = BtPoint(0.7f, 0, 0);
        v.push_back(r);
        r = rig("baseTurnedY");
        r.rootOrigin = BtPoint(-2, 9, 1);
        r.rootTurn = BtPoint(0, 0.9f, 0);
        v.push_back(r);
        r = rig("baseTurnedZ");
        r.rootOrigin = BtPoint(0.5f, 8, -1);
        r.rootTurn = BtPoint(0, 0, 1.1f);
        v.push_back(r);
        r = rig("scaledBody");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.bodyScale = BtPoint(1.5f, 0.5f, 2.0f);
        v.push_back(r);
        r = rig("chainOfThree");
        r.rootOrigin = BtPoint(1, 2, 3);
        r.rootTurn = BtPoint(0.3f, -0.4f, 0.5f);
        r.posedParents = 3;
        v.push_back(r);
        r = rig("childPlacedApart");
        r.childHang = ChildHang::ParentRoot;
        r.childOrigin = BtPoint(5, 0, 0);
        v.push_back(r);
        r = rig("childPlacedTurned");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.childHang = ChildHang::ParentRoot;
        r.childOrigin = BtPoint(5, 0, 2);
        r.childTurn = BtPoint(0, 1.5707964f, 0);
        v.push_back(r);
        r = rig("childOnPosedBody");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.childHang = ChildHang::PosedBody;
        r.childOrigin = BtPoint(2, 1, 0);
        r.childTurn = BtPoint(0, 0, 0.6f);
        v.push_back(r);
        r = rig("childOnCarriedBody");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.childHang = ChildHang::CarriedBody;
        r.childOrigin = BtPoint(1, 0, 0);
        v.push_back(r);
        r = rig("childFrameOffset");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.childHang = ChildHang::ParentRoot;
        r.childOrigin = BtPoint(-4, 0, 3);
        r.childTurn = BtPoint(0.4f, 0, 0);
        r.childFrameOffset = 3;
        v.push_back(r);
        // Models whose reference body is placed: the whole model stands where that frame puts
        // it, with a child hung on a posed body, and one hung on the reference body itself.
        r = rig("referenceBodyPlaced");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.referenceOrigin = BtPoint(0.5f, 0, 1);
        r.referenceTurn = BtPoint(0.7f, 0, 0);
        r.childHang = ChildHang::PosedBody;
        r.childOrigin = BtPoint(2, 1, 0);
        r.childTurn = BtPoint(0, 0, 0.6f);
        v.push_back(r);
        r = rig("referenceBodyPlacedChildOnIt");
        r.rootOrigin = BtPoint(1, 9, -1);
        r.rootTurn = BtPoint(0, 0.3f, 0);
        r.referenceOrigin = BtPoint(-1, 2, 0.5f);
        r.referenceTurn = BtPoint(0, 0.4f, -0.5f);
        r.childHang = ChildHang::ParentRoot;
        r.childOrigin = BtPoint(3, 0, -1);
        r.childTurn = BtPoint(0.2f, 0, 0);
        r.childFrameOffset = 2;
        v.push_back(r);
        r = rig("firstFrameNotOne");
        r.rootOrigin = BtPoint(2, 10, 0);
        r.rootTurn = BtPoint(0, 0.5f, 0);
        r.firstFrame = 7;
        v.push_back(r);
        // A take numbered from its timecode: an hour in at 24 frames a second.
        r = rig("firstFrameFromTimecode");
        r.rootOrigin = BtPoint(-3, 10, 1);
        r.rootTurn = BtPoint(0.2f, -0.6f, 0);
        r.firstFrame = 86400;
        v.push_back(r);
        // A take at 29.97 drop frame across a minute start whose two first labels it skips:
        // 01:00:59;26 on, the fifth frame labelled 01:01:00;02.
        r = rig("dropFrameTake");
        r.rootOrigin = BtPoint(1, 9, -2);
        r.rootTurn = BtPoint(-0.3f, 0.4f, 0.2f);
        r.firstFrame = 109688;
        r.dropFrame = true;
        v.push_back(r);
        // Body maps of other orders than translations first, with locked axes: a pose change
        // taken and given back, a pose solved from its own global, must come back on each.
        auto bodyMap = [](const char* name, const char* order, const char* locked) {
            Rig m = rig(name);
            m.rootOrigin = BtPoint(1, 10, -1);
            m.rootTurn = BtPoint(0.3f, 0, -0.2f);
            m.dofOrder = order;
            m.lockedDofs = locked;
            return m;
        };
        v.push_back(bodyMap("movesBetweenTurnsOneLocked", "tx rz ty ry tz rx", "ry"));
        r = bodyMap("hingeThenSlide", "rz ry rx tx ty tz", "ry rx");
        r.firstFrame = 86400;
        v.push_back(r);
        v.push_back(bodyMap("turnsFirstFree", "rx ry rz tz tx ty", ""));
        v.push_back(bodyMap("firstTurnLocked", "tx ty tz rz ry rx", "rz"));
        v.push_back(bodyMap("twoTurnsLockedAroundMoves", "ry tz rx tx rz ty", "ry rz"));
        v.push_back(bodyMap("turnedSlideLocked", "rz tx ry ty rx tz", "ty"));
        // Frames that carry a scale: a top-level body scaled as a scale list fits it, a body
        // scaled by 2 below posed parents (its child's frame carries the scale), and a root
        // animation placed with its axes scaled unevenly and turned, with a child hung on a
        // posed body (every body's modelview is sheared).
        r = rig("topLevelScaledFiveQuarters");
        r.rootOrigin = BtPoint(1, 10, -1);
        r.rootTurn = BtPoint(0.2f, 0.3f, 0);
        r.bodyScale = BtPoint(1.25f, 1.25f, 1.25f);
        v.push_back(r);
        r = rig("scaledTwoBelowParents");
        r.rootOrigin = BtPoint(0.5f, 1, 0);
        r.rootTurn = BtPoint(0, 0.4f, -0.3f);
        r.bodyScale = BtPoint(2, 2, 2);
        r.posedParents = 2;
        v.push_back(r);
        r = rig("placementScaledUnevenly");
        r.rootOrigin = BtPoint(0, 10, 0);
        r.rootTurn = BtPoint(0.35f, 0, 0);
        r.childHang = ChildHang::PosedBody;
        r.childOrigin = BtPoint(2, 1, 0);
        r.childTurn = BtPoint(0, 0, 0.7f);
        r.placementScale = BtPoint(1, 2, 0.5f);
        r.placementTurn = BtPoint(0, 0, 0.6981317f);
        r.placementOrigin = BtPoint(2, 0, 1);
        v.push_back(r);
        return v;
    }();
    return rigs;
}

// The rigs with a child animation, or those without one (for folders below the animated model,
// whose objects cannot hold a child).
inline std::vector<Rig> rigsByChild(bool withChild) {
    std::vector<Rig> out;
    for (const Rig& r : allRigs())
        if (r.hasChild() == withChild) out.push_back(r);
    return out;
}
inline std::vector<Rig> rigsWithoutChildren() { return rigsByChild(false); }
inline std::vector<Rig> rigsWithChildren() { return rigsByChild(true); }

// For a table test's names: "RigTable/baseTurnedX".
struct RigName {
    template <class ParamInfo>
    std::string operator()(const ParamInfo& info) const {
        return info.param.name;
    }
};

}  // namespace testrigs
