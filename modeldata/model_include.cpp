// Merging one model data aggregate into another: materials under new ids, bodies with
// shifted ids and suffixed names, their elements, and the slider groups.
#include <string>
#include <unordered_set>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"

namespace {

bool hasMaterialNamed(const BaModelData& model, const BtStr& name) {
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it)
        if (*it && (*it)->name == name) return true;
    return false;
}

int mapMaterial(const BtArray<int>& map, int id) {
    // An id beyond the sub-model's materials has no entry: it names no material here.
    return id >= 0 && id < map.count ? map.data[id] : 0;
}

// Flex2 references of the copied vertices, each shifted once.
void shiftFlex2(BtDArray<BaVertex>& vertices, int offset) {
    for (int i = 0; i < vertices.count; ++i) {
        BaVertexEffects& fx = vertices.data[i].effects;
        for (int k = 0; k < fx.count; ++k)
            if (fx.data[k] && fx.data[k]->kind == Ba_VertexEffect::Flex2)
                static_cast<BaVertexFlex2Effect*>(fx.data[k])->bodyId += offset;
    }
}

std::unordered_set<std::string> takenNames(const BaModelData& model) {
    std::unordered_set<std::string> names;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaBody* b = model.bodies.data[i];
        if (b && b->name().c_str()) names.insert(b->name().c_str());
    }
    return names;
}

// One body of another model (the root only walked through), then its subtree in pre-order,
// without recursion: a chain may be as deep as the model is large. A body that cannot be
// added ends its own subtree; an error ends the whole copy.
void includeSubtree(BaModelData& self, const BaBody& top, int bodyIdOffset, const char* bodyNameSuffix,
                    const BtArray<int>& materialIdMap, std::unordered_set<std::string>& names) {
    std::vector<const BaBody*> stack{&top};
    while (!stack.empty()) {
        const BaBody& body = *stack.back();
        stack.pop_back();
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
            std::string newName = body.name().c_str() ? body.name().c_str() : "";
            if (bodyNameSuffix) newName += bodyNameSuffix;
            if (names.count(newName)) {
                std::string text = "Using the specified body suffix (";
                text += bodyNameSuffix ? bodyNameSuffix : "";
                text += ")  would result in a duplicate body name (";
                text += newName;
                text += ").";
                BtError(BtStr(text.c_str()));
                return;
            }
            // A body the table refuses has posted its error, which ends the copy.
            if (!self.addBody(newId, newParentId, newName.c_str(), body.baseFrame())) return;
            names.insert(newName);
            for (uint64_t i = 0; i < body.boneList.used(); ++i) {
                const BaBone* e = body.boneList.slots[i];
                if (!e) continue;
                BaBone copy = *e;
                copy.bodyId = newId;
                copy.materialId = mapMaterial(materialIdMap, e->materialId);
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
                    c->materialId = mapMaterial(materialIdMap, e->materialId);
                    shiftFlex2(c->vertices, bodyIdOffset);
                }
            };
            copyAll(body.polygonList, &BaModelData::addPolygon);
            copyAll(body.texturedPolygonList, &BaModelData::addTexturedPolygon);
            copyAll(body.tmeshList, &BaModelData::addTMesh);
            copyAll(body.texturedTMeshList, &BaModelData::addTexturedTMesh);
        }
        if (BtHasGlobalError()) return;
        for (int i = body.childCount() - 1; i >= 0; --i) stack.push_back(static_cast<const BaBody*>(body.child(i)));
    }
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
    BtArray<int> map(sub.maxMaterialId() + 1, 0);
    const bool suffixed = bodyNameSuffix && bodyNameSuffix[0];
    int largestId = maxMaterialId();
    for (BtListIterator<BaMaterial*> it(sub.materials); it; ++it) {
        const BaMaterial* p = *it;
        if (!p) continue;
        const int equal = findEqualMaterialId(*p, true);
        const BaMaterial* found = equal ? findMaterial(equal) : nullptr;
        if (found && found->name == p->name) {
            if (p->id >= 0 && p->id < map.count) map.data[p->id] = equal;
            continue;
        }
        const int newId = ++largestId;
        if (p->id >= 0 && p->id < map.count) map.data[p->id] = newId;
        BaMaterial copy(*p);
        copy.id = newId;
        std::string name = p->name.c_str() ? p->name.c_str() : "";
        if (suffixed && hasMaterialNamed(*this, copy.name)) name += bodyNameSuffix;
        if (hasMaterialNamed(*this, BtStr(name.c_str()))) {
            for (int n = 2;; ++n) {
                const std::string candidate = name + "_" + std::to_string(n);
                if (!hasMaterialNamed(*this, BtStr(candidate.c_str()))) {
                    name = candidate;
                    break;
                }
            }
        }
        copy.name = BtStr(name.c_str());
        addMaterial(copy);
    }
    if (sub.bodies.count == 0 || !sub.bodies.data[0]) {
        addSliderGroups(sub.sliderGroups);
        return;
    }
    const BaBody* root = sub.bodies.data[0];
    // The names taken, gathered once for every body of the copy.
    std::unordered_set<std::string> names = takenNames(*this);
    for (int i = 0; i < root->childCount(); ++i) {
        includeSubtree(*this, *static_cast<const BaBody*>(root->child(i)), bodyIdOffset, bodyNameSuffix, map, names);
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
    std::unordered_set<std::string> names = takenNames(*this);
    includeSubtree(*this, body, bodyIdOffset, bodyNameSuffix, materialIdMap, names);
}
