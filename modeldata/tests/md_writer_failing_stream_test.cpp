// The description writer on a stream that takes some bytes and then fails: each block
// that the failure falls in posts its own message, outermost last, although the text
// goes out through a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <streambuf>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"

using mdio::ReadFile;
using mdio::ReadText;
using mdio::TakeMessages;
using Messages = std::vector<std::string>;

namespace {

// The full fixture (every section and inner block) with an INCLUDE record after it.
BaMDModel FailingStreamModel() {
    BaMDModel model;
    EXPECT_TRUE(ReadText(model, ReadFile(VARNEL_TEST_DATA_DIR "/md_full.mdl")))
        << testing::PrintToString(TakeMessages());
    BaMDInclude include;
    include.fileName = "/parts/finger.mdl";
    include.bodyIdOffset = 100;
    include.bodyNameSuffix = "_L";
    model.addInclude(include);
    return model;
}

struct FailingStreamRow {
    const char* where;  // text of the written file; the stream fails two bytes into it
    Messages messages;
};

const Messages kFile = {"Unable to write file."};
Messages FailingStreamChain(std::initializer_list<const char*> outer) {
    Messages m = kFile;
    m.insert(m.end(), outer.begin(), outer.end());
    return m;
}

}  // namespace

TEST(MdWriterFailingStream, EachBlockPostsItsMessage) {
    const BaMDModel model = FailingStreamModel();
    std::ostringstream whole;
    ASSERT_TRUE(model.write(whole)) << testing::PrintToString(TakeMessages());
    const std::string text = whole.str();

    const Messages body = FailingStreamChain({"Unable to write BODY section."});
    const Messages material = FailingStreamChain({"Unable to write MATERIAL section."});
    const Messages vertices = FailingStreamChain({"Unable to write VERTICES section."});
    const Messages blend = FailingStreamChain(
        {"Unable to write BLEND effect.", "Unable to write EFFECTS section.", "Unable to write VERTICES section."});
    const Messages flex = FailingStreamChain(
        {"Unable to write FLEX effect.", "Unable to write EFFECTS section.", "Unable to write VERTICES section."});
    const Messages geometry = FailingStreamChain({"Unable to write GEOMETRY section."});
    const Messages group =
        FailingStreamChain({"Unable to write MATERIAL_GROUP section.", "Unable to write GEOMETRY section."});
    const FailingStreamRow rows[] = {
        {"v2.00", kFile},
        {"UNITS {", kFile},
        {"  NAME: torso\n", body},
        {"    TRANSLATION: 0 1.5", {"Error writing file.", "Unable to write COORDINATE_SYSTEM section.",
                                    "Unable to write BODY section."}},
        {"  PARENT_NAME: torso", body},
        {"  SHININESS: 32", material},
        {"    NAME: /textures/room.rgb", material},
        // A slider group is not tested on its own: the next vertex set sees the failure.
        {"SLIDER_GROUP {\n  NAME: face", vertices},
        {"    1 1 0\n", vertices},
        {"  EFFECTS {", vertices},
        {"      SLIDER_NAME: smile", blend},
        {"        -0.1 0 0 3", blend},
        {"      BODY: arm\n", flex},
        {"        0.25 3", flex},
        {"    0.1 -1 0", vertices},
        {"  VERTICES: torso_vertices", geometry},
        {"    1 1\n", geometry},
        {"    BONES {\n      0 0 0", group},
        {"      1/1 2/2 3/3\n", group},
        {"      2 3 4\n", group},
        {"    MATERIAL: cloth\n    BONES", group},
        // The end of a geometry, after its last group.
        {"\n}\nGEOMETRY {\n  BODY: arm", geometry},
        {"      1 2 3\n", group},
        // The INCLUDE blocks are tested only at the end.
        {"INCLUDE {", kFile},
    };
    for (const FailingStreamRow& row : rows) {
        SCOPED_TRACE(row.where);
        const std::size_t at = text.find(row.where);
        ASSERT_NE(at, std::string::npos);
        LimitedBuf buf(at + 2);
        std::ostream out(&buf);
        BtGlobalMessages.clear();
        EXPECT_FALSE(model.write(out));
        EXPECT_EQ(TakeMessages(), row.messages);
        EXPECT_EQ(buf.text(), text.substr(0, at + 2));
    }
}

// The vertex sets and geometry written alone answer false on a stream that failed, with
// the message of the block it failed in.
TEST(MdWriterFailingStream, VerticesAndGeometryAloneTestTheStream) {
    const BaMDModel model = FailingStreamModel();
    std::ostringstream whole;
    ASSERT_TRUE(model.writeVerticesAndGeometry(whole)) << testing::PrintToString(TakeMessages());
    const std::string text = whole.str();
    struct Row {
        std::size_t room;
        Messages messages;
    };
    const Row rows[] = {
        {5, {"Unable to write file.", "Unable to write VERTICES section."}},
        {text.find("    1/1 2/2 3/3 4/4"),
         {"Unable to write file.", "Unable to write MATERIAL_GROUP section.", "Unable to write GEOMETRY section."}},
        {text.size() - 1, {"Unable to write file.", "Unable to write GEOMETRY section."}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.room);
        LimitedBuf buf(row.room);
        std::ostream out(&buf);
        BtGlobalMessages.clear();
        EXPECT_FALSE(model.writeVerticesAndGeometry(out));
        EXPECT_FALSE(out.good());
        EXPECT_EQ(TakeMessages(), row.messages);
    }
    // Nothing to write on a stream that has already failed is a failure all the same.
    BaMDModel empty;
    std::ostream broken(nullptr);
    BtGlobalMessages.clear();
    EXPECT_FALSE(empty.writeVerticesAndGeometry(broken));
    EXPECT_EQ(TakeMessages(), kFile);
}
