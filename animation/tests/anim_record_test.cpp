// Animation records: loading what a composition names (files or the built-in camera),
// placement, failures that leave the record alone, sub-animations with their warnings,
// callbacks, loading from an animation file, and releasing the data.
#include "animation/anim_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/camera_model.h"
#include "mapping/tests/mapping_test_util.h"
#include "toolkit/message_list.h"

namespace {

using maptest::ReadFile;
using maptest::ScratchDir;
using maptest::TakeMessages;
using maptest::WriteFile;
using Msgs = std::vector<std::string>;

// The same text serves both as the included sub.map and as the start of main.map.
const char* const kMainMapping = "Zan Graphic Mapping File\nv1.0\n1\n1\n1\n1 2 3 6 5 4\n1\n0\n0\n0\n0\n0\n";
// This is two frames of two variables with a FRAME_RATE line at the end; MotionWithoutFrameRate
// cuts the text at that line to get a motion with no rate.
const char* const kMotion =
    "Zan System Variable File\nv1.00\n2\n2\n Results for frame 1\n    Value      #   Description\n"
    "    0.5       1  \n    -2        2  \n Results for frame 2\n    Value      #   Description\n"
    "    0         1  \n    1         2  \nFRAME_RATE: 120.000000\n";
// NativeCompositionLoadsEveryFile checks this file's effect: the hand ends up at 12 on its base
// frame's y translation, and body 4 gets a scaling.
const char* const kScaling = "Zan Graphic Scaling File\nv1.00\n0 0 4\n0\n1 0 0\n0 1 0\n0 0 1\n2 1 1\n0\n0 4\n0 12 0\n";

// The files of one animation in a scratch directory: the example arm model, a mapping that
// includes a second one, a two-frame motion at 120 frames per second and a scaling file.
struct Files {
    // dir must stay the first member: members are initialised in declaration order, and the path
    // members below call dir.file() during their own initialisation.
    ScratchDir dir;
    std::string model = dir.file("arm.mdl");
    std::string mapping = dir.file("main.map");
    std::string motion = dir.file("walk.txt");
    std::string scaling = dir.file("arm.scl");

