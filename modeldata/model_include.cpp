// Merging one model data aggregate into another: materials under new ids, bodies with
// shifted ids and suffixed names, their elements, and the slider groups.
#include <climits>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/message_list.h"

namespace {

// The body names a model has, gathered once for a whole copy; a null name is apart from "".
struct TakenNames {
    std::unordered_set<std::string> names;
    bool null = false;

    explicit TakenNames(const BaModelData& model) {
        for (int i = 0; i < model.bodies.count; ++i)
            if (const BaBody* b = model.bodies.data[i]) add(b->name());
    }
    void add(const BtStr& name) {
        if (name.isNull())
            null = true;
        else
            names.insert(bamd::MaterialNames::key(name));
    }
    bool has(const BtStr& name) const {
        return name.isNull() ? null : names.count(bamd::MaterialNames::key(name)) != 0;
    }
};

// Flex2 references of the copied vertices, each shifted once. The sub-model's root is this
// model's root, as for its top bodies' parents: a reference to it stays 0.
void shiftFlex2(BtDArray<BaVertex>& vertices, int offset) {
    for (int i = 0; i < vertices.count; ++i) {
        BaVertexEffects& fx = vertices.data[i].effects;
        for (int k = 0; k < fx.count; ++k)
            if (fx.data[k] && fx.data[k]->kind == Ba_VertexEffect::Flex2) {
                auto* flex2 = static_cast<BaVertexFlex2Effect*>(fx.data[k]);
                if (flex2->bodyId != 0) flex2->bodyId += offset;
            }
    }
}

// The bones, polygons, textured polygons and meshes of `body` copied onto this model's body
// `newId`, materials mapped and flex2 references shifted.
template <class MapMaterial>
void copyElements(BaModelData& self, const BaBody& body, int newId, int bodyIdOffset, MapMaterial& mapMaterial) {
    for (uint64_t i = 0; i < body.boneList.used(); ++i) {
        const BaBone* e = body.boneList.slots[i];
        if (!e) continue;
        BaBone copy = *e;
        copy.bodyId = newId;
        copy.materialId = mapMaterial(e->materialId);
        self.addBone(copy);
    }
    // Copies are stored first and changed in place: each element is copied once. A
    // mesh's setBodyId would also move flex2 references to its old id; shifting every
    // reference once gives the same for those and keeps the others right.
    auto copyAll = [&](const auto& list, auto add) {
        for (uint64_t i = 0; i < list.used(); ++i) {
            const auto* e = list.slots[i];
            if (!e) continue;
            auto* c = (self.*add)(newId, *e);
            if (!c) continue;
            c->bodyId = newId;
            c->materialId = mapMaterial(e->materialId);
            shiftFlex2(c->vertices, bodyIdOffset);
        }
    };
    copyAll(body.polygonList, &BaModelData::addPolygon);
    copyAll(body.texturedPolygonList, &BaModelData::addTexturedPolygon);
    copyAll(body.tmeshList, &BaModelData::addTMesh);
    copyAll(body.texturedTMeshList, &BaModelData::addTexturedTMesh);
}

// One body of another model (the root only walked through), then its subtree in pre-order,
// without recursion: a chain may be as deep as the model is large. A body that cannot be
// added ends the whole copy. `mapMaterial(id)` gives the new material id of a sub-model's
// material id. A body that comes to hang on this model's root takes `carry` (when given)
// after its base frame: the sub-model's root frame seen from this one's.
template <class MapMaterial>
void includeSubtree(BaModelData& self, const BaBody& top, int bodyIdOffset, const char* bodyNameSuffix,
                    MapMaterial mapMaterial, TakenNames& names, const BtCoordSystem* carry) {
    std::vector<const BaBody*> stack{&top};
    // A copied body met again clashes with its copy, which ends the walk; a root is not
    // copied, so one that children lists (edited by hand) lead back to is walked once.
    std::unordered_set<const BaBody*> walkedRoots;
    while (!stack.empty()) {
        const BaBody& body = *stack.back();
        stack.pop_back();
        if (body.id() == 0 && !walkedRoots.insert(&body).second) continue;
        if (body.id() != 0) {
            // Shifted ids are worked out wide: an offset near the int range must give an id
            // that the body table refuses, not one that has wrapped round.
            const long long wideId = static_cast<long long>(body.id()) + bodyIdOffset;
            const long long wideParentId =
                body.parentId() > 0 ? static_cast<long long>(body.parentId()) + bodyIdOffset : 0;
            for (long long id : {wideId, wideParentId}) {
                if (id < 0 || id > BaMaxBodyId) {
                    BtError("Body id %lld is outside the supported range 0 to %d.", id, BaMaxBodyId);
                    return;
                }
            }
            const int newId = static_cast<int>(wideId);
            const int newParentId = static_cast<int>(wideParentId);
            if (newId < self.bodies.count && self.bodies.data[newId]) {
                BtError("Using the specified body id offset (%d) would result in a duplicate body id for body %d (%s).",
                        bodyIdOffset, newId, body.name().c_str() ? body.name().c_str() : "");
                return;
            }
            // A null name stays null when nothing is appended to it.
            BtStr newName = body.name();
            if (bodyNameSuffix && bodyNameSuffix[0])
                newName = BtStr((bamd::MaterialNames::key(body.name()) + bodyNameSuffix).c_str());
            if (names.has(newName)) {
                std::string text = "Using the specified body suffix (";
                text += bodyNameSuffix ? bodyNameSuffix : "";
                text += ")  would result in a duplicate body name (";
                text += bamd::MaterialNames::key(newName);
                text += ").";
                BtError(BtStr(text.c_str()));
                return;
            }
            BtCoordSystem frame = body.baseFrame();
            if (newParentId == 0 && carry) frame.setProduct(body.baseFrame(), *carry);
            // A body the table refuses has posted its error, which ends the copy.
            if (!self.addBody(newId, newParentId, newName.isNull() ? nullptr : newName.c_str(), frame)) return;
            names.add(newName);
            copyElements(self, body, newId, bodyIdOffset, mapMaterial);
        }
        if (BtHasGlobalError()) {
            // Each body walks its children until one leaves an error pending: with one
            // posted while this body's elements were copied, the first child is still
            // copied, and then every body above stops. The callers set their own caller's
            // messages aside, so an error pending before the merge does not count.
            stack.clear();
            if (body.childCount() > 0 && body.child(0)) stack.push_back(static_cast<const BaBody*>(body.child(0)));
            continue;
        }
        for (int i = body.childCount() - 1; i >= 0; --i)
            if (body.child(i)) stack.push_back(static_cast<const BaBody*>(body.child(i)));
    }
}

// A model without a root takes one before anything hangs on it: named and placed as the
// sub-model's root (`like`, when given), so that the merged bodies read and write as they
// did there. Bodies the table held already hang on it once linked. False when the root
// could not be added (reported).
bool ensureRoot(BaModelData& self, const BaBodyObj* like) {
    if (self.bodies.count > 0 && self.bodies.data[0]) return true;
    BtCoordSystem frame = BtCoordSystem::identity;
    if (like) like->baseCoordSystem(frame);
    const BtStr name = like ? like->name() : BtStr("ReferenceSystemZero");
    if (!self.addBody(0, -1, name.isNull() ? nullptr : name.c_str(), frame)) return false;
    if (self.bodies.count > 1) self.linkBodyTree();
    return true;
}

// The frame that keeps the world frames of the bodies below the sub-model's root `theirs`
// when they hang on this model's root instead: theirs · ours⁻¹. False (nothing to carry)
// when the two frames are alike.
bool rootCarry(const BaModelData& self, const BaBodyObj* theirs, BtCoordSystem& out) {
    if (!theirs || self.bodies.count == 0 || !self.bodies.data[0]) return false;
    BtCoordSystem ours = BtCoordSystem::identity, their = BtCoordSystem::identity;
    self.bodies.data[0]->baseCoordSystem(ours);
    theirs->baseCoordSystem(their);
    if (ours == their) return false;
    BtCoordSystem inverse;
    BaInvertBodyGlobal(inverse, ours);
    out.setProduct(their, inverse);
    return true;
}

// True when the body is one of the model's own, stored in its table.
bool ownsBody(const BaModelData& model, const BaBody& body) {
    const int id = body.id();
    return id >= 0 && id < model.bodies.count && model.bodies.data[id] == &body;
}

}  // namespace

