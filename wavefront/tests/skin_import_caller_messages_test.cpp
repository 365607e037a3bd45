// The messages a caller left on the global list before a skin import, its newest an error:
// every import form keeps them as the same messages (pointers to them stay good), the error
// an error again, under the import's own messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_skin_test_util.h"
#include "wf_test_util.h"

namespace skin_import_caller_messages {

class SkinImportCallerMessages : public WfSkinImportTest {
protected:
    void SetUp() override {
        WfSkinImportTest::SetUp();
        model.addRootBody();
        model.addBody(1, 0, "arm", BtCoordSystem::identity);
        writeText(dir.file("good.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nf 1 2 3\n");
        BaMaterial red;
        red.name = "red";
        red.id = 1;
        EXPECT_TRUE(saveModelFileSkin(dir.file("good.mdl"), {red}, BtPoint(1, 1, 1)));
    }

    BaSkinFileParams params(const char* name) const {
        BaSkinFileParams p;
        p.path = dir.file(name).c_str();
        return p;
    }
};

TEST_F(SkinImportCallerMessages, CallersMessagesStayTheSameObjects) {
    using Import = std::function<void(BaModelData&, const BaSkinFileParams&)>;
    const Import one = [](BaModelData& m, const BaSkinFileParams& p) {
        BaWFImportSkin(m, p, nullptr, true, false, false);
    };
    const Import list = [](BaModelData& m, const BaSkinFileParams& p) {
        BtDArray<BaSkinFileParams> skins;
        skins.append(p);
        skins.append(p);
        BaWFImportSkins(m, skins, nullptr, true, false, false);
    };
    const Import convenience = [](BaModelData& m, const BaSkinFileParams& p) {
        BaWFImportSkin(m, p.path, p.link, p.replacePrefix, p.withPrefix, p.replaceSuffix, p.unitScale, p.withSuffix,
                       nullptr, true, false);
    };
    struct Case {
        const char* name;
        const Import& import;
        const char* skin;
        bool skinWarns;  // the skin leaves warnings of its own
    } cases[] = {
        {"one OBJ skin", one, "good.obj", false},         {"one model file", one, "good.mdl", false},
        {"one missing skin", one, "missing.obj", true},   {"a list of OBJ skins", list, "good.obj", false},
        {"a list of model files", list, "good.mdl", false}, {"a list of missing skins", list, "missing.obj", true},
        {"convenience, OBJ skin", convenience, "good.obj", false},
        {"convenience, missing skin", convenience, "missing.obj", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        BtWarning("older");
        BtMessage* older = BtGlobalMessages.head();
        BtError("mine");
        BtMessage* mine = BtGlobalMessages.head();
        const int armPolygons = int(model.findBody("arm")->polygonList.count);
        c.import(model, params(c.skin));
        // The caller's error keeps no skin from being read: a skin that is there is imported.
        EXPECT_EQ(int(model.findBody("arm")->polygonList.count) > armPolygons, !c.skinWarns);

        // Both are still on the list, as they were, each where it was.
        std::vector<const BtMessage*> chain;
        for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) chain.push_back(m);
        ASSERT_GE(chain.size(), 2u);
        EXPECT_EQ(chain[chain.size() - 1], older);
        EXPECT_EQ(chain[chain.size() - 2], mine);
        EXPECT_STREQ(mine->text().c_str(), "mine");
        EXPECT_TRUE(mine->isError());
        EXPECT_TRUE(older->isWarning());
        // What the import posted is above them, warnings only.
        EXPECT_EQ(chain.size() > 2, c.skinWarns);
        for (std::size_t i = 0; i + 2 < chain.size(); ++i) EXPECT_TRUE(chain[i]->isWarning()) << i;
    }
}

}  // namespace skin_import_caller_messages