    // sub.map is written before main.map, which includes it with BODY_ID_OFFSET 1; the combined
    // mapping therefore has a body 2, whose txSysVarId of 2 is what the tests check.
    Files() {
        // The arm model is copied from the examples in the source tree rather than written inline.
        WriteFile(model, ReadFile(std::string(VARNEL_SOURCE_DIR) + "/examples/arm.mdl"));
        WriteFile(dir.file("sub.map"), kMainMapping);
        WriteFile(mapping, std::string(kMainMapping) + "INCLUDE {\n  FILE_NAME: " + dir.file("sub.map") +
                               "\n  BODY_ID_OFFSET: 1\n}\n");
        WriteFile(motion, kMotion);
        WriteFile(scaling, kScaling);
    }
};

// A null argument leaves that part unset. The scaling file is set on its field directly, while the
// other three go through setters.
BaAnimData Composition(const char* model, const char* mapping, const char* motion, const char* scaling = nullptr) {
    BaAnimData c;
    if (model) c.setModelFile(model);
    if (mapping) c.setMappingFile(mapping);
    if (motion) c.setMotionFile(motion);
    if (scaling) c.scalingFile.name = scaling;
    return c;
}

// Only the four data pointers are looked at; placement, frame rate and children do not count.
bool Empty(const BaAnimRecord& r) {
    return !r.modelData && !r.mapping && !r.motion && !r.scalings;
}

// Rotation is given in degrees and held in radians: 90 becomes 1.5707963. With no motion, the
// frame rate and both frame ids stay at -1, and the scale defaults to 1.
TEST(AnimRecord, NoPathsGivesAnEmptyRecordWithItsPlacement) {
    BtGlobalMessages.clear();
    BaAnimData c;
    c.setTranslation(BtPoint(1, 2, 3));
    c.setRotation(BtPoint(90, 0, 0));
    BaAnimRecord r;
    ASSERT_TRUE(r.load(c, true, true, nullptr, nullptr));
    EXPECT_EQ(TakeMessages(), Msgs{});
    EXPECT_TRUE(Empty(r));
    EXPECT_EQ(r.translation.z, 3.0f);
    EXPECT_FLOAT_EQ(r.rotation.x, 1.5707963f);
    EXPECT_EQ(r.rotation.y, 0.0f);
    EXPECT_EQ(r.scale.x, 1.0f);
    EXPECT_EQ(r.frameRate, -1.0f);
    EXPECT_EQ(r.firstFrameId(), -1);
    EXPECT_EQ(r.nextFrameId(1), -1);
}

TEST(AnimRecord, CameraPair) {
    BtGlobalMessages.clear();
    BaAnimRecord r;
    // "[camera]" names the built-in camera model and mapping, so nothing is read from disk.
    ASSERT_TRUE(r.load(Composition("[camera]", "[camera]", nullptr), true, true, nullptr, nullptr));
    EXPECT_EQ(TakeMessages(), Msgs{});
    ASSERT_TRUE(r.modelData && r.mapping);
    EXPECT_TRUE(BaIsStandardCameraModel(r.modelData));
    EXPECT_TRUE(BaIsStandardCameraMapping(r.mapping));
    BtArray<int> axes;
    r.mapping->bodyMap(1)->getRotationAxes(axes);
    ASSERT_EQ(axes.count, 3);
    EXPECT_EQ(axes.data[0], 3) << "rotation order zyx";
    EXPECT_TRUE(r.mapping->held.active);
    EXPECT_FALSE(r.motion);
    // The camera data belong to the caller, so they are released here.
    r.freeData();
}

TEST(AnimRecord, NativeCompositionLoadsEveryFile) {
    Files f;
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(Composition(f.model.c_str(), f.mapping.c_str(), f.motion.c_str(), f.scaling.c_str()), true, true,
                       nullptr, nullptr));
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
    ASSERT_TRUE(r.modelData && r.mapping && r.motion && r.scalings);
    EXPECT_EQ(r.modelData->numBodies(), 4);
    ASSERT_NE(r.mapping->bodyMap(2), nullptr) << "the included mapping is combined";
    EXPECT_EQ(r.mapping->bodyMap(2)->txSysVarId(), 2);
    EXPECT_EQ(r.motion->numFrames(), 2);
    // The rate comes from the motion's FRAME_RATE line.
    EXPECT_EQ(r.frameRate, 120.0f);
    EXPECT_EQ(r.firstFrameId(), 1);
    EXPECT_EQ(r.lastFrameId(), 2);
    // nextFrameId steps through the motion's frame ids, 1 then 2.
    EXPECT_EQ(r.nextFrameId(1), 2);
    // The scaling moved the hand to its corrected offset from the forearm.
    const BtCoordSystem& hand = r.modelData->findBody("hand")->baseFrame();
    EXPECT_EQ(hand.m[3][1], 12.0f);
    EXPECT_TRUE(r.scalings->hasScaling(4));

    r.freeData();
    EXPECT_TRUE(Empty(r));
    EXPECT_EQ(r.frameRate, 120.0f) << "placement and frame rate stay";
}

