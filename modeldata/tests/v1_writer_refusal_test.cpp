// The v1 model file writer checks every record before its first line (muscles too), and
// the v1 file operations name a null path as the empty one in their messages.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "modeldata/tests/md_io_test_util.h"

namespace v1_writer_refusal {

using Messages = std::vector<std::string>;

Messages Take() { return mdio::TakeMessages(); }

// The root, body 1, material 1 and a muscle of that material on body 1.
void Fill(BaModelData& md, const BtStr& muscleName) {
    md.addRootBody();
    md.addBody(1, 0, "arm", BtCoordSystem::identity);
    BaMaterial* material = new BaMaterial;
    material->id = 1;
    material->name = "skin";
    md.materials.append(material);
    BaMuscle* muscle = new BaMuscle;
    muscle->name = muscleName;
    muscle->materialId = 1;
    int body = 1;
    muscle->bodyIds.append(body);
    md.muscles.push_back(muscle);
    md.linkBodyTree();
}

TEST(V1WriterRefusal, AMuscleItsReaderWouldNotGiveBackIsRefusedBeforeTheFirstLine) {
    struct Case {
        const char* what;
        BtStr name;
        Messages messages;
    };
    const std::vector<Case> cases = {
        {"a line end", BtStr("a\nb"),
         {"The muscle name \"a\nb\" cannot be written: the v1 reader ends a muscle name at its line end."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaModelData md;
        Fill(md, c.name);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(md.writeV1(out));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(Take(), c.messages);
    }
    // A muscle the reader gives back is written with the rest; one without a name is
    // written, and read back, with the empty name.
    for (const BtStr& name : {BtStr("biceps"), BtStr()}) {
        const std::string want = name.isNull() ? "" : name.c_str();
        SCOPED_TRACE(name.isNull() ? "no name" : want);
        BaModelData md;
        Fill(md, name);
        std::stringstream out;
        BtGlobalMessages.clear();
        EXPECT_TRUE(md.writeV1(out));
        EXPECT_EQ(Take(), Messages{});
        EXPECT_NE(out.str().find("m 1 " + want + "\n"), std::string::npos);
        BaModelData back;
        ASSERT_TRUE(back.read(out, BtStr(".")));
        EXPECT_EQ(Take(), Messages{});
        ASSERT_EQ(back.muscles.size(), 1u);
        EXPECT_FALSE(back.muscles[0]->name.isNull());
        EXPECT_EQ(std::string(back.muscles[0]->name.c_str()), want);
    }
}

TEST(V1WriterRefusal, ANullPathIsNamedAsTheEmptyOne) {
    BtGlobalMessages.clear();
    float version = 0;
    EXPECT_FALSE(BaReadModelFileHeader(static_cast<const char*>(nullptr), &version));
    Messages header = Take();
    ASSERT_FALSE(header.empty());
    EXPECT_EQ(header.back(), "Unable to open ''.");

    BaModelData md;
    EXPECT_FALSE(md.saveV1(nullptr));
    Messages save = Take();
    ASSERT_FALSE(save.empty());
    EXPECT_EQ(save.back(), "Unable to open ''.");
    for (const std::string& text : save) EXPECT_EQ(text.find("(null)"), std::string::npos) << text;
}

}  // namespace v1_writer_refusal
