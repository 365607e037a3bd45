// Model and mapping to ASF skeletons.
#include "asfamc/asf_from_model.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "asfamc/asf_dof_names.h"
#include "mapping/unlocked_body_map.h"
#include "mapping/unlocked_transform.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

namespace {

const char* const kStrayBodyName = "stray_element_body";
constexpr float kGapTolerance = 1e-4f;
// Frames of the model are turned into ASF angles for the order z y x: ASF applies an axis
// order reversed, so this gives back R(x)·R(y)·R(z), the x y z order the nodes carry.
const int kEulerOrder[3] = {3, 2, 1};

// A version kind outside 1 to 3 is an error on the message list, not the end of the
// process: failures are reported to the caller.
bool validVersionKind(int kind) {
    return kind >= BaASFVersion11 && kind <= BaASFVersion22;
}

void postInvalidVersion(int kind) {
    BtError("Invalid ASF version kind %d.", kind);
}

const BaBody* modelBody(const BaModelData& model, int id) {
    return id >= 0 && id < model.bodies.count ? model.bodies.data[id] : nullptr;
}

// The model's body behind a generic body (children of model bodies are model bodies).
const BaBody* asModelBody(const BaModelData& model, const BaGenericBody* body) {
    const BaBody* b = body ? modelBody(model, body->id()) : nullptr;
    return b == body ? b : nullptr;
}

void setAxisOrderXYZ(BtArray<int>& order) {
    order.setCount(3);
    order.data[0] = 1;
    order.data[1] = 2;
    order.data[2] = 3;
}

// The turn of a frame whose axes may carry scales (a body's base scaled along its own
// axes, or below a scaled parent): the nearest rotation, the polar factor of its 3x3 block,
// by averaging the block with its inverse transpose until it settles. A frame already
// orthonormal is taken as it is, so that its angles stay those it always gave.
BtCoordSystem turnOf(const BtCoordSystem& frame) {
    double r[3][3];
    bool orthonormal = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = frame.m[i][j];
    for (int i = 0; i < 3 && orthonormal; ++i)
        for (int j = 0; j < 3 && orthonormal; ++j) {
            const double dot = r[i][0] * r[j][0] + r[i][1] * r[j][1] + r[i][2] * r[j][2];
            orthonormal = std::fabs(dot - (i == j ? 1.0 : 0.0)) < 1e-6;
        }
    if (orthonormal) return frame;
    for (int step = 0; step < 60; ++step) {
        double c[3][3];  // cofactors: the inverse transpose times the determinant
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
                c[i][j] = r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1];
            }
        const double det = r[0][0] * c[0][0] + r[0][1] * c[0][1] + r[0][2] * c[0][2];
        if (!(std::fabs(det) > 0) || !std::isfinite(det)) return frame;  // no turn to take out
        double change = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                const double next = 0.5 * (r[i][j] + c[i][j] / det);
                change = std::max(change, std::fabs(next - r[i][j]));
                r[i][j] = next;
            }
        if (change < 1e-12) break;
    }
    BtCoordSystem turn = frame;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) turn.m[i][j] = float(r[i][j]);
    return turn;
}

// Angles of the frame's turn, its scales taken out.
void anglesOf(const BtCoordSystem& frame, std::array<float, 3>& out) {
    float a[3] = {0, 0, 0};
    BtCoordSystemToEuler(turnOf(frame), a, kEulerOrder);
    out = {a[0], a[1], a[2]};
}

BtPoint rotateRow(const BtPoint& v, const BtCoordSystem& g) {
    return BtPoint(v.x * g.m[0][0] + v.y * g.m[1][0] + v.z * g.m[2][0],
                   v.x * g.m[0][1] + v.y * g.m[1][1] + v.z * g.m[2][1],
                   v.x * g.m[0][2] + v.y * g.m[1][2] + v.z * g.m[2][2]);
}

// Lengths and unit vectors in double: in float the squares underflow for tiny vectors (a
// length 0 and a direction of inf and NaN) and overflow for huge ones.
double lengthOf(const BtPoint& v) {
    return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
}

BtPoint unitOf(const BtPoint& v) {
    const double l = lengthOf(v);
    return BtPoint(float(v.x / l), float(v.y / l), float(v.z / l));
}