// Each failing load must leave the record empty. In the first case this includes the model that
// had already loaded before the mapping failed. Only the newest message is compared, since earlier
// ones may come before it.
TEST(AnimRecord, FailuresLeaveTheRecordAlone) {
    Files f;
    std::string missing = f.dir.file("none.map");
    struct Case {
        const char* what;
        BaAnimData composition;
        std::string lastMessage;
    } cases[] = {
        {"mapping fails after the model", Composition(f.model.c_str(), missing.c_str(), nullptr),
         "Unable to open \"" + missing + "\"."},
        {"scaling without model", Composition(nullptr, nullptr, nullptr, f.scaling.c_str()),
         "The body scalings of \"" + f.scaling + "\" have no model to scale."},
    };
    for (Case& c : cases) {
        BtGlobalMessages.clear();
        BaAnimRecord r;
        EXPECT_FALSE(r.load(c.composition, true, true, nullptr, nullptr)) << c.what;
        EXPECT_TRUE(Empty(r)) << c.what;
        Msgs got = TakeMessages();
        ASSERT_FALSE(got.empty()) << c.what;
        EXPECT_EQ(got.back(), c.lastMessage) << c.what;
    }

    // A composition with only its kind set: kinds 1 to 3 are named in their messages, and 4 gets
    // the generic one.
    struct KindCase {
        int kind;
        const char* message;
    } kinds[] = {
        {1, "ASF type animations are not supported."},
        {2, "HTR type animations are not supported."},
        {3, "BVH type animations are not supported."},
        {4, "Animations of kind 4 are not supported."},
    };
    for (const KindCase& k : kinds) {
        BtGlobalMessages.clear();
        BaAnimData c;
        c.kind = k.kind;
        BaAnimRecord r;
        EXPECT_FALSE(r.load(c, true, true, nullptr, nullptr)) << k.kind;
        EXPECT_EQ(TakeMessages(), Msgs{k.message});
    }

    // An invalid placement fails the load after the files were read: nothing is kept.
    BtGlobalMessages.clear();
    BaAnimData bad = Composition("[camera]", nullptr, nullptr);
    // "1 x 1" is not three numbers, so the placement fails after the camera model has loaded.
    bad.tags.setValue(BtStr("SCALE"), BtStr("1 x 1"));
    BaAnimRecord r;
    // A translation set before the load survives the failure unchanged, so a failed load touches
    // neither the data nor the placement.
    r.translation = BtPoint(5, 5, 5);
    EXPECT_FALSE(r.load(bad, true, true, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();
    EXPECT_TRUE(Empty(r));
    EXPECT_EQ(r.translation.x, 5.0f);
}

TEST(AnimRecord, BodyCoordSystems) {
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(Composition("[camera]", "[camera]", nullptr), true, true, nullptr, nullptr));
    BtCoordSystem cs;
    // With no motion, the camera body rests at the identity.
    r.bodyCoordSystem(cs, 1, 1);
    EXPECT_EQ(cs, BtCoordSystem::identity) << "the camera rests at the origin";

    // A motion is attached by hand; it is released with the rest by freeData at the end.
    r.motion = new BaMotion();
    BaMakeStandardCameraMotion(*r.motion, 1, 2);
    BaCameraSetPose(*r.motion->frame(1), *r.mapping, BtPoint(1, 2, 3), BtPoint(0, 0, 0));
    // The pose translation (1, 2, 3) is added to the film-back offset: 23.495+1 = 24.495,
    // 15.0899+2 = 17.0899, 0+3 = 3.
    r.bodyCoordSystem(cs, 2, 2);
    // The film back hangs from the pose at (23.495, 15.0899, 0).
    EXPECT_NEAR(cs.m[3][0], 24.495f, 1e-4);
    EXPECT_NEAR(cs.m[3][1], 17.0899f, 1e-4);
    EXPECT_NEAR(cs.m[3][2], 3.0f, 1e-6);
    r.bodyCoordSystem(cs, 1, 7);
    EXPECT_EQ(cs, BtCoordSystem::identity) << "a missing frame";
    r.bodyCoordSystem(cs, 99, 1);
    EXPECT_EQ(cs, BtCoordSystem::identity) << "no such body";
    r.freeData();
}

TEST(AnimRecord, MotionWithoutFrameRate) {
    ScratchDir dir;
    std::string text = kMotion;
    // The motion text is cut off just before its FRAME_RATE line.
    WriteFile(dir.file("m.txt"), text.substr(0, text.find("FRAME_RATE")));
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(Composition(nullptr, nullptr, dir.file("m.txt").c_str()), true, true, nullptr, nullptr));
    EXPECT_EQ(r.frameRate, -1.0f);
    r.frameRate = 30;
    r.updateFrameRate();
    EXPECT_EQ(r.frameRate, 30.0f) << "no valid rate keeps the previous one";
    // The motion is deleted and its pointer nulled by hand, so that updateFrameRate sees no motion
    // and freeData is not left a freed pointer.
    delete r.motion;
    r.motion = nullptr;
    r.updateFrameRate();
    EXPECT_EQ(r.frameRate, -1.0f);
}

struct Visits {
    std::vector<std::string> names;
};

// Called once per loaded composition with the data pointer given to load(); an unnamed composition
// is recorded as "?".
void Visit(BaAnimRecord* record, const BaAnimData* composition, void* data) {
    EXPECT_NE(record, nullptr);
    static_cast<Visits*>(data)->names.push_back(composition->name().isNull() ? "?" : composition->name().c_str());
}

