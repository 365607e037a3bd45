// Lights: attributes, copies, default sets and the 'I' record read, written and read back.
#include "modeldata/light.h"

#include <gtest/gtest.h>

#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "modeldata/lighting_model.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tests/light_record_test_util.h"
#include "toolkit/message_list.h"

using lightrec::Kinds;
using lightrec::Written;

namespace {

// Passes 'I', the letter that opens a light record; ReadRecord checks and takes it, so
// BaLight::read starts at the id.
bool readRecord(BaLight& light, const std::string& text) {
    return lightrec::ReadRecord(light, text, 'I');
}

// The index must lie below attributes.count, as the loop that calls it keeps.
Ba_LightAttr* attrAt(const BaLight& light, int index) {
    return light.attributes[index];
}

// Packed form of every attribute, one vector each.
std::vector<std::vector<float>> packed(const BaLight& light) {
    std::vector<std::vector<float>> all;
    for (BtListIterator<Ba_LightAttr*> it(light.attributes); !it.atEnd(); ++it) {
        // Eight floats hold any packed form, since the longest, the position, is five: its code
        // and four values. pack returns one past its last float, so buf to end is that attribute's
        // packed form with its property code first.
        float buf[8] = {};
        float* end = (*it)->pack(buf);
        all.emplace_back(buf, end);
    }
    return all;
}

class LightTest : public ElementTest {};

TEST_F(LightTest, DiffuseRecordReadsAndWritesBack) {
    BaLight light;
    // Id 2, on flag 1, then one attribute line under code 101 that read files as a diffuse colour,
    // and 0 to end the list.
    ASSERT_TRUE(readRecord(light, "I 2 1\n101 1 0.5 0.25\n0\n"));
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
    EXPECT_EQ(light.id, 2);
    EXPECT_TRUE(light.on);
    ASSERT_EQ(Kinds(light), std::vector<int>{Ba_LightAttr::Diffuse});
    auto* d = dynamic_cast<BaLightDiffuseAttr*>(light.diffuseAttr());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->red, 1.0f);
    EXPECT_EQ(d->green, 0.5f);
    EXPECT_EQ(d->blue, 0.25f);
    // Write puts three spaces between fields and six decimals on every float, so loosely spaced
    // input comes back in this fixed layout.
    EXPECT_EQ(Written(light), "I   2   1\n101   1.000000   0.500000   0.250000\n0\n");
}

