// Every block writer of the description written on its own (the coordinate system, texture,
// slider group, vertex set, its effects, geometry, material group and UNITS) refuses,
// before writing anything, what its reader would not give back: an error, a failed stream
// and no text. Inside a whole description the same records were checked before its first
// line.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/message_list.h"
#include "modeldata/tests/md_io_test_util.h"

namespace md_record_writer_refusal {

using Messages = std::vector<std::string>;

// Take hands back the messages gathered since the last clear; each case compares that whole list
// with its own expected list, so a stray second message fails the case.
Messages Take() { return mdio::TakeMessages(); }

// NaN and infinity are put into records that are otherwise valid, so that the only fault left is
// the non-finite number that the writer must refuse.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Builds a FLEX effect with exactly one weight, so the weight or the vertex passed in decides the
// outcome; the cases show that vertex 0 is refused and vertex 1 is written.
BaMDFlexVEffects Flex(const char* body, float weight, int vertex) {
    BaMDFlexVEffects f;
    f.body = body;
    BaMDFlexVEffects::Weight w;
    w.weight = weight;
    w.vertex = vertex;
    f.weights.append(w);
    return f;
}

// Builds a BLEND effect with one vector, so one bad offset, vertex, group or slider name is the
// only fault in the record.
BaMDBlendVEffects Blend(const char* group, const char* slider, BtPoint offset, int vertex) {
    BaMDBlendVEffects b;
    b.sliderGroup = group;
    b.sliderName = slider;
    BaMDBlendVEffects::Vector v;
    v.offset = offset;
    v.vertex = vertex;
    b.vectors.append(v);
    return b;
}

// The vector's size becomes the count handed to append, so {1, 0, 2} gives one polygon of three
// indices.
BaMDMaterialGroup Group(const char* material, std::vector<int> polygon) {
    BaMDMaterialGroup g;
    g.material = material;
    g.polygons.append(polygon.data(), static_cast<int>(polygon.size()));
    return g;
}

// BtStr() in the list is a null string, not an empty one: the cases expect "Unable to write file."
// for a null slider and the not-as-is message for an empty one.
BaMDSliderGroup Sliders(const char* name, std::vector<BtStr> names) {
    BaMDSliderGroup g;
    g.name = name;
    BtArray<BtStr> list;
    for (const BtStr& n : names) list.append(n);
    g.setSliders(list);
    return g;
}

// write runs one writer on the stream it is given and returns what that writer reports; messages
// is the full list expected afterwards, not just its last entry.
struct Case {
    const char* what;
    std::function<bool(std::ostream&)> write;
    Messages messages;
};

// Each case must show the whole refusal: a false result, a failed stream, no text and exactly the
// expected messages.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing first keeps one case's messages out of the next case's comparison.
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(c.write(out));
        // The stream must be marked failed by the writer itself, so a caller that only checks the
        // stream still sees the refusal.
        EXPECT_TRUE(out.fail());
        // Empty output proves the refusal came before any part of the block, not even its opening
        // line.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(Take(), c.messages);
    }
}

