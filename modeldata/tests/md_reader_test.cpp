// The model description reader: every message it posts, the element clean-up, the header,
// order rules and END, and the entry scanner and number reader against the stream-based
// readers they stand in for.
#include "modeldata/md_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_sections.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/message_list.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"

using mdio::Doc;
using mdio::ReadText;
using mdio::TakeMessages;
using mdio::TakeMessagesWithKinds;
using Messages = std::vector<std::string>;

namespace {

// Builds a complete BODY block: NAME, optional extra entries, a coordinate system with zero
// translation and ROTATION "0 0 0 Z Y X", then PARENT_NAME.
std::string Body(const std::string& name, const std::string& parent = "GLOBAL", const std::string& extra = "") {
    return "BODY {\n  NAME: " + name + "\n" + extra +
           "  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: " + parent +
           "\n}\n";
}

// The smallest accepted MATERIAL: a name only.
const std::string kMaterial = "MATERIAL {\n  NAME: m\n}\n";
// Set v has four points, so vertex indices 1 to 4 are valid. Cases that name 5 to 9 are caught by
// the checks after reading.
const std::string kVertices =
    "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n    1 1 0\n  }\n}\n";

// A GEOMETRY of body a over the set v with one material group of material m.
std::string Geometry(const std::string& groupEntries, const std::string& geometryEntries = "") {
    // Body a, set v and material m are assumed to be defined by the caller, as geometryPrefix
    // does.
    return "GEOMETRY {\n  BODY: a\n  VERTICES: v\n" + geometryEntries + "  MATERIAL_GROUP {\n    MATERIAL: m\n" +
           groupEntries + "  }\n}\n";
}

// An index list block of a material group, such as POLYGONS, indented to sit inside Geometry's
// MATERIAL_GROUP.
std::string GroupList(const std::string& tag, const std::string& lines) {
    return "    " + tag + " {\n" + lines + "    }\n";
}

// Wraps entries in a VERTICES section for set v.
std::string Vertices(const std::string& entries) {
    return "VERTICES {\n  NAME: v\n" + entries + "}\n";
}

// Wraps effect blocks in an EFFECTS section inside set v.
std::string Effects(const std::string& effects) {
    return Vertices("  EFFECTS {\n" + effects + "  }\n");
}

// One error case: a label for the trace, the description text, and the exact messages expected, in
// order.
struct MessageCase {
    const char* what;
    std::string body;
    Messages messages;
};

// Reads the text wrapped by Doc into a new model, ignores the read's result and returns the
// messages taken from the global list.
Messages ReadMessages(const std::string& body) {
    BaMDModel model;
    ReadText(model, Doc(body));
    return TakeMessages();
}

}  // namespace