TEST_F(LightTest, FullRecordRoundTripsByteForByte) {
    const std::string text =
        "I   5   0\n"
        "102   0.000000   0.000000   1.000000   1.000000\n"
        "103   0.000000   0.000000   -1.000000\n"
        "104   2.500000   20.000000\n"
        "2   0.100000   0.200000   0.300000\n"
        "101   1.000000   1.000000   1.000000\n"
        "0\n";
    BaLight light;
    ASSERT_TRUE(readRecord(light, text));
    EXPECT_FALSE(light.on);
    // Kinds follow the record's order: 102 reads as position (3), 103 as spot direction (6), 104
    // as spot light (7), 2 as ambient (1) and 101 as diffuse (0). Write keeps that order, which is
    // why the text comes back byte for byte.
    EXPECT_EQ(Kinds(light), (std::vector<int>{3, 6, 7, 1, 0}));
    EXPECT_EQ(Written(light), text);

    // CR LF line ends read the same.
    BaLight fromCrLf;
    // The CR LF form reads to the same attributes, so its write gives the LF text.
    ASSERT_TRUE(readRecord(fromCrLf, WithCrLf(text)));
    EXPECT_EQ(Written(fromCrLf), text);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(LightTest, SpotExponentIsClippedWithAWarning) {
    BaLight light;
    // An exponent of 200 is over the 128 limit. Read clips it and leaves a warning rather than an
    // error, then goes on, reads the diffuse line and returns true.
    ASSERT_TRUE(readRecord(light, "I 7 1\n104 200 30\n101 1 1 1\n0\n"));
    EXPECT_FALSE(BtHasGlobalError());
    EXPECT_EQ(GlobalTexts(),
              std::vector<std::string>{"Warning while reading light id 7.\nSpot light exponent (200.000000) "
                                       "should be between 0.0 and 128.0.  Value clipped to 128.000000."});
    EXPECT_TRUE(BtGlobalMessages.head()->isWarning());
    // Reading went on after the warning.
    EXPECT_EQ(Kinds(light), (std::vector<int>{7, 0}));
    auto* s = dynamic_cast<BaLightSpotLightAttr*>(light.spotLightAttr());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->exponent, 128.0f);
    EXPECT_EQ(s->cutoff, 30.0f);
    EXPECT_EQ(Written(light), "I   7   1\n104   128.000000   30.000000\n101   1.000000   1.000000   1.000000\n0\n");

    BtGlobalMessages.clear();
    BaLight low;
    // A negative exponent is clipped to the lower bound 0, again with exactly one message.
    ASSERT_TRUE(readRecord(low, "I 8 1\n104 -5 30\n0\n"));
    EXPECT_EQ(static_cast<BaLightSpotLightAttr*>(low.spotLightAttr())->exponent, 0.0f);
    EXPECT_EQ(GlobalTexts().size(), 1u);

    BtGlobalMessages.clear();
    BaLight edge;
    // 128 itself is inside the range, so the bound is inclusive and nothing is reported.
    ASSERT_TRUE(readRecord(edge, "I 9 1\n104 128 30\n0\n"));
    EXPECT_EQ(static_cast<BaLightSpotLightAttr*>(edge.spotLightAttr())->exponent, 128.0f);
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(LightTest, EveryReadErrorMessage) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each text fails at a different field and must leave exactly one message. The faults are a
    // non-numeric id, an id too large for 32 bits, an on flag other than 0 or 1, and a missing
    // attribute code. Others give too few or unreadable values, or a spot cutoff that overflows a
    // float. Codes 201, 202 and 5 are not accepted in a light record.
    const Case cases[] = {
        {"I x", "Unable to read light id."},
        {"I 4294967296 1 0", "Unable to read light id."},
        {"I 1 2 0", "Unable to read light on/off status."},
        {"I 1", "Unable to read light on/off status."},
        {"I 1 1", "Unable to read light attribute status."},
        {"I 1 1 2 0.5 0.5", "Unable to read light ambient attribute."},
        {"I 1 1 101 x", "Unable to read light color attribute."},
        {"I 1 1 102 0 0 1", "Unable to read light position attribute."},
        {"I 1 1 103 0 0", "Unable to read light spot direction attribute."},
        {"I 1 1 104 1", "Unable to read light spot light attribute."},
        {"I 1 1 104 1 1e300", "Unable to read light spot light attribute."},
        {"I 1 1 201 1 0", "Invalid light attribute."},
        {"I 1 1 202 1 0 0", "Invalid light attribute."},
        {"I 1 1 5 0", "Invalid light attribute."},
    };
    for (const Case& c : cases) {
        BtGlobalMessages.clear();
        BaLight light;
        EXPECT_FALSE(readRecord(light, c.text)) << c.text;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{c.expected}) << c.text;
    }
}

TEST_F(LightTest, AttributesReadBeforeAFailureStay) {
    BaLight light;
    // The 101 line lacks its blue value, so read fails there, but the ambient read before it stays
    // on the light.
    EXPECT_FALSE(readRecord(light, "I 1 1\n2 0 0 0\n101 1 1"));
    EXPECT_EQ(Kinds(light), std::vector<int>{Ba_LightAttr::Ambient});
}