BtPoint originOf(const BaGenericBody& body) {
    BtCoordSystem f;
    body.baseCoordSystem(f);
    return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
}

// The combination DOFs of the body's map that become ASF DOFs: an ASF DOF is one value, so
// their coefficients, variables and constants cannot go with them.
int combinationDofCount(const BaMapping& mapping, const BaGenericBody& body) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(body.id());
    int n = 0;
    for (int i = 0; map && i < map->count; ++i) {
        const BaUnlockedTransform* t = map->data[i];
        n += t && t->isCombination() && t->axis >= 0 && t->axis <= 2;
    }
    return n;
}

// The DOFs of the body, without scale DOFs below version 2.2, which has none: a skeleton
// that carried them could not be read back.
void nodeDofs(BaASFDofList& dofs, const BaMapping& mapping, const BaGenericBody& body, int versionKind) {
    BaASFDofsFromMapping(dofs, mapping, body);
    if (const int combinations = combinationDofCount(mapping, body))
        BtWarning("The coefficients of the combination DOFs of body '%s' are left out: %d DOFs are written as plain "
                  "ASF DOFs, which have none.",
                  body.name().c_str(), combinations);
    if (versionKind >= BaASFVersion22 || dofs.scaleDofCount() == 0) return;
    std::vector<BaASFDof> kept;
    for (const BaASFDof& d : dofs.entries)
        if (d.code < BaASFDofSX || d.code > BaASFDofSZ) kept.push_back(d);
    dofs.setEntries(kept);
    BtWarning("The scale DOFs of body '%s' are left out: ASF versions before 2.2 have none.", body.name().c_str());
}

// Name lookups of the dummy naming, kept as sets so that naming stays cheap on big models.
struct Names {
    std::set<BtStr> bodies;
    std::set<BtStr> bones;
};

BtStr dummyName(const BtStr& childName, const Names& names) {
    const std::string base = childName.isNull() ? std::string() : std::string(childName.c_str());
    std::string name = base + "_dummy";
    for (long n = 1; names.bones.count(BtStr(name.c_str())) || names.bodies.count(BtStr(name.c_str())); ++n)
        name = base + "_dummy" + std::to_string(n);
    return BtStr(name.c_str());
}

void linkBone(BaASFBone* bone, BaASFRoot* root, BaASFBone* parent) {
    bone->root = root;
    bone->parentBone = parent;
    if (parent && !parent->firstChild) parent->firstChild = bone;
}

BaASFBone* storeBone(BaASFSkeleton& skeleton, const BaASFBone& bone, Names& names) {
    skeleton.appendBoneCopy(bone);
    names.bones.insert(bone.name);
    return skeleton.bones.back().get();
}

