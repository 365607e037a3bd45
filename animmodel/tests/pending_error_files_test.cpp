// Every file saver and loader, with a plain and a compressed name, while an error an earlier,
// unrelated step left is still the newest message on the global list: a save judges only
// what it posts itself, and writes either name; a load does the same for both names.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/animation_bundle.h"
#include "animation/tests/anim_test_util.h"
#include "animation/body_scaling.h"
#include "asfamc/amc_file.h"
#include "asfamc/amc_motion.h"
#include "asfamc/asf_skeleton.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/model.h"
#include "toolkit/byte_buffer.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"

namespace {

const std::string kRoot = std::string(VARNEL_TEST_DATA_DIR) + "/../../..";
const char kEarlier[] = "Some earlier unrelated failure.";

using animtest::fileText;
using animtest::messages;
using animtest::writeFile;

// What each file kind is saved from and read into.
struct Content {
    BaMotion motion{2, 2};
    BaMapping mapping;
    BaMDModel description;
    BaModelData modelData;
    BagModel model;
    BaBodyScalingSet scalings;
    BaAnimData anim;
    BaASFSkeleton skeleton;
    BaAMCMotion amc;
    BaWFObjFile obj;
    BaWFMaterialLib mtl;
    BtByteBuffer bytes;
};

// A saver writes `path`; a loader reads it and tells whether it took the file. Savers that
// report on a list of their own are given the global one, where the earlier error is.
struct FileKind {
    const char* name;
    const char* file;
    std::function<void(Content&, const std::string&)> save;
    std::function<bool(const std::string&)> load;
};

const std::vector<FileKind>& fileKinds() {
    static const std::vector<FileKind> kinds = {
        {"motion", "t.mot", [](Content& c, const std::string& p) { BaMotionSave(c.motion, p.c_str(), BtGlobalMessages); },
         [](const std::string& p) { BaMotion m; return BaMotionLoad(m, p.c_str()) && m.numFrames() == 2; }},
        {"mapping", "t.map", [](Content& c, const std::string& p) { BaMappingSave(c.mapping, p.c_str()); },
         [](const std::string& p) { BaMapping m; return BaMappingLoad(m, BtStr(p.c_str()), false); }},
        {"description", "t.mdl", [](Content& c, const std::string& p) { c.description.save(p.c_str()); },
         [](const std::string& p) { BaMDModel m; return m.load(p.c_str(), false); }},
        {"model data v1", "t1.mdl", [](Content& c, const std::string& p) { c.modelData.saveV1(p.c_str()); },
         [](const std::string& p) { BaModelData m; return m.load(p.c_str()); }},
        {"model data v2", "t2.mdl", [](Content& c, const std::string& p) { c.modelData.saveV2(p.c_str()); },
         [](const std::string& p) { BaModelData m; return m.load(p.c_str()); }},
        {"scene model", "s.mdl", [](Content& c, const std::string& p) { c.model.save(p.c_str()); },
         [](const std::string& p) { BagModel m; return m.read(p.c_str()); }},
        {"scalings", "t.scl", [](Content& c, const std::string& p) { c.scalings.save(p.c_str()); },
         [](const std::string& p) { BaBodyScalingSet s; return s.load(p.c_str(), false); }},
        {"animation", "t.anm", [](Content& c, const std::string& p) { c.anim.save(p.c_str()); },
         [](const std::string& p) {
             BaAnimData a;
             const BtMessage* before = BtGlobalMessages.head();
             a.read(p.c_str());
             return BtGlobalMessages.head() == before;
         }},
        {"ASF", "t.asf", [](Content& c, const std::string& p) { c.skeleton.save(p.c_str()); },
         [](const std::string& p) {
             BaASFSkeleton s;
             s.load(p.c_str());
             return !s.bones.empty();
         }},
        {"AMC", "t.amc", [](Content& c, const std::string& p) { BaAMCSave(c.amc, p.c_str(), BtGlobalMessages); },
         [](const std::string& p) {
             BaAMCMotion m;
             BaAMCLoad(m, p.c_str());
             return m.samples.count == 3;
         }},
        {"OBJ", "t.obj", [](Content& c, const std::string& p) { BaWFWriteObjFile(c.obj, BtStr(p.c_str()), BtGlobalMessages); },
         [](const std::string& p) {
             BaWFObjFile o;
             return !o.read(p.c_str(), BtGlobalMessages) && o.vertexCount() == 3;
         }},
        {"MTL", "t.mtl", [](Content& c, const std::string& p) { BaWFWriteMtl(c.mtl, p.c_str(), BtGlobalMessages); },
         [](const std::string& p) { BaWFMaterialLib l; return BaWFReadMtl(l, p.c_str(), BtGlobalMessages); }},
        {"bundle", "t.bnd",
         [](Content& c, const std::string& p) {
             BaWriteAnimationBundle(BtStr(p.c_str()), c.description, c.mapping, c.motion, c.scalings);
         },
         nullptr},
        {"bytes", "t.bin", [](Content& c, const std::string& p) { c.bytes.writeFile(p.c_str()); },
         [](const std::string& p) { BtByteBuffer b; return b.readFile(p.c_str()); }},
    };
    return kinds;
}

class PendingErrorFiles : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        m_dir = TestMakeScratchDir("varnel_pending.");
        const std::string arm = kRoot + "/examples/arm.mdl";
        const std::string asfData = kRoot + "/asfamc/tests/data/";
        ASSERT_TRUE(c.description.load(arm.c_str(), false));
        ASSERT_TRUE(c.modelData.load(arm.c_str()));
        ASSERT_TRUE(c.model.read(arm.c_str()));
        c.skeleton.load((asfData + "small11.asf").c_str());
        BaAMCLoad(c.amc, (asfData + "small11.amc").c_str());
        char* bytes = nullptr;
        c.bytes.reserve(&bytes, 6);
        std::memcpy(bytes, "bytes\n", 6);
        const std::string objText = at("in.obj");
        writeFile(objText, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        ASSERT_FALSE(c.obj.read(objText.c_str(), BtGlobalMessages));  // true tells a failure
        ASSERT_EQ(messages(), std::vector<std::string>{});
    }
    void TearDown() override {
        BtGlobalMessages.clear();
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }
    std::string at(const std::string& name) const { return m_dir + "/" + name; }

    Content c;
    std::string m_dir;
};

// Each saver writes the plain and the compressed name whole, posts nothing of its own, and
// leaves the caller's error the newest message, still an error; each loader then takes the
// file it wrote alike under both names, the pending error left as it was.
TEST_F(PendingErrorFiles, SaversAndLoadersJudgeOnlyTheirOwnMessages) {
    for (const FileKind& k : fileKinds()) {
        for (const char* suffix : {"", ".gz"}) {
            const std::string p = at(std::string(k.file) + suffix);
            SCOPED_TRACE(p);
            writeFile(p, "old\n");
            BtGlobalMessages.clear();
            BtError("%s", kEarlier);
            k.save(c, p);
            EXPECT_EQ(messages(), std::vector<std::string>{kEarlier});
            EXPECT_TRUE(BtHasGlobalError());
            EXPECT_NE(fileText(p), "old\n");
            if (!k.load) continue;
            BtGlobalMessages.clear();
            EXPECT_TRUE(k.load(p));
            EXPECT_EQ(messages(), std::vector<std::string>{});
            BtGlobalMessages.clear();
            BtError("%s", kEarlier);
            EXPECT_TRUE(k.load(p));
            EXPECT_EQ(messages(), std::vector<std::string>{kEarlier});
        }
    }
}

}  // namespace