TEST_F(LightTest, EveryWriteErrorMessage) {
    BaLight light;
    light.id = 3;
    light.on = true;
    light.addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1, 1, 1));
    light.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0, 0, 0));
    light.addAttribute(BaLightPosAttr(0, 0, 1, 1));
    light.addAttribute(BaLightSpotDirectionAttr(Ba_LightAttr::SpotDirection, 0, 0, -1));
    light.addAttribute(BaLightSpotLightAttr(0, 20));
    // The full text of a light with one attribute of each kind that write emits; each row below
    // names where one piece of it starts.
    const std::string text = Written(light);
    struct Row {
        const char* failAt;
        const char* expected;
    };
    const Row rows[] = {
        {"I   3", "Unable to write id and flag indicating whether the light is on or off."},
        {"101   ", "Unable to write color attribute data."},
        {"2   ", "Unable to write ambient attribute data."},
        {"102   ", "Unable to write position attribute data."},
        {"103   ", "Unable to write spot direction attribute data."},
        {"104   ", "Unable to write spot light attribute data."},
    };
    for (const Row& row : rows) {
        // One past the start of each piece is passed to MessagesAfterCut, and the row expects that
        // piece's message alone.
        const size_t at = text.find(row.failAt);
        ASSERT_NE(at, std::string::npos) << row.failAt;
        EXPECT_EQ(MessagesAfterCut(at + 1, [&](std::ostream& out) { return light.write(out); }),
                  std::vector<std::string>{row.expected})
            << row.failAt;
    }
}

TEST_F(LightTest, SpecularAndLightingModelKindsAreNotWritten) {
    BaLight light;
    light.id = 1;
    light.addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 1, 1, 1));
    light.addAttribute(BaLightAttenuationAttr(1, 0.5f, 0.25f));
    // addAttribute takes both, but write emits neither a specular nor an attenuation line. Only
    // the header (off, since on was never set) and the closing 0 remain, so reading it back gives
    // no specular.
    EXPECT_EQ(Written(light), "I   1   0\n0\n");
    BaLight back;
    ASSERT_TRUE(readRecord(back, Written(light)));
    EXPECT_EQ(back.specularAttr(), nullptr);
}

TEST_F(LightTest, CopyKeepsEveryAttributeKind) {
    BaLight src;
    src.id = 4;
    src.on = true;
    src.spareFlag = true;
    src.translucentShadows = true;
    src.positionInEyeCoords = true;
    src.addPointLightDefaults();
    src.addSpotLightDefaults();
    src.attributes.append(new BaLightLocalViewerAttr(1.0f));  // only the lighting model makes these

    // The copy keeps id, on and positionInEyeCoords, but spareFlag and translucentShadows come
    // back false. It also keeps the local viewer attribute that addAttribute would refuse.
    BaLight copy(src);
    EXPECT_EQ(copy.id, 4);
    EXPECT_TRUE(copy.on);
    EXPECT_TRUE(copy.positionInEyeCoords);
    EXPECT_FALSE(copy.spareFlag);
    EXPECT_FALSE(copy.translucentShadows);
    EXPECT_EQ(Kinds(copy), Kinds(src));
    EXPECT_EQ(packed(copy), packed(src));
    ASSERT_NE(copy.attenuationAttr(), nullptr);
    // Point and spot defaults each add an attenuation, and attenuationAttr finds the first. The
    // copy's is a new object, with quadratic 0 as in the default set.
    EXPECT_NE(copy.attenuationAttr(), src.attenuationAttr());
    EXPECT_EQ(static_cast<BaLightAttenuationAttr*>(copy.attenuationAttr())->quadratic, 0.0f);
    // typeid checks each copy's dynamic class, which matching kinds and packed values alone would
    // not prove.
    for (int i = 0; i < copy.attributes.count; ++i) EXPECT_EQ(typeid(*attrAt(copy, i)), typeid(*attrAt(src, i)));
}