// The walk of BaASFAddBonesBelowBody with the name sets shared over one skeleton.
// False when an error ended it.
bool addBonesBelow(BaASFSkeleton& skeleton, BaModelData& model, const BaMapping& mapping, const BaGenericBody& top,
                   const BtCoordSystem& topGlobal, const BtPoint& topEnd, BaASFRoot* root, BaASFBone* topBone,
                   Names& names) {
    struct Level {
        const BaGenericBody* body;
        BtCoordSystem global;
        BtPoint end;
        BaASFBone* bone;
        int next;
    };
    std::vector<Level> stack{Level{&top, topGlobal, topEnd, topBone, 0}};
    // A body reached twice (a hand-made loop in the children lists) ends the walk.
    std::vector<char> seen(static_cast<size_t>(model.bodies.count), 0);
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next >= level.body->childCount()) {
            stack.pop_back();
            continue;
        }
        const BaGenericBody* child = level.body->child(level.next++);
        if (!child || child->name() == kStrayBodyName) continue;
        const BaBody* s = asModelBody(model, child);
        if (!s || seen[static_cast<size_t>(s->id())]) continue;
        seen[static_cast<size_t>(s->id())] = 1;

        BaASFBone* parent = level.bone;
        const BtCoordSystem& gb = level.global;

        // A gap between the end of the parent's bone and the child's origin is bridged.
        const BtPoint d = originOf(*s) - level.end;
        const double gap = lengthOf(d);
        if (!(gap < kGapTolerance)) {
            BaASFBone dummy;
            dummy.id = -s->id();
            dummy.name = dummyName(s->name(), names);
            // Direction and length in global terms: the frame may carry a scale.
            const BtPoint turned = rotateRow(unitOf(d), gb);
            dummy.direction = unitOf(turned);
            dummy.length = float(gap * lengthOf(turned));
            if (parent) {
                dummy.axisAngles = parent->axisAngles;
                dummy.axisOrder = parent->axisOrder;
            } else {
                dummy.axisAngles = root->orientation;
                dummy.axisOrder = root->axisOrder;
            }
            dummy.dofs.setDofs(BtDArray<BaASFTransform_t>());  // no DOFs: it only bridges the gap
            BaASFBone* stored = storeBone(skeleton, dummy, names);
            linkBone(stored, root, parent);
            BtWarning(
                "The dummy bone \"%s\" was added because body \"%s\" has multiple children that do not have "
                "the same origin.",
                stored->name.c_str(), level.body->name().c_str());
            parent = stored;
        }

        BaASFBone bone;
        bone.id = s->id();
        bone.name = s->name();
        BtPoint start(0, 0, 0), end(0, 0, 0);
        if (s->numBones() > 0) {
            const BaBone* chosen = nullptr;
            for (uint64_t i = 0; i < s->boneList.used() && i < s->boneList.slots.size(); ++i) {
                const BaBone* b = s->boneList.slots[i];
                if (b && b->start.x == 0.0f && b->start.y == 0.0f && b->start.z == 0.0f) {
                    chosen = b;
                    break;
                }
            }
            if (!chosen) {
                BtError("No bone begins at (0,0,0) on body %s.", s->name().c_str());
                return false;
            }
            if (s->numBones() > 1)
                BtWarning("Body \"%s\" contains more than one bone.  Disregarding bones not starting at (0,0,0).",
                          s->name().c_str());
            end = chosen->end;
        } else if (s->childCount() > 0) {
            BtError("Bodies that are not root or end bodies must contain at least one bone.");
            return false;
        }

        BtCoordSystem gs;
        gs.setProduct(s->baseFrame(), gb);

        // Children that all start at one point move the bone's end there, which spares
        // a dummy bone for each of them.
        if (s->childCount() > 0) {
            BtPoint c(0, 0, 0);
            const int n = s->childCount();
            for (int i = 0; i < n; ++i) c = c + originOf(*s->child(i));
            c = c / float(n);
            bool together = true;
            for (int i = 0; i < n && together; ++i) together = (originOf(*s->child(i)) - c).length() < kGapTolerance;
            if (together && !((end - c).length() < kGapTolerance)) {
                BtWarning(
                    "The endpoint of the bone for body '%s' has been moved to prevent extra dummy bones from "
                    "being created.",
                    s->name().c_str());
                end = c;
            }
        }
        if (end.x == 0.0f && end.y == 0.0f && end.z == 0.0f) {
            bone.direction = BtPoint(1, 0, 0);
            bone.length = 0;
        } else {
            // Made a unit vector before the turn as well, so that a tiny one cannot vanish in it.
            // The length is the global one: a base scaled along the bone stretches it.
            const BtPoint turned = rotateRow(unitOf(end), gs);
            bone.length = float(lengthOf(end) * lengthOf(turned));
            bone.direction = unitOf(turned);
        }
        setAxisOrderXYZ(bone.axisOrder);
        anglesOf(gs, bone.axisAngles);
        nodeDofs(bone.dofs, mapping, *s, skeleton.versionKind);

        BaASFBone* stored = storeBone(skeleton, bone, names);
        // Linked before its subtree, so that a bone left by an error still hangs in the tree.
        linkBone(stored, root, parent);
        stack.push_back(Level{s, gs, end, stored, 0});
    }
    return true;
}

// The body's frame in the terms of body 0, the frame an ASF skeleton is given in: its base
// times each ancestor's base below body 0. A root body (a child of body 0) keeps its base as
// it is; a body chosen as a root further down the tree would otherwise give a skeleton
// placed as if its parent were the world.
BtCoordSystem globalBelowZero(const BaModelData& model, const BaBody& body) {
    BtCoordSystem global = body.baseFrame();
    // A linked tree ends at body 0; the bound ends a hand-made loop all the same.
    long steps = 0;
    for (const BaBody* p = modelBody(model, body.parentId()); p && p->id() != 0 && steps <= model.bodies.count;
         p = modelBody(model, p->parentId()), ++steps) {
        BtCoordSystem next;
        next.setProduct(global, p->baseFrame());
        global = next;
    }
    return global;
}

