// The ASF reader's sections and every message a user can meet, with their line prefixes.
#include "asfamc/asf_reader.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/tests/asf_test_util.h"

namespace {

using Texts = std::vector<std::string>;
using asftest::readText;

const std::string H21 = ":version 2.1\n:name t\n:units\n  mass kg\n  length in\n  angle deg\n";  // 6 lines
// The same six-line header at version 2.2, for tests that use keywords the expectations show only
// 2.2 accepting: scale, the sx dof and parent-scale-compensate. Its roots may go unnamed and are
// then named in the hierarchy as "root".
const std::string H22 = ":version 2.2\n:name t\n:units\n  mass kg\n  length in\n  angle deg\n";
const std::string H11 = ":version 1.10\n:name t\n";                                                       // 2 lines
// A minimal 1.1 root with no name keyword, five lines long. Appending it twice to H11 gives
// "Multiple roots are specified.", since this version takes a single root.
const std::string ROOT = ":root\n  axis xyz\n  order tx ty tz\n  position 0 0 0\n  orientation 0 0 0\n";  // 5 lines
// One hierarchy line, "a b", which makes bone b a child of a. The tests that use it name their
// root "a".
const std::string HIER = ":hierarchy\n  begin\n    a b\n  end\n";

// One bone block holding the four fields the reader requires (name, direction, length, axis), with
// `extra` placed just before "end". With no extra it is six lines: begin, name on its second line,
// then direction, length, axis and end. The line counts in the expectations rely on this.
std::string bone(const std::string& name, const std::string& extra = "") {
    return "  begin\n    name " + name + "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n" + extra +
           "  end\n";
}

// One reading case: the ASF text and the exact messages readText is expected to return for it, in
// the order it returns them.
struct Case {
    std::string text;
    Texts messages;
};

class AsfReader : public asftest::AsfTest {
protected:
    // Each case is read into a fresh skeleton. The global messages are cleared first, so the error
    // scan below sees only the messages of this case.
    void check(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            BtGlobalMessages.clear();
            BaASFSkeleton s;
            Texts got = readText(s, c.text);
            EXPECT_EQ(got, c.messages) << c.text;
            // Runs only when the ASF_SHOW environment variable is set and the messages differ. It
            // prints what was received as a list of quoted C++ literals, beside the first wanted
            // message, so the expectation can be updated by copying.
            if (getenv("ASF_SHOW") && got != c.messages) {
                std::string lit;
                for (auto& t : got) {
                    std::string e;
                    // Only double quotes are escaped. Backslashes and other characters are copied
                    // as they are.
                    for (char ch : t) e += ch == '"' ? std::string("\\\"") : std::string(1, ch);
                    lit += "\"" + e + "\", ";
                }
                printf("GOT| %s\nWANT| %s\n", lit.c_str(), c.messages.empty() ? "" : c.messages[0].c_str());
            }
            // If the read posted any error, it must keep no roots and no bones. This holds even
            // for messages without a line prefix, such as duplicate root names found after the
            // section ended.
            bool error = false;
            // Walks from the newest message through older() until the list ends.
            for (BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) error |= m->isError();
            if (error) {
                EXPECT_TRUE(s.roots.empty() && s.bones.empty()) << c.text;
            }
        }
    }
};

TEST_F(AsfReader, VersionSection) {
    // A text without :version posts two messages. An empty text, or one that stops on or just
    // after the version line, ends the file too early. An unsupported version is printed with two
    // decimals. Any extra token or trailing letters after the number are refused.
    check({
        {"hello\n", {"Does not contain the ':version' keyword.", "Does not contain ASF data."}},
        {"", {"Unexpected end of file."}},
        {":version", {"Unexpected end of file."}},
        {":version 1.1", {"Unexpected end of file."}},
        {":version 2.0\n:name x\n", {"ASF version 2.00 is not supported."}},
        {":version 1.1 extra\n:name x\n", {"Unexpected value for :version section."}},
        {":version 1.1x\n:name x\n", {"Invalid number.", "Line 1:  Invalid value \"1.1x\" for :version."}},
        {":version 1.10\n:name x\n:hierarchy\n  begin\n  end\n", {}},
    });
    float v = 0;
    // The version reader skips the remark line and stops once it has the version. The unknown
    // ":bogus" after it is never reached, so the call still succeeds.
    std::istringstream in("# remark\n:version 2.2\n:bogus\n");
    EXPECT_TRUE(BaASFReadVersion(in, &v));
    EXPECT_FLOAT_EQ(v, 2.2f);
    // Used after the call to read the message posted by the failed open.
    asftest::Posted p;
    // An unopenable path makes the call return false, and the posted text quotes the path as it
    // was given.
    EXPECT_FALSE(BaASFReadFileVersion("/nonexistent/dir/x.asf", &v));
    EXPECT_EQ(p.texts().back(), "Unable to open '/nonexistent/dir/x.asf'.");
}

TEST_F(AsfReader, NameAndUnknownSections) {
    // Sixty characters, above the 50-character limit the expected message names.
    std::string name60(60, 'n');
    check({
        {":version 1.1\n:name x\n",
         {"Line 3:  Unexpected data '' encountered for :name section.", "Unable to read :name section."}},
        {":version 1.1\n:name x y\n:units\n",
         {"Line 2:  Unexpected data 'y' encountered for :name section.", "Unable to read :name section."}},
        {":version 1.1\n:name \"open\n:units\n", {"Line 2:  Expected closing '\"'.", "Unable to read :name section."}},
        {H11 + ":foo\n", {"Line 3:  Unknown keyword ':foo' encountered."}},
        {H11 + ":asf-reference-end\n", {"Line 3:  Unknown keyword ':asf-reference-end' encountered."}},
        {H11 + ":version 1.1\n", {"Line 3:  Unknown keyword ':version' encountered."}},
        {":version 1.1\n:name " + name60 + "\n:hierarchy\n begin\n end\n",
         {"Line 2:  :name data exceeds limit of 50 characters."}},
        {H21 + ":asf-reference-end\n:anything at all\n", {}},
    });
    // The over-long name posts its limit message without stopping the read. A later :name whose
    // value sits on the following line then replaces it, so the last name read is the one kept.
    BaASFSkeleton s;
    readText(s, ":version 1.1\n:name " + name60 + "\n:name\nlast\n:hierarchy\n begin\n end\n");
    EXPECT_STREQ(s.name.c_str(), "last");
}

