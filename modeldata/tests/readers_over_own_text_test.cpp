// Readers handed a string stream over a text that their own record holds (a name, a
// texture's file name, the units): a BtISStream reads its caller's text in place, so a
// reader that resets or renames its record before it has read the stream to its end would
// read freed or rewritten text. Each row reads the record once from a stream over its own
// text and once from a stream over a separate copy of that text: the records, and the
// messages, are the same. The asan build (and valgrind) show a read of freed memory.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex_effect.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tests/twin_table.h"

namespace readers_over_own_text_test {

using Row = twintable::Row;

using mdio::TakePrintedMessages;

// Gives a string so that null and empty differ: a null one prints as (null), any other as its held
// characters in brackets, with the length taken from length() so the brackets close exactly after
// them.
std::string show(const BtStr& s) {
    return s.isNull() ? std::string("(null)") : "[" + std::string(s.c_str(), static_cast<size_t>(s.length())) + "]";
}

// Text of an include record: both file names, the id offset and the name suffix, then what
// TakePrintedMessages gives, so a row's two sides are compared on their messages as well as on
// their fields.
std::string text(const BaMDInclude& r) {
    std::ostringstream out;
    out << show(r.fileName) << show(r.writtenFileName) << r.bodyIdOffset << show(r.bodyNameSuffix);
    return out.str() + TakePrintedMessages();
}

// A texture's fields without messages, so the material text below can list every texture and still
// take the messages only once, at its end.
std::string describe(const BaMDTexture& t) {
    std::ostringstream out;
    out << show(t.name) << show(t.alphaOverrideImage) << t.type << ' ' << t.unit << show(t.nameText);
    return out.str();
}

std::string text(const BaMDTexture& t) {
    return describe(t) + TakePrintedMessages();
}

std::string text(const BaMDMaterial& m) {
    std::ostringstream out;
    // isSet shows only whether the read set the diffuse colour and the alpha, not their values;
    // the texture count also bounds the loop that follows.
    out << show(m.name) << m.diffuse.isSet() << m.alpha.isSet() << ' ' << m.textures.count;
    for (int i = 0; i < m.textures.count; ++i) out << describe(m.textures.data[i]);
    return out.str() + TakePrintedMessages();
}

// Only the units and their scales, the fields the readUnits row reads; the rest of the model is
// left out of that comparison.
std::string unitsText(const BaMDModel& m) {
    std::ostringstream out;
    out << show(m.lengthUnits) << m.lengthScale << show(m.angleUnits) << m.angleScale;
    return out.str() + TakePrintedMessages();
}

std::string text(const BaMaterial& m) {
    std::ostringstream out;
    out << m.id << show(m.name) << m.attributes.count << m.transparent << ' ' << m.textures.count;
    // Each texture adds its image kind and file name after the count, so both the number of
    // textures and each one's contents take part in the comparison.
    for (int i = 0; i < m.textures.count; ++i) out << m.textures.data[i].imageKind << show(m.textures.data[i].fileName);
    return out.str() + TakePrintedMessages();
}

std::string text(const BaTexture& t) {
    return std::to_string(t.imageKind) + show(t.fileName) + TakePrintedMessages();
}

std::string text(const BaBodyObj& b) {
    std::ostringstream out;
    // One entry of the base frame stands for the frame, so a frame read from different text shows
    // next to the name and the two ids.
    out << show(b.name()) << b.id() << ' ' << b.parentId() << ' ' << b.baseFrame().m[3][0];
    return out.str() + TakePrintedMessages();
}

std::string text(const BaMuscle& m) {
    std::ostringstream out;
    out << show(m.name) << m.materialId;
    // The body ids follow the material id in list order, each after a space.
    for (BtListIterator<int> it(m.bodyIds); !it.atEnd(); ++it) out << ' ' << *it;
    return out.str() + TakePrintedMessages();
}

std::string text(const BaMDModel& m) {
    // A whole description is compared through the text mdio::WriteText gives for it.
    return mdio::WriteText(m) + TakePrintedMessages();
}

std::string text(const BaModelData& md) {
    std::ostringstream out;
    // A whole model is compared through its v1 writer's output.
    md.writeV1(out);
    return out.str() + TakePrintedMessages();
}

// Long enough that no string keeps it in its own record: a freed text is a freed block.
const std::string kPad(64, ' ');

// The inner texts of the sections and records, as their readers take them.
const std::string kInclude = "FILE_NAME: parts/left_arm.mdl\nBODY_ID_OFFSET: 100\nBODY_NAME_SUFFIX: _l\n" + kPad;
const std::string kTexture = "NAME: /img/skin_colour.png\nTYPE: 2D_ENV\nUNIT: 2\n" + kPad;
const std::string kMaterial =
    "NAME: skin_material\nDIFFUSE: 1 0.5 0.25\nTEXTURE {\n  NAME: /img/skin_colour.png\n}\nALPHA: 0.5\n" + kPad;
// The units text gives a length and an angle entry, each with a number and a unit name, so
// readUnits has fields to set while lines of the text remain.
const std::string kUnits = "LENGTH: 2.54 METERS\nANGLE: 57.3 DEGREES\n" + kPad;
// The v1 texts start past the record's letter, where the v1 readers begin.
const std::string kV1Texture = "1 \"images/skin_colour.rgb\" 4 5 -1\n" + kPad;
const std::string kV1Material = "7 skin_material_name\n3 1 0.5 0.25\n100 1 \"images/skin.rgb\" -1\n101 1\n0\n" + kPad;
const std::string kV1Body = " left_upper_arm\n 4\n pelvis\n 1\n1 0 0\n0 1 0\n0 0 1\n2.5 0 0\n" + kPad;
const std::string kV1Muscle = "3 biceps_of_the_left_arm\n 1 2 4\n" + kPad;
// The description starts with mdio::kHeader, as the whole-model readers below take it;
// longDescriptionBody cuts that header back off for parse.
const std::string kDescription = std::string(mdio::kHeader) +
                                 "UNITS {\n  LENGTH: 1 METERS\n  ANGLE: 1 DEGREES\n}\n"
                                 "BODY {\n  NAME: pelvis\n  ID: 1\n  PARENT_NAME: GLOBAL\n"
                                 "  COORDINATE_SYSTEM {\n    TRANSLATION: 1 2 3\n    ROTATION: 0 0 0 X Y Z\n  }\n}\n"
                                 "MATERIAL {\n  NAME: skin\n  DIFFUSE: 1 0 0\n}\n" +
                                 kPad;
// A v1 model file: a title line and a version line, which readFileVersion reads in the readV1 row,
// then its records; the other model rows hand it to read whole.
const std::string kV1Model = "Zan Graphic Model File\nv1.30\n"
                             "   X\n pelvis\n 1\n ReferenceSystemZero\n 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
                             "M 1 skin\n3 1 0 0\n0\n" +
                             kPad;

// The description's entries after its header, with eight megabytes of comment lines between
// the UNITS section and the rest.
std::string longDescriptionBody() {
    const std::string body = kDescription.substr(std::strlen(mdio::kHeader));
    // UNITS is the first section and holds no inner braces, so its closing brace is the body's
    // first "}\n"; adding 2 steps past the brace and its newline, making afterUnits the length of
    // the UNITS section's text.
    const size_t afterUnits = body.find("}\n") + 2;
    std::string comments;
    // Each comment line is 65 bytes ("# ", 62 dashes, a newline); the loop stops at the first size
    // of at least 8 << 20 = 8388608 bytes, which is 129056 lines or 8388640 bytes.
    const std::string line = "# " + std::string(62, '-') + "\n";
    // One reserve before the loop, so the string does not regrow as the lines are added.
    comments.reserve(size_t(8) << 20);
    while (comments.size() < (size_t(8) << 20)) comments += line;
    // The comments go after UNITS, so that entry is read near the start while more than eight
    // megabytes of the stream remain.
    return body.substr(0, afterUnits) + comments + body.substr(afterUnits);
}

// Each row reads a description section twice: over text its own record holds, and over the same
// text in a constant the record never holds.
TEST(ReadersOverOwnText, DescriptionSections) {
    std::vector<Row> rows = {
        {"BaMDInclude::read(stream over its own file name)",
         [] {
             BaMDInclude r;
             // The record holds the whole inner text as its file name; the stream below is made
             // over that name's buffer, not over kInclude.
             r.fileName = kInclude.c_str();
             BtISStream in(r.fileName.c_str());
             // The FILE_NAME entry is read while the stream is still reading from the text
             // fileName held.
             r.read(in);
             return text(r);
         },
         [] {
             BaMDInclude r;
             r.fileName = kInclude.c_str();
             // The reference side starts from the same record but streams over kInclude, which the
             // read cannot change.
             BtISStream in(kInclude.c_str());
             r.read(in);
             return text(r);
         }},
        {"BaMDTexture::read(stream over its own name)",
         [] {
             BaMDTexture t;
             t.name = kTexture.c_str();
             BtISStream in(t.name.c_str());
             // Both sides pass the same second argument, so the only difference between them is
             // where the stream's text lives.
             t.read(in, BtStr("/models"));
             return text(t);
         },
         [] {
             BaMDTexture t;
             t.name = kTexture.c_str();
             BtISStream in(kTexture.c_str());
             t.read(in, BtStr("/models"));
             return text(t);
         }},
        {"BaMDMaterial::read(stream over its own name)",
         [] {
             BaMDMaterial m;
             m.name = kMaterial.c_str();
             // NAME is the first entry of kMaterial, so a read that sets the name as it goes does
             // so while nearly all of the text is still unread.
             BtISStream in(m.name.c_str());
             m.read(in, BtStr("/models"));
             return text(m);
         },
         [] {
             BaMDMaterial m;
             m.name = kMaterial.c_str();
             BtISStream in(kMaterial.c_str());
             m.read(in, BtStr("/models"));
             return text(m);
         }},
        {"BaMDMaterial::read(stream over one of its texture names)",
         [] {
             BaMDMaterial m;
             BaMDTexture t;
             // Here the text is held one level down, by the name of the material's only texture,
             // so the stream depends on that texture staying in textures.data[0] while the read
             // goes on.
             t.name = kMaterial.c_str();
             m.textures.append(t);
             BtISStream in(m.textures.data[0].name.c_str());
             // An empty BtStr is the second argument here, on both sides.
             m.read(in, BtStr());
             return text(m);
         },
         [] {
             BaMDMaterial m;
             BaMDTexture t;
             t.name = kMaterial.c_str();
             m.textures.append(t);
             BtISStream in(kMaterial.c_str());
             m.read(in, BtStr());
             return text(m);
         }},
        {"BaMDModel::readUnits(stream over its own length units)",
         [] {
             BaMDModel m;
             m.lengthUnits = kUnits.c_str();
             // readUnits reads over lengthUnits, one of the two unit fields unitsText shows.
             BtISStream in(m.lengthUnits.c_str());
             m.readUnits(in);
             return unitsText(m);
         },
         [] {
             BaMDModel m;
             m.lengthUnits = kUnits.c_str();
             BtISStream in(kUnits.c_str());
             m.readUnits(in);
             return unitsText(m);
         }},
        // The parse reads its stream through a window of a few megabytes: a text longer than
        // that is still being read when the UNITS entry replaces the units.
        {"BaMDModel::parse(stream over its own length units)",
         [] {
             // Built the same way on each side, and over eight megabytes long, longer than the
             // parse's window.
             const std::string body = longDescriptionBody();
             BaMDModel m;
             m.lengthUnits = body.c_str();
             BtISStream in(m.lengthUnits.c_str());
             m.parse(in, BtStr("/models"));
             return text(m);
         },
         [] {
             const std::string body = longDescriptionBody();
             BaMDModel m;
             m.lengthUnits = body.c_str();
             BtISStream in(body.c_str());
             m.parse(in, BtStr("/models"));
             return text(m);
         }},
        {"BaMDModel::read(stream over a material name it holds)",
         [] {
             BaMDModel m;
             // Reading a one-material Doc first gives the model a material, so materials.data[0]
             // exists to hold the text; the EXPECT reports it if that read fails.
             EXPECT_TRUE(mdio::ReadText(m, mdio::Doc("MATERIAL {\n  NAME: old\n}\n")));
             m.materials.data[0]->name = kDescription.c_str();
             BtISStream in(m.materials.data[0]->name.c_str());
             // readWithHeader, because kDescription begins with the header; the third argument is
             // the same on both sides.
             m.readWithHeader(in, BtStr("/models"), false);
             return text(m);
         },
         [] {
             BaMDModel m;
             EXPECT_TRUE(mdio::ReadText(m, mdio::Doc("MATERIAL {\n  NAME: old\n}\n")));
             m.materials.data[0]->name = kDescription.c_str();
             BtISStream in(kDescription.c_str());
             m.readWithHeader(in, BtStr("/models"), false);
             return text(m);
         }},
    };
    twintable::Run(rows);
}

TEST(ReadersOverOwnText, V1Records) {
    std::vector<Row> rows = {
        {"BaTexture::read(stream over its own file name)",
         [] {
             BaTexture t;
             t.fileName = kV1Texture.c_str();
             // kV1Texture holds a quoted file name, the field whose buffer this stream reads.
             BtISStream in(t.fileName.c_str());
             t.read(in);
             return text(t);
         },
         [] {
             BaTexture t;
             t.fileName = kV1Texture.c_str();
             BtISStream in(kV1Texture.c_str());
             t.read(in);
             return text(t);
         }},
        {"BaMaterial::read(stream over its own name)",
         [] {
             BaMaterial m;
             // Both sides set version 1.3 before the read, so the v1 material reader sees the same
             // version either way.
             m.version = 1.3f;
             m.name = kV1Material.c_str();
             BtISStream in(m.name.c_str());
             m.read(in);
             return text(m);
         },
         [] {
             BaMaterial m;
             m.version = 1.3f;
             m.name = kV1Material.c_str();
             BtISStream in(kV1Material.c_str());
             m.read(in);
             return text(m);
         }},
        {"BaMaterial::read(stream over one of its texture names)",
         [] {
             BaMaterial m;
             m.version = 1.3f;
             BaTexture t;
             // As in the description rows, the text is held by the record's only texture, here as
             // the file name of textures.data[0].
             t.fileName = kV1Material.c_str();
             m.textures.append(t);
             BtISStream in(m.textures.data[0].fileName.c_str());
             m.read(in);
             return text(m);
         },
         [] {
             BaMaterial m;
             m.version = 1.3f;
             BaTexture t;
             t.fileName = kV1Material.c_str();
             m.textures.append(t);
             BtISStream in(kV1Material.c_str());
             m.read(in);
             return text(m);
         }},
        {"BaBodyObj::read(stream over its own name)",
         [] {
             BaBodyObj b;
             // The body's name is set through setName and read back through name(), whose buffer
             // the stream reads.
             b.setName(kV1Body.c_str());
             BtISStream in(b.name().c_str());
             b.read(in);
             return text(b);
         },
         [] {
             BaBodyObj b;
             b.setName(kV1Body.c_str());
             BtISStream in(kV1Body.c_str());
             b.read(in);
             return text(b);
         }},
        {"BaMuscle::read(stream over its own name)",
         [] {
             BaMuscle m;
             // kV1Muscle's first line ends in a name, the field that holds the text here.
             m.name = kV1Muscle.c_str();
             BtISStream in(m.name.c_str());
             m.read(in);
             return text(m);
         },
         [] {
             BaMuscle m;
             m.name = kV1Muscle.c_str();
             BtISStream in(kV1Muscle.c_str());
             m.read(in);
             return text(m);
         }},
    };
    twintable::Run(rows);
}

// An element whose first vertex holds a blend shape named by `text`, and that name.
template <class Element, class Vertex = BaVertex>
Element elementNamed(const std::string& text) {
    // Builds an element of the given type with one vertex whose only effect is a blend effect;
    // Vertex lets BaFlexiblePolygon take BaFlexibleVertex.
    Element e;
    Vertex v;
    // The text is the third argument, the effect's slider name, which blendName reads back;
    // addEffect takes the pointer made by new.
    v.addEffect(new BaVertexBlendEffect(BtPoint(1, 0, 0), BtStr("face"), BtStr(text.c_str())));
    e.vertices.append(v);
    return e;
}

template <class Element>
const BtStr& blendName(const Element& e) {
    // The cast holds for elements built by elementNamed, whose first vertex's first effect is the
    // blend effect.
    return static_cast<const BaVertexBlendEffect*>(e.vertices.data[0].effects.data[0])->sliderName;
}

template <class Element>
std::string recordText(const Element& e) {
    std::ostringstream out;
    // The record as its write gives it, then the messages.
    e.write(out);
    return out.str() + TakePrintedMessages();
}

// A v1 element record read from a stream over a name one of its old vertices holds, and
// from a separate copy of that text.
template <class Element, class Vertex = BaVertex>
Row elementRow(const char* name, const std::string& text) {
    // The text is captured by value, so each side keeps its own copy after elementRow returns and
    // when the row runs later.
    return {name,
            [text] {
                Element e = elementNamed<Element, Vertex>(text);
                // The stream reads the slider name held by the element's first vertex, while read
                // builds the element's vertices from this same text.
                BtISStream in(blendName(e).c_str());
                e.read(in);
                return recordText(e);
            },
            [text] {
                Element e = elementNamed<Element, Vertex>(text);
                // The other side reads the captured copy, which the element never holds.
                BtISStream in(text.c_str());
                e.read(in);
                return recordText(e);
            }};
}

// Each element row pairs an element type with a v1 text of three vertex lines ending in kPad; the
// flexible polygon's vertices are BaFlexibleVertex, the type its element holds.
TEST(ReadersOverOwnText, V1Elements) {
    std::vector<Row> rows = {
        elementRow<BaPolygon>("BaPolygon::read(stream over a blend shape name of its own)",
                              "1 1 3\n0 0 0 -1\n1 0 0 -1\n0 1 0 -1\n" + kPad),
        elementRow<BaTexturedPolygon>("BaTexturedPolygon read (stream over a blend shape name of its own)",
                                      "2 1 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n" + kPad),
        elementRow<BaTMesh>("BaTMesh::read(stream over a blend shape name of its own)",
                            "1 1 3\n0 0 0 0 -1\n0 1 0 0 -1\n0 0 1 0 -1\n" + kPad),
        elementRow<BaTexturedTMesh>("BaTexturedTMesh::read(stream over a blend shape name of its own)",
                                    "2 1 3\n0 0 0 0 0 0 -1\n1 0 0 1 0 0 -1\n0 1 0 0 1 0 -1\n" + kPad),
        elementRow<BaFlexiblePolygon, BaFlexibleVertex>(
            "BaFlexiblePolygon::read(stream over a blend shape name of its own)",
            "1 1 3 2\n 0\n0 0 0 -1\n 0\n1 0 0 -1\n 0\n0 1 0 -1\n" + kPad),
        {"BaFlexibleVertex::read(stream over a blend shape name of its own)",
         [] {
             // A lone vertex has no element around it, so this row builds the vertex and its blend
             // effect by hand and writes the vertex itself.
             const std::string text = " 4\n1 2 3 3 0.5 2 -1\n" + kPad;
             BaFlexibleVertex v;
             v.addEffect(new BaVertexBlendEffect(BtPoint(1, 0, 0), BtStr("face"), BtStr(text.c_str())));
             // The same cast as blendName, on the vertex's only effect.
             BtISStream in(static_cast<const BaVertexBlendEffect*>(v.effects.data[0])->sliderName.c_str());
             v.read(in);
             std::ostringstream out;
             v.write(out);
             return out.str() + TakePrintedMessages();
         },
         [] {
             const std::string text = " 4\n1 2 3 3 0.5 2 -1\n" + kPad;
             BaFlexibleVertex v;
             v.addEffect(new BaVertexBlendEffect(BtPoint(1, 0, 0), BtStr("face"), BtStr(text.c_str())));
             BtISStream in(text.c_str());
             v.read(in);
             std::ostringstream out;
             v.write(out);
             return out.str() + TakePrintedMessages();
         }},
    };
    twintable::Run(rows);
}

TEST(ReadersOverOwnText, WholeModels) {
    // A model with a root and one body added as id 1 under id 0, so bodies.data[1] exists for each
    // row to rename.
    auto heldModel = [] {
        BaModelData md;
        md.addRootBody();
        md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
        return md;
    };
    std::vector<Row> rows = {
        {"BaModelData::read(stream over a body name it holds), a v1 file",
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kV1Model.c_str());
             BtISStream in(md.bodies.data[1]->name().c_str());
             // The same read takes a v1 file in this row and a description in the next.
             md.read(in, BtStr("/models"));
             return text(md);
         },
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kV1Model.c_str());
             BtISStream in(kV1Model.c_str());
             md.read(in, BtStr("/models"));
             return text(md);
         }},
        {"BaModelData::read(stream over a body name it holds), a description",
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kDescription.c_str());
             BtISStream in(md.bodies.data[1]->name().c_str());
             md.read(in, BtStr("/models"));
             return text(md);
         },
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kDescription.c_str());
             BtISStream in(kDescription.c_str());
             md.read(in, BtStr("/models"));
             return text(md);
         }},
        {"BaModelData::readV1(stream over a body name it holds)",
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kV1Model.c_str());
             BtISStream in(md.bodies.data[1]->name().c_str());
             // readFileVersion reads the opening lines first, so readV1 starts at the first
             // record; its second argument is nullptr on both sides.
             BaModelData::readFileVersion(in, nullptr);
             md.readV1(in);
             return text(md);
         },
         [&] {
             BaModelData md = heldModel();
             md.bodies.data[1]->setName(kV1Model.c_str());
             BtISStream in(kV1Model.c_str());
             BaModelData::readFileVersion(in, nullptr);
             md.readV1(in);
             return text(md);
         }},
    };
    twintable::Run(rows);
}

}  // namespace readers_over_own_text_test
