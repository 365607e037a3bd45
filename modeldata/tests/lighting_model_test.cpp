// Lighting models: the 'G' record read, written and read back, copies and attributes.
#include "modeldata/lighting_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tests/light_record_test_util.h"
#include "toolkit/message_list.h"

using lightrec::Kinds;
using lightrec::Written;

namespace {

// 'G' opens a lighting model record; ReadRecord checks and takes it before BaLightingModel::read
// runs.
bool readRecord(BaLightingModel& model, const std::string& text) {
    return lightrec::ReadRecord(model, text, 'G');
}

class LightingModelTest : public ElementTest {};

TEST_F(LightingModelTest, AmbientRecordReadsAndWritesBack) {
    BaLightingModel model;
    // Code 2 reads as the ambient kind, the same code a light record uses for ambient.
    ASSERT_TRUE(readRecord(model, "G 1 1\n2 0.2 0.2 0.2\n0\n"));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(model.id, 1);
    EXPECT_TRUE(model.on);
    auto* ambient = dynamic_cast<BaLightAmbientAttr*>(model.ambientAttr());
    ASSERT_NE(ambient, nullptr);
    EXPECT_EQ(ambient->kind, Ba_LightAttr::Ambient);
    EXPECT_EQ(ambient->green, 0.2f);
    EXPECT_EQ(Written(model), "G   1   1\n2   0.200000   0.200000   0.200000\n0\n");
}

TEST_F(LightingModelTest, FullRecordRoundTripsByteForByte) {
    const std::string text =
        "G   3   0\n"
        "201   1.000000\n"
        "202   1.000000   0.050000\n"
        "2   0.100000   0.200000   0.300000\n"
        "0\n";
    BaLightingModel model;
    ASSERT_TRUE(readRecord(model, text));
    EXPECT_FALSE(model.on);
    // Codes 201, 202 and 2 read as local viewer (4), attenuation (5) and ambient (1), in record
    // order.
    EXPECT_EQ(Kinds(model), (std::vector<int>{4, 5, 1}));
    // Only two attenuation values are in the record; the third is 0.
    const auto* att = dynamic_cast<BaLightAttenuationAttr*>(model.attributes[1]);
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(att->quadratic, 0.0f);
    EXPECT_EQ(Written(model), text);

    BaLightingModel fromCrLf;
    ASSERT_TRUE(readRecord(fromCrLf, WithCrLf(text)));
    // The CR LF form reads to the same model and writes the LF text.
    EXPECT_EQ(Written(fromCrLf), text);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(LightingModelTest, ThirdAttenuationValueIsNotWritten) {
    BaLightingModel model;
    model.id = 2;
    model.addAttribute(BaLightAttenuationAttr(1, 0.5f, 0.25f));
    // The quadratic 0.25 is held in memory, but write emits only constant and linear, so a round
    // trip loses it.
    EXPECT_EQ(Written(model), "G   2   0\n202   1.000000   0.500000\n0\n");
}

TEST_F(LightingModelTest, EveryReadErrorMessage) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each text must leave one message. The faults are an on flag of 7 and a list with no closing
    // 0, as in the first test's text without its last line. Others give too few or bad values, or
    // use codes 7 and 101, which a lighting model refuses and names in the message.
    const Case cases[] = {
        {"G x", "Unable to read lighting model id."},
        {"G 1 7", "Unable to read lighting model on/off status."},
        {"G 1 1", "Unable to read lighting model attribute type."},
        {"G 1 1\n2 0.2 0.2 0.2\n", "Unable to read lighting model attribute type."},
        {"G 1 1 2 0.2 x", "Unable to read lighting model ambient attribute."},
        {"G 1 1 201", "Unable to read lighting model local viewer attribute."},
        {"G 1 1 202 1", "Unable to read lighting model attenuation attribute."},
        {"G 1 1 7 0", "Unknown lighting model attribute type 7."},
        {"G 1 1 101 1 1 1 0", "Unknown lighting model attribute type 101."},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaLightingModel model;
        EXPECT_FALSE(readRecord(model, c.text)) << c.text;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{c.expected}) << c.text;
    }
}

TEST_F(LightingModelTest, EveryWriteErrorMessage) {
    BaLightingModel model;
    model.id = 1;
    model.addAttribute(BaLightLocalViewerAttr(1));
    model.addAttribute(BaLightAttenuationAttr(1, 0, 0));
    model.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.2f, 0.2f, 0.2f));
    // The ambient row searches for "2   0.2" because "2   " alone would also match inside the
    // earlier "202   " line.
    const std::string text = Written(model);
    struct Row {
        const char* failAt;
        const char* expected;
    };
    const Row rows[] = {
        {"G   1", "Unable to write id and flag indicating whether the lighting model is on or off."},
        {"201   ", "Unable to write local viewer attribute data."},
        {"202   ", "Unable to write attenuation attribute data."},
        {"2   0.2", "Unable to write ambient attribute data."},
    };
    for (const Row& row : rows) {
        const size_t at = text.find(row.failAt);
        ASSERT_NE(at, std::string::npos) << row.failAt;
        // One past each piece's start goes to MessagesAfterCut, and only that piece's message is
        // expected.
        EXPECT_EQ(MessagesAfterCut(at + 1, [&](std::ostream& out) { return model.write(out); }),
                  std::vector<std::string>{row.expected})
            << row.failAt;
    }
}

TEST_F(LightingModelTest, OtherKindsAreNeitherWrittenNorCopied) {
    BaLightingModel model;
    model.id = 6;
    model.on = true;
    model.addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1, 1, 1));
    model.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.5f, 0.5f, 0.5f));
    model.addAttribute(BaLightLocalViewerAttr(0));
    model.addAttribute(BaLightAttenuationAttr(1, 2, 3));
    model.addAttribute(BaLightSpotLightAttr(1, 2));
    // On a lighting model, addAttribute keeps diffuse (0) and spot light (7) in the list.
    EXPECT_EQ(Kinds(model), (std::vector<int>{0, 1, 4, 5, 7}));
    // Write skips the diffuse and spot entries and the attenuation's third value, and keeps list
    // order for the rest.
    EXPECT_EQ(Written(model),
              "G   6   1\n2   0.500000   0.500000   0.500000\n201   0.000000\n202   1.000000   2.000000\n0\n");

    BaLightingModel copy(model);
    EXPECT_EQ(copy.id, 6);
    EXPECT_TRUE(copy.on);
    // The copy drops kinds 0 and 7 but keeps the attenuation whole, quadratic 3 included, though
    // write would not emit it.
    EXPECT_EQ(Kinds(copy), (std::vector<int>{1, 4, 5}));
    const auto* att = dynamic_cast<BaLightAttenuationAttr*>(copy.attributes[2]);
    ASSERT_NE(att, nullptr);
    EXPECT_EQ(att->quadratic, 3.0f);

    // clear resets id and on and empties the list, so ambientAttr then finds nothing.
    model.clear();
    EXPECT_EQ(model.id, 0);
    EXPECT_FALSE(model.on);
    EXPECT_EQ(model.attributes.count, 0);
    EXPECT_EQ(model.ambientAttr(), nullptr);
}

}  // namespace