// In the tree, broken's motion file is missing, so broken is dropped. orphan has no model, so
// orphanChild's "hand" finds no model to hang from. lost names a body the arm lacks. good's
// grandchild hangs from the camera's CameraPose body.
TEST(AnimRecord, SubAnimationsWarningsAndCallbacks) {
    Files f;
    BaAnimData top = Composition(f.model.c_str(), nullptr, nullptr);
    top.setName("top");
    BaAnimData* broken = top.addSubAnimation();
    broken->setName("broken");
    broken->setMotionFile(f.dir.file("none.txt").c_str());
    BaAnimData* good = top.addSubAnimation();
    good->setName("good");
    good->setModelFile("[camera]");
    good->parentBodyName = "hand";
    BaAnimData* grandchild = good->addSubAnimation();
    grandchild->setName("grandchild");
    grandchild->parentBodyName = "CameraPose";
    BaAnimData* lost = top.addSubAnimation();
    lost->setName("lost");
    lost->parentBodyName = "tail";
    BaAnimData* orphan = good->addSubAnimation();
    orphan->setName("orphan");
    BaAnimData* orphanChild = orphan->addSubAnimation();
    orphanChild->setName("orphanChild");
    orphanChild->parentBodyName = "hand";

    BtGlobalMessages.clear();
    Visits visits;
    BaAnimRecord r;
    ASSERT_TRUE(r.load(top, true, true, Visit, &visits));
    EXPECT_FALSE(BtHasGlobalError());
    Msgs got = TakeMessages();
    // Only the last three messages are checked: broken's warning, then orphanChild's, then lost's,
    // in the order the tree is walked.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 3].rfind("WARNING: ", 0), 0u) << "the failed sub-animation is a warning";
    EXPECT_EQ(got[got.size() - 2], "WARNING: Animation is a child of body hand but the parent animation has no model.");
    EXPECT_EQ(got.back(),
              "WARNING: Animation is a child of body tail but the parent animation has no body with that name.");

    // broken was dropped, leaving good and lost; lost is kept with no parent body.
    ASSERT_EQ(r.children.size(), 2u);
    EXPECT_EQ(r.children[0].parentBody, r.modelData->findBody("hand"));
    ASSERT_EQ(r.children[0].children.size(), 2u);
    EXPECT_EQ(r.children[0].children[0].parentBody, r.children[0].modelData->findBody("CameraPose"));
    EXPECT_EQ(r.children[1].parentBody, nullptr);
    // Children are visited before their parent, in order, and broken, which failed, is never
    // visited.
    EXPECT_EQ(visits.names, (std::vector<std::string>{"grandchild", "orphanChild", "orphan", "good", "lost", "top"}));

    Visits once;
    BaAnimRecord flat;
    // With the second argument false, sub-animations are not loaded, and the callback runs for the
    // top alone.
    ASSERT_TRUE(flat.load(top, false, true, Visit, &once));
    EXPECT_TRUE(flat.children.empty());
    EXPECT_EQ(once.names, std::vector<std::string>{"top"});
    flat.freeData();

    r.freeData();
    // freeData also empties the children.
    EXPECT_TRUE(r.children.empty());
    BtGlobalMessages.clear();
}

