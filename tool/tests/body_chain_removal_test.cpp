// Removing a body chain through the library with the arguments a caller may hand it: no
// match found, no chain root, a chain root inside the removed subtree; and the reparent
// operation given the reference body.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "scene/body.h"
#include "scene/model.h"
#include "tool/hierarchy_operations.h"
#include "tool/tests/operation_run_util.h"
#include "toolkit/message_list.h"
#include "toolkit/str_matcher.h"

namespace body_chain_removal {

using optest::Data;
using optest::ScratchDir;

std::vector<std::string> TakeTexts() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.push_back(m->text().c_str());
    BtGlobalMessages.clear();
    return texts;
}

// scene_model.mdl: torso > arm > hand, and leg, all under the reference body. arm holds
// polygons, a triangle strip and a bone; hand a polygon.
TEST(BodyChainRemoval, CallerArguments) {
    struct Case {
        const char* label;
        const char* chainRoot;  // null: none given
        const char* body;       // null: none given (what a search that found nothing gives)
        std::vector<const char*> gone;
        std::vector<const char*> kept;
        int torsoElementsAdded;  // elements moved to torso
    };
    const Case cases[] = {
        // The chain root's parent (arm) goes with the chain: nothing can be kept there.
        {"ChainRootBelowTheBody", "hand", "arm", {"arm", "hand"}, {"torso", "leg"}, 0},
        {"NoBody", nullptr, nullptr, {}, {"torso", "arm", "hand", "leg"}, 0},
        {"NoBodyWithAChainRoot", "hand", nullptr, {}, {"torso", "arm", "hand", "leg"}, 0},
        // The body roots its own chain: its geometry and hand's move to torso.
        {"NoChainRoot", nullptr, "arm", {"arm", "hand"}, {"torso", "leg"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BtGlobalMessages.clear();
        BagModel model;
        model.editingOnly = true;
        ASSERT_TRUE(model.read(Data("scene_model.mdl").c_str()));
        BtGlobalMessages.clear();
        BagBody* root = c.chainRoot ? model.findBody(c.chainRoot) : nullptr;
        BagBody* body = c.body ? model.findBody(c.body) : nullptr;
        const int torsoBefore = model.findBody("torso")->usedElementCount;
        const BtCoordSystem m = body ? body->base : BtCoordSystem::identity;
        RemoveBodyChain(model, root, body, m, true);
        for (const char* name : c.gone) EXPECT_EQ(model.findBody(name), nullptr) << name;
        for (const char* name : c.kept) EXPECT_NE(model.findBody(name), nullptr) << name;
        EXPECT_EQ(model.findBody("torso")->usedElementCount - torsoBefore, c.torsoElementsAdded);
        TakeTexts();
    }
}

// The geometry that cannot be kept is named, with the reason that holds.
TEST(BodyChainRemoval, ChainRootBelowTheBodyNamesTheLostGeometry) {
    BtGlobalMessages.clear();
    BagModel model;
    model.editingOnly = true;
    ASSERT_TRUE(model.read(Data("scene_model.mdl").c_str()));
    BtGlobalMessages.clear();
    BagBody* arm = model.findBody("arm");
    RemoveBodyChain(model, model.findBody("hand"), arm, arm->base, true);
    const std::vector<std::string> texts = TakeTexts();
    const std::vector<std::string> expected = {
        "The geometry of body arm is removed with it: the body it would move to is removed with the chain.",
        "The geometry of body hand is removed with it: the body it would move to is removed with the chain.",
    };
    EXPECT_EQ(texts, expected);
}

// The search of the operation, repeated until nothing matches, ends with a null body.
TEST(BodyChainRemoval, SearchUntilNothingMatches) {
    BtGlobalMessages.clear();
    BagModel model;
    model.editingOnly = true;
    ASSERT_TRUE(model.read(Data("scene_model.mdl").c_str()));
    BtGlobalMessages.clear();
    BtStrMatcher matcher;
    matcher.setPattern("hand|leg", true, false);
    int removed = 0;
    for (;;) {
        BagBody* found = FindFirstMatchingBody(model.body(0), matcher);
        RemoveBodyChain(model, found, found, found ? found->base : BtCoordSystem::identity, true);
        if (!found) break;
        ++removed;
    }
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(model.findBody("hand"), nullptr);
    EXPECT_EQ(model.findBody("leg"), nullptr);
    EXPECT_NE(model.findBody("arm"), nullptr);
    TakeTexts();
}

// The descendant test never counts the reference body, so it is refused on its own.
TEST(BodyChainRemoval, ReparentOfTheReferenceBodyIsRefused) {
    ScratchDir dir;
    const std::string out = dir.file("out.mdl");
    VarnelRun run = RunVarnel({"reparent", "ReferenceSystemZero", "hand", Data("scene_model.mdl"), out});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, ExpectedErrorBlock({"The reference body cannot be moved."}));
    EXPECT_NE(access(out.c_str(), F_OK), 0);
}

}  // namespace body_chain_removal