void collectNames(const BaModelData& model, Names& names) {
    for (int id = 0; id < model.bodies.count; ++id)
        if (const BaBody* b = model.bodies.data[id]) names.bodies.insert(b->name());
}

// The model's lengths as the skeleton holds them: a skeleton keeps its lengths in inches
// and its file writes them in its own length unit, so a model in meters (or inches at
// another scale) gives a skeleton in that unit, whose file shows the model's own numbers,
// rather than those numbers called inches. A model in inches at scale 1 is as it was.
void carryModelLengthUnit(BaASFSkeleton& skeleton, const BaModelData& model) {
    const bool meters = !model.lengthUnits.isNull() && model.lengthUnits.compareNoCase("METERS") == 0;
    const float scale = model.lengthScale;
    // A scale no unit can carry is left as the plain inches it was.
    if ((!meters && scale == 1.0f) || !std::isfinite(scale) || !(scale > 0.0f)) return;
    BaASFUnit unit;
    unit.factor = scale;
    unit.multiply = true;
    unit.code = meters ? 3 : 4;  // m, in
    for (auto& root : skeleton.roots) {
        if (!root) continue;
        BtPoint& p = root->position;
        p = BtPoint(unit.toInches(p.x), unit.toInches(p.y), unit.toInches(p.z));
    }
    for (auto& bone : skeleton.bones)
        if (bone) bone->length = unit.toInches(bone->length);
    skeleton.units.length = unit;
}

bool errorPostedSince(const BtMessage* before) {
    return BtGlobalMessages.head() != before && BtHasError(BtGlobalMessages);
}

}  // namespace

void BaASFDofsFromMapping(BaASFDofList& dofList, const BaMapping& mapping, const BaGenericBody& body) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(body.id());
    if (!map) return;
    auto unlocked = [](const BaUnlockedTransform* t) { return t->isUnlocked(); };
    for (int i = 0; i < map->count; ++i) {
        const BaUnlockedTransform* t = map->data[i];
        if (t && t->isTranslation() && t->axis >= 0 && t->axis <= 2 && unlocked(t))
            dofList.addDof(BaASFDofTX + t->axis);
    }
    for (int i = map->count - 1; i >= 0; --i) {
        const BaUnlockedTransform* t = map->data[i];
        if (t && t->isRotation() && t->axis >= 0 && t->axis <= 2 && unlocked(t)) dofList.addDof(BaASFDofRX + t->axis);
    }
    if (map->scaleXSysVarId > 0) dofList.addDof(BaASFDofSX);
    if (map->scaleYSysVarId > 0) dofList.addDof(BaASFDofSY);
    if (map->scaleZSysVarId > 0) dofList.addDof(BaASFDofSZ);
}

void BaASFAddBonesBelowBody(BaASFSkeleton& skeleton, BaModelData& model, const BaMapping& mapping,
                            const BaGenericBody& body, const BtCoordSystem& bodyGlobal, const BtPoint& boneEnd,
                            BaASFRoot* root, BaASFBone* parentBone) {
    bamd::syncBodyLists(model);  // the bones are found through the bodies' lists
    Names names;
    collectNames(model, names);
    for (const auto& b : skeleton.bones)
        if (b) names.bones.insert(b->name);  // an entry dropped by hand names no bone
    addBonesBelow(skeleton, model, mapping, body, bodyGlobal, boneEnd, root, parentBone, names);
}