// An error an earlier, unrelated step left pending (a part that failed to load) is not the
// load's: the files, and a sub-animation's motion, load as on an empty list, and the
// caller's message stays the newest, still an error.
TEST(AnimRecord, AnEarlierErrorIsNotTheLoads) {
    Files f;
    struct Case {
        const char* name;
        BaAnimData composition;
    };
    std::vector<Case> cases;
    cases.push_back({"model, mapping, motion and scalings",
                     Composition(f.model.c_str(), f.mapping.c_str(), f.motion.c_str(), f.scaling.c_str())});
    cases.push_back({"mapping alone", Composition(nullptr, f.mapping.c_str(), nullptr)});
    cases.push_back({"motion alone", Composition(nullptr, nullptr, f.motion.c_str())});
    {
        Case sub{"a sub-animation's mapping and motion", Composition(f.model.c_str(), nullptr, nullptr)};
        BaAnimData* child = sub.composition.addSubAnimation();
        child->setMappingFile(f.mapping.c_str());
        child->setMotionFile(f.motion.c_str());
        cases.push_back(std::move(sub));
    }
    // What a record holds: which parts, the mapping's bodies, frames and children.
    auto digest = [](const BaAnimRecord& r) {
        std::string s = std::string(r.modelData ? "model " : "") + (r.mapping ? "mapping " : "") +
                        (r.motion ? "motion " : "") + (r.scalings ? "scalings " : "");
        if (r.mapping) s += "map2:" + std::to_string(r.mapping->bodyMap(2) != nullptr) + " ";
        if (r.motion) s += "frames:" + std::to_string(r.motion->numFrames()) + " ";
        s += "children:" + std::to_string(r.children.size());
        for (const BaAnimRecord& c : r.children)
            s += std::string(" [") + (c.mapping ? "mapping " : "") + (c.motion ? "motion" : "") + "]";
        return s;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BaAnimRecord clean;
        // A load on an empty list gives the messages and shape that the load under a pending error
        // must match.
        ASSERT_TRUE(clean.load(c.composition, true, true, nullptr, nullptr));
        Msgs want = TakeMessages();
        // The expected list keeps the earlier error as the oldest entry, with the load's own
        // messages after it.
        want.insert(want.begin(), "earlier failure");

        // The error is left pending, as a failed unrelated step would leave it; the load must
        // still succeed and give the same digest.
        BtError("earlier failure");
        BaAnimRecord r;
        EXPECT_TRUE(r.load(c.composition, true, true, nullptr, nullptr));
        EXPECT_TRUE(BtHasGlobalError()) << "the caller's error stays an error";
        EXPECT_EQ(TakeMessages(), want);
        EXPECT_EQ(digest(r), digest(clean));
        clean.freeData();
        r.freeData();
    }
}

TEST(AnimRecord, FromAnimationFile) {
    Files f;
    std::string anim = f.dir.file("arm.anim");
    // A rotation of 180 degrees about z, plus one sub-animation: a camera hung from the arm's
    // torso.
    WriteFile(anim, "Zan Animation File\nv1.00\nMODEL: " + f.model + "\nMAPPING: " + f.mapping + "\nMOTION: " +
                        f.motion + "\nROTATION: 0 0 180\nANIMATION {\n  MODEL: [camera]\n  PARENT_BODY: torso\n}\n");
    BtGlobalMessages.clear();
    BaAnimRecord r;
    // On failure, the number of pending messages is printed.
    ASSERT_TRUE(r.loadFile(anim.c_str(), true, true, nullptr, nullptr)) << TakeMessages().size();
    EXPECT_FLOAT_EQ(r.rotation.z, 3.1415927f);
    ASSERT_EQ(r.children.size(), 1u);
    EXPECT_EQ(r.children[0].parentBody, r.modelData->findBody("torso"));
    BtCoordSystem placement;
    r.placementCoordSystem(placement);
    // At 180 degrees about z, cos(π) gives -1 at m[0][0].
    EXPECT_NEAR(placement.m[0][0], -1.0f, 1e-6);

    // false skips sub-animations; the heap record comes back tagged valid.
    BaAnimRecord* made = BaAnimRecordCreateFromFile(anim.c_str(), false, true, nullptr, nullptr);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->children.empty());
    EXPECT_EQ(made->motion->numFrames(), 2);
    EXPECT_EQ(made->tag, BaAnimRecord::kValidTag);
    // freeData releases the data, and delete the record itself.
    made->freeData();
    delete made;

    BtGlobalMessages.clear();
    // Missing files make the heap creator return null and loadFile return false, each leaving an
    // error.
    EXPECT_FALSE(BaAnimRecordCreateFromFile(f.dir.file("none.anim").c_str(), true, true, nullptr, nullptr));
    EXPECT_FALSE(r.loadFile(f.dir.file("none.anim").c_str(), true, true, nullptr, nullptr));
    EXPECT_TRUE(BtHasGlobalError());
    BtGlobalMessages.clear();
    // A missing model file also makes BaAnimRecordCreate return null.
    EXPECT_FALSE(BaAnimRecordCreate(Composition(f.dir.file("none.mdl").c_str(), nullptr, nullptr), true, true, nullptr,
                                    nullptr));
    BtGlobalMessages.clear();
    r.freeData();
}