// An attribute whose kind a caller set apart from its class is copied as it is (its class,
// kind and values), by the light's copy and by the lighting model's, so that the copy
// equals the source; one of a kind outside 0 to 7 is left out, as addAttribute leaves it.
TEST_F(LightTest, CopiesKeepAnAttributeWhoseKindWasEditedByHand) {
    struct Attr {
        int kind;
        std::type_index type;
        std::vector<float> packed;
        // Kind, dynamic class and packed values are compared together by the defaulted operator==.
        bool operator==(const Attr&) const = default;
    };
    auto attrs = [](const BaOwnedList<Ba_LightAttr>& list) {
        std::vector<Attr> all;
        for (BtListIterator<Ba_LightAttr*> it(list); !it.atEnd(); ++it) {
            float buf[8] = {};
            float* end = (*it)->pack(buf);
            all.push_back({(*it)->kind, std::type_index(typeid(**it)), std::vector<float>(buf, end)});
        }
        return all;
    };

    BaLight src;
    src.addPointLightDefaults();
    // After the point defaults the list is position, ambient, diffuse, specular, attenuation. So
    // the diffuse found here is attributes[2], and index 1 is the ambient.
    src.diffuseAttr()->kind = Ba_LightAttr::Position;  // a colour class under the position's kind
    static_cast<BaLightDiffuseAttr*>(src.attributes[2])->green = 0.5f;
    src.attributes[1]->kind = Ba_LightAttr::Specular;  // an ambient colour under the specular's kind
    // The expected list is taken before the kind 9 spot attribute is appended, because the copy
    // must leave that one out.
    const std::vector<Attr> kept = attrs(src.attributes);
    BaLightSpotLightAttr outside(2, 30);
    outside.kind = 9;
    src.attributes.append(new BaLightSpotLightAttr(outside));

    const BaLight copy(src);
    EXPECT_EQ(attrs(copy.attributes), kept);
    // Each entry of the copy is a new object, not the source's pointer.
    for (int i = 0; i < copy.attributes.count; ++i) EXPECT_NE(copy.attributes[i], src.attributes[i]);

    BaLightingModel model;
    // The lighting model's copy also keeps an ambient whose kind was changed to local viewer, and
    // both attributes survive.
    model.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.1f, 0.2f, 0.3f))->kind = Ba_LightAttr::LocalViewer;
    model.addAttribute(BaLightAttenuationAttr(1, 0.5f, 0.25f));
    const BaLightingModel modelCopy(model);
    EXPECT_EQ(attrs(modelCopy.attributes), attrs(model.attributes));
    EXPECT_EQ(modelCopy.attributes.count, 2);
}

TEST_F(LightTest, ClearKeepsTheFirstTwoSceneFlags) {
    BaLight light;
    light.id = 3;
    light.on = true;
    light.spareFlag = true;
    light.translucentShadows = true;
    light.positionInEyeCoords = true;
    light.addAmbientLightDefaults();
    // clear resets id, on and positionInEyeCoords and empties the list. It leaves spareFlag and
    // translucentShadows, the two flags the copy constructor does not carry.
    light.clear();
    EXPECT_EQ(light.id, 0);
    EXPECT_FALSE(light.on);
    EXPECT_FALSE(light.positionInEyeCoords);
    EXPECT_TRUE(light.spareFlag);
    EXPECT_TRUE(light.translucentShadows);
    EXPECT_EQ(light.attributes.count, 0);
}

TEST_F(LightTest, AddAttributeAndFind) {
    BaLight light;
    // addAttribute refuses a local viewer on a light, returning null and adding nothing.
    EXPECT_EQ(light.addAttribute(BaLightLocalViewerAttr(1.0f)), nullptr);
    EXPECT_EQ(light.attributes.count, 0);

    Ba_LightAttr* first = light.addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0.1f, 0, 0));
    // A second attribute of the same kind is still added, while findAttribute and specularAttr
    // return the first in list order.
    light.addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0.2f, 0, 0));
    EXPECT_EQ(light.findAttribute(Ba_LightAttr::Specular), first);
    EXPECT_EQ(light.specularAttr(), first);
    EXPECT_EQ(light.findAttribute(Ba_LightAttr::Ambient), nullptr);
    EXPECT_NE(light.addAttribute(BaLightAttenuationAttr(1, 2, 3)), nullptr);
    EXPECT_EQ(light.attributes.count, 3);

    BaLightSpotLightAttr odd(1, 2);
    odd.kind = 8;
    // Kind 8 is outside 0 to 7, so the attribute is refused with a null return.
    EXPECT_EQ(light.addAttribute(odd), nullptr);
    EXPECT_EQ(light.attributes.count, 3);
}

