// ASF skeleton to model.
#include "asfamc/asf_to_model.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_skin_import.h"

namespace {

// A root's frame: its orientation's rotation (axis order applied reversed) at its position.
void rootFrame(BtCoordSystem& frame, const BaASFRoot& root) {
    BtMatrix3x3 rotation;
    BaASFAxisMatrix(rotation, root.orientation, root.axisOrder);
    frame = BtCoordSystem::identity;
    frame.setRotation(rotation);
    frame.setOrigin(root.position);
}

bool addBoneElement(BaModelData& model, int bodyId, int materialId, const BtPoint& end) {
    BaBone bone;
    bone.bodyId = bodyId;
    bone.materialId = materialId;
    bone.start = BtPoint(0, 0, 0);
    bone.end = end;
    return model.addBone(bone) != nullptr;
}

bool hasBodies(const BaModelData& model) {
    for (int i = 0; i < model.bodies.count; ++i)
        if (model.bodies.data[i]) return true;
    return false;
}

}  // namespace

namespace {

// The bodies and bone elements of the skeleton added to a model that holds no body.
bool buildBodies(BaModelData& model, const BaASFSkeleton& skeleton) {
    if (!model.addRootBody()) return false;
    const int material = model.unusedMaterialId();
    model.addBoneMaterial(material);

    // Each bone's children in skeleton order, gathered in one pass.
    std::unordered_map<const BaASFBone*, std::vector<const BaASFBone*>> children;
    for (const auto& b : skeleton.bones)
        if (b && b->parentBone) children[b->parentBone].push_back(b.get());
    std::unordered_map<const BaASFBone*, bool> done;

    for (const auto& r : skeleton.roots) {
        if (!r) continue;
        BtCoordSystem frame;
        rootFrame(frame, *r);
        BaBody* body = model.addBody(r->id, 0, r->name.c_str(), frame);
        if (!body || !addBoneElement(model, r->id, material, BtPoint(0, 0, 0))) return false;
        BtCoordSystem inverse;
        inverse.setRigidInverse(body->baseFrame());

        // Depth first without recursion, each bone before its children, children in
        // skeleton order: a long chain must not use the stack. A bone carries the rigid
        // inverse of its parent's global frame.
        std::vector<std::pair<const BaASFBone*, BtCoordSystem>> stack;
        std::vector<const BaASFBone*> top;
        for (const auto& b : skeleton.bones)
            if (b && !b->parentBone && b->root && b->root->name == r->name) top.push_back(b.get());
        for (auto it = top.rbegin(); it != top.rend(); ++it) stack.emplace_back(*it, inverse);
        while (!stack.empty()) {
            const BaASFBone* d = stack.back().first;
            const BtCoordSystem parentInverse = stack.back().second;
            stack.pop_back();
            if (done[d]) continue;  // a bone reached twice would only be refused by its id
            done[d] = true;
            BtCoordSystem axis, relative;
            BaASFBoneFrames(axis, relative, *d, parentInverse);
            const int parentId = d->parentBone ? d->parentBone->id : r->id;
            if (!model.addBody(d->id, parentId, d->name.c_str(), relative)) return false;
            BtCoordSystem axisInverse;
            axisInverse.setRigidInverse(axis);
            const BtPoint vector(d->direction.x * d->length, d->direction.y * d->length, d->direction.z * d->length);
            BtPoint end;
            BtTransformPoint(&end, vector, axisInverse);
            if (!addBoneElement(model, d->id, material, end)) return false;
            auto found = children.find(d);
            if (found == children.end()) continue;
            for (auto it = found->second.rbegin(); it != found->second.rend(); ++it)
                stack.emplace_back(*it, axisInverse);
        }
    }
    return true;
}

}  // namespace

bool BaASFSkeletonToModel(BaModelData& model, const BaASFSkeleton& skeleton) {
    // Body 0 and the node ids would clash with what the model holds.
    if (hasBodies(model)) {
        BtError("The model already holds bodies; a skeleton is built only into an empty model.");
        return false;
    }
    // A skeleton whose ids the model refuses (out of range, given twice) fails part-way:
    // it is built into a model of its own first, so that such a failure leaves the given
    // model as it was. The same ids then go into the given model, which holds no body,
    // without a refusal.
    {
        BaModelData trial;
        if (!buildBodies(trial, skeleton)) return false;
    }
    return buildBodies(model, skeleton);
}

void BaASFCollectSkins(BtDArray<BaSkinFileParams>& out, const BaASFSkeleton& skeleton, const char* skinPath,
                       const BtDArray<BaASFSkin>* extraSkins, const BtArray<bool>* enabledSkins, float oldSkinScale) {
    auto taken = [&](int i) { return !enabledSkins || (i < enabledSkins->count && enabledSkins->data[i]); };
    if (skeleton.versionKind == BaASFVersion11) {
        if (skinPath) {
            if (!taken(0)) return;
            BaSkinFileParams params;
            params.path = skinPath;
            params.unitScale = oldSkinScale;
            out.append(params);
            return;
        }
        int i = 0;
        for (const BtPath& path : skeleton.skinPaths) {
            if (taken(i++)) {
                BaSkinFileParams params;
                params.path = path.name;
                params.unitScale = oldSkinScale;
                out.append(params);
            }
        }
        return;
    }
    int i = 0;
    for (const auto& skin : skeleton.skins) {
        if (taken(i++) && skin) {
            BaSkinFileParams params;
            params.setFromASFSkin(*skin);
            out.append(params);
        }
    }
    if (!extraSkins) return;
    for (int j = 0; j < extraSkins->count; ++j) {
        if (!taken(i + j)) continue;
        BaSkinFileParams params;
        params.setFromASFSkin(extraSkins->data[j]);
        out.append(params);
    }
}

void BaASFSkeletonToModelWithSkins(BaModelData& model, const BaASFSkeleton& skeleton, const char* skinPathText,
                                   BtDArray<BtPath>* materialLibs, const BtDArray<BaASFSkin>* extraSkins,
                                   const BtArray<bool>* enabledSkins, float oldSkinScale, bool alwaysCreateStrayBody) {
    // A copy: the path may be a text of the model, which is built anew first.
    const BtStr skinPathCopy(skinPathText);
    const char* skinPath = skinPathText ? skinPathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    if (!BaASFSkeletonToModel(model, skeleton) || watch.posted()) {
        BtError("Unable to build model.");
        return;
    }
    BtDArray<BaSkinFileParams> skins;
    BaASFCollectSkins(skins, skeleton, skinPath, extraSkins, enabledSkins, oldSkinScale);
    if (skins.count == 0) return;
    if (materialLibs) {
        materialLibs->setCount(skins.count);
        for (int i = 0; i < skins.count; ++i) materialLibs->data[i] = BtPath();
    }
    BaWFImportSkins(model, skins, materialLibs, true, false, alwaysCreateStrayBody);
}

void BaASFLoadModel(BaModelData& model, const char* path, bool alwaysCreateStrayBody, float oldSkinScale) {
    // The reader's and the builder's checks of the newest message must see only their own.
    BaSkinMessageScope scope;
    BaASFSkeleton skeleton;
    BaMDErrorWatch watch;
    skeleton.load(path);
    if (watch.posted()) return;
    BaASFSkeletonToModelWithSkins(model, skeleton, nullptr, nullptr, nullptr, nullptr, oldSkinScale,
                                  alwaysCreateStrayBody);
}