TEST(MdRecordWriterRefusal, FramesTexturesSliderGroupsAndUnits) {
    BaMDCoordinateSystem nanFrame;
    // Only the third rotation angle is bad; translation and order keep their defaults.
    nanFrame.rotation[2] = kNaN;
    BaMDCoordinateSystem twiceX;
    // 1 is the code the reader gives X (see the coordinate-system tests in md_sections_test.cpp);
    // this case expects the changed order to hold an axis twice.
    twiceX.rotationOrder.data[1] = 1;
    BaMDCoordinateSystem shortOrder;
    // Cutting the count to 2 leaves an order of only two axes, which the writer reports with the
    // same message as a repeated axis.
    shortOrder.rotationOrder.setCount(2);
    BaMDTexture spaced;
    spaced.name = "a b.rgb";
    BaMDTexture unnamed;
    BaMDTexture backslash;
    // The C++ escape gives a single trailing backslash in the name.
    backslash.name = "a.rgb\\";
    BaMDTexture alphaLineEnd;
    alphaLineEnd.name = "a.rgb";
    // A line end inside the value would split its line, so the reader would not give the value
    // back unchanged.
    alphaLineEnd.alphaOverrideImage = "b\n.rgb";
    // The material's only fault is its texture: the expected message is the texture's own, with
    // the material's name added.
    BaMDMaterial withSpacedTexture;
    withSpacedTexture.name = "skin";
    withSpacedTexture.textures.append(spaced);
    const BaMDSliderGroup spacedGroup = Sliders("a b", {BtStr("smile")});
    // A slider named "}" would close the SLIDER_GROUP block when read, and one starting with "#"
    // would be read as a comment; both get the not-as-is message.
    const BaMDSliderGroup closing = Sliders("face", {BtStr("}")});
    const BaMDSliderGroup comment = Sliders("face", {BtStr("#smile")});
    const BaMDSliderGroup empty = Sliders("face", {BtStr("")});
    const BaMDSliderGroup nullSlider = Sliders("face", {BtStr()});
    const BaMDSliderGroup noName = Sliders(nullptr, {BtStr("smile")});
    BaMDModel nanScale;
    nanScale.lengthScale = kNaN;
    BaMDModel feet;
    // FEET is also refused by the UNITS reader (see UnitsErrors), so the writer refuses it before
    // writing.
    feet.lengthUnits = "FEET";
    BaMDModel noAngleUnits;
    // Null angle units appear in the message as empty quotes and are refused as unsupported.
    noAngleUnits.angleUnits = BtStr();
    // These writers return nothing that the test uses, so each factory reports success from the
    // stream state; the lambdas capture the records by reference, and those records live until the
    // test ends.
    auto texture = [](const BaMDTexture& t) {
        return [&t](std::ostream& o) {
            t.write(o);
            return !o.fail();
        };
    };
    auto sliders = [](const BaMDSliderGroup& g) {
        return [&g](std::ostream& o) {
            g.write(o);
            return !o.fail();
        };
    };
    auto units = [](const BaMDModel& m) {
        return [&m](std::ostream& o) {
            m.writeUnits(o);
            return !o.fail();
        };
    };
    // Shared ending for names whose written line would not read back unchanged.
    const char* kNotAsIs = "Its line would not read back as it is.";
    RunCases({
        {"frame angle not a number", [&](std::ostream& o) { return nanFrame.write(o); },
         {"The COORDINATE_SYSTEM holds a number that is not finite (an overflow or an undefined result); nothing is "
          "written."}},
        {"rotation order with an axis twice", [&](std::ostream& o) { return twiceX.write(o); },
         {"The COORDINATE_SYSTEM cannot be written: Its rotation order is not the three axes, each once."}},
        {"rotation order of two axes", [&](std::ostream& o) { return shortOrder.write(o); },
         {"The COORDINATE_SYSTEM cannot be written: Its rotation order is not the three axes, each once."}},
        {"texture name with a blank", texture(spaced),
         {"TEXTURE NAME \"a b.rgb\" cannot be written: TEXTURE names cannot contain spaces."}},
        {"texture without a name", texture(unnamed),
         {"TEXTURE NAME \"\" cannot be written: No NAME specified in TEXTURE section."}},
        {"texture name ending in a backslash", texture(backslash),
         {std::string("TEXTURE NAME \"a.rgb\\\" cannot be written: ") + kNotAsIs}},
        {"alpha override image with a line end", texture(alphaLineEnd),
         {std::string("TEXTURE ALPHA_OVERRIDE_IMAGE \"b\n.rgb\" cannot be written: ") + kNotAsIs}},
        {"material with such a texture", [&](std::ostream& o) { return withSpacedTexture.write(o); },
         {"TEXTURE NAME \"a b.rgb\" of MATERIAL \"skin\" cannot be written: TEXTURE names cannot contain spaces."}},
        {"slider group name with a blank", sliders(spacedGroup),
         {"SLIDER_GROUP NAME \"a b\" cannot be written: Slider group names cannot contain spaces."}},
        {"slider that would close the block", sliders(closing),
         {std::string("SLIDER_GROUP SLIDERS \"}\" cannot be written: ") + kNotAsIs}},
        {"slider that would be a comment", sliders(comment),
         {std::string("SLIDER_GROUP SLIDERS \"#smile\" cannot be written: ") + kNotAsIs}},
        {"empty slider", sliders(empty), {std::string("SLIDER_GROUP SLIDERS \"\" cannot be written: ") + kNotAsIs}},
        {"null slider", sliders(nullSlider), {"Unable to write file."}},
        {"slider group without a name", sliders(noName), {"Unable to write file."}},
        {"units scale not a number", units(nanScale), {"The UNITS scale is not a finite number; nothing is written."}},
        {"units the reader refuses", units(feet),
         {"UNITS LENGTH \"FEET\" cannot be written: Unsupported LENGTH units \"FEET\"."}},
        {"no angle units", units(noAngleUnits), {"UNITS ANGLE \"\" cannot be written: Unsupported ANGLE units \"\"."}},
    });
}