TEST_F(LightTest, DefaultSets) {
    using V = std::vector<std::vector<float>>;
    struct Row {
        void (BaLight::*add)();
        V expected;
    };
    const Row rows[] = {
        {&BaLight::addPointLightDefaults,
         V{{102, 0, 0, 1, 1}, {2, 0, 0, 0}, {101, 1, 1, 1}, {101, 0, 0, 0}, {202, 1, 0}}},
        {&BaLight::addDirectionalLightDefaults,
         V{{2, 0, 0, 0}, {101, 1, 1, 1}, {101, 1, 1, 1}, {202, 1, 0}, {102, 0, 0, 1, 0}}},
        {&BaLight::addSpotLightDefaults, V{{102, 0, 0, 1, 1},
                                           {103, 0, 0, -1},
                                           {104, 0, 20},
                                           {2, 0, 0, 0},
                                           {101, 1, 1, 1},
                                           {101, 0, 0, 0},
                                           {202, 1, 0}}},
        {&BaLight::addAmbientLightDefaults, V{{2, 1, 1, 1}, {101, 0, 0, 0}, {101, 0, 0, 0}}},
    };
    const std::vector<int> expectedKinds[] = {{3, 1, 0, 2, 5}, {1, 0, 2, 5, 3}, {3, 6, 7, 1, 0, 2, 5}, {1, 0, 2}};
    // Each set is added after an ambient already on the light and adds its own ambient anyway; the
    // leading one is dropped before comparing. Diffuse and specular share code 101, so the kind
    // lists tell them apart. A position's fourth value is 1 in the point and spot sets and 0 in
    // the directional one.
    for (int i = 0; i < 4; ++i) {
        BaLight light;
        light.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.5f, 0.5f, 0.5f));  // stays first
        (light.*rows[i].add)();
        V all = packed(light);
        ASSERT_FALSE(all.empty());
        all.erase(all.begin());
        EXPECT_EQ(all, rows[i].expected) << i;
        std::vector<int> k = Kinds(light);
        k.erase(k.begin());
        EXPECT_EQ(k, expectedKinds[i]) << i;
    }
}

TEST_F(LightTest, AttributeCodesAndPacking) {
    // Colour and spot direction classes take their kind as the first argument, while the rest fix
    // their own. Together the eight cover kinds 0 to 7 in this order.
    BaLightDiffuseAttr diffuse(0, 1, 2, 3);
    BaLightAmbientAttr ambient(1, 1, 2, 3);
    BaLightSpecularAttr specular(2, 1, 2, 3);
    BaLightPosAttr pos(1, 2, 3, 4);
    BaLightLocalViewerAttr viewer(1);
    BaLightAttenuationAttr att(1, 2, 3);
    BaLightSpotDirectionAttr dir(6, 1, 2, 3);
    BaLightSpotLightAttr spot(5, 45);
    const Ba_LightAttr* all[] = {&diffuse, &ambient, &specular, &pos, &viewer, &att, &dir, &spot};
    const int codes[] = {101, 2, 101, 102, 201, 202, 103, 104};
    // Packed size is the code plus the values: four for colours and direction, five for position,
    // two for local viewer, three for attenuation and spot light.
    const size_t sizes[] = {4, 4, 4, 5, 2, 3, 4, 3};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(all[i]->kind, i);
        EXPECT_EQ(all[i]->propertyCode(), codes[i]);
        float buf[8] = {};
        float* end = all[i]->pack(buf);
        EXPECT_EQ(static_cast<size_t>(end - buf), sizes[i]) << i;
        EXPECT_EQ(buf[0], static_cast<float>(codes[i]));
        // BaCopyLightAttr returns a new object of the same dynamic class and packed form, which
        // the test owns and deletes.
        Ba_LightAttr* copy = BaCopyLightAttr(*all[i]);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*all[i]));
        float buf2[8] = {};
        copy->pack(buf2);
        EXPECT_EQ(std::vector<float>(buf, end), std::vector<float>(buf2, buf2 + sizes[i]));
        delete copy;
    }
}

}  // namespace
