// Loading an animation record from a composition: model, mapping with includes, motion and
// body scalings, or the built-in camera; placement; sub-animations.
#include "animation/anim_record.h"

#include <memory>

#include "animation/apply_body_scalings.h"
#include "animation/camera_model.h"
#include "animation/scaling_file.h"
#include "mapping/mapping_file.h"
#include "mapping/motion_file.h"
#include "mapping/rest_pose.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"
#include "toolkit/rotation.h"

namespace {

// Degrees to radians: the float nearest pi/180.
constexpr float kDegree = 0.017453292f;

// Reads the animation file and, when asked, the sub-animation files it names.
bool readComposition(BaAnimData& composition, const BtStr& path, bool withSubAnimations) {
    BaMDErrorWatch watch;
    composition.read(path.c_str());
    if (watch.posted()) return false;
    if (withSubAnimations) {
        // The file read is the first of the chain: one that names itself as a sub-animation
        // (under another spelling, through a link) is refused at once, rather than read a
        // second time as a child of itself.
        BtList<BtStr> chain;
        chain.append(path);
        composition.loadSubAnimationFiles(chain);
    }
    return !watch.posted();
}

}  // namespace

BaAnimRecord::BaAnimRecord(const BaAnimRecord& other)
    : parentBody(other.parentBody),
      modelData(other.modelData),
      mapping(other.mapping),
      motion(other.motion),
      scalings(other.scalings),
      translation(other.translation),
      rotation(other.rotation),
      scale(other.scale),
      frameRate(other.frameRate),
      children(other.children) {}

BaAnimRecord& BaAnimRecord::operator=(const BaAnimRecord& other) {
    // The copy of the children is made before this record's own children go: other may be
    // one of them, or lie below one.
    std::vector<BaAnimRecord> newChildren(other.children);
    tag = kValidTag;
    parentBody = other.parentBody;
    modelData = other.modelData;
    setMapping(other.mapping);
    motion = other.motion;
    scalings = other.scalings;
    translation = other.translation;
    rotation = other.rotation;
    scale = other.scale;
    frameRate = other.frameRate;
    children = std::move(newChildren);
    return *this;
}

BaAnimRecord::~BaAnimRecord() {
    children.clear();
    tag = 0;
}

bool BaAnimRecord::load(const BaAnimData& composition, bool withSubAnimations, bool passedOn,
                        BaAnimRecordLoadCallback callback, void* data) {
    // A kind this loader cannot read, and (below) a placement that does not read, fail the
    // load: answering true beside the posted error would report a record that holds none of
    // the composition as loaded, and an unknown kind would be passed over without a word.
    switch (composition.kind) {
        case BaAnimData::KindNative:
            break;
        case BaAnimData::KindAsf:
            BtError("ASF type animations are not supported.");
            return false;
        case BaAnimData::KindHtr:
            BtError("HTR type animations are not supported.");
            return false;
        case BaAnimData::KindBvh:
            BtError("BVH type animations are not supported.");
            return false;
        default:
            BtError("Animations of kind %d are not supported.", composition.kind);
            return false;
    }

    // Everything is made aside and stored only once all of it loaded, so that a failure
    // leaves the record as it was.
    std::unique_ptr<BaModelData> newModel;
    std::unique_ptr<BaAnimMapping> newMapping;
    std::unique_ptr<BaMotion> newMotion;
    std::unique_ptr<BaBodyScalingSet> newScalings;

    const BtStr& modelPath = composition.modelFile.name;
    if (!modelPath.isNull()) {
        newModel = std::make_unique<BaModelData>();
        if (modelPath == BaCameraWord) {
            BaMakeStandardCameraModel(*newModel);
        } else {
            BaMDErrorWatch watch;
            if (!newModel->load(modelPath.c_str()) || watch.posted()) return false;
        }
    }
    const BtStr& mappingPath = composition.mappingFile.name;
    if (!mappingPath.isNull()) {
        if (mappingPath == BaCameraWord) {
            newMapping = std::make_unique<BaAnimMapping>(BaMakeStandardCameraAnimMapping(BtRotationOrderZYX));
        } else {
            newMapping = std::make_unique<BaAnimMapping>(BaMapping());
            // The mapping and motion loaders stop at once under an error that is already the
            // newest message; one the caller left there is set aside for them.
            const BtMessageScope scope;
            BaMDErrorWatch watch;
            if (!BaMappingLoad(*newMapping, mappingPath, true) || watch.posted()) return false;
        }
    }
    const BtStr& motionPath = composition.motionFile.name;
    if (!motionPath.isNull()) {
        newMotion = std::make_unique<BaMotion>();
        const BtMessageScope scope;
        BaMDErrorWatch watch;
        if (!BaMotionLoad(*newMotion, motionPath.c_str()) || watch.posted()) return false;
    }
    const BtStr& scalingPath = composition.scalingFile.name;
    if (!scalingPath.isNull()) {
        newScalings = std::make_unique<BaBodyScalingSet>();
        BaMDErrorWatch watch;
        if (!newScalings->load(scalingPath.c_str(), true) || watch.posted()) return false;
        if (!newModel) {
            BtError("The body scalings of \"%s\" have no model to scale.", scalingPath.c_str());
            return false;
        }
        BaApplyBodyScalings(*newModel, *newScalings);
    }

    BtPoint newTranslation, newRotation, newScale;
    {
        BaMDErrorWatch watch;
        composition.translation(newTranslation);
        if (!watch.posted()) composition.rotation(newRotation);
        if (!watch.posted()) composition.scale(newScale);
        if (watch.posted()) return false;
    }

    // From here on the data belong to the record's user.
    modelData = newModel.release();
    setMapping(newMapping.release());
    motion = newMotion.release();
    scalings = newScalings.release();
    // The rate is this load's motion's: a record loaded before keeps none of its earlier
    // motion's rate when the new motion states none.
    frameRate = -1.0f;
    updateFrameRate();
    translation = newTranslation;
    rotation = BtPoint(newRotation.x * kDegree, newRotation.y * kDegree, newRotation.z * kDegree);
    scale = newScale;
    // A record loaded before holds the child records of that load: the new load's children
    // replace them, as its data replace the earlier data (which, as with the destructor,
    // stay with the user).
    children.clear();

    if (withSubAnimations) {
        for (const auto& sub : composition.subAnimations) {
            BaAnimRecord child;
            const BtMessage* before = BtGlobalMessages.head();
            if (!child.load(*sub, true, passedOn, callback, data)) {
                // The failure becomes a warning of this load, which goes on.
                BtMessage* newest = BtGlobalMessages.head();
                if (newest && newest != before) newest->setWarning();
                continue;
            }
            const BtStr& bodyName = sub->parentBodyName;
            if (!bodyName.isNull()) {
                if (!modelData) {
                    BtWarning("Animation is a child of body %s but the parent animation has no model.",
                              bodyName.c_str());
                } else if (BaBody* body = modelData->findBody(bodyName.c_str())) {
                    child.parentBody = body;
                } else {
                    BtWarning("Animation is a child of body %s but the parent animation has no body with that name.",
                              bodyName.c_str());
                }
            }
            // The copy shares the child's data, which the temporary leaves alone when it goes.
            children.push_back(child);
        }
    }
    if (callback) callback(this, &composition, data);
    return true;
}