TEST(MdRecordWriterRefusal, VertexSetsEffectsGeometryAndGroups) {
    BaMDVertices braced;
    // The name holds a brace, a blank and a hash; the expected message cites the rule against
    // spaces.
    braced.name = "v{ #";
    BaMDVertices nanPoint;
    nanPoint.name = "v";
    nanPoint.coordinates.append(BtPoint(kNaN, 1, 2));
    BaMDVertices badWeight;
    badWeight.name = "v";
    // The set's writer passes on the flex's own message without adding the set's name, unlike the
    // material that adds its name to a texture's message.
    badWeight.effects.addFlex(Flex("arm", 0.5f, 0));
    // Each of these flex records has a single fault: a NaN weight, vertex 0, a body with a blank,
    // or no body at all.
    const BaMDFlexVEffects nanWeight = Flex("arm", kNaN, 1), zeroVertex = Flex("arm", 0.5f, 0),
                           spacedBody = Flex("left arm", 0.5f, 1), noBody = Flex(nullptr, 0.5f, 1);
    // Each blend has a single fault; a negative vertex (-3) is refused just as 0 is for a flex
    // weight.
    const BaMDBlendVEffects infOffset = Blend("face", "smile", BtPoint(kInf, 0, 0), 1),
                            negativeVertex = Blend("face", "smile", BtPoint(1, 0, 0), -3),
                            spacedGroup = Blend("g r", "smile", BtPoint(1, 0, 0), 1),
                            noSlider = Blend("face", nullptr, BtPoint(1, 0, 0), 1);
    // The effects writer refuses a set that holds the infinite blend, with the blend's own
    // message.
    BaMDVertexEffects effects;
    effects.addBlend(infOffset);
    BaMDGeometry spacedGeometry;
    spacedGeometry.body = "b c";
    BaMDGeometry nanCoords;
    nanCoords.body = "b";
    BaTextureCoords tc;
    // A NaN u is enough for the whole body to be refused as not finite.
    tc.u = kNaN;
    nanCoords.textureCoordinates.append(tc);
    BaMDGeometry zeroIndex;
    zeroIndex.body = "b";
    zeroIndex.addMaterialGroup(Group("skin", {1, 0, 2}));
    BaMDGeometry pairOutside;
    pairOutside.body = "b";
    BaMDMaterialGroup textured;
    textured.material = "skin";
    // Only one texture coordinate is appended below, so the 2 in the last pair refers past it; the
    // first member of each pair is the vertex (see VertexIndexCheckOrderAndKinds).
    const BaMDTVertexIndex pairs[3] = {{1, 1}, {2, 1}, {3, 2}};
    textured.texturedPolygons.append(pairs, 3);
    pairOutside.textureCoordinates.append(BaTextureCoords());
    pairOutside.addMaterialGroup(textured);
    // The -1 case below is written with false as the second argument and the others with true; the
    // index rule is enforced under either.
    const BaMDMaterialGroup spacedMaterial = Group("m m", {1, 2, 3}), negative = Group("skin", {1, -1, 2}),
                            noMaterial = Group(nullptr, {1, 2, 3});
    BaMDMaterialGroup nanBone = Group("skin", {1, 2, 3});
    BaMDBone bone;
    // A bone's NaN start refuses the group that holds it.
    bone.start = BtPoint(kNaN, 0, 0);
    nanBone.bones.append(bone);
    // Each finite-number message begins with the record's own kind and name, and this suffix
    // follows it.
    const char* kNotFinite = " holds a number that is not finite (an overflow or an undefined result); nothing is written.";
    RunCases({
        {"vertex set name that opens a block", [&](std::ostream& o) { return braced.write(o); },
         {"VERTICES NAME \"v{ #\" cannot be written: Vertex group names cannot contain spaces."}},
        {"vertex not a number", [&](std::ostream& o) { return nanPoint.write(o); },
         {std::string("Vertex set \"v\"") + kNotFinite}},
        {"vertex set with a weight on vertex 0", [&](std::ostream& o) { return badWeight.write(o); },
         {"FLEX BODY \"arm\" cannot be written: Invalid vertex index (0) in WEIGHTS section."}},
        {"weight not a number", [&](std::ostream& o) { return nanWeight.write(o); },
         {std::string("The FLEX effect of body \"arm\"") + kNotFinite}},
        {"weight on vertex 0", [&](std::ostream& o) { return zeroVertex.write(o); },
         {"FLEX BODY \"arm\" cannot be written: Invalid vertex index (0) in WEIGHTS section."}},
        {"flex body with a blank", [&](std::ostream& o) { return spacedBody.write(o); },
         {"FLEX BODY \"left arm\" cannot be written: Body names cannot contain spaces."}},
        {"flex without a body", [&](std::ostream& o) { return noBody.write(o); }, {"Unable to write file."}},
        {"blend offset infinite", [&](std::ostream& o) { return infOffset.write(o); },
         {std::string("The BLEND effect of slider \"smile\"") + kNotFinite}},
        {"blend vector on vertex -3", [&](std::ostream& o) { return negativeVertex.write(o); },
         {"BLEND SLIDER_NAME \"smile\" cannot be written: Invalid vertex index (-3) in VECTORS section."}},
        {"blend group with a blank", [&](std::ostream& o) { return spacedGroup.write(o); },
         {"BLEND SLIDER_GROUP \"g r\" cannot be written: Slider group names cannot contain spaces."}},
        {"blend without a slider", [&](std::ostream& o) { return noSlider.write(o); }, {"Unable to write file."}},
        {"effects holding such a blend", [&](std::ostream& o) { return effects.write(o); },
         {std::string("The BLEND effect of slider \"smile\"") + kNotFinite}},
        {"geometry body with a blank", [&](std::ostream& o) { return spacedGeometry.write(o, true); },
         {"GEOMETRY BODY \"b c\" cannot be written: Body names cannot contain spaces."}},
        {"texture coordinate not a number", [&](std::ostream& o) { return nanCoords.write(o, true); },
         {std::string("Body \"b\"") + kNotFinite}},
        {"geometry with vertex index 0", [&](std::ostream& o) { return zeroIndex.write(o, true); },
         {"MATERIAL_GROUP MATERIAL \"skin\" cannot be written: Indices must be greater than zero."}},
        {"texture coordinate index past the pairs", [&](std::ostream& o) { return pairOutside.write(o, true); },
         {"MATERIAL_GROUP MATERIAL \"skin\" cannot be written: Invalid texture coordinate index."}},
        {"group material with a blank", [&](std::ostream& o) { return spacedMaterial.write(o, true); },
         {"MATERIAL_GROUP MATERIAL \"m m\" cannot be written: Material names cannot contain spaces."}},
        {"group with vertex index -1", [&](std::ostream& o) { return negative.write(o, false); },
         {"MATERIAL_GROUP MATERIAL \"skin\" cannot be written: Indices must be greater than zero."}},
        {"group without a material", [&](std::ostream& o) { return noMaterial.write(o, true); },
         {"Unable to write file."}},
        {"bone not a number", [&](std::ostream& o) { return nanBone.write(o, true); },
         {std::string("The MATERIAL_GROUP of material \"skin\"") + kNotFinite}},
    });
}