// The loaded data belong to the record's user; the record keeps its children. A tree of
// three: the arm with every file, a camera hung from its hand, a camera under that.
BaAnimData OwnershipTreeComposition(const Files& f) {
    BaAnimData top = Composition(f.model.c_str(), f.mapping.c_str(), f.motion.c_str(), f.scaling.c_str());
    top.setTranslation(BtPoint(1, 2, 3));
    BaAnimData* camera = top.addSubAnimation();
    camera->setModelFile("[camera]");
    camera->setMappingFile("[camera]");
    camera->parentBodyName = "hand";
    camera->addSubAnimation()->setModelFile("[camera]");
    return top;
}

// b is a copy of a: the same data pointers and placement, its own child records.
void ExpectSharedRecordTree(const BaAnimRecord& a, const BaAnimRecord& b) {
    EXPECT_EQ(b.tag, BaAnimRecord::kValidTag);
    EXPECT_EQ(b.parentBody, a.parentBody);
    EXPECT_EQ(b.modelData, a.modelData);
    EXPECT_EQ(b.mapping, a.mapping);
    EXPECT_EQ(b.motion, a.motion);
    EXPECT_EQ(b.scalings, a.scalings);
    EXPECT_EQ(b.translation, a.translation);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.frameRate, a.frameRate);
    ASSERT_EQ(b.children.size(), a.children.size());
    for (size_t i = 0; i < a.children.size(); ++i) {
        EXPECT_NE(&b.children[i], &a.children[i]);
        ExpectSharedRecordTree(a.children[i], b.children[i]);
    }
}

TEST(AnimRecordOwnership, DataOutliveTheRecord) {
    Files f;
    BtGlobalMessages.clear();
    BaModelData* model = nullptr;
    BaAnimMapping* mapping = nullptr;
    BaMotion* motion = nullptr;
    BaBodyScalingSet* scalings = nullptr;
    BaModelData* childModel = nullptr;
    BaAnimMapping* childMapping = nullptr;
    BaModelData* grandchildModel = nullptr;
    {
        BaAnimRecord r;
        // The record and its children are destroyed at the end of this block.
        ASSERT_TRUE(r.load(OwnershipTreeComposition(f), true, true, nullptr, nullptr));
        EXPECT_EQ(r.tag, 0xa89634u);
        ASSERT_EQ(r.children.size(), 1u);
        ASSERT_EQ(r.children[0].children.size(), 1u);
        // The data pointers are copied out so the test can delete them itself once the records are
        // gone.
        model = r.modelData;
        mapping = r.mapping;
        motion = r.motion;
        scalings = r.scalings;
        childModel = r.children[0].modelData;
        childMapping = r.children[0].mapping;
        grandchildModel = r.children[0].children[0].modelData;
    }
    // The record and its children are gone; what they loaded is whole.
    EXPECT_EQ(model->numBodies(), 4);
    EXPECT_EQ(model->findBody("hand")->baseFrame().m[3][1], 12.0f);
    ASSERT_NE(mapping->bodyMap(2), nullptr);
    EXPECT_EQ(mapping->bodyMap(2)->txSysVarId(), 2);
    ASSERT_EQ(motion->numFrames(), 2);
    EXPECT_EQ(motion->frame(1)->valueAt(1), 1.0f);
    EXPECT_TRUE(scalings->hasScaling(4));
    EXPECT_TRUE(BaIsStandardCameraModel(childModel));
    EXPECT_TRUE(BaIsStandardCameraMapping(childMapping));
    EXPECT_TRUE(BaIsStandardCameraModel(grandchildModel));
    // Every loaded object is deleted here, once each.
    delete grandchildModel;
    delete childMapping;
    delete childModel;
    delete scalings;
    delete motion;
    delete mapping;
    delete model;

    // The same for a record made on the heap.
    BaAnimRecord* made =
        BaAnimRecordCreate(Composition(nullptr, f.mapping.c_str(), f.motion.c_str()), true, true, nullptr, nullptr);
    ASSERT_NE(made, nullptr);
    mapping = made->mapping;
    motion = made->motion;
    // Deleting the heap record leaves its mapping and motion usable.
    delete made;
    EXPECT_EQ(mapping->bodyMap(2)->txSysVarId(), 2);
    EXPECT_EQ(motion->numFrames(), 2);
    delete motion;
    delete mapping;
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
}