bool BaAnimRecord::loadFile(const BtStr& path, bool withSubAnimations, bool passedOn, BaAnimRecordLoadCallback callback,
                            void* data) {
    BaAnimData composition;
    if (!readComposition(composition, path, withSubAnimations)) return false;
    return load(composition, withSubAnimations, passedOn, callback, data);
}

void BaAnimRecord::setMapping(BaAnimMapping* newMapping) {
    mapping = newMapping;
}

void BaAnimRecord::updateFrameRate() {
    if (!motion) {
        frameRate = -1.0f;
        return;
    }
    float rate = 0.0f;
    if (motion->getFrameRate(&rate)) frameRate = rate;
}

void BaAnimRecord::freeData() {
    for (BaAnimRecord& child : children) child.freeData();
    children.clear();
    // Each member is cleared before its object is deleted, so that the record never
    // points at a deleted object.
    if (BaBodyScalingSet* oldScalings = scalings) {
        scalings = nullptr;
        oldScalings->clear();
        delete oldScalings;
    }
    if (BaMotion* oldMotion = motion) {
        motion = nullptr;
        delete oldMotion;
    }
    if (BaAnimMapping* oldMapping = mapping) {
        setMapping(nullptr);
        delete oldMapping;
    }
    if (BaModelData* oldModel = modelData) {
        modelData = nullptr;
        delete oldModel;
    }
}

void BaAnimRecord::placementCoordSystem(BtCoordSystem& out) const {
    out = BtCoordSystem::identity;
    out.setOrigin(translation);
    out.rotateLocalZ(rotation.z);
    out.rotateLocalY(rotation.y);
    out.rotateLocalX(rotation.x);
    out.scaleLocal(scale);
}

int BaAnimRecord::firstFrameId() const {
    return motion && motion->numFrames() > 0 ? motion->frame(0)->frameId : -1;
}

int BaAnimRecord::lastFrameId() const {
    return motion && motion->numFrames() > 0 ? motion->frame(motion->numFrames() - 1)->frameId : -1;
}

int BaAnimRecord::nextFrameId(int frameId) const {
    return motion && motion->numFrames() > 0 ? motion->stepFrameId(frameId, 1) : -1;
}

void BaAnimRecord::bodyCoordSystem(BtCoordSystem& out, int bodyId, int frameId) const {
    out = BtCoordSystem::identity;
    if (!modelData || bodyId < 0 || bodyId >= modelData->bodies.count) return;
    const BaBody* body = modelData->bodies.data[bodyId];
    if (!body) return;
    if (mapping && motion) {
        if (const BaFrame* frame = motion->findFrame(frameId)) BaBodyPosedCoordSystem(out, *frame, *mapping, *body);
        return;
    }
    BaBodyRestCoordSystem(out, *body);
}

BaAnimRecord* BaAnimRecordCreate(const BaAnimData& composition, bool withSubAnimations, bool passedOn,
                                 BaAnimRecordLoadCallback callback, void* data) {
    auto record = std::make_unique<BaAnimRecord>();
    // A failed load leaves the record empty, so deleting it frees nothing it loaded.
    if (!record->load(composition, withSubAnimations, passedOn, callback, data)) return nullptr;
    return record.release();
}

BaAnimRecord* BaAnimRecordCreateFromFile(const BtStr& path, bool withSubAnimations, bool passedOn,
                                         BaAnimRecordLoadCallback callback, void* data) {
    BaAnimData composition;
    if (!readComposition(composition, path, withSubAnimations)) return nullptr;
    return BaAnimRecordCreate(composition, withSubAnimations, passedOn, callback, data);
}