void BaModelData::includeModel(const BaModelData& sub, int bodyIdOffset, const char* bodyNameSuffix) {
    if (&sub == this) {
        // The loops below walk the sub-model's lists while they add to this model's: the
        // model included into itself is included from a copy taken first.
        const BaModelData copy(sub);
        includeModel(copy, bodyIdOffset, bodyNameSuffix);
        return;
    }
    // Each step judges the newest message: an error the caller left pending (a part that
    // failed to load before this one) is not the merge's, and merges all the same.
    const BtMessageScope scope;
    // The sub-model's elements are copied body by body through its lists.
    bamd::syncBodyLists(sub);
    // The new id of each sub-model material id (0 for an id no material has). Held sparsely
    // rather than in an array up to the largest id: material ids may lie anywhere in the int
    // range, and an array to INT_MAX would wrap round or take gigabytes.
    std::unordered_map<int, int> map;
    const bool suffixed = bodyNameSuffix && bodyNameSuffix[0];
    // Without a suffix the sub-model's root is this model's root (its top bodies hang on it),
    // so its geometry joins this root's rather than being lost; a root placed otherwise
    // would move it, and is refused before anything is merged.
    const BaBody* subRoot = sub.bodies.count > 0 ? sub.bodies.data[0] : nullptr;
    if (!ensureRoot(*this, subRoot)) return;
    const bool mergeRoot = !suffixed && subRoot && (subRoot->hasGeometry() || subRoot->numBones() > 0);
    if (mergeRoot) {
        BtCoordSystem ignored;
        if (rootCarry(*this, subRoot, ignored)) {
            BtError("The included model's reference body has another frame than the including model's; "
                    "include it with a body name suffix.");
            return;
        }
    }
    int largestId = maxMaterialId();
    bamd::MaterialNames names(*this);
    for (BtListIterator<BaMaterial*> it(sub.materials); it; ++it) {
        const BaMaterial* p = *it;
        if (!p) continue;
        const int equal = findEqualMaterialId(*p, true);
        const BaMaterial* found = equal ? findMaterial(equal) : nullptr;
        if (found && found->name == p->name) {
            map[p->id] = equal;
            continue;
        }
        // One more than the largest id; past INT_MAX, the smallest id no material has.
        const int newId = largestId < INT_MAX ? ++largestId : unusedMaterialId();
        map[p->id] = newId;
        BaMaterial copy(*p);
        copy.id = newId;
        // The copy keeps the source's name (a null name stays null) unless it clashes.
        if (suffixed && names.find(copy.name))
            copy.name = BtStr((bamd::MaterialNames::key(copy.name) + bodyNameSuffix).c_str());
        if (names.find(copy.name)) copy.name = BtStr(names.numbered(bamd::MaterialNames::key(copy.name)).c_str());
        if (const BaMaterial* added = addMaterial(copy)) names.add(added);
    }
    if (sub.bodies.count == 0 || !sub.bodies.data[0]) {
        addSliderGroups(sub.sliderGroups);
        return;
    }
    auto mapMaterial = [&map](int id) {
        auto found = map.find(id);
        return found == map.end() ? 0 : found->second;
    };
    const BaBody* root = sub.bodies.data[0];
    if (mergeRoot) copyElements(*this, *root, 0, bodyIdOffset, mapMaterial);
    // The top bodies keep their world frames under this model's root, with or without a
    // suffix: a sub-model saved with a reference body of its own is placed as it was.
    BtCoordSystem carry;
    const bool carried = rootCarry(*this, root, carry);
    // The names taken, gathered once for every body of the copy.
    TakenNames bodyNames(*this);
    for (int i = 0; i < root->childCount(); ++i) {
        if (!root->child(i)) continue;
        includeSubtree(*this, *static_cast<const BaBody*>(root->child(i)), bodyIdOffset, bodyNameSuffix, mapMaterial,
                       bodyNames, carried ? &carry : nullptr);
        if (BtHasGlobalError()) return;
    }
    addSliderGroups(sub.sliderGroups);
}