TEST_F(AsfReader, UnitsSection) {
    const std::string V = ":version 2.1\n:units\n";  // unit lines start on line 3
    // A missing unit is reported at the next section keyword. After a unit the only thing accepted
    // is an operator followed by a positive, finite factor, so -1, 0, nan and inf are refused, and
    // "kg*0" shows the operator may touch the unit. A non-numeric factor first posts "Invalid
    // number.". Version 1.1 takes plain numbers, where 0 and 1e-45 are both refused.
    check({
        {V + "  mass kg\n  length in\n:hierarchy\n",
         {"Line 5:  No angle units specified.", "Unable to read :units section."}},
        {V + "  length in\n  angle deg\n:hierarchy\n",
         {"Line 5:  No mass units specified.", "Unable to read :units section."}},
        {V + "  mass kg 2\n",
         {"Line 3:  Invalid operator \"2\" for mass in :units section..", "Unable to read :units section."}},
        {V + "  mass kg * -1\n",
         {"Line 3:  Invalid scale factor for mass in :units section.", "Unable to read :units section."}},
        {V + "  mass kg*0\n",
         {"Line 3:  Invalid scale factor for mass in :units section.", "Unable to read :units section."}},
        {V + "  mass kg*nan\n",
         {"Line 3:  Invalid scale factor for mass in :units section.", "Unable to read :units section."}},
        {V + "  mass kg*inf\n",
         {"Line 3:  Invalid scale factor for mass in :units section.", "Unable to read :units section."}},
        {V + "  mass kg * x\n",
         {"Invalid number.", "Line 3:  Unable to read scale factor for mass in :units section.",
          "Unable to read :units section."}},
        {V + "  mass kg * 2x\n",
         {"Invalid number.", "Line 3:  Unable to read scale factor for mass in :units section.",
          "Unable to read :units section."}},
        {V + "  mass kg\n  mass kg\n",
         {"Line 4:  Duplicate mass specification in :units section.", "Unable to read :units section."}},
        {V + "  weight kg\n", {"Line 3:  Unexpected 'weight' in :units section.", "Unable to read :units section."}},
        {V + "  mass lb\n",
         {"Line 4:  Invalid mass unit type \"lb\" in :units section.", "Unable to read :units section."}},
        {V + "  length furlong\n",
         {"Line 4:  Invalid length unit type \"furlong\" in :units section.", "Unable to read :units section."}},
        {V + "  angle grad\n",
         {"Line 4:  Invalid angle unit type \"grad\" in :units section.", "Unable to read :units section."}},
        {V + "  mass kg\n", {"Line 4:  Unexpected '' in :units section.", "Unable to read :units section."}},
        {":version 1.1\n:units\n  mass 0\n",
         {"Line 3:  Unable to read mass data in :units section.", "Unable to read :units section."}},
        {":version 1.1\n:units\n  length x\n",
         {"Invalid number.", "Line 3:  Unable to read length data in :units section.",
          "Unable to read :units section."}},
        {":version 1.1\n:units\n  length 1e-45\n",
         {"Line 3:  Unable to read length data in :units section.", "Unable to read :units section."}},
        {":version 1.1\n:units\n  angle grad\n",
         {"Line 3:  Illegal value for angle.", "Unable to read :units section."}},
        {":version 1.1\n:units\n  angle deg\n  angle rad\n",
         {"Line 4:  Duplicate angle specification in :units section.", "Unable to read :units section."}},
        {":version 1.1\n:units\n  speed 3\n",
         {"Line 3:  Unexpected 'speed' in :units section.", "Unable to read :units section."}},
    });
    // One length line and the unit expected from it. The examples show the second member is true
    // for "*" or no operator and false for "/", and the first member is the factor. The third
    // member is 1 for mm, 4 for in and 6 for yd. Keywords and unit names match without regard to
    // case.
    struct Unit {
        const char* line;
        BaASFUnit length;
    } units[] = {{"length mm", {1.0f, true, 1}},
                 {"length mm*10", {10.0f, true, 1}},
                 {"LENGTH MM / 10", {10.0f, false, 1}},
                 {"length in/2.54", {2.54f, false, 4}},
                 {"length yd * 1e1", {10.0f, true, 6}}};
    for (const Unit& u : units) {
        BaASFSkeleton s;
        // Mass and angle are supplied so that only the length line varies. Each read must post
        // nothing, and "angle rad" leaves the angle code at 2.
        EXPECT_EQ(readText(s, V + "  mass kg\n  angle rad\n  " + u.line + "\n:hierarchy\n begin\n end\n"), Texts{});
        EXPECT_TRUE(s.units.length == u.length) << u.line;
        EXPECT_EQ(s.units.angle.code, 2);
    }
}

TEST_F(AsfReader, DocumentationSection) {
    // At 2.1 every documentation line must begin with white space, and text on the keyword line
    // itself is refused. At 1.1 a flush-left line is accepted.
    check({
        {H21 + ":documentation\nflush left\n",
         {"Line 8:  Expecting white-space at the beginning of document line.",
          "Unable to read :documentation section."}},
        {H21 + ":documentation extra\n", {"Line 7:  Unexpected \"extra\" encountered."}},
        {H11 + ":documentation\nflush left is fine in 1.1\n", {}},
    });
    BaASFSkeleton s;
    // The remark on the keyword line is dropped. Here two leading spaces come off each line: "
    // more" keeps its extra two, the blank line is kept, and there is no trailing newline.
    readText(s, H21 + ":documentation # remark\n  word\n\n    more\n");
    EXPECT_STREQ(s.documentation.c_str(), "word\n\n  more");
}