TEST(AnimRecordOwnership, SetMappingLeavesThePreviousMapping) {
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(Composition("[camera]", "[camera]", nullptr), true, true, nullptr, nullptr));
    BaAnimMapping* previous = r.mapping;
    auto* replacement = new BaAnimMapping(BaMapping());
    // setMapping only swaps the pointer; the previous mapping is not deleted.
    r.setMapping(replacement);
    EXPECT_EQ(r.mapping, replacement);
    EXPECT_TRUE(BaIsStandardCameraMapping(previous)) << "the caller deletes the previous mapping";
    r.setMapping(nullptr);
    EXPECT_EQ(r.mapping, nullptr);
    // The replacement was built from an empty mapping, so it has no body 1; it is still intact
    // after being unset.
    EXPECT_EQ(replacement->bodyMap(1), nullptr);
    delete previous;
    // The replacement is set again so that freeData releases it and nulls the mapping.
    r.setMapping(replacement);
    r.freeData();
    EXPECT_EQ(r.mapping, nullptr);
}

TEST(AnimRecordOwnership, FreeDataReleasesTheWholeTree) {
    Files f;
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(OwnershipTreeComposition(f), true, true, nullptr, nullptr));
    ASSERT_EQ(r.children.size(), 1u);
    r.freeData();
    EXPECT_TRUE(Empty(r));
    EXPECT_TRUE(r.children.empty());
    // The placement and rate set by the first load remain after freeData.
    EXPECT_EQ(r.translation, BtPoint(1, 2, 3));
    EXPECT_EQ(r.frameRate, 120.0f);
    // A second freeData on an emptied record must not fail.
    r.freeData();  // nothing left to free
    EXPECT_TRUE(Empty(r));
    EXPECT_EQ(r.tag, BaAnimRecord::kValidTag);
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
}

TEST(AnimRecordOwnership, CopiesShareDataAndCopyChildren) {
    Files f;
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(OwnershipTreeComposition(f), true, true, nullptr, nullptr));
    ASSERT_EQ(r.children.size(), 1u);
    {
        // A copy shares the loaded data, so it must not free them; only its child records are new.
        BaAnimRecord copy(r);
        ExpectSharedRecordTree(r, copy);
        // Clearing the copy's children leaves the original's alone.
        copy.children.clear();
        EXPECT_EQ(r.children.size(), 1u) << "the copy's children are its own";

        BaAnimRecord assigned;
        assigned = r;
        ExpectSharedRecordTree(r, assigned);
        const BaAnimRecord& itself = assigned;
        // Self-assignment must keep the tree as it was.
        assigned = itself;
        ExpectSharedRecordTree(r, assigned);
        // A record it holds: copied before the children it lives in go.
        assigned = assigned.children[0];
        ExpectSharedRecordTree(r.children[0], assigned);
    }
    // The copies are gone and took no data with them.
    EXPECT_EQ(r.modelData->numBodies(), 4);
    EXPECT_EQ(r.motion->numFrames(), 2);
    EXPECT_TRUE(BaIsStandardCameraMapping(r.children[0].mapping));
    EXPECT_TRUE(BaIsStandardCameraModel(r.children[0].children[0].modelData));
    r.freeData();
    BtGlobalMessages.clear();
}

}  // namespace

// An animation file that names itself as a sub-animation (through a link, as another
// spelling would) is refused at once with the warning: its own content is not loaded a
// second time as a child of itself.
TEST(AnimRecord, AFileNamingItselfIsNotItsOwnChild) {
    Files f;
    const std::string anim = f.dir.file("arm.anim");
    // link.anim is a symbolic link to arm.anim, so the file names itself under another name.
    const std::string link = f.dir.file("link.anim");
    WriteFile(anim, "Zan Animation File\nv1.00\nMODEL: " + f.model + "\nANIMATION: " + link +
                        "\nANIMATION {\n  MODEL: [camera]\n}\n");
    ASSERT_EQ(symlink(anim.c_str(), link.c_str()), 0);
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.loadFile(anim.c_str(), true, true, nullptr, nullptr));
    // The warning quotes the name as written, which is the link.
    EXPECT_EQ(TakeMessages(), Msgs{"WARNING: Cannot add animation " + link + " as a sub-animation of itself."});
    // The self-reference keeps its place as an empty child, and the camera block follows it as a
    // second child.
    ASSERT_EQ(r.children.size(), 2u);
    EXPECT_EQ(r.children[0].modelData, nullptr);  // named only, not read
    EXPECT_TRUE(r.children[0].children.empty());
    ASSERT_NE(r.children[1].modelData, nullptr);
    r.freeData();
}