void BaModelData::includeBody(const BaBody& body, int bodyIdOffset, const char* bodyNameSuffix,
                              const BtArray<int>& materialIdMap) {
    if (ownsBody(*this, body)) {
        // A body of this model: the copies would join the very subtree being walked (and
        // its lists), so the walk goes over the same body of a copy taken first.
        const BaModelData copy(*this);
        includeBody(*copy.bodies.data[body.id()], bodyIdOffset, bodyNameSuffix, materialIdMap);
        return;
    }
    // The copy judges the newest message: an error the caller left pending is not its own.
    const BtMessageScope scope;
    // An id beyond the map has no entry: it names no material here.
    auto mapMaterial = [&materialIdMap](int id) {
        return id >= 0 && id < materialIdMap.count ? materialIdMap.data[id] : 0;
    };
    // The root the copied bodies hang on: the body itself when it is a root, else its
    // parent when that is one.
    const BaBodyObj* theirRoot =
        body.id() == 0 ? &body : (body.parent() && body.parent()->id() == 0 ? body.parent() : nullptr);
    if (!ensureRoot(*this, theirRoot)) return;
    BtCoordSystem carry;
    const bool carried = rootCarry(*this, theirRoot, carry);
    TakenNames names(*this);
    includeSubtree(*this, body, bodyIdOffset, bodyNameSuffix, mapMaterial, names, carried ? &carry : nullptr);
}
