// The description writer on streams with their own number formatting: ints are written in
// decimal whatever the stream's base; floats follow the stream's notation and precision in
// the classic locale whatever locale the stream carries, and hexadecimal floats, which the
// reader does not take, are refused. And records the writer leaves out (external bodies and
// materials) refuse nothing.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "modeldata/tests/md_io_test_util.h"

namespace md_writer_stream_format {

using Messages = std::vector<std::string>;

// Each case clears BtGlobalMessages before it writes, so the list taken here holds only that
// write's messages and can be compared with an exact expected list, often an empty one.
Messages Take() { return mdio::TakeMessages(); }

// Body 12 with a vertex set of 12 points and the polygon 10 11 12.
BaMDModel Make() {
    // The model has one body, one material, one vertex set and one geometry. The base and locale
    // tests write it through every writer they list.
    BaMDModel m;
    BaMDBody b;
    b.name = "r";
    b.parentName = "GLOBAL";
    // 12, and the polygon's 10 11 12, have digits that change under another base: hex would write
    // c and a b c, octal 14 and 12 13 14. A writer that followed the stream's base would miss the
    // decimal lines the test looks for.
    b.id.set(12);
    // A fractional value is needed to show the decimal point: 1.5 would come out as 1,5 on a
    // stream whose locale uses a comma.
    b.coordSystem.translation[0] = 1.5f;
    m.addBody(b);
    BaMDMaterial mat;
    mat.name = "s";
    m.addMaterial(mat);
    BaMDVertices v;
    v.name = "r_vertices";
    // There are twelve points so that vertex 12, the largest index in the polygon, exists in the
    // set. Vertex indices count from 1.
    for (int i = 0; i < 12; ++i) v.coordinates.append(BtPoint(static_cast<float>(i), 0.5f, 0));
    m.addVertices(v);
    BaMDGeometry g;
    g.body = "r";
    g.vertices = "r_vertices";
    BaMDMaterialGroup group;
    group.material = "s";
    const int polygon[3] = {10, 11, 12};
    group.polygons.append(polygon, 3);
    g.addMaterialGroup(group);
    m.addGeometry(g);
    return m;
}

// A locale whose numbers use a comma, or group their digits by three.
struct Comma : std::numpunct<char> {
    // Only the decimal point is changed. Everything else is taken from the classic facet that the
    // locale is built on.
    char do_decimal_point() const override { return ','; }
};
// The grouping "\3" puts a separator every three digits, so 12345.5 would be written 12'345.5 by a
// stream that honoured it.
struct Grouped : std::numpunct<char> {
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '\''; }
};