namespace {

// A record loaded again from another composition describes only that one: its children,
// data and frame rate come from the second load (the first load's data stay with the
// caller, who still holds them), the take's frames numbered from its timecode read through
// a folder reached by a link.
TEST(AnimRecord, ReloadIntoAUsedRecord) {
    Files f;
    // takes is reached only through the link, so the take's path in the composition goes through
    // the link.
    ASSERT_EQ(mkdir(f.dir.file("takes").c_str(), 0700), 0);
    ASSERT_EQ(symlink(f.dir.file("takes").c_str(), f.dir.file("link").c_str()), 0);
    std::string take = "Zan System Variable File\nv1.00\n3\n2\n";
    // Three frames numbered 86400 to 86402, each with the values 1 and 2 for two variables.
    for (int id = 86400; id < 86403; ++id)
        take += " Results for frame " + std::to_string(id) + "\n    Value      #   Description\n    1 1\n    2 2\n";
    WriteFile(f.dir.file("takes/take.txt"), take);  // no frame rate

    BaAnimData first = Composition(f.model.c_str(), f.mapping.c_str(), f.motion.c_str());
    first.addSubAnimation()->setModelFile("[camera]");
    first.addSubAnimation()->setModelFile("[camera]");
    BtGlobalMessages.clear();
    BaAnimRecord r;
    ASSERT_TRUE(r.load(first, true, true, nullptr, nullptr));
    ASSERT_EQ(r.frameRate, 120.0f);
    ASSERT_EQ(r.children.size(), 2u);
    // The copy keeps pointers to the first load's data, because the reload does not free them.
    BaAnimRecord firstLoad = r;  // holds the first load's data for freeing

    // The second composition names only the take, so the model, mapping and children of the first
    // load must not carry over.
    ASSERT_TRUE(r.load(Composition(nullptr, nullptr, f.dir.file("link/take.txt").c_str()), true, true, nullptr, nullptr));
    EXPECT_EQ(TakeMessages(), Msgs{});
    EXPECT_TRUE(r.children.empty());
    EXPECT_EQ(r.modelData, nullptr);
    EXPECT_EQ(r.mapping, nullptr);
    EXPECT_EQ(r.frameRate, -1.0f) << "the rate of the first load's motion is not this motion's";
    EXPECT_EQ(r.firstFrameId(), 86400);
    EXPECT_EQ(r.lastFrameId(), 86402);
    EXPECT_EQ(r.nextFrameId(86400), 86401);
    EXPECT_NE(r.motion, firstLoad.motion);
    EXPECT_EQ(firstLoad.motion->numFrames(), 2) << "the first load's motion stays the caller's";
    r.freeData();
    firstLoad.freeData();
}

}  // namespace

namespace {

// An animation file and its motion reached through a linked folder load under an earlier,
// unrelated error left on the list (names are taken as written: this one is whole).
TEST(AnimRecord, FilesThroughALinkedFolderUnderAnEarlierError) {
    // Both the animation file and the MOTION path it names go through the link to real.
    Files f;
    ASSERT_EQ(mkdir(f.dir.file("real").c_str(), 0700), 0);
    ASSERT_EQ(symlink(f.dir.file("real").c_str(), f.dir.file("link").c_str()), 0);
    WriteFile(f.dir.file("real/walk.txt"), kMotion);
    WriteFile(f.dir.file("real/walk.anim"), "Zan Animation File\nv1.00\nMOTION: " + f.dir.file("link/walk.txt") + "\n");
    BtGlobalMessages.clear();
    // The pending error must neither block the load nor be joined by any new message.
    BtError("earlier");
    BaAnimRecord r;
    ASSERT_TRUE(r.loadFile(f.dir.file("link/walk.anim").c_str(), true, true, nullptr, nullptr));
    ASSERT_NE(r.motion, nullptr);
    EXPECT_EQ(r.motion->numFrames(), 2);
    EXPECT_EQ(r.frameRate, 120.0f);
    // Only the earlier error remains, so neither the file nor the motion added a message.
    EXPECT_EQ(TakeMessages(), Msgs{"earlier"});
    r.freeData();
}

}  // namespace