TEST_F(AsfReader, RootSection) {
    const std::string A = "  axis xyz\n";
    // Order rules for a root: id comes before everything except name, and name before everything
    // except id. Bodymass needs a name at 2.1. Axis, order and orientation may each appear once,
    // rotorder must come before order, and an order must agree with rotorder. A missing axis or
    // order is reported without a line prefix once the section has ended.
    check({
        {H21 + ":root\n  axis xyz\n:hierarchy\n",
         {"No 'order' specified in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  order tx\n:hierarchy\n",
         {"No 'axis' specified in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  position 0 0 0\n  name r\n",
         {"Line 9:  Name must come before all other attributes except id in :root section.",
          "Unable to read :root section."}},
        {H21 + ":root\n  bodymass 3\n",
         {"Line 8:  Bodymass defined before name in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  name r\n  cofmass 3\n  cofmass 3\n",
         {"Line 10:  Duplicate cofmass specification in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  name r\n  bodymass x\n",
         {"Invalid number.", "Line 9:  Invalid value for bodymass in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  position 0 0 0\n  id 3\n",
         {"Line 9:  The id must come before all other data except name in :root section.",
          "Unable to read :root section."}},
        {H21 + ":root\n  id 0\n",
         {"Line 8:  Invalid value for \"id\" in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  id 99999999999\n",
         {"Invalid number.", "Line 8:  Invalid value for \"id\" in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  id 1\n  id 2\n",
         {"Line 9:  Duplicate id specification in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  axis xy\n", {"Line 8:  Invalid value for axis.", "Unable to read :root section."}},
        {H21 + ":root\n  axis xyz\n  axis xyz\n",
         {"Line 9:  Duplicate axis keyword in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  rotorder xxz\n",
         {"Line 8:  Duplicate x axis specified in value for rotorder.", "Unable to read :root section."}},
        {H21 + ":root\n  order rx\n  rotorder xyz\n",
         {"Line 9:  The \"rotorder\" cannot be specified after \"order\" in :root section.",
          "Unable to read :root section."}},
        {H21 + ":root\n  rotorder xyz\n  order rz rx\n",
         {"Line 10:  The \"order\" conflicts with \"rotorder\" in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  order rx rx\n",
         {"Line 8:  Dof 'rx' specified more than once.", "Unable to read order in :root section.",
          "Unable to read :root section."}},
        {H21 + ":root\n  order rx\n  order ry\n",
         {"Line 9:  Duplicate order keyword in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  position 0 0\n  orientation 0 0 0\n",
         {"Invalid number.", "Line 9:  Invalid value for position in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  orientation 0 0 0\n  orientation 0 0 0\n",
         {"Line 9:  Duplicate orientation keyword in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  scale 1 1 1\n",
         {"Line 8:  Unexpected 'scale' encountered in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  wobble 1\n",
         {"Line 8:  Unexpected 'wobble' encountered in :root section.", "Unable to read :root section."}},
        {H21 + ":root\n  name :r\n", {"Line 8:  Invalid root name \":r\".", "Unable to read :root section."}},
        {H21 + ":root\n  axis xyz\n", {"Line 9:  Unexpected end of input.", "Unable to read :root section."}},
        {H11 + ROOT + ROOT, {"Multiple roots are specified."}},
        {H21 + ":root\n  name a\n" + A + "  order tx\n:root\n  name a\n" + A + "  order tx\n:hierarchy\n",
         {"Duplicate root name \"a\"."}},
        {H21 + ":root\n  id 4\n" + A + "  order tx\n:root\n  id 4\n  name b\n" + A + "  order tx\n:hierarchy\n",
         {"Duplicate root id \"4\"."}},
        // Version 1.1 has no name keyword, and its root takes both masses.
        {H11 + ":root\n  bodymass 3\n  cofmass 1\n" + A + "  order tx\n:hierarchy\n begin\n end\n", {}},
    });
    BaASFSkeleton s;
    // A full 2.2 root using every keyword, scale included, must read without any message.
    EXPECT_EQ(
        readText(
            s, H22 + ":root\n  id 3\n  name hips\n  bodymass 2\n  axis zyx\n  rotorder xyz\n  order tx ty tz rx ry rz\n"
                     "  position 1 2 3\n  orientation 90 0 0\n  scale 1 2 3\n:hierarchy\n begin\n end\n"),
        Texts{});
    ASSERT_EQ(s.roots.size(), 1u);
    const BaASFRoot& r = *s.roots[0];
    EXPECT_EQ(r.id, 3);
    EXPECT_EQ(r.dofs.entries.size(), 6u);  // the list ends at "position"
    // The orientation is in degrees under H22's units and is stored in radians: 90 times pi/180 in
    // float.
    EXPECT_FLOAT_EQ(r.orientation[0], 90 * 0.0174532924f);
    // "axis zyx" puts 3 first, and z counts as 3 in this order.
    EXPECT_EQ(r.axisOrder.data[0], 3);
    EXPECT_FLOAT_EQ(r.scale[2], 3.0f);
    EXPECT_FLOAT_EQ(r.bodymass, 2.0f);
}

TEST_F(AsfReader, BoneDataSection) {
    const std::string R = H21 + ":root\n  name a\n  axis xyz\n  order tx\n";  // :bonedata on line 10
    const std::string B = R + ":bonedata\n  begin\n    name b\n";             // next line is 13
    // The required bone fields are checked at "end" in a fixed order: name, then direction, length
    // and axis. Each missing one is reported on the end line. Names are unique against the roots
    // and against bones from earlier :bonedata sections. Ids are unique across roots and bones,
    // including a root read after the bones.
    check({
        {R + ":bonedata\n  name b\n",
         {"Line 12:  Data specified outside of begin/end pair in :bonedata section.",
          "Unable to read :bonedata section."}},
        {R + ":bonedata\n  end\n",
         {"Line 12:  Unexpected 'end' encountered in :bonedata section.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n  begin\n",
         {"Line 13:  Expected 'end' keyword in :bonedata section.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n:hierarchy\n",
         {"Line 13:  Expected 'end' keyword in :bonedata section.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n  end\n",
         {"Line 13:  Name undefined in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "  end\n", {"Line 14:  Direction undefined in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    direction 0 1 0\n  end\n",
         {"Line 15:  Length undefined in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    direction 0 1 0\n    length 1\n  end\n",
         {"Line 16:  Axis undefined in :bonedata section.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n    length 1\n",
         {"Line 13:  Length specification defined before name in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    length 1\n    id 3\n",
         {"Line 15:  The id must come before all other data except name in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    id -2\n",
         {"Line 14:  Invalid value for 'id' in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    name c\n",
         {"Line 14:  Duplicate name specification in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    length 1\n    name c\n",
         {"Line 15:  Name must come before all other attributes except id in the :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    direction 1 2\n    length 1\n",
         {"Invalid number.", "Line 15:  Invalid value for direction in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    axis 0 0 xyz\n",
         {"Invalid number.", "Line 14:  Invalid value for axis in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    axis 0 0 0 xyw\n", {"Line 14:  Invalid axis specification.", "Unable to read :bonedata section."}},
        {B + "    dof rx rx\n",
         {"Line 14:  Dof 'rx' specified more than once.", "Line 14:  Unable to read dof in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    dof rx sx\n",
         {"Line 14:  Unexpected 'sx' encountered in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    dof rx\n    dof ry\n",
         {"Line 15:  Duplicate dof specification in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    limits (0 1)\n",
         {"Line 14:  Limits defined without the definition of dof in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    dof rx ry\n    limits (0 1) (0 1) (0 1)\n",
         {"Line 15:  Too many limits specified in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    dof rx\n    limits (2 1)\n",
         {"Line 15:  Lower limit greater than upper limit in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    dof rx\n    limits (0 x)\n",
         {"Invalid number.", "Line 15:  Invalid value for upper limit in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    dof rx\n    limits (0 1)\n    limits (0 1)\n",
         {"Line 16:  Duplicate limits specification in :bonedata section.", "Unable to read :bonedata section."}},
        {B + "    dof rx\n    rotorder xyz\n",
         {"Line 15:  The \"rotorder\" cannot be specified after \"dof\" in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    rotorder zyx\n    dof rx rz\n",
         {"Line 16:  The \"dof\" order conflicts with \"rotorder\" in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    parent-scale-compensate true\n",
         {"Line 14:  Unexpected 'parent-scale-compensate' encountered in :bonedata section.",
          "Unable to read :bonedata section."}},
        {B + "    name2 x\n",
         {"Line 14:  Unexpected 'name2' encountered in :bonedata section.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n    name a\n",
         {"Line 13:  A bone cannot have the same name, \"a\", as a root.", "Unable to read :bonedata section."}},
        {R + ":bonedata\n" + bone("b") + bone("b"),
         {"Line 19:  More than one bone is named \"b\".", "Unable to read :bonedata section."}},
        // Names and ids are unique across sections, and a later root is checked against the bones.
        {R + ":bonedata\n" + bone("b") + ":bonedata\n" + bone("b"),
         {"Line 20:  More than one bone is named \"b\".", "Unable to read :bonedata section."}},
        {R + ":bonedata\n  begin\n    id 5\n    name b\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  "
             "end\n:bonedata\n  begin\n    id 5\n",
         {"Line 21:  Multiple bones have id 5.", "Unable to read :bonedata section."}},
        {H21 + ":root\n  id 5\n  name a\n  axis xyz\n  order tx\n:bonedata\n  begin\n    id 5\n",
         {"Line 14:  A root uses id 5.", "Unable to read :bonedata section."}},
        {H21 + ":bonedata\n" + bone("b") + ":root\n  name b\n  axis xyz\n  order tx\n:hierarchy\n",
         {"A bone cannot have the same name, \"b\", as a root."}},
        {H21 + ":bonedata\n  begin\n    id 2\n    name b\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  "
               "end\n:root\n  id 2\n  name r\n  axis xyz\n  order tx\n:hierarchy\n",
         {"A root uses id 2."}},
        {B + "    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n",
         {"Line 18:  Data specified outside of begin/end pair in :bonedata section.",
          "Unable to read :bonedata section."}},
    });
}

TEST_F(AsfReader, BoneValuesAndLimits) {
    const std::string R = H21 + ":root\n  name a\n  axis xyz\n  order tx\n:bonedata\n";
    BaASFSkeleton s;
    // Limit pairs may continue onto following lines, one pair per dof in order. A token after the
    // last pair, here "position", is refused on its own line (19).
    EXPECT_EQ(readText(s, R + bone("b", "    dof rx tx ry\n    limits (-90 90)\n    (-inf INF) position\n") + HIER),
              (Texts{"Line 19:  Unexpected 'position' encountered in :bonedata section.",
                     "Unable to read :bonedata section."}));
    // The same skeleton is read again, and the read replaces what it held. Three dofs get two
    // pairs: rx becomes -pi/2..pi/2 from degrees, tx keeps -5..5, and ry, which has no pair, is
    // unbounded.
    EXPECT_EQ(readText(s, R + bone("b", "    cofmass 2\n    dof rx tx ry\n    limits (-90 90)\n    (-5 5)\n") + HIER),
              Texts{});
    const BaASFBone& b = *s.bones.at(0);
    EXPECT_NEAR(b.dofs.entries[0].lower, -M_PI / 2, 1e-6);
    EXPECT_EQ(b.dofs.entries[1].lower, -5.0f);  // a translation limit stays as written
    EXPECT_EQ(b.dofs.entries[2].lower, -FLT_MAX);
    EXPECT_EQ(b.dofs.entries[2].upper, FLT_MAX);
    EXPECT_EQ(b.cofmass, 2.0f);
    // "inf" in either case reads as the largest float, negated for the lower bound.
    EXPECT_EQ(readText(s, R + bone("b", "    dof rx\n    limits (-inf inf)\n") + HIER), Texts{});
    EXPECT_EQ(s.bones.at(0)->dofs.entries[0].lower, -FLT_MAX);
    // At 2.2 a bone may have an sx dof, counted as one scale dof. Its root is unnamed and referred
    // to as "root" in the hierarchy.
    EXPECT_EQ(readText(s, H22 + ":root\n  axis xyz\n  order tx\n:bonedata\n" + bone("b", "    dof rx sx\n") +
                              ":hierarchy\n begin\n root b\n end\n"),
              Texts{});
    EXPECT_EQ(s.bones.at(0)->dofs.scaleDofCount(), 1);
    // A value that the unit conversion makes infinite is refused like a bad number.
    const std::string big =
        ":version 2.1\n:units\n  mass kg\n  length in/1e-30\n  angle deg\n"
        ":bonedata\n  begin\n    name b\n    length 1e10\n";
    EXPECT_EQ(readText(s, big),
              (Texts{"Line 9:  Invalid value for length in :bonedata section.", "Unable to read :bonedata section."}));
}

TEST_F(AsfReader, ParentScaleCompensate) {
    const std::string R = H22 + ":root\n  axis xyz\n  order tx\n:bonedata\n  begin\n    name b\n";  // line 12 next
    // The keyword takes exactly one value from a fixed set of words. A missing value is reported
    // on the following line (14).
    check({
        {R + "    parent-scale-compensate true false\n",
         {"Line 13:  Unexpected 'false' after value for parent-scale-compensate.",
          "Unable to read :bonedata section."}},
        {R + "    parent-scale-compensate maybe\n",
         {"Line 13:  Invalid value 'maybe' for parent-scale-compensate.", "Unable to read :bonedata section."}},
        {R + "    parent-scale-compensate\n",
         {"Line 14:  No value given for parent-scale-compensate.", "Unable to read :bonedata section."}},
    });
    BaASFSkeleton s;
    // "YES" is accepted regardless of case and "0" reads as false. The second line overrides the
    // first, so the flag ends up false.
    EXPECT_EQ(readText(s, R + "    parent-scale-compensate YES\n    parent-scale-compensate 0\n    direction 0 1 0\n   "
                              " length 1\n    axis 0 0 0 xyz\n  end\n:hierarchy\n begin\n root b\n end\n"),
              Texts{});
    EXPECT_TRUE(s.bones.at(0)->parentScaleCompensate == false);
}

TEST_F(AsfReader, ConstAndAttrLines) {
    const std::string R = H21 + ":root\n  name r\n";  // the const line is line 8
    // A const needs a value: a name alone is reported on the next line. A name ending in ".type"
    // needs a quoted string. A float value must be a finite number. One line may not give a name
    // two kinds of value. ".overridable" takes a number or a quoted boolean word, and "True" is
    // not one of the accepted words.
    check({
        {R + "  const w\n", {"Line 10:  No value given for constant \"w\".", "Unable to read :root section."}},
        {R + "  const w \"open\n", {"Line 9:  Expected closing '\"'.", "Unable to read :root section."}},
        {R + "  const w.type 3\n",
         {"Line 9:  Expected double quoted string value for constant \"w.type\".", "Unable to read :root section."}},
        {R + "  const w 3x\n",
         {"Line 9:  Invalid floating point value given for constant \"w\".", "Unable to read :root section."}},
        {R + "  const w inf\n",
         {"Line 9:  Invalid floating point value given for constant \"w\".", "Unable to read :root section."}},
        {R + "  const w 2.5 w \"text\"\n",
         {"Line 9:  Constant \"w\" is given two different types of values.", "Unable to read :root section."}},
        {R + "  const w.overridable maybe\n",
         {"Line 9:  Invalid floating point value given for constant \"w.overridable\".",
          "Unable to read :root section."}},
        {R + "  const w.overridable \"True\"\n",
         {"Line 9:  Invalid boolean value \"True\" for \"w.overridable\".", "Unable to read :root section."}},
        {R + "  attr a b a\n", {"Line 9:  Duplicate attribute name \"a\".", "Unable to read :root section."}},
    });
    BaASFSkeleton s;
    // The second const line replaces the values from the first: w becomes 3, n becomes "c", and
    // w.overridable changes from 1 to the boolean "off". That leaves four constants, w not
    // overridable, and e holding an empty string. The attr line adds two attributes.
    EXPECT_EQ(
        readText(s, R + "  const w 2.5 n \"a b\" w.overridable 1\n  const w 3 n \"c\" w.overridable \"off\" e \"\"\n"
                        "  attr w n\n  axis xyz\n  order tx\n:hierarchy\n begin\n end\n"),
        Texts{});
    const BaASFRoot& r = *s.roots.at(0);
    ASSERT_EQ(r.constants.size(), 4u);
    EXPECT_FLOAT_EQ(static_cast<BaASFFloatConst*>(r.findConst("w"))->value, 3.0f);
    EXPECT_STREQ(static_cast<BaASFStrConst*>(r.findConst("n"))->value.c_str(), "c");
    EXPECT_TRUE(r.findConst("w.overridable")->isBoolean());
    EXPECT_FALSE(r.isOverridable("w"));
    EXPECT_STREQ(static_cast<BaASFStrConst*>(r.findConst("e"))->value.c_str(), "");
    EXPECT_EQ(r.attributes.size(), 2u);
    // Version 1.1 knows neither.
    check({{H11 + ":root\n  const w 1\n",
            {"Line 4:  Unexpected 'const' encountered in :root section.", "Unable to read :root section."}}});
}

TEST_F(AsfReader, HierarchySection) {
    const std::string S =
        H21 + ":root\n  name r\n  axis xyz\n  order tx\n:bonedata\n" + bone("a") + bone("b") + bone("c");
    const int h = 30;  // line of ":hierarchy"
    auto line = [&](int n) { return "Line " + std::to_string(h + n) + ":  "; };
    // The first name on a hierarchy line may be a bone or a root, and the rest must be bones. A
    // bone may have only one parent. Both the missing "end" and trailing text after it are
    // refused. Bones left out, or with no hierarchy at all, are listed without a line prefix, and
    // cycles, a bone listed under itself included, are reported the same way.
    check({
        {S + ":hierarchy\n  start\n",
         {line(1) + "Expected 'begin' keyword in :hierarchy section, got 'start'.",
          "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a b c\n    x a\n",
         {line(3) + "Unable to find bone or root named \"x\".", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a b c z\n",
         {line(2) + "Unable to find bone named \"z\".", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a b\n    a b\n",
         {line(3) + "Bone \"b\" has been assigned multiple parents.", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a b c\n",
         {line(3) + "Unexpected end of input.", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a b c\n  end extra\n",
         {line(3) + "Unexpected 'extra' encountered after :hierarchy section.", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a\n  end\n",
         {"The following bones are not specified in the :hierarchy section: b, c"}},
        {S + ":documentation\n", {"The following bones are not specified in the :hierarchy section: a, b, c"}},
        {S + ":hierarchy\n  begin\n    r a\n    b c\n    c b\n  end\n",
         {"Bone \"b\" is its own ancestor in the :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    r a\n    b b c\n  end\n",
         {"Bone \"b\" is its own ancestor in the :hierarchy section."}},
        {H11 + ":hierarchy\n  begin\n    nothing\n",
         {"Line 5:  Unable to find bone named \"nothing\".", "Unable to read :hierarchy section."}},
    });
    BaASFSkeleton s;
    // Bone a appears as parent on two lines. c, from the later line, ends up as a's firstChild,
    // and c reaches root r through a.
    EXPECT_EQ(readText(s, S + ":hierarchy\n  begin\n    r a\n    a b\n    a c\n  end\n"), Texts{});
    EXPECT_EQ(s.findBone("a")->firstChild, s.findBone("c"));  // a later line for the parent wins
    EXPECT_EQ(s.findBone("c")->root, s.roots[0].get());
    EXPECT_EQ(s.findBone("c")->parentBone, s.findBone("a"));
    EXPECT_TRUE(s.hasAncestor("c", "r"));
    EXPECT_TRUE(s.hasAncestor("c", "a"));
    EXPECT_FALSE(s.hasAncestor("c", "b"));
    // An unknown bone name has no ancestors.
    EXPECT_FALSE(s.hasAncestor("unknown", "r"));
}

TEST_F(AsfReader, IdsAreCompletedRootsFirst) {
    // Root r takes id 10 and root q has none. Bones a and c are given 3 and 7 below, while b and d
    // have none.
    const std::string R =
        H21 + ":root\n  id 10\n  name r\n  axis xyz\n  order tx\n:root\n  name q\n  axis xyz\n  order tx\n";
    auto withId = [](const char* name, int id) {
        return "  begin\n    id " + std::to_string(id) + "\n    name " + name +
               "\n    direction 0 1 0\n    length 1\n    axis 0 0 0 xyz\n  end\n";
    };
    BaASFSkeleton s;
    // Missing ids are filled with the smallest free positive ids, roots before bones and each in
    // reading order. q gets 1, b gets 2, and d gets 4 because 3 is taken.
    EXPECT_EQ(readText(s, R + ":bonedata\n" + withId("a", 3) + bone("b") + withId("c", 7) + bone("d") +
                              ":hierarchy\n  begin\n    r a b c d\n  end\n"),
              Texts{});
    // Ids 3, 7 and 10 are taken: the second root gets 1, then the bones 2 and 4.
    EXPECT_EQ(s.roots[0]->id, 10);
    EXPECT_EQ(s.roots[1]->id, 1);
    EXPECT_EQ(s.findBone("b")->id, 2);
    EXPECT_EQ(s.findBone("d")->id, 4);
    EXPECT_EQ(s.findBone("a")->id, 3);
    // Without the second root the two bones without id get 1 and 2.
    const std::string one = H21 + ":root\n  id 10\n  name r\n  axis xyz\n  order tx\n";
    EXPECT_EQ(readText(s, one + ":bonedata\n" + withId("a", 3) + bone("b") + withId("c", 7) + bone("d") +
                              ":hierarchy\n  begin\n    r a b c d\n  end\n"),
              Texts{});
    // Without q, b takes 1 and d takes 2.
    EXPECT_EQ(s.findBone("b")->id, 1);
    EXPECT_EQ(s.findBone("d")->id, 2);
}

TEST_F(AsfReader, SkinSections) {
    const std::string S = H21 + ":skin\n  begin\n";  // entry lines from line 9
    // Each entry needs a name and a path. name, units and the prefixes may be given once, and each
    // keyword needs a value. prefix and suffix take two quoted values, source then target. "begin"
    // inside an entry, unknown keywords, lines outside an entry and a missing "end" are all
    // refused.
    check({
        {S + "    name n\n  end\n",
         {"Line 10:  No 'path' specified for entry in :skin section.", "Unable to read :skin section."}},
        {S + "    path p\n  end\n",
         {"Line 10:  No 'name' specified for entry in :skin section.", "Unable to read :skin section."}},
        {S + "    name n\n    name m\n",
         {"Line 10:  Multiple names specified in :skin section.", "Unable to read :skin section."}},
        {S + "    name\n",
         {"Line 10:  No value specified for name in :skin section.", "Unable to read :skin section."}},
        {S + "    link\n",
         {"Line 10:  No value specified for link in :skin section.", "Unable to read :skin section."}},
        {S + "    path\n",
         {"Line 10:  No value specified for path in :skin section.", "Unable to read :skin section."}},
        {S + "    units cm\n    units cm\n",
         {"Line 10:  Multiple units specified in :skin section.", "Unable to read :skin section."}},
        {S + "    units parsec\n",
         {"Line 10:  Invalid length unit type \"parsec\".", "Unable to read units from :skin section.",
          "Unable to read :skin section."}},
        {S + "    prefix\n",
         {"Line 10:  No value specified for source prefix in :skin section.", "Unable to read :skin section."}},
        {S + "    prefix \"a\"\n",
         {"Line 10:  No value specified for target prefix in :skin section.", "Unable to read :skin section."}},
        {S + "    suffix a b\n",
         {"'\"' expected.", "Line 9:  Expecting double quoted value for suffix.", "Unable to read :skin section."}},
        {S + "    begin\n", {"Line 9:  Unexpected \"begin\" in :skin section.", "Unable to read :skin section."}},
        {S + "    size 3\n", {"Line 9:  Unexpected 'size' in :skin section.", "Unable to read :skin section."}},
        {H21 + ":skin\n  name n\n", {"Line 8:  Unexpected 'name' in :skin section.", "Unable to read :skin section."}},
        {S + "    name n\n", {"Missing \"end\" of skin definition.", "Unable to read :skin section."}},
    });
    BaASFSkeleton s;
    // In the quoted suffix, \" stands for a quote. The second quoted value may be empty. The
    // relative path is joined to "/base", the directory readText supplies here. "units mm*2" is
    // read as in the :units section.
    EXPECT_EQ(
        readText(s, S + "    name n\n    units mm*2\n    suffix \"_a\\\"b\" \"\"\n    path \"rel/x.obj\"\n  end\n"),
        Texts{});
    ASSERT_EQ(s.skins.size(), 1u);
    EXPECT_STREQ(s.skins[0]->path.name.c_str(), "/base/rel/x.obj");
    EXPECT_STREQ(s.skins[0]->replaceSuffix.c_str(), "_a\"b");
    EXPECT_STREQ(s.skins[0]->withSuffix.c_str(), "");
    EXPECT_TRUE(s.skins[0]->units == (BaASFUnit{2.0f, true, 1}));
    // Version 1.1: every token a path, quotes kept, environment expanded.
    setenv("ASF_TEST_SKINS", "/skins", 1);
    // At 1.1 each token on the keyword line is a path. Environment variables are expanded, quotes
    // are kept as part of the name, and "../c.obj" is resolved against /base to /c.obj.
    EXPECT_EQ(readText(s, H11 + ":skin $ASF_TEST_SKINS/a.obj \"b.obj\" ../c.obj\n"), Texts{});
    unsetenv("ASF_TEST_SKINS");
    ASSERT_EQ(s.skinPaths.size(), 3u);
    EXPECT_STREQ(s.skinPaths[0].name.c_str(), "/skins/a.obj");
    EXPECT_STREQ(s.skinPaths[1].name.c_str(), "/base/\"b.obj\"");
    EXPECT_STREQ(s.skinPaths[2].name.c_str(), "/c.obj");
    // A quoted token containing a space is taken as one path and refused as a whole.
    check({{H11 + ":skin \"a b\"\n",
            {"Line 3:  Invalid skin path '\"a b\"' in :skin section.", "Unable to read :skin section."}}});
}

// The section readers called on their own, with the roots and bones read so far (the
// skeleton's arrays), as the section loop calls them after a keyword line.
TEST_F(AsfReader, SectionReadersOverTheRootsAndBonesReadSoFar) {
    // Version 2.1 and a root r with id 4 give the bone reader a root to check names and ids
    // against.
    BaASFSkeleton s;  // inches and degrees
    s.versionKind = BaASFVersion21;
    auto root = std::make_unique<BaASFRoot>();
    root->name = "r";
    root->id = 4;
    s.roots.push_back(std::move(root));
    // A tokenizer set up as if the section loop had already read the keyword line. That line is
    // not in the stream, so line numbers count from the first bone line.
    auto section = [](std::istream& in) {
        auto tok = std::make_unique<BaASFTokenizer>(in);
        tok->version = 2.1f;
        tok->sectionOpen = true;  // its keyword line has been read
        return tok;
    };
    std::istringstream bonedata(bone("a", "    dof rx\n    limits (-90 90)\n") + bone("b") + ":hierarchy\n");
    asftest::Posted p;
    // Bones are appended straight to the skeleton's array, and the skeleton itself supplies the
    // units.
    BaASFReadBoneData(*section(bonedata), s.roots, s.bones, s);
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(s.bones.size(), 2u);
    EXPECT_STREQ(s.bones[1]->name.c_str(), "b");
    EXPECT_NEAR(s.bones[0]->dofs.entries[0].lower, -M_PI / 2, 1e-6);  // converted with the skeleton's units

    // Names are checked against the roots and bones given.
    const struct {
        std::string text;
        std::string message;
    } refused[] = {{bone("r"), "Line 2:  A bone cannot have the same name, \"r\", as a root."},
                   {bone("a"), "Line 2:  More than one bone is named \"a\"."},
                   {"  begin\n    id 4\n", "Line 2:  A root uses id 4."}};
    for (const auto& c : refused) {
        std::istringstream in(c.text + ":x\n");
        asftest::Posted q;
        BaASFReadBoneData(*section(in), s.roots, s.bones, s);
        EXPECT_EQ(q.texts(), Texts{c.message}) << c.text;
        EXPECT_EQ(s.bones.size(), 2u) << c.text;
    }

    // The hierarchy reader links the given arrays. a hangs from root r with no parent bone, and b
    // becomes a's child and firstChild.
    std::istringstream hierarchy("  begin\n    r a\n    a b\n  end\n");
    asftest::Posted h;
    BaASFReadHierarchy(*section(hierarchy), s.roots, s.bones);
    EXPECT_EQ(h.texts(), Texts{});
    EXPECT_EQ(s.bones[0]->root, s.roots[0].get());
    EXPECT_EQ(s.bones[0]->parentBone, nullptr);
    EXPECT_EQ(s.bones[1]->parentBone, s.bones[0].get());
    EXPECT_EQ(s.bones[0]->firstChild, s.bones[1].get());

    // Version 1.1 skin paths into the toolkit's array: appended after what it held.
    BtDArray<BtPath> paths;
    // The array holds one empty entry beforehand. The two paths read are appended after it and
    // joined to "/base".
    paths.setCount(1);
    std::istringstream skin("one.obj sub/two.obj\n:x\n");
    asftest::Posted k;
    BaASFReadSkinPaths(*section(skin), paths, BtStr("/base"));
    EXPECT_EQ(k.texts(), Texts{});
    ASSERT_EQ(paths.count, 3);
    EXPECT_TRUE(paths.data[0].name.isNull());
    EXPECT_STREQ(paths.data[1].name.c_str(), "/base/one.obj");
    EXPECT_STREQ(paths.data[2].name.c_str(), "/base/sub/two.obj");
}

// The same readers over arrays of node pointers that the caller owns: the bones read are
// appended and become the caller's, a bone that fails is deleted, the bones before it stay.
TEST_F(AsfReader, SectionReadersOverArraysOfNodePointers) {
    // This skeleton is used only for its units. The roots and bones are raw pointers owned by the
    // test and deleted at the end.
    BaASFSkeleton units;  // inches and degrees
    BtDArray<BaASFRoot*> roots;
    BtDArray<BaASFBone*> bones;
    roots.append(new BaASFRoot);
    roots.data[0]->name = "r";
    roots.data[0]->id = 4;
    // The same tokenizer setup as in the previous test: version 2.1, with the keyword line taken
    // as already read.
    auto section = [](std::istream& in) {
        auto tok = std::make_unique<BaASFTokenizer>(in);
        tok->version = 2.1f;
        tok->sectionOpen = true;
        return tok;
    };
    std::istringstream bonedata(bone("a", "    dof rx\n    limits (-90 90)\n") + bone("b") + ":hierarchy\n");
    asftest::Posted p;
    BaASFReadBoneData(*section(bonedata), roots, bones, units);
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(bones.count, 2);
    EXPECT_STREQ(bones.data[0]->name.c_str(), "a");
    EXPECT_STREQ(bones.data[1]->name.c_str(), "b");
    EXPECT_NEAR(bones.data[0]->dofs.entries[0].lower, -M_PI / 2, 1e-6);

    // A second section: "c" is kept, the bone named like a root is refused and deleted.
    std::istringstream more(bone("c") + bone("r") + ":x\n");
    asftest::Posted q;
    BaASFReadBoneData(*section(more), roots, bones, units);
    ASSERT_FALSE(q.texts().empty());
    EXPECT_EQ(q.texts().back(), "Line 8:  A bone cannot have the same name, \"r\", as a root.");
    ASSERT_EQ(bones.count, 3);
    EXPECT_STREQ(bones.data[2]->name.c_str(), "c");

    // A root line may list several bones: both a and c hang from r.
    std::istringstream hierarchy("  begin\n    r a c\n    a b\n  end\n");
    asftest::Posted h;
    BaASFReadHierarchy(*section(hierarchy), roots, bones);
    EXPECT_EQ(h.texts(), Texts{});
    EXPECT_EQ(bones.data[0]->root, roots.data[0]);
    EXPECT_EQ(bones.data[2]->root, roots.data[0]);
    EXPECT_EQ(bones.data[1]->parentBone, bones.data[0]);
    EXPECT_EQ(bones.data[0]->firstChild, bones.data[1]);

    // The readers left the bones to the caller, so the caller frees them along with the root it
    // created.
    for (int i = 0; i < bones.count; ++i) delete bones.data[i];
    for (int i = 0; i < roots.count; ++i) delete roots.data[i];
}

// The readers given a text of the skeleton they read into (which the read clears) use it
// as they would a separate copy.
TEST_F(AsfReader, PathAndDirectoryHeldByTheSkeletonItself) {
    BaASFSkeleton s;
    s.name = "/own/dir";
    std::istringstream in(H11 + ":skin rel.obj\n");
    asftest::Posted p;
    // The skeleton's own name is passed as the base directory to a read that clears the skeleton.
    // The path still resolves under "/own/dir", so the directory was taken from the text before
    // the clear.
    s.read(in, s.name);
    EXPECT_EQ(p.texts(), Texts{});
    ASSERT_EQ(s.skinPaths.size(), 1u);
    EXPECT_STREQ(s.skinPaths[0].name.c_str(), "/own/dir/rel.obj");

    asftest::Scratch dir;
    const std::string bad = dir.path("bad.asf");
    std::ofstream(bad) << ":version 1.1\n:unknown\n";
    BaASFSkeleton t;
    // The skeleton's name string is also the path given to load. The failure message still quotes
    // the full file path.
    t.name = bad.c_str();
    asftest::Posted q;
    t.load(t.name.c_str());
    ASSERT_FALSE(q.texts().empty());
    EXPECT_EQ(q.texts().back(), "Unable to read '" + bad + "'.");
}

// The section-end token holds a control character; a message that quotes the token found
// where a value was due shows it as nothing, not as that character.
TEST_F(AsfReader, AKeywordLineWhereAValueWasDueIsQuotedAsNothing) {
    const std::string S = H11 + ":root\n  axis xyz\n  order tx\n:bonedata\n" + bone("a");  // 12 lines
    // The token at a section keyword is quoted as empty. This covers a missing version value, a
    // missing "begin", a missing bone name and a name keyword with no value, each reported on the
    // keyword's line.
    check({
        {":version\n:name x\n", {"Invalid number.", "Line 2:  Invalid value \"\" for :version."}},
        {S + ":hierarchy\n:skin\n",
         {"Line 14:  Expected 'begin' keyword in :hierarchy section, got ''.", "Unable to read :hierarchy section."}},
        {S + ":hierarchy\n  begin\n    root a\n:skin\n",
         {"Line 16:  Unable to find bone named \"\".", "Unable to read :hierarchy section."}},
        {H21 + ":bonedata\n  begin\n    name\n:hierarchy\n",
         {"Line 10:  Unexpected '' encountered in :bonedata section.", "Unable to read :bonedata section."}},
    });
}

TEST_F(AsfReader, AnEarlierErrorChangesNothing) {
    // An error already posted before the read does not make a good file fail. readText returns no
    // messages and both roots are kept.
    BtError("Something earlier.");
    BaASFSkeleton s;
    EXPECT_EQ(readText(s, asftest::fileText(asftest::dataPath("two_roots21.asf"))), Texts{});
    EXPECT_EQ(s.roots.size(), 2u);
}

TEST_F(AsfReader, LongReadsCanBeCanceled) {
    // A cancel callback that always answers true stops the read inside :bonedata, leaving no
    // bones. The callback is reset before the checks so later tests read normally.
    BtCancelCallback = [](std::intptr_t) { return true; };
    BaASFSkeleton s;
    Texts got = readText(s, asftest::fileText(asftest::dataPath("01.asf")));
    BtCancelCallback = nullptr;
    EXPECT_EQ(got, (Texts{"Canceled.", "Unable to read :bonedata section."}));
    EXPECT_TRUE(s.bones.empty());
}

TEST_F(AsfReader, AnUnknownWorkingDirectoryIsAnError) {
    // In a child, whose working directory is removed under it.
    asftest::Scratch dir;
    std::string gone = dir.path("gone");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        mkdir(gone.c_str(), 0700);
        // ok stays true only if entering and then removing the directory both worked.
        bool ok = chdir(gone.c_str()) == 0 && rmdir(gone.c_str()) == 0;
        BaASFSkeleton s;
        // An empty base directory makes the relative skin path depend on the working directory,
        // which can no longer be resolved.
        Texts got = readText(s, H11 + ":skin relative.obj\n", BtStr());
        ok = ok && got == Texts{"Line 3:  Could not get absolute path of current working directory.",
                                "Unable to read :skin section."};
        // The child cannot report through the parent's test framework, so it prints the messages
        // it received on a mismatch.
        if (!ok)
            for (const std::string& t : got) fprintf(stderr, "%s\n", t.c_str());
        // _exit ends the child without running exit handlers, and the exit status carries the
        // result.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The test passes only if the child exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(AsfReader, LoadNamesTheFile) {
    asftest::Posted p;
    BaASFSkeleton s;
    std::string missing = asftest::dataPath("missing.asf");
    // A missing file must post at least one message.
    s.load(missing.c_str());
    ASSERT_FALSE(p.texts().empty());
    asftest::Scratch dir;
    std::string bad = dir.path("bad.asf");
    std::ofstream(bad) << ":version 3\n:name x\n";
    asftest::Posted q;
    s.load(bad.c_str());
    // An unsupported version posts its own message, and load then adds one naming the file.
    EXPECT_EQ(q.texts(), (Texts{"ASF version 3.00 is not supported.", "Unable to read '" + bad + "'."}));
}

// A load that fails leaves a skeleton loaded before as it was: a missing file, a refused
// version, a file cut off part-way.
TEST_F(AsfReader, AFailedLoadLeavesTheSkeletonAsItWas) {
    const std::string good = asftest::dataPath("small11.asf");
    // A skeleton's state is compared through its written text.
    auto written = [](const BaASFSkeleton& s) {
        std::ostringstream out;
        s.write(out);
        return out.str();
    };
    asftest::Scratch dir;
    const std::string text = asftest::fileText(good);
    const std::string cut = dir.path("cut.asf"), refused = dir.path("v3.asf");
    ASSERT_NE(text.find("limits"), std::string::npos);
    // Keeps 10 characters from the start of the first "limits", so the file ends partway through
    // that bone's limit line.
    std::ofstream(cut) << text.substr(0, text.find("limits") + 10);  // inside a bone's limits
    std::ofstream(refused) << ":version 3\n:name x\n";
    // Three ways to fail: a missing file, an unsupported version and a file cut short.
    for (const std::string& failing : {dir.path("missing.asf"), refused, cut}) {
        SCOPED_TRACE(failing);
        BaASFSkeleton s;
        // Cleared so that BtHasGlobalError reflects only this round's loads.
        BtGlobalMessages.clear();
        s.load(good.c_str());
        ASSERT_FALSE(BtHasGlobalError());
        const std::string before = written(s);
        ASSERT_FALSE(s.bones.empty());
        s.load(failing.c_str());
        EXPECT_TRUE(BtHasGlobalError());
        // After the failed load, the written text must match what the good load produced.
        EXPECT_EQ(written(s), before);
    }
    // Clears the errors posted here so that later tests do not see them.
    BtGlobalMessages.clear();
}

}  // namespace