TEST(MdWriterStreamFormat, IntsAreDecimalWhateverTheStreamsBase) {
    const BaMDModel model = Make();
    struct Case {
        const char* what;
        std::function<void(std::ostream&)> set;
    };
    // showpos is not a base change, but it would still turn "ID: 12" into "ID: +12". It is listed
    // so the writer is shown to ignore it as well.
    const std::vector<Case> cases = {
        {"hex", [](std::ostream& o) { o << std::hex; }},
        {"oct", [](std::ostream& o) { o << std::oct; }},
        {"showpos", [](std::ostream& o) { o << std::showpos; }},
        {"uppercase hex", [](std::ostream& o) { o << std::hex << std::uppercase << std::showbase; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        std::ostringstream out;
        c.set(out);
        // The writer succeeds under every one of these settings. It writes decimal ints instead of
        // refusing, which it does only for hexadecimal floats.
        ASSERT_TRUE(model.write(out));
        const std::string text = out.str();
        EXPECT_NE(text.find("  ID: 12\n"), std::string::npos);
        EXPECT_NE(text.find("      10 11 12\n"), std::string::npos);
        BaMDModel back;
        BtISStream in(text.c_str());
        // The reader's return value is not checked here. The empty message list and the values
        // read back stand in for it.
        back.readWithHeader(in, BtStr(), false);
        EXPECT_EQ(Take(), Messages{});
        ASSERT_EQ(back.bodies.count, 1);
        EXPECT_EQ(back.bodies.data[0]->id.get(), 12);
        // element(0) is the first polygon of the first material group, read back as a three-index
        // view. It checks that the polygon list survived the stream's base too.
        const BaMDIndexView<int> p = back.geometries.data[0]->materialGroup(0)->polygons.element(0);
        ASSERT_EQ(p.count, 3);
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[2], 12);
    }
    // The record writers alike.
    BaMDBody body = *model.bodies.data[0];
    std::ostringstream hex;
    hex << std::hex;
    EXPECT_TRUE(body.write(hex));
    EXPECT_NE(hex.str().find("  ID: 12\n"), std::string::npos);
}

TEST(MdWriterStreamFormat, FloatFormsTheReaderDoesNotTakeAreRefused) {
    const BaMDModel model = Make();
    // Every writer in the list writes floats, so each of them has to refuse a hexfloat stream.
    // Each one is expected to leave no text and to set the stream's failbit.
    const std::vector<std::pair<const char*, std::function<bool(std::ostream&)>>> writers = {
        {"description", [&](std::ostream& o) { return model.write(o); }},
        {"vertices and geometry", [&](std::ostream& o) { return model.writeVerticesAndGeometry(o); }},
        {"body", [&](std::ostream& o) { return model.bodies.data[0]->write(o); }},
        {"vertex set", [&](std::ostream& o) { return model.vertexSets.data[0]->write(o); }},
        {"units",
         [&](std::ostream& o) {
             // The lambda returns success from the stream's state, so the units writer's refusal
             // is seen through the failbit.
             model.writeUnits(o);
             return !o.fail();
         }},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        BtGlobalMessages.clear();
        std::ostringstream out;
        // std::hexfloat sets both the fixed and scientific flags. The writer takes that pair as
        // the hexadecimal form and refuses it.
        out << std::hexfloat;
        EXPECT_FALSE(write(out));
        EXPECT_TRUE(out.fail());
        // Nothing is written at all, not even the identifier line. The check comes before the
        // first output.
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(Take(), Messages{"The stream writes numbers in a form the reader does not take (hexadecimal); "
                                   "nothing is written."});
    }
}

// A stream whose locale writes a decimal comma or grouped digits gets the numbers the
// classic locale writes, and keeps its locale.
TEST(MdWriterStreamFormat, TheStreamsLocaleChangesNoNumber) {
    BaMDModel model = Make();
    // The first point now has values large enough to be grouped and fractional parts that show the
    // decimal point. A locale that leaked into the output would change at least one of them.
    model.vertexSets.data[0]->coordinates.data[0] = BtPoint(12345.5f, -1500.25f, 2000);
    const std::vector<std::pair<const char*, std::function<bool(std::ostream&)>>> writers = {
        {"description", [&](std::ostream& o) { return model.write(o); }},
        {"vertices and geometry", [&](std::ostream& o) { return model.writeVerticesAndGeometry(o); }},
        {"body", [&](std::ostream& o) { return model.bodies.data[0]->write(o); }},
        {"vertex set", [&](std::ostream& o) { return model.vertexSets.data[0]->write(o); }},
    };
    const std::vector<std::pair<const char*, std::locale>> locales = {
        {"a decimal comma", std::locale(std::locale::classic(), new Comma)},
        {"grouped digits", std::locale(std::locale::classic(), new Grouped)},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        std::ostringstream plain;
        ASSERT_TRUE(write(plain));
        for (const auto& [how, locale] : locales) {
            SCOPED_TRACE(how);
            BtGlobalMessages.clear();
            std::ostringstream out;
            out.imbue(locale);
            out.precision(9);  // the stream's own precision is kept
            // The plain stream is emptied and rewritten at the same precision 9. The two outputs
            // then differ only in the locale, so any difference would come from the locale.
            plain.str("");
            plain.precision(9);
            ASSERT_TRUE(write(plain));
            EXPECT_TRUE(write(out));
            EXPECT_EQ(out.str(), plain.str());
            // The writer formats numbers as the classic locale does, but the stream's own locale
            // must be left as it was after the write.
            EXPECT_TRUE(out.getloc() == locale);
            EXPECT_EQ(Take(), Messages{});
        }
    }
}

// The NaN translation, the rotation order of one entry and the infinite alpha would each be
// refused if written. Here the body and the material are external and are not written, so none of
// them is looked at.
TEST(MdWriterStreamFormat, RecordsLeftOutRefuseNothing) {
    BaMDModel model;
    BaMDBody body;
    body.name = "r";
    body.parentName = "GLOBAL";
    body.coordSystem.translation[0] = std::numeric_limits<float>::quiet_NaN();
    body.coordSystem.rotationOrder.setCount(1);
    model.addBody(body);
    BaMDMaterial material;
    material.name = "s";
    material.alpha.set(std::numeric_limits<float>::infinity());
    model.addMaterial(material);
    model.bodiesExternal = true;
    model.materialsExternal = true;
    BtGlobalMessages.clear();
    std::ostringstream out;
    EXPECT_TRUE(model.write(out));
    EXPECT_EQ(Take(), Messages{});
    // The expected text is only the identifier, the two EXTERNAL flags and the default units
    // block. Bodies and materials are left out entirely.
    EXPECT_EQ(out.str(),
              "Zan Graphic Model File\nv2.00\nBODIES: EXTERNAL\nMATERIALS: EXTERNAL\nUNITS {\n  LENGTH: 1 INCHES\n"
              "  ANGLE: 1 RADIANS\n}\n");
    // Written, the same records are refused.
    model.bodiesExternal = false;
    // With the bodies written again, the body holding the NaN is refused and named. The other
    // faulty record, the material, is still external and is not reported.
    EXPECT_FALSE(model.write(out));
    EXPECT_EQ(Take(), Messages{"Body \"r\" holds a number that is not finite (an overflow or an undefined result); "
                               "nothing is written."});
    // The roles are switched: the material is now written and refused for its infinite alpha,
    // while the bad body is skipped again.
    model.bodiesExternal = true;
    model.materialsExternal = false;
    EXPECT_FALSE(model.write(out));
    EXPECT_EQ(Take(), Messages{"Material \"s\" holds a number that is not finite (an overflow or an undefined "
                               "result); nothing is written."});
}

}  // namespace md_writer_stream_format