// Each case posts its messages innermost first, and each enclosing section adds its own "Unable to
// read" line on the way out.
TEST(MdReader, EveryMessageOfTheTopLevelAndTheSections) {
    // Body a, material m and set v: everything a GEOMETRY case needs, so that only the group under
    // test can fail.
    const std::string geometryPrefix = Body("a") + kMaterial + kVertices;
    // A failed material group adds these two lines as the failure leaves the group, named by its
    // material, and then the geometry, named by its body.
    const Messages geometryFails = {"Unable to read MATERIAL_GROUP section \"m\".",
                                    "Unable to read GEOMETRY section \"a\"."};
    // Appends the two geometry lines after a case's own messages. For example, "line width"
    // becomes four messages in all.
    auto groupFailure = [&](std::vector<std::string> first) {
        for (const std::string& m : geometryFails) first.push_back(m);
        return first;
    };
    // For example, "bad weight" posts the weighting error, then FLEX effect, EFFECTS and finally
    // the "v" VERTICES line, four in all.
    const std::vector<MessageCase> cases = {
        // Entry syntax.
        {"neither colon nor brace", "just words  \n", {"No ':' or '{' following tag 'just words'."}},
        {"text after the brace", "BODY { x\n}\n", {"Invalid characters trailing '{' for 'BODY'."}},
        {"text after the closing brace", "BODY {\n} x\n", {"Invalid character ('x') trailing '}' for 'BODY'."}},
        {"unclosed block", "BODY {\n  NAME: a\n", {"Hit end of file without reading '}' for tag BODY"}},
        // Top level.
        {"unknown keyword", "SHAPES: 1\n", {"Unrecognized key word \"SHAPES\"."}},
        {"external bodies in lower case", "BODIES: external\n", {"Invalid value for BODIES section."}},
        {"external bodies as a block", "BODIES {\nEXTERNAL\n}\n", {"Invalid value for BODIES section."}},
        {"external materials", "MATERIALS: yes\n", {"Invalid value for MATERIALS section."}},
        {"vertex normal flag",
         "COMBINE_VERTEX_NORMALS: maybe\n",
         {"Invalid boolean value.", "Invalid value for COMBINE_VERTEX_NORMALS."}},
        {"units",
         "UNITS {\n  LENGTH: 1 FEET\n}\n",
         {"Unsupported LENGTH units \"FEET\".", "Unable to read UNITS section."}},
        {"keyword after an include",
         "INCLUDE {\n  FILE_NAME: x.mdl\n}\n" + Body("a"),
         {"BODY cannot occur after an INCLUDE section."}},
        {"include without file",
         "INCLUDE {\n  BODY_ID_OFFSET: 1\n}\n",
         {"No FILE_NAME specified.", "Unable to read INCLUDE section."}},
        {"include tag as written",
         "include {\n  FILE_NAME: a\n  BODY_ID_OFFSET: ten\n}\n",
         {"Invalid integer value.", "Invalid value for BODY_ID_OFFSET.", "Unable to read include section."}},
        // BODY.
        {"body without name",
         "BODY {\n  PARENT_NAME: GLOBAL\n}\n",
         {"No NAME specified in BODY section.", "Unable to read BODY section."}},
        {"body without frame",
         "BODY {\n  NAME: a\n  PARENT_NAME: GLOBAL\n}\n",
         {"No COORDINATE_SYSTEM specified in BODY section.", "Unable to read BODY section."}},
        {"body name as a block",
         "BODY {\n  NAME {\n  a\n  }\n}\n",
         {"Invalid value for NAME in BODY section.", "Unable to read BODY section."}},
        {"body name characters",
         "BODY {\n  NAME: arm\xc3\xa9\n}\n",
         {"Body name \"arm\xc3\xa9\" has invalid characters.", "Unable to read BODY section."}},
        {"body id",
         Body("a", "GLOBAL", "  ID: seven\n"),
         {"Invalid integer value.", "Unable to read ID for body \"a\".", "Unable to read BODY section."}},
        {"body id before the name",
         "BODY {\n  ID: x\n}\n",
         {"Invalid integer value.", "Unable to read ID.", "Unable to read BODY section."}},
        {"body frame",
         "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n  }\n}\n",
         {"No ROTATION specified in COORDINATE_SYSTEM section.",
          "Unable to read COORDINATE_SYSTEM section for body \"a\".", "Unable to read BODY section."}},
        {"rotation letters repeated",
         "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X X Y\n  }\n}\n",
         {"The \"X\" component of the rotation order is specified more than once in the COORDINATE_SYSTEM section.",
          "Unable to read COORDINATE_SYSTEM section for body \"a\".", "Unable to read BODY section."}},
        {"parent name with a blank",
         Body("a", "upper body"),
         {"Body names cannot contain spaces.", "Invalid value for PARENT_NAME for body \"a\".",
          "Unable to read BODY section."}},
        {"parent name as a block",
         "BODY {\n  NAME: a\n  PARENT_NAME {\n  GLOBAL\n  }\n}\n",
         {"Invalid value for PARENT_NAME for body \"a\".", "Unable to read BODY section."}},
        {"unknown body keyword",
         "BODY {\n  NAME: a\n  MASS: 3\n}\n",
         {"Unrecognized key word \"MASS\" in BODY section for body \"a\".", "Unable to read BODY section."}},
        {"body without parent",
         "BODY {\n  NAME: a\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 X Y Z\n  }\n}\n",
         {"No parent specified for body a."}},
        {"parent defined later", Body("b", "a") + Body("a"), {"Body \"b\" specifies an undefined parent body \"a\"."}},
        {"two bodies alike", Body("a") + Body("a"), {"Multiple bodies have name \"a\"."}},
        {"two ids alike",
         Body("a", "GLOBAL", "  ID: 3\n") + Body("b", "a", "  ID: 3\n"),
         {"Multiple bodies have id 3."}},
        {"two ids alike beyond the range",
         Body("a", "GLOBAL", "  ID: 2000000\n") + Body("b", "a", "  ID: 5\n") + Body("c", "a", "  ID: 2000000\n"),
         {"Multiple bodies have id 2000000."}},
        {"two negative ids alike", Body("a", "GLOBAL", "  ID: -4\n") + Body("b", "a", "  ID: -4\n"),
         {"Multiple bodies have id -4."}},
        // SLIDER_GROUP.
        {"slider group name block",
         "SLIDER_GROUP {\n  NAME {\n  g\n  }\n}\n",
         {"Invalid value for NAME in SLIDER_GROUP section.", "Unable to read SLIDER_GROUP section."}},
        {"slider group name blank",
         "SLIDER_GROUP {\n  NAME: g h\n}\n",
         {"Slider group names cannot contain spaces.", "Invalid value for NAME in SLIDER_GROUP section.",
          "Unable to read SLIDER_GROUP section."}},
        {"slider name blank",
         "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    smile wide\n  }\n}\n",
         {"Slider names cannot contain spaces.", "Invalid value for slider name in SLIDERS section.",
          "Unable to read SLIDER_GROUP section."}},
        {"unknown slider group keyword",
         "SLIDER_GROUP {\n  RANGE: 1\n}\n",
         {"Unrecognized key word \"RANGE\" in SLIDER_GROUP section.", "Unable to read SLIDER_GROUP section."}},
        // MATERIAL.
        {"material without name",
         "MATERIAL {\n  ALPHA: 1\n}\n",
         {"No NAME specified in MATERIAL section.", "Unable to read MATERIAL section."}},
        {"two materials alike", kMaterial + kMaterial, {"Multiple materials have name \"m\"."}},
        // VERTICES.
        {"vertex set name block",
         "VERTICES {\n  NAME {\n  v\n  }\n}\n",
         {"Invalid value for NAME in VERTICES section.", "Unable to read VERTICES section."}},
        {"vertex set name blank",
         "VERTICES {\n  NAME: v w\n}\n",
         {"Vertex group names cannot contain spaces.", "Invalid value for NAME in VERTICES section.",
          "Unable to read VERTICES section."}},
        {"seven coordinates",
         Vertices("  COORDINATES {\n    1 2 3\n    4 5 6\n    7\n  }\n"),
         {"Error reading Y coordinate.", "Unable to read values for COORDINATES.",
          "Unable to read \"v\" VERTICES section."}},
        {"bad x",
         Vertices("  COORDINATES {\n    a 2 3\n  }\n"),
         {"Error reading X coordinate.", "Unable to read values for COORDINATES.",
          "Unable to read \"v\" VERTICES section."}},
        {"bad z",
         Vertices("  COORDINATES {\n    1 2 c\n  }\n"),
         {"Error reading Z coordinate.", "Unable to read values for COORDINATES.",
          "Unable to read \"v\" VERTICES section."}},
        {"unknown vertex set keyword",
         Vertices("  NORMALS {\n  }\n"),
         {"Unrecognized key word \"NORMALS\".", "Unable to read \"v\" VERTICES section."}},
        {"unknown effect",
         Effects("    MORPH {\n    }\n"),
         {"Unrecognized key word \"MORPH\".", "Unable to read EFFECTS section.",
          "Unable to read \"v\" VERTICES section."}},
        {"flex body block",
         Effects("    FLEX {\n      BODY {\n      a\n      }\n    }\n"),
         {"Invalid value for BODY in FLEX section.", "Unable to read FLEX effect.", "Unable to read EFFECTS section.",
          "Unable to read \"v\" VERTICES section."}},
        {"flex body blank",
         Effects("    FLEX {\n      BODY: a b\n    }\n"),
         {"Body names cannot contain spaces.", "Invalid value for BODY in FLEX section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"odd weights",
         Effects("    FLEX {\n      BODY: a\n      WEIGHTS {\n        0.5 1\n        0.25\n      }\n    }\n"),
         {"Unable to read vertex index in WEIGHTS section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"bad weight",
         Effects("    FLEX {\n      WEIGHTS {\n        half 1\n      }\n    }\n"),
         {"Unable to read weighting in WEIGHTS section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"weight index zero",
         Effects("    FLEX {\n      WEIGHTS {\n        0.5 0\n      }\n    }\n"),
         {"Invalid vertex index (0) in WEIGHTS section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"unknown flex keyword",
         Effects("    FLEX {\n      BONE: a\n    }\n"),
         {"Unrecognized key word \"BONE\".", "Unable to read FLEX effect.", "Unable to read EFFECTS section.",
          "Unable to read \"v\" VERTICES section."}},
        {"blend without group",
         Effects("    BLEND {\n      SLIDER_NAME: s\n    }\n"),
         {"No SLIDER_GROUP specified in BLEND section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"blend without slider",
         Effects("    BLEND {\n      SLIDER_GROUP: g\n    }\n"),
         {"No SLIDER_NAME specified in BLEND section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"blend group block",
         Effects("    BLEND {\n      SLIDER_GROUP {\n      g\n      }\n    }\n"),
         {"Invalid value for SLIDER_GROUP in BLEND section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"blend group blank",
         Effects("    BLEND {\n      SLIDER_GROUP: g h\n    }\n"),
         {"Slider group names cannot contain spaces.", "Invalid value for SLIDER_GROUP in BLEND section.",
          "Unable to read BLEND effect.", "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"blend slider block",
         Effects("    BLEND {\n      SLIDER_NAME {\n      s\n      }\n    }\n"),
         {"Invalid value for SLIDER_NAME in BLEND section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"blend slider blank",
         Effects("    BLEND {\n      SLIDER_NAME: s t\n    }\n"),
         {"Slider names cannot contain spaces.", "Invalid value for SLIDER_NAME in BLEND section.",
          "Unable to read BLEND effect.", "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"bad vector",
         Effects("    BLEND {\n      VECTORS {\n        1 x 3 1\n      }\n    }\n"),
         {"Unable to read vector in VECTORS section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"vector without index",
         Effects("    BLEND {\n      VECTORS {\n        1 2 3 x\n      }\n    }\n"),
         {"Unable to read vertex index in VECTORS section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"vector index below one",
         Effects("    BLEND {\n      VECTORS {\n        1 2 3 -1\n      }\n    }\n"),
         {"Invalid vertex index (-1) in VECTORS section.", "Unable to read BLEND effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"unknown blend keyword",
         Effects("    BLEND {\n      WEIGHT: 1\n    }\n"),
         {"Unrecognized key word \"WEIGHT\".", "Unable to read BLEND effect.", "Unable to read EFFECTS section.",
          "Unable to read \"v\" VERTICES section."}},
        // GEOMETRY.
        {"geometry body block",
         "GEOMETRY {\n  BODY {\n  a\n  }\n}\n",
         {"Invalid value for BODY.", "Unable to read GEOMETRY section."}},
        {"geometry body blank",
         "GEOMETRY {\n  BODY: a b\n}\n",
         {"Body names cannot contain spaces.", "Invalid value for BODY.", "Unable to read GEOMETRY section."}},
        {"geometry vertices block",
         "GEOMETRY {\n  BODY: a\n  VERTICES {\n  v\n  }\n}\n",
         {"Invalid value for VERTICES.", "Unable to read GEOMETRY section \"a\"."}},
        {"geometry vertices blank",
         "GEOMETRY {\n  BODY: a\n  VERTICES: v w\n}\n",
         {"Vertex group names cannot contain spaces.", "Invalid value for VERTICES.",
          "Unable to read GEOMETRY section \"a\"."}},
        {"texture coordinates",
         "GEOMETRY {\n  BODY: a\n  TEXTURE_COORDINATES {\n    0 0\n    1\n  }\n}\n",
         {"Error reading texture coordinate.", "Unable to read GEOMETRY section \"a\"."}},
        {"unknown geometry keyword",
         "GEOMETRY {\n  BODY: a\n  NORMALS: 1\n}\n",
         {"Unrecognized key word \"NORMALS\".", "Unable to read GEOMETRY section \"a\"."}},
        {"material block",
         "GEOMETRY {\n  BODY: a\n  MATERIAL_GROUP {\n    MATERIAL {\n    m\n    }\n  }\n}\n",
         {"Invalid value for MATERIAL in MATERIAL_GROUP section.", "Unable to read MATERIAL_GROUP section.",
          "Unable to read GEOMETRY section \"a\"."}},
        {"material blank",
         "GEOMETRY {\n  BODY: a\n  MATERIAL_GROUP {\n    MATERIAL: m n\n  }\n}\n",
         {"Material names cannot contain spaces.", "Invalid value for MATERIAL in MATERIAL_GROUP section.",
          "Unable to read MATERIAL_GROUP section.", "Unable to read GEOMETRY section \"a\"."}},
        {"material defined later",
         Body("a") + kVertices + Geometry("") + kMaterial,
         {"Non-existant material 'm' specified in MATERIAL_GROUP section.",
          "Unable to read MATERIAL_GROUP section \"m\".", "Unable to read GEOMETRY section \"a\"."}},
        {"bone end missing", geometryPrefix + Geometry(GroupList("BONES", "      0 0 0\n")),
         groupFailure({"Unable to read BONE coordinates."})},
        {"bone end short", geometryPrefix + Geometry(GroupList("BONES", "      0 0 0 1 1\n")),
         groupFailure({"Error reading Z coordinate.", "Unable to read BONE coordinates."})},
        {"bone start bad", geometryPrefix + Geometry(GroupList("BONES", "      0 q 0 1 1 1\n")),
         groupFailure({"Error reading Y coordinate.", "Unable to read BONE coordinates."})},
        {"index zero", geometryPrefix + Geometry(GroupList("POLYGONS", "      1 0 2\n")),
         groupFailure({"Indices must be greater than zero.", "Unable to read vertex indices for POLYGON section."})},
        {"index not a number", geometryPrefix + Geometry(GroupList("POLYGONS", "      1 x 2\n")),
         groupFailure({"Unable to read vertex index.", "Unable to read vertex indices for POLYGON section."})},
        {"strip index", geometryPrefix + Geometry(GroupList("TRIANGLE_STRIPS", "      1 2 -3\n")),
         groupFailure(
             {"Indices must be greater than zero.", "Unable to read vertex indices for TRIANGLE_STRIPS section."})},
        {"textured delimiter", geometryPrefix + Geometry(GroupList("TEXTURED_POLYGONS", "      1/1 2\n")),
         groupFailure({"Unable to read delimiter.", "Unable to read vertex indices for TEXTURED_POLYGONS section."})},
        {"textured texture index", geometryPrefix + Geometry(GroupList("TEXTURED_TRIANGLE_STRIPS", "      1/1 2/\n")),
         groupFailure({"Unable to read texture coordinate index.",
                       "Unable to read vertex indices for TEXTURED_TRIANGLE_STRIPS section."})},
        {"textured vertex zero", geometryPrefix + Geometry(GroupList("TEXTURED_POLYGONS", "      0/1 2/1 3/1\n")),
         groupFailure(
             {"Indices must be greater than zero.", "Unable to read vertex indices for TEXTURED_POLYGONS section."})},
        {"line index", geometryPrefix + Geometry(GroupList("LINES", "      1 two\n")),
         groupFailure({"Unable to read vertex index.", "Unable to read vertex indices for LINES section."})},
        {"line width", geometryPrefix + Geometry("    LINE_WIDTH: wide\n"),
         groupFailure({"Invalid integer value.", "Unable to read LINE_WIDTH."})},
        {"line width in lower case", geometryPrefix + Geometry("    line_width: 2\n"),
         groupFailure({"Unrecognized key word \"line_width\"."})},
        {"texture coordinate index",
         geometryPrefix + Geometry(GroupList("TEXTURED_POLYGONS", "      1/1 2/2 3/3\n"),
                                   "  TEXTURE_COORDINATES {\n    0 0\n    1 0\n  }\n"),
         {"Invalid texture coordinate index.", "Unable to read GEOMETRY section \"a\"."}},
        // Checks after reading.
        {"geometry of an unknown body",
         kMaterial + kVertices + Geometry(GroupList("POLYGONS", "      1 2 3\n")),
         {"A GEOMETRY section specifies an undefined body name (a)."}},
        {"geometry without body", "GEOMETRY {\n  VERTICES: v\n}\n", {"A GEOMETRY section specifies no body name."}},
        // Bodies found in and out of their order, then one that is missing.
        {"unknown body after known ones",
         Body("a") + Body("b") + Body("c") + kMaterial + kVertices +
             [] {
                 // Geometries of b, c, a, c and d over v. Bodies met out of order or twice raise
                 // nothing, so the single message names only d.
                 std::string out;
                 for (const char* body : {"b", "c", "a", "c", "d"})
                     out += "GEOMETRY {\n  BODY: " + std::string(body) + "\n  VERTICES: v\n}\n";
                 return out;
             }(),
         {"A GEOMETRY section specifies an undefined body name (d)."}},
        {"missing vertex set",
         Body("a") + kMaterial + "GEOMETRY {\n  BODY: a\n  VERTICES: w\n  MATERIAL_GROUP {\n    MATERIAL: m\n  }\n}\n",
         {"GEOMETRY for body \"a\" specifies a VERTICES set (w) that does not exist."}},
        {"polygon beyond the set",
         geometryPrefix + Geometry(GroupList("POLYGONS", "      1 2 9\n")),
         {"A POLYGON references a vertex (9) that does not exist.", "Invlalid vertex in GEOMETRY for body a."}},
        {"textured polygon beyond the set",
         geometryPrefix +
             Geometry(GroupList("TEXTURED_POLYGONS", "      1/1 2/1 5/1\n"), "  TEXTURE_COORDINATES {\n    0 0\n  }\n"),
         {"A TEXTURED_POLYGON references a vertex (5) that does not exist.",
          "Invlalid vertex in GEOMETRY for body a."}},
        {"strip beyond the set",
         geometryPrefix + Geometry(GroupList("TRIANGLE_STRIPS", "      1 2 3 4 6\n")),
         {"A TRIANGLE_STRIP references a vertex (6) that does not exist.", "Invlalid vertex in GEOMETRY for body a."}},
        {"textured strip beyond the set",
         geometryPrefix + Geometry(GroupList("TEXTURED_TRIANGLE_STRIPS", "      7/1 2/1 3/1\n"),
                                   "  TEXTURE_COORDINATES {\n    0 0\n  }\n"),
         {"A TEXTURED_TRIANGLE_STRIP references a vertex (7) that does not exist.",
          "Invlalid vertex in GEOMETRY for body a."}},
        {"line beyond the set",
         geometryPrefix + Geometry(GroupList("LINES", "      1 8\n")),
         {"A LINE references a vertex (8) that does not exist.", "Invlalid vertex in GEOMETRY for body a."}},
        // Huge indices: the largest int is checked against the set; a larger number is no index.
        {"largest index",
         geometryPrefix + Geometry(GroupList("POLYGONS", "      1 2 2147483647\n")),
         {"A POLYGON references a vertex (2147483647) that does not exist.",
          "Invlalid vertex in GEOMETRY for body a."}},
        {"index beyond int", geometryPrefix + Geometry(GroupList("POLYGONS", "      1 2 99999999999999999999\n")),
         groupFailure({"Unable to read vertex index.", "Unable to read vertex indices for POLYGON section."})},
        {"texture index beyond the coordinates",
         geometryPrefix + Geometry(GroupList("TEXTURED_POLYGONS", "      1/1 2/2147483647 3/1\n"),
                                   "  TEXTURE_COORDINATES {\n    0 0\n  }\n"),
         {"Invalid texture coordinate index.", "Unable to read GEOMETRY section \"a\"."}},
        // A number cut off or out of range at the end of a list is an error, not its end.
        {"coordinates ending after x",
         Vertices("  COORDINATES: 1 2 3 4\n"),
         {"Error reading Y coordinate.", "Unable to read values for COORDINATES.",
          "Unable to read \"v\" VERTICES section."}},
        {"weight out of range at the end",
         Effects("    FLEX {\n      WEIGHTS {\n        0.5 1 1e400\n      }\n    }\n"),
         {"Unable to read weighting in WEIGHTS section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"weight index beyond int",
         Effects("    FLEX {\n      WEIGHTS {\n        0.5 4294967297\n      }\n    }\n"),
         {"Unable to read vertex index in WEIGHTS section.", "Unable to read FLEX effect.",
          "Unable to read EFFECTS section.", "Unable to read \"v\" VERTICES section."}},
        {"slider missing from its group",
         "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    smile\n  }\n}\n" +
             Effects("    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: frown\n    }\n"),
         {"Invalid slider name 'frown' used in the blend effects."}},
        {"slider group missing",
         Effects("    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: frown\n    }\n"),
         {"Invalid slider group 'g' used in the blend effects."}},
    };
    // Each case is read into its own model. The trace names the case when its messages differ.
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReadMessages(c.body), c.messages);
    }
}

// The header is two lines: a file-type line, then a version line starting with v. Only version
// 2.00, written in any of the accepted forms, is read.
TEST(MdReader, HeaderMessagesAndAcceptedVersions) {
    struct Case {
        std::string text;
        Messages messages;
    };
    // This line follows every header failure, after the more specific message.
    const std::string notValid = "File is not a valid Zan Graphic Model File.";
    // The first line "Zan Graphic" alone passes. A first line of 100 characters gives "Unable to
    // read from file.", and a missing v gives "Version identifier not found."
    const std::vector<Case> cases = {
        {"Zan Graphic Model File\nv2.00\n", {}},
        {"Zan Graphic Model File\nv2\n", {}},
        {"Zan Graphic Model File\nv 2.0\n", {}},
        {"Zan Graphic Model File\nv2.000\n", {}},
        {"Zan Graphic\nv2.00\n", {}},
        {"Zan Graphic Model File\nv1.30\n",
         {"Unsupported datafile version 1.30. Application supports version 2.00.", notValid}},
        {"Zan Graphic Model File\nv2.01\n",
         {"Unsupported datafile version 2.01. Application supports version 2.00.", notValid}},
        {"Zan Graphic Model File v2\n", {"Invalid datafile type.", notValid}},
        {"Zan Graphic Model File\n2.00\n", {"Version identifier not found.", notValid}},
        {"Zan Graphic Model File\n", {"Unable to read version identifier.", notValid}},
        {"Zan Graphic Model File\nvtwo\n", {"Unable to read datafile version number.", notValid}},
        {std::string(100, 'Z') + "\nv2.00\n", {"Unable to read from file.", notValid}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        BaMDModel model;
        // The text is passed without Doc, so it is the whole file, header included.
        ReadText(model, c.text);
        EXPECT_EQ(TakeMessages(), c.messages);
    }
}

// Removed repeats and degenerate elements only warn: the read still succeeds, and the cleaned
// elements are kept.
TEST(MdReader, ElementCleanUpWarnings) {
    BaMDModel model;
    // The first polygon, 1 2 2 3 1, loses the repeated 2 and the closing 1, leaving 1 2 3. "4 5"
    // is too short for a polygon. The blank line adds no element.
    const std::string text = Doc(Body("a") + kMaterial + kVertices +
                                 Geometry(GroupList("POLYGONS", "      1 2 2 3 1\n      4 5\n\n      4\n") +
                                              GroupList("LINES", "      1 2 1\n      3 3\n") +
                                              GroupList("TRIANGLE_STRIPS", "      1 2 3 1\n") +
                                              GroupList("TEXTURED_POLYGONS", "      1/1 1/2 2 / 1 3/1 1/1\n"),
                                          "  TEXTURE_COORDINATES {\n    0 0\n    1 1\n  }\n"));
    // Warnings do not fail the read.
    ASSERT_TRUE(ReadText(model, text));
    // TakeMessagesWithKinds prefixes each text with its kind, which shows these are warnings, not
    // errors.
    EXPECT_EQ(TakeMessagesWithKinds(),
              (Messages{"WARNING: Duplicate vertex in polygon removed.",
                        "WARNING: Duplicate vertex in polygon removed.", "WARNING: Degenerate polygon removed.",
                        // A lone index is both first and last of a closed element.
                        "WARNING: Duplicate vertex in polygon removed.", "WARNING: Degenerate polygon removed.",
                        "WARNING: Duplicate vertex in line removed.", "WARNING: Duplicate vertex in line removed.",
                        "WARNING: Duplicate vertex in line removed.", "WARNING: Degenerate line removed.",
                        "WARNING: Duplicate vertex in textured polygon removed.",
                        "WARNING: Duplicate vertex in textured polygon removed."}));
    ASSERT_EQ(model.geometries.count, 1);
    // The geometry's first material group holds every list read above.
    const BaMDMaterialGroup* group = model.geometries.data[0]->materialGroup(0);
    ASSERT_NE(group, nullptr);
    // Of the three polygon lines, only 1 2 3 survives.
    ASSERT_EQ(group->polygons.numElements(), 1);
    EXPECT_EQ(std::vector<int>(group->polygons.values.data, group->polygons.values.data + 3),
              (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(group->lines.numElements(), 1);
    EXPECT_EQ(group->lines.values.count, 2);
    // A strip is not closed: its last index may repeat the first.
    EXPECT_EQ(group->triangleStrips.values.count, 4);
    // In "1/1 1/2 2 / 1 3/1 1/1", the repeat of vertex 1 and the closing 1/1 go. The blanks around
    // the slash still give vertex 2 with texture coordinate 1.
    ASSERT_EQ(group->texturedPolygons.values.count, 3);
    EXPECT_EQ(group->texturedPolygons.values.data[1].vertex, 2);
    EXPECT_EQ(group->texturedPolygons.values.data[1].texCoord, 1);
}

// One description that uses every section and most entries, including lower-case tags and values,
// comment lines and a COMMENT entry.
TEST(MdReader, FieldsOfEverySection) {
    BaMDModel model;
    const std::string text = Doc(
        "# a comment line\n"
        "COMMENT: anything at all\n"
        "COMBINE_VERTEX_NORMALS: off\n"
        "units {\n  length: 2.54 meters\n  ANGLE: 1 DEGREES\n}\n"
        "BODY {\n  NAME: root\n  ID: 7\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1 2 3\n    ROTATION: 0.1 0.2 0.3 Z Y "
        "X\n  }\n"
        "  PARENT_NAME: global\n}\n" +
        Body("arm", "root") +
        "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n\n    blink  \n    smile\n  }\n}\n"
        "MATERIAL {\n  NAME: m\n  DIFFUSE: 1 0.5 0\n  TEXTURE {\n    NAME: skin.rgb\n    TYPE: cube_env\n    UNIT: 2\n "
        " }\n}\n"
        "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n"
        "  EFFECTS {\n    FLEX {\n      BODY: root\n      WEIGHTS {\n        0.5 1\n        0.25 3\n      }\n    }\n"
        "    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: blink\n      VECTORS {\n        0.1 0.2 0.3 2\n"
        "        1 2\n      }\n    }\n  }\n}\n"
        "GEOMETRY {\n  BODY: arm\n  VERTICES: v\n  TEXTURE_COORDINATES {\n    0 0\n    1 0.5\n  }\n"
        "  MATERIAL_GROUP {\n    MATERIAL: m\n    BONES {\n      0 0 0 1 1 1\n    }\n    LINE_WIDTH: 0\n"
        "    TEXTURED_TRIANGLE_STRIPS {\n      1/1 2/2 3/1\n    }\n  }\n  MATERIAL_GROUP {\n    MATERIAL: m\n"
        "    LINE_WIDTH: 3\n  }\n}\n");
    // The third argument is a directory. The relative texture name skin.rgb is read as
    // /data/models/skin.rgb (see the texture check below).
    ASSERT_TRUE(ReadText(model, text, "/data/models")) << testing::PrintToString(TakeMessages());
    EXPECT_FALSE(model.combineVertexNormals);
    // The unit name is kept as written, in lower case, and the scale is the number before it.
    EXPECT_STREQ(model.lengthUnits.c_str(), "meters");
    EXPECT_FLOAT_EQ(model.lengthScale, 2.54f);
    EXPECT_STREQ(model.angleUnits.c_str(), "DEGREES");
    ASSERT_EQ(model.bodies.count, 2);
    const BaMDBody& root = *model.bodies.data[0];
    EXPECT_STREQ(root.name.c_str(), "root");
    EXPECT_EQ(root.id.isSet() ? root.id.get() : -1, 7);
    EXPECT_FLOAT_EQ(root.coordSystem.translation[2], 3.0f);
    EXPECT_FLOAT_EQ(root.coordSystem.rotation[0], 0.1f);
    EXPECT_FLOAT_EQ(root.coordSystem.rotation[2], 0.3f);
    ASSERT_EQ(root.coordSystem.rotationOrder.count, 3);
    // "Z Y X" gives an order of 3 first and 1 last, the same as the default body's order.
    EXPECT_EQ(root.coordSystem.rotationOrder.data[0], 3);
    EXPECT_EQ(root.coordSystem.rotationOrder.data[2], 1);
    // PARENT_NAME is kept as written, "global", in lower case.
    EXPECT_STREQ(root.parentName.c_str(), "global");
    // Arm has no ID entry, so its id stays unset.
    EXPECT_TRUE(model.bodies.data[1]->id.isUnset());
    // Slider names sorted, each once.
    ASSERT_EQ(model.sliderGroups.count, 1);
    const BaMDSliderGroup& face = *model.sliderGroups.data[0];
    // The SLIDERS lines are smile, a blank line, blink and smile again. They give two names in
    // sorted order.
    ASSERT_EQ(face.sliders.count, 2);
    EXPECT_STREQ(face.sliders.data[0].c_str(), "blink");
    EXPECT_STREQ(face.sliders.data[1].c_str(), "smile");
    ASSERT_EQ(model.materials.count, 1);
    ASSERT_EQ(model.materials.data[0]->textures.count, 1);
    EXPECT_STREQ(model.materials.data[0]->textures.data[0].name.c_str(), "/data/models/skin.rgb");
    // TYPE cube_env is stored as type 2.
    EXPECT_EQ(model.materials.data[0]->textures.data[0].type, 2);
    const BaMDVertices& v = *model.vertexSets.data[0];
    EXPECT_EQ(v.coordinates.count, 3);
    ASSERT_EQ(v.effects.flexEffects.count, 1);
    const BaMDFlexVEffects& flex = *static_cast<BaMDFlexVEffects*>(v.effects.flexEffects[0]);
    ASSERT_EQ(flex.weights.count, 2);
    EXPECT_EQ(flex.weights.data[1].vertex, 3);
    EXPECT_FLOAT_EQ(flex.weights.data[1].weight, 0.25f);
    const BaMDBlendVEffects& blend = *static_cast<BaMDBlendVEffects*>(v.effects.blendEffects[0]);
    // Two numbers left at the end of VECTORS are dropped.
    ASSERT_EQ(blend.vectors.count, 1);
    EXPECT_EQ(blend.vectors.data[0].vertex, 2);
    const BaMDGeometry& g = *model.geometries.data[0];
    EXPECT_EQ(g.textureCoordinates.count, 2);
    ASSERT_EQ(g.numMaterialGroups(), 2);
    // LINE_WIDTH 0 leaves the width at 1, while LINE_WIDTH 3 in the second group is kept.
    EXPECT_EQ(g.materialGroup(0)->lineWidth, 1);
    EXPECT_EQ(g.materialGroup(1)->lineWidth, 3);
    // The six numbers 0 0 0 1 1 1 form one bone, a start point and an end point.
    EXPECT_EQ(g.materialGroup(0)->bones.count, 1);
    EXPECT_EQ(g.materialGroup(0)->texturedTriangleStrips.numElements(), 1);
}

// Order rules: with external materials, a geometry may come before its body and a material after
// its group. An INCLUDE bars later sections. END stops reading.
TEST(MdReader, OrderRulesAndEnd) {
    // A GEOMETRY before its BODY, and a MATERIAL after its group when materials are external.
    BaMDModel model;
    // The geometry comes before BODY a, and MATERIAL m comes after the group that names it. With
    // MATERIALS: EXTERNAL, no message is posted.
    EXPECT_TRUE(ReadText(model, Doc("MATERIALS: EXTERNAL\n" + kVertices +
                                    Geometry(GroupList("POLYGONS", "      1 2 3\n")) + Body("a") + kMaterial)));
    EXPECT_TRUE(model.materialsExternal);
    EXPECT_EQ(TakeMessages(), Messages{});

    // Everything after END is ignored, also text that is no entry.
    BaMDModel ended;
    // The text after END is not an entry, and BODY b is never read.
    EXPECT_TRUE(ReadText(ended, Doc(Body("a") + "END:\nthis is not an entry\n" + Body("b"))));
    EXPECT_EQ(ended.bodies.count, 1);

    // After an INCLUDE: COMMENT and END pass; a refused BODY stays in the description.
    BaMDModel included;
    // COMMENT and a second INCLUDE may follow an INCLUDE, and END may close the file.
    EXPECT_TRUE(
        ReadText(included, Doc("INCLUDE {\n  FILE_NAME: x\n}\nCOMMENT: fine\nINCLUDE {\n  FILE_NAME: y\n}\nEND:\n")));
    EXPECT_EQ(included.includes.count, 2);
    BaMDModel after;
    // The BODY after the INCLUDE fails the read, but the body already read is kept in the model.
    EXPECT_FALSE(ReadText(after, Doc("INCLUDE {\n  FILE_NAME: x\n}\n" + Body("a"))));
    EXPECT_EQ(after.bodies.count, 1);
    // Drops this case's messages so that the cases below start with an empty list.
    TakeMessages();

    // An empty description has the defaults.
    BaMDModel empty;
    // A description with no sections reads and keeps the model defaults.
    EXPECT_TRUE(ReadText(empty, Doc("")));
    EXPECT_TRUE(empty.isEmptyWithIncludes());
    EXPECT_TRUE(empty.combineVertexNormals);
    EXPECT_STREQ(empty.lengthUnits.c_str(), "INCHES");

    // A geometry without groups naming a missing set passes the checks.
    BaMDModel loose;
    // A geometry without material groups is not checked against its vertex set, so the set name
    // "none" passes.
    EXPECT_TRUE(ReadText(loose, Doc(Body("a") + "GEOMETRY {\n  BODY: a\n  VERTICES: none\n}\n")));
}

TEST(MdReader, LineEndsAndBackslashes) {
    // CR LF line ends read like LF ones.
    std::string lf = Body("a") + kMaterial + kVertices + Geometry(GroupList("POLYGONS", "      1 2 3\n"));
    // Every LF becomes CR LF, so the two texts differ only in their line ends.
    std::string crlf;
    for (char c : lf) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    BaMDModel a, b;
    EXPECT_TRUE(ReadText(a, Doc(lf)));
    EXPECT_TRUE(ReadText(b, Doc(crlf)));
    // Writing both models back out must give the same text.
    EXPECT_EQ(mdio::WriteText(a), mdio::WriteText(b));

    // A value ending in a backslash on the last line ends there.
    BaMDModel last;
    // A line continuation at the very end of the text has no next line to join, and the value ends
    // there.
    EXPECT_TRUE(ReadText(last, Doc("BODIES: EXTERNAL\\")));
    EXPECT_TRUE(last.bodiesExternal);
    BaMDModel comment;
    EXPECT_TRUE(ReadText(comment, Doc("COMMENT: one \\\n  two \\")));

    // NUL bytes are dropped wherever they lie, also past the first megabyte of the text.
    std::string coordinates;
    // 200000 lines of 10 bytes put the last coordinate line about 2 MB into the text, past the 1
    // MiB the next check requires.
    for (int i = 0; i < 200000; ++i) coordinates += "    0 0 0\n";
    std::string clean =
        Body("a") + "VERTICES {\n  NAME: v\n  COORDINATES {\n    1.5 2 3\n" + coordinates + "    4 5 6.25\n  }\n}\n";
    std::string withNuls = clean;
    // One NUL goes right after the 1 of 1.5. The value must still read as 1.5.
    withNuls.insert(withNuls.find("1.5") + 1, 1, '\0');
    // Three NULs go after "6." of 6.25, far past the first megabyte.
    const std::size_t late = withNuls.find("6.25") + 2;
    ASSERT_GT(late, std::size_t(1) << 20);
    withNuls.insert(late, std::string(3, '\0'));
    BaMDModel fromClean, fromNuls;
    EXPECT_TRUE(ReadText(fromClean, Doc(clean)));
    EXPECT_TRUE(ReadText(fromNuls, Doc(withNuls)));
    // With the NULs dropped, both texts give the same model when written back.
    EXPECT_EQ(mdio::WriteText(fromNuls), mdio::WriteText(fromClean));

    // The last entry counts also without a final line end.
    BaMDModel noEnd;
    std::string text = Doc(Body("a"));
    // Removes the final line end, so the body's closing brace is the last byte.
    text.pop_back();
    EXPECT_TRUE(ReadText(noEnd, text));
    EXPECT_EQ(noEnd.bodies.count, 1);
}

// Cuts a full, valid description at every length from 0 bytes to the whole text.
TEST(MdReader, EveryPrefixOfAValidFileFailsCleanly) {
    const std::string text = Doc(
        Body("a", "GLOBAL", "  ID: 1\n") + kMaterial +
        "SLIDER_GROUP {\n  NAME: g\n  SLIDERS {\n    s\n  }\n}\n"
        "VERTICES {\n  NAME: v\n  COORDINATES {\n    0 0 0\n    1 0 0\n    0 1 0\n  }\n  EFFECTS {\n"
        "    BLEND {\n      SLIDER_GROUP: g\n      SLIDER_NAME: s\n      VECTORS {\n        1 1 1 1\n      }\n    }\n"
        "    FLEX {\n      BODY: a\n      WEIGHTS {\n        0.5 2\n      }\n    }\n  }\n}\n" +
        Geometry(GroupList("POLYGONS", "      1 2 3\n") + GroupList("TEXTURED_POLYGONS", "      1/1 2/1 3/1\n"),
                 "  TEXTURE_COORDINATES {\n    0 0\n  }\n"));
    BaMDModel full;
    ASSERT_TRUE(ReadText(full, text));
    const std::string written = mdio::WriteText(full);
    // A prefix may read or fail, but a failure must always post a message, and a success may hold
    // no more bodies or sets than the full model.
    for (std::size_t n = 0; n <= text.size(); ++n) {
        BaMDModel model;
        bool ok = ReadText(model, text.substr(0, n));
        Messages messages = TakeMessages();
        // A prefix that reads is a description with no more records than the whole; one
        // that does not has said why.
        if (ok) {
            EXPECT_LE(model.bodies.count, full.bodies.count);
            EXPECT_LE(model.vertexSets.count, full.vertexSets.count);
        } else {
            EXPECT_FALSE(messages.empty()) << "prefix of " << n << " bytes failed without an error";
        }
    }
    // An extra trailing byte or a zeroed header byte is refused or read, never more.
    BaMDModel extra;
    // One stray byte after the final newline is read as a tag with neither ':' nor '{'.
    ReadText(extra, text + "x");
    EXPECT_EQ(TakeMessages(), Messages{"No ':' or '{' following tag 'x'."});
    std::string zeroed = text;
    // Zeroes the first byte after the first header line, the v of the version line, so the version
    // is not found.
    zeroed[std::string("Zan Graphic Model File\n").size()] = '\0';
    BaMDModel z;
    EXPECT_FALSE(ReadText(z, zeroed));
    EXPECT_EQ(TakeMessages(),
              (Messages{"Version identifier not found.", "File is not a valid Zan Graphic Model File."}));
}

TEST(MdReader, CancelEndsTheReadWithoutChecks) {
    // Clears the cancel callback when the test ends, even if an assertion returns early, so later
    // tests are not cancelled.
    struct Reset {
        ~Reset() { BtCancelCallback = nullptr; }
    } reset;
    // The callback asks for cancellation every time it is called.
    BtCancelCallback = [](std::intptr_t) { return true; };
    std::string body;
    for (int i = 0; i < 45; ++i) body += "COMMENT: " + std::to_string(i) + "\n";
    BaMDModel model;
    // The geometry of an unknown body would fail the checks, which do not run.
    EXPECT_FALSE(ReadText(model, Doc(body + "GEOMETRY {\n  BODY: nobody\n}\n")));
    EXPECT_EQ(TakeMessages(), Messages{"Canceled."});
    BtCancelCallback = nullptr;
    BaMDModel few;
    // With the callback cleared, the 45 comment lines read without trouble.
    EXPECT_TRUE(ReadText(few, Doc(body)));
}

// ---------------------------------------------------------------------------------------
// The entry scanner against BtReadTag, and the number reader against stream extraction.

namespace {

// One scanned entry: tag, value and whether it was a leaf (a value after ':') rather than a block.
struct ScannedEntry {
    std::string tag, value;
    bool leaf;
    bool operator==(const ScannedEntry& o) const { return tag == o.tag && value == o.value && leaf == o.leaf; }
};

// Entries (or the error text, as the last element) of a text read with the scanner.
std::vector<ScannedEntry> Scan(std::string text) {
    // Runs the scanner to its end. On an error it records the last message as an ERROR entry and
    // stops.
    std::vector<ScannedEntry> out;
    BaMDTagScanner scanner(text.data(), text.data() + text.size());
    BaMDEntry e;
    for (;;) {
        BaMDTagScanner::Result r = scanner.next(e);
        if (r == BaMDTagScanner::kEnd) break;
        if (r == BaMDTagScanner::kError) {
            out.push_back({"ERROR", TakeMessages().back(), false});
            break;
        }
        // The tag and value are views into the text, so they are copied into strings before the
        // text goes away.
        out.push_back({std::string(e.tag.view()), std::string(e.value.view()), e.leaf});
    }
    return out;
}

// The same list produced by BtReadTag over a string stream, for comparison with Scan.
std::vector<ScannedEntry> ReadTags(const std::string& text) {
    std::vector<ScannedEntry> out;
    BtISStream in(text.c_str());
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        // A failed tag read records its message as an ERROR entry, just as Scan does.
        if (!BtReadTag(in, tag, value, &leaf)) {
            out.push_back({"ERROR", TakeMessages().back(), false});
            break;
        }
        // Reaching the end of the stream or a failed stream ends the list without adding an entry,
        // and the scanner must stop at the same point.
        if (in.eof() || in.fail()) break;
        out.push_back({tag.c_str(), value.c_str(), leaf});
    }
    return out;
}

}  // namespace

// Random texts built from tricky pieces must give identical entries from the scanner and from
// BtReadTag.
TEST(MdReader, ScannerReadsEntriesAsTheTagReaderDoes) {
    // The pieces include continuations, lone CRs, comments after braces, junk after braces and
    // text without a final line end.
    const std::vector<std::string> pieces = {
        "A: 1\n",
        "  b : two words \n",
        "C {\n",
        "}\n",
        "  }  # done\n",
        "# comment\n",
        "\n",
        "x: y \\\n",
        "  continued\n",
        "D { # open\n",
        "inner {\n",
        "line with \\\n",
        " } kept\n",
        "E: {\n",
        "\r\n",
        "F {\r\n",
        "G: 1\r\n",
        "  \t\n",
        "word\n",
        "} junk\n",
        "H { junk\n",
        "a{b\n",
        "last \\",
        "\\\r\n",
        "{\n",
        "}",
        "K:\\\n",
        "tab\tline\n",
        "\r",
        "#}\n",
        // Runs longer than a machine word, special characters at several offsets in them.
        "    0.123456 -1.5e-05 123456.7\n",
        "plain run of more than sixteen chars{\n",
        "abcdefghijklmno\\\n",
        "0123456789abcdef0\r\n",
        "  xyzxyzxyzxyz { # nested\n",
        "        }\n",
        "1234567\\\r\n",
        "12345678{\n",
    };
    std::mt19937 random(12345);
    // 4000 texts of 1 to 12 pieces each. The fixed seed makes every run test the same texts.
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        std::vector<ScannedEntry> expected = ReadTags(text);
        std::vector<ScannedEntry> got = Scan(text);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tag, expected[i].tag) << i;
            EXPECT_EQ(got[i].value, expected[i].value) << i;
            EXPECT_EQ(got[i].leaf, expected[i].leaf) << i;
        }
    }
    // Neither reader clears leftover messages and there is no fixture here, so the list is emptied
    // for later tests.
    BtGlobalMessages.clear();
}

namespace {

// The entries of a text and, below each block, the entries of its value, down to `levels`
// levels, one per line ("ERROR" and the message where a scanner failed). With spans, the
// top level notes them and the levels below take blocks from them, as a parse does.
void ScanTree(char* begin, char* end, BaMDBlockSpans* spans, bool top, int levels, const std::string& indent,
              std::string& out) {
    // With spans given, only the top-level scanner records them. Nested scanners take their blocks
    // from the spans already recorded.
    BaMDTagScanner scanner(begin, end, spans, spans && top);
    BaMDEntry e;
    for (;;) {
        BaMDTagScanner::Result r = scanner.next(e);
        if (r == BaMDTagScanner::kEnd) return;
        if (r == BaMDTagScanner::kError) {
            out += indent + "ERROR " + TakeMessages().back() + "\n";
            return;
        }
        out += indent + "[" + std::string(e.tag.view()) + "] " + (e.leaf ? "leaf [" : "block [") +
               std::string(e.value.view()) + "]\n";
        // Leaves are printed only. Blocks are scanned again inside their value until the level
        // limit is reached.
        if (!e.leaf && levels > 1) ScanTree(e.value.begin, e.value.end, spans, false, levels - 1, indent + "  ", out);
    }
}

}  // namespace

// Scanning a text with and without recorded block spans must print the same tree, at every level,
// errors included.
TEST(MdReader, NestedBlocksTakenFromSpansReadAsScannedOnes) {
    const std::vector<std::string> pieces = {
        "A {\n",
        "  b {\n",
        "}\n",
        "  }  # done\n",
        "    }\n",
        "# comment\n",
        "\n",
        "x: 1 2 3\n",
        "  y: 4\n",
        "  c {  # open\n",
        "  d {\n",
        "   0.5 1 2\n",
        "line with \\\n",
        "  continued\n",
        "E: {\n",
        "F {\r\n",
        "G: 1\r\n",
        "\r",
        "}\r\n",
        "  }\rX\n",
        "} junk\n",
        "H { junk\n",
        "{\n",
        "#}\n",
        "a{b\n",
        "k{ # c \\\n",
        "  \t }\n",
        "\t\tz {\n",
        "1 2 3 4 5 6 7 8 9 10 11 12\n",
    };
    // Nesting deeper than the spans note, with and without a CR at the bottom.
    std::string deep = "A {\n";
    // Forty nested b blocks, each with a v entry and an indent of i % 7 spaces. That is deeper
    // than the spans record.
    for (int i = 0; i < 40; ++i) deep += std::string(static_cast<std::size_t>(i % 7), ' ') + "b {\n  v: 1\n";
    std::string deepWithCr = deep + "cr: 2\r\n";
    // Forty-one closing braces close the forty b blocks and the outer A.
    for (int i = 0; i < 41; ++i) {
        deep += "  }\n";
        deepWithCr += "  }\n";
    }
    std::mt19937 random(2024);
    // Rounds 0 and 1 scan the deep texts down to 45 levels. The other 6000 rounds use 2 to 25
    // random pieces and 5 levels.
    for (int round = 0; round < 6002; ++round) {
        std::string text;
        const int n = 2 + static_cast<int>(random() % 24);
        if (round == 0)
            text = deep;
        else if (round == 1)
            text = deepWithCr;
        else
            for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
        SCOPED_TRACE(text);
        // Each pass gets its own copy of the text, because ScanTree hands the scanner non-const
        // pointers into it.
        std::string scanned = text;
        std::string fromSpans = text;
        std::string expected;
        std::string got;
        const int levels = round < 2 ? 45 : 5;
        ScanTree(scanned.data(), scanned.data() + scanned.size(), nullptr, true, levels, "", expected);
        BaMDBlockSpans spans;
        ScanTree(fromSpans.data(), fromSpans.data() + fromSpans.size(), &spans, true, levels, "", got);
        ASSERT_EQ(got, expected);
    }
    BtGlobalMessages.clear();
}

// The number reader must succeed, fail, reach the end and stop at the same place as stream
// extraction, reading double, float, int, or int followed by a char.
TEST(MdReader, NumberReaderFollowsStreamExtraction) {
    // The tokens include bare signs and dots, hex, inf and nan, exponents without digits, values
    // past float, double and int range, and long decimal runs.
    const std::vector<std::string> tokens = {
        "1",
        "-2",
        "+3",
        "0.5",
        ".5",
        "5.",
        "1e5",
        "1E-3",
        "1e",
        "1e+",
        "-",
        "+",
        ".",
        "1.2.3",
        "007",
        "0x10",
        "inf",
        "nan",
        "1e400",
        "-1e400",
        "1e-400",
        "1e39",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "99999999999999999999",
        "12abc",
        "--1",
        "+-1",
        "1-2",
        "abc",
        "/",
        "3/4",
        " ",
        "\t",
        "\n",
        "e5",
        "0e0",
        "1.e2",
        "-7.453",
        "0.0150",
        "1234567.1234567",
        "12345678.5",
        "0.12345678",
        "1234567",
        "12345678",
        "-0.0",
        "3.1e",
        "1234567.12345678",
        "+.25",
        "7.25.5",
        "9999999.9999999",
        "0000000.0000001",
    };
    std::mt19937 random(777);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(random() % 5);
        // Tokens are joined with a space two times in three; otherwise they run together.
        for (int i = 0; i < n; ++i) {
            text += tokens[random() % tokens.size()];
            if (random() % 3) text += ' ';
        }
        // Numbers far from the end are read a word at a time.
        if (round % 2) text += std::string(static_cast<std::size_t>(random() % 20), ' ');
        SCOPED_TRACE("[" + text + "]");
        // Kinds 0 to 3 read double, float, int, and int followed by one char. Each kind starts a
        // new stream and reader over the same text.
        for (int kind = 0; kind < 4; ++kind) {
            std::istringstream stream(text);
            BaMDNumberReader reader(text.data(), text.data() + text.size());
            // Up to eight reads per kind, stopping at the first failure of the stream.
            for (int step = 0; step < 8; ++step) {
                bool a = false, b = false;
                if (kind == 0) {
                    double x = 0, y = 0;
                    a = static_cast<bool>(stream >> x);
                    b = reader.readDouble(y);
                    if (a && b) {
                        EXPECT_EQ(x, y);
                    }
                } else if (kind == 1) {
                    float x = 0, y = 0;
                    a = static_cast<bool>(stream >> x);
                    b = reader.readFloat(y);
                    if (a && b) {
                        EXPECT_EQ(x, y);
                    }
                } else if (kind == 2) {
                    int x = 0, y = 0;
                    a = static_cast<bool>(stream >> x);
                    b = reader.readInt(y);
                    if (a && b) {
                        EXPECT_EQ(x, y);
                    }
                } else {
                    int x = 0, y = 0;
                    char c = 0, d = 0;
                    a = static_cast<bool>(stream >> x >> c);
                    b = reader.readInt(y) && reader.readChar(d);
                    if (a && b) {
                        EXPECT_EQ(c, d);
                    }
                }
                // Success must match at every step, and so must reaching the end of the text.
                ASSERT_EQ(a, b) << "kind " << kind << " step " << step;
                ASSERT_EQ(stream.eof(), reader.eof()) << "kind " << kind << " step " << step;
                // A stream that has hit its end gives no position through tellg, so the text
                // length is used; the reader should also be at the end.
                std::streampos pos = stream.eof() ? std::streampos(text.size()) : stream.tellg();
                // Positions are compared only while the stream has not failed.
                if (!stream.fail()) {
                    EXPECT_EQ(static_cast<long>(pos), reader.position() - text.data());
                }
                if (!a) break;
            }
        }
    }
}