// What the reader gives back is still written, alone as inside a description.
TEST(MdRecordWriterRefusal, ReadableRecordsAreWrittenAlone) {
    BaMDVertices v;
    v.name = "arm_vertices";
    v.coordinates.append(BtPoint(1, 2, 3));
    // FLEX is added before BLEND, but the expected text below has BLEND first, so the writer puts
    // blends first whatever order they were added in.
    v.effects.addFlex(Flex("arm", 0.5f, 1));
    v.effects.addBlend(Blend("face", "smile", BtPoint(0.25f, 0, 0), 1));
    BaMDGeometry g;
    g.body = "arm";
    g.vertices = "arm_vertices";
    // A polygon that repeats vertex 1 is still written: only indices below 1 are refused.
    g.addMaterialGroup(Group("skin", {1, 1, 1}));
    BaMDModel units;
    // Written exactly as given ("1 meters"); the UNITS reader keeps the word as written too.
    units.lengthUnits = "meters";
    std::ostringstream vo, go, uo;
    BtGlobalMessages.clear();
    EXPECT_TRUE(v.write(vo));
    EXPECT_TRUE(g.write(go, true));
    units.writeUnits(uo);
    // A readable record leaves no message at all, not even a warning.
    EXPECT_EQ(Take(), Messages{});
    // The expected text uses two-space indentation per level and numbers in short form (0.25, 1),
    // which is what a read would give back.
    EXPECT_EQ(vo.str(),
              "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n    1 2 3\n  }\n  EFFECTS {\n    BLEND {\n"
              "      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n        0.25 0 0 1\n      }\n"
              "    }\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.5 1\n      }\n    }\n  }\n}\n");
    EXPECT_EQ(go.str(),
              "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
              "    POLYGONS {\n      1 1 1\n    }\n  }\n}\n");
    // A new description has scale 1 for both units and RADIANS for angles.
    EXPECT_EQ(uo.str(), "UNITS {\n  LENGTH: 1 meters\n  ANGLE: 1 RADIANS\n}\n");
}

}  // namespace md_record_writer_refusal