void BaASFModelToSkeleton(BaASFSkeleton& out, const char* nameText, BaModelData& model, const BaMapping& mapping,
                          const BtArray<int>& rootBodyIdsValue, const int& versionKindValue) {
    // Copies: the name, the ids and the version kind may be the skeleton's own, which is
    // emptied here.
    const BtArray<int> rootBodyIds = rootBodyIdsValue;
    const BtStr nameCopy(nameText);
    const char* name = nameText ? nameCopy.c_str() : nullptr;
    bamd::syncBodyLists(model);  // the bones are found through the bodies' lists
    const int versionKind = versionKindValue;
    out = BaASFSkeleton();
    if (!validVersionKind(versionKind)) {
        postInvalidVersion(versionKind);
        return;
    }
    out.versionKind = versionKind;
    out.name = name;

    for (int id = 1; id < model.bodies.count; ++id) {
        const BaBody* b = model.bodies.data[id];
        if (!b || b->numBones() > 0 || b->name() == kStrayBodyName || b->parentId() == 0 || b->childCount() == 0)
            continue;
        BtError("Body '%s' does not have an associated bone.", b->name().c_str());
        return;
    }

    Names names;
    collectNames(model, names);
    for (int i = 0; i < rootBodyIds.count; ++i) {
        const BaBody* body = modelBody(model, rootBodyIds.data[i]);
        if (!body) {
            BtError("Cannot locate root body in model.");
            // The dummies made so far are still numbered below: a negative id could be
            // neither written nor read back.
            break;
        }
        BaASFRoot root;
        if (versionKind != BaASFVersion11) root.name = body->name();
        root.id = body->id();
        setAxisOrderXYZ(root.axisOrder);
        // The root's place and turn, and the frame its bones start from, are global: the
        // body's base alone is relative to its parent, right only for a child of body 0.
        const BtCoordSystem global = globalBelowZero(model, *body);
        root.position = BtPoint(global.m[3][0], global.m[3][1], global.m[3][2]);
        anglesOf(global, root.orientation);
        nodeDofs(root.dofs, mapping, *body, versionKind);
        out.roots.push_back(std::make_unique<BaASFRoot>(root));
        addBonesBelow(out, model, mapping, *body, global, BtPoint(0, 0, 0), out.roots.back().get(), nullptr, names);
    }

    int next = std::max(out.highestRootId(), out.highestBoneId()) + 1;
    for (auto& bone : out.bones)
        if (bone->id < 0) bone->id = next++;
    carryModelLengthUnit(out, model);
}

void BaASFModelToSkeleton(BaASFSkeleton& out, const char* name, BaModelData& model, const BaMapping& mapping,
                          int rootBodyId, const int& versionKind) {
    BtArray<int> ids;
    ids.append(rootBodyId);
    BaASFModelToSkeleton(out, name, model, mapping, ids, versionKind);
}

void BaASFFromModel(BaModelData& model, const BaMapping& mapping, const BtStr& nameText,
                    const BtStr& rootBodyNameText, const int& versionKindValue, BtDArray<BaASFSkeleton>& out,
                    BtArray<int>* rootIds) {
    // Copies: the names and the version kind may be values of `out`, which is emptied here.
    const BtStr name = nameText, rootBodyName = rootBodyNameText;
    const int versionKind = versionKindValue;
    out.clear();
    if (!validVersionKind(versionKind)) {
        postInvalidVersion(versionKind);
        return;
    }
    const char* skeletonName = name.isNull() ? nullptr : name.c_str();
    if (!rootBodyName.isNull()) {
        const BaBody* body = model.findBody(rootBodyName.c_str());
        if (!body) {
            BtError("Root body name '%s' not found in model file.", rootBodyName.c_str());
            return;
        }
        out.setCount(1);
        BaASFModelToSkeleton(out.data[0], skeletonName, model, mapping, body->id(), versionKind);
        return;
    }

    BtArray<int> roots;
    if (const BaBody* zero = modelBody(model, 0))
        for (int i = 0; i < zero->childCount(); ++i)
            if (const BaBodyObj* c = zero->child(i)) roots.append(c->id());
    if (roots.count == 0) {
        BtError("There are no root bodies in the given mdl/dof data.");
        return;
    }
    if (rootIds) *rootIds = roots;
    if (versionKind != BaASFVersion11) {
        out.setCount(1);
        BaASFModelToSkeleton(out.data[0], skeletonName, model, mapping, roots, versionKind);
        return;
    }
    out.setCount(roots.count);
    for (int i = 0; i < roots.count; ++i) {
        const BtMessage* before = BtGlobalMessages.head();
        BaASFModelToSkeleton(out.data[i], skeletonName, model, mapping, roots.data[i], versionKind);
        if (errorPostedSince(before)) break;
    }
}
