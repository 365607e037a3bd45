// Model data operations given an error that an earlier, unrelated step left pending on the
// global message list (a batch that loaded several files and skipped the one that failed):
// each judges only its own errors, gives what it gives on an empty list, and leaves the
// caller's message where it was, still an error.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body_table.h"
#include "modeldata/material.h"
#include "modeldata/md_loader.h"
#include "modeldata/md_model.h"
#include "modeldata/spread_flex_weights.h"
#include "modeldata/tests/model_data_edit_test_util.h"
#include "toolkit/linked_list.h"

namespace md_earlier_error {

using mdedit::AddBody;
using mdedit::AddPolygon;

const std::string kDataDir = VARNEL_TEST_DATA_DIR;
const std::string kV1Model = kDataDir + "/v1_multibody.mdl";
const std::string kDescription = kDataDir + "/md_full.mdl";

// The messages, oldest first, each marked with its kind; the list is emptied.
std::vector<std::string> TakeMarked() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        texts.insert(texts.begin(), std::string(m->isWarning() ? "W:" : "E:") + m->text().c_str());
    BtGlobalMessages.clear();
    return texts;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

BaModelData& LoadedV1(BaModelData& md) {
    EXPECT_TRUE(md.load(kV1Model.c_str()));
    return md;
}

// A material record body (after its letter) with two textures between its attributes.
const char kMaterialRecord[] =
    "1  skin\n3   0.8   0.6   0.5\n100 1 \"a.rgb\"\n-1\n7   0.75\n100 1 \"b.rgb\"\n-1\n101 1\n0\n";

std::string MaterialDigest(bool ok, const BaMaterial& m) {
    std::string s = std::string(ok ? "ok" : "failed") + " attributes " + std::to_string(m.attributes.count) +
                    " textures";
    for (int i = 0; i < m.textures.count; ++i)
        s += std::string(" ") + (m.textures.data[i].fileName.isNull() ? "(null)" : m.textures.data[i].fileName.c_str());
    return s + (m.transparent ? " transparent" : "");
}

class EarlierErrorTest : public mdedit::ModelDataFixture {};

// A loaded v1 model saved with `save` after `pend`: whether it saved, then the file.
std::string Saved(const std::function<void()>& pend, bool (BaModelData::*save)(const char*) const) {
    BaModelData md;
    LoadedV1(md);
    mdedit::ScratchDir dir;
    const std::string path = dir.file("out.mdl");
    pend();
    const bool ok = (md.*save)(path.c_str());
    return std::string(ok ? "ok\n" : "failed\n") + FileText(path);
}

// Each operation runs once on an empty list and once with an error pending (posted by
// `pend` after the set-up): the same result, the same messages above the caller's.
TEST_F(EarlierErrorTest, OperationsJudgeOnlyTheirOwnErrors) {
    using Pend = std::function<void()>;
    struct Case {
        const char* name;
        std::function<std::string(const Pend&)> run;  // a digest of what the operation gave
    };
    const std::vector<Case> cases = {
        {"writeBodies",
         [](const Pend& pend) {
             BaModelData md;
             LoadedV1(md);
             pend();
             std::ostringstream out;
             md.writeBodies(out);
             return out.str();
         }},
        {"writeV1",
         [](const Pend& pend) {
             BaModelData md;
             LoadedV1(md);
             pend();
             std::ostringstream out;
             const bool ok = md.writeV1(out);
             return std::string(ok ? "ok\n" : "failed\n") + out.str();
         }},
        {"saveV1", [](const Pend& pend) { return Saved(pend, &BaModelData::saveV1); }},
        {"saveV2", [](const Pend& pend) { return Saved(pend, &BaModelData::saveV2); }},
        {"BaModelData::load of a description",
         [](const Pend& pend) {
             pend();
             BaModelData md;
             const bool ok = md.load(kDescription.c_str());
             std::ostringstream out;
             if (ok) md.writeV1(out);
             return std::string(ok ? "ok\n" : "failed\n") + out.str();
         }},
        {"BaMDModel::load",
         [](const Pend& pend) {
             pend();
             BaMDModel description;
             const bool ok = description.load(kDescription.c_str(), true);
             return std::string(ok ? "ok" : "failed") + " bodies " + std::to_string(description.bodies.count) +
                    " materials " + std::to_string(description.materials.count);
         }},
        {"BaIncludeSubModel",
         [](const Pend& pend) {
             BaMDModel sub;
             EXPECT_TRUE(sub.load(kDescription.c_str(), true));
             BaMDModel model;
             pend();
             BaIncludeSubModel(model, sub, 100, "_sub");
             return "bodies " + std::to_string(model.bodies.count) + " materials " +
                    std::to_string(model.materials.count) + " geometries " + std::to_string(model.geometries.count);
         }},
        {"BaMaterial::read",
         [](const Pend& pend) {
             pend();
             BaMaterial m;
             m.version = 1.3f;
             std::istringstream in(kMaterialRecord);
             const bool ok = m.read(in);
             return MaterialDigest(ok, m);
         }},
        {"BaMaterial::write",
         [](const Pend& pend) {
             BaMaterial m;
             m.version = 1.3f;
             std::istringstream in(kMaterialRecord);
             EXPECT_TRUE(m.read(in));
             pend();
             std::ostringstream out;
             const bool ok = m.write(out);
             return std::string(ok ? "ok\n" : "failed\n") + out.str();
         }},
        {"BaTexture::read",
         [](const Pend& pend) {
             pend();
             BaTexture t;
             std::istringstream in("1 \"a.rgb\"\n-1\n");
             const bool ok = t.read(in);
             return std::string(ok ? "ok " : "failed ") + (t.fileName.isNull() ? "(null)" : t.fileName.c_str());
         }},
        {"BaBodyObjTable::load",
         [](const Pend& pend) {
             pend();
             BaBodyObjTable table;
             const bool ok = table.load(kV1Model.c_str());
             std::ostringstream out;
             out << (ok ? "ok\n" : "failed\n") << table;
             return out.str();
         }},
        {"BaBodyObjTable::read",
         [](const Pend& pend) {
             std::istringstream in(FileText(kV1Model));
             pend();
             BaBodyObjTable table;
             const bool ok = table.read(in);
             std::ostringstream out;
             out << (ok ? "ok\n" : "failed\n") << table;
             return out.str();
         }},
        {"spreadFlexWeights",
         [](const Pend& pend) {
             // Body 1 comes first and has nothing to spread; body 2's fan centre gets half
             // of the weight its one weighted neighbour cell carries, over its four cells.
             BaModelData md;
             md.addRootBody();
             AddBody(md, 1, 0);
             AddBody(md, 2, 1);
             AddBody(md, 3, 0);
             const BtPoint ring[4] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
             std::vector<BaPolygon*> tris;
             for (int i = 0; i < 4; ++i)
                 tris.push_back(AddPolygon(md, 2, 0, {{0, 0, 0}, ring[i], ring[(i + 1) % 4]}));
             tris[0]->vertices.data[1].addEffect(new BaVertexFlex2Effect(0.5f, 3));
             pend();
             BtDoubleLinkedList all;
             md.spreadFlexWeights(all, 0.001f);
             BaFlexTolerance = 0.001f;
             return std::string("centre effects ") + std::to_string(tris[0]->vertices.data[0].effects.count);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        const std::string want = c.run([] {});
        std::vector<std::string> wantMessages = TakeMarked();
        wantMessages.insert(wantMessages.begin(), "E:earlier failure");

        const BtMessage* earlier = nullptr;
        const std::string got = c.run([&earlier] {
            BtGlobalMessages.clear();
            BtError("earlier failure");
            earlier = BtGlobalMessages.head();
        });
        EXPECT_EQ(got, want);
        ASSERT_NE(earlier, nullptr);
        // The caller's message is the very one it posted, still an error.
        const BtMessage* oldest = BtGlobalMessages.head();
        while (oldest && oldest->older()) oldest = oldest->older();
        EXPECT_EQ(oldest, earlier);
        EXPECT_EQ(TakeMarked(), wantMessages);
    }
}

}  // namespace md_earlier_error
