// Bodies: the 'X' record, the dump, the tree links and the element lists.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/line.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/crlf_test_util.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tmesh.h"

namespace {

class BodyTest : public ElementTest {};

// The model reader consumes the letter and the rest of its line.
bool ReadRecord(BaBodyObj& b, std::istream& in) {
    // Skips the whole letter line, as the model reader does before it calls read(), so that read()
    // starts on the name line.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    return b.read(in);
}

// Wraps literal record text in a stream so that the cases below can be written as strings.
bool ReadRecord(BaBodyObj& b, const std::string& text) {
    std::istringstream in(text);
    return ReadRecord(b, in);
}

// Writes to a fresh stream. A failed write shows up as a test failure through EXPECT_TRUE, and the
// text written up to that point is still returned.
std::string Written(const BaBodyObj& b) {
    std::ostringstream out;
    EXPECT_TRUE(b.write(out));
    return out.str();
}

// This is the exact text written for a body with no parent link: the letter line, then name, id, a
// placeholder parent name and the stored parent id, then four matrix rows in fixed six-decimal
// form. The first three rows are the rotation part and the last is the translation.
const char kUnlinked[] =
    "   X\n"
    " Upper_Arm\n"
    " 5\n"
    " <NOT_YET_ASSIGNED>\n"
    " 2\n"
    "  1.000000  0.000000  0.000000\n"
    "  0.000000  0.000000  -1.000000\n"
    "  0.000000  1.000000  0.000000\n"
    "  0.250000  -2.000000  10.500000\n";

TEST_F(BodyTest, RecordRoundTrip) {
    BaBody b;
    ASSERT_TRUE(ReadRecord(b, kUnlinked));
    EXPECT_EQ(b.name(), "Upper_Arm");
    EXPECT_EQ(b.id(), 5);
    EXPECT_EQ(b.parentId(), 2);
    // Text row r, column c lands in m[r][c]: the -1 in the second row is m[1][2], and the
    // translation's 10.5 is m[3][2]. The fourth column is not in the text, and m[3][3] comes back
    // as 1 and m[0][3] as 0.
    EXPECT_EQ(b.baseFrame().m[1][2], -1.0f);
    EXPECT_EQ(b.baseFrame().m[3][2], 10.5f);
    EXPECT_EQ(b.baseFrame().m[3][3], 1.0f);
    EXPECT_EQ(b.baseFrame().m[0][3], 0.0f);

    std::ostringstream out;
    // write() prints six decimals even though the caller chose a precision of 3. Afterwards the
    // precision is back at 3, but the fixed flag stays set.
    out.precision(3);
    ASSERT_TRUE(b.write(out));
    EXPECT_EQ(out.str(), kUnlinked);
    EXPECT_EQ(out.precision(), 3);                    // restored
    EXPECT_TRUE(out.flags() & std::ios_base::fixed);  // left set

    BaBody crlf;
    // The WithCrLf form of the record must give the same name and parent id and must write back
    // exactly as kUnlinked, so no carriage return stays in the name.
    ASSERT_TRUE(ReadRecord(crlf, WithCrLf(kUnlinked)));
    EXPECT_EQ(crlf.name(), "Upper_Arm");
    EXPECT_EQ(crlf.parentId(), 2);
    EXPECT_EQ(Written(crlf), kUnlinked);
}

TEST_F(BodyTest, LinkedParentIsWrittenByName) {
    BaBody parent, child;
    parent.setName("Torso");
    parent.setId(2);
    child.setName("Head");
    child.setId(3);
    child.setParentId(99);  // the link wins over the stored id
    child.setParent(&parent);
    // With a link, the parent line holds the parent's name and the parent's id (2, not the stored
    // 99). A body whose frame was never set writes the identity rows.
    EXPECT_EQ(Written(child),
              "   X\n Head\n 3\n Torso\n 2\n"
              "  1.000000  0.000000  0.000000\n"
              "  0.000000  1.000000  0.000000\n"
              "  0.000000  0.000000  1.000000\n"
              "  0.000000  0.000000  0.000000\n");
}

TEST_F(BodyTest, NameLinesAreTrimmed) {
    BaBodyObj b;
    // Spaces, tabs and the trailing carriage return around the name are dropped, but the space
    // inside "Left Hand" is kept.
    ASSERT_TRUE(ReadRecord(b, "X\n \t Left Hand \t\r\n 4\n P\n 1\n 1 0 0 0 1 0 0 0 1 0 0 0\n"));
    EXPECT_EQ(b.name(), "Left Hand");
    BaBodyObj empty;
    ASSERT_TRUE(ReadRecord(empty, "X\n\n 4\n P\n 1\n 1 0 0 0 1 0 0 0 1 0 0 0\n"));
    // An empty name line gives an empty name that is not null; NamesThatWouldNotReadBack relies on
    // this when it writes "" as a valid name.
    EXPECT_FALSE(empty.name().isNull());
    EXPECT_EQ(empty.name(), "");
}

TEST_F(BodyTest, LongParentNameLineIsSkippedWhole) {
    std::ifstream in(VARNEL_TEST_DATA_DIR "/body_long_parent.txt");
    ASSERT_TRUE(in);
    BaBodyObj b;
    // The parent name line is skipped to its end whatever its length, so the id, parent id and
    // rows after it still read correctly.
    ASSERT_TRUE(ReadRecord(b, in));
    EXPECT_EQ(b.name(), "Forearm");
    EXPECT_EQ(b.id(), 5);
    EXPECT_EQ(b.parentId(), 2);
    EXPECT_EQ(b.baseFrame().m[3][1], -2.0f);
    // A successful read posts no message at all.
    EXPECT_FALSE(BtGlobalMessages.hasMessages());
}

TEST_F(BodyTest, EveryReadErrorMessage) {
    // Each input stops one field early and must fail with exactly that field's message. The matrix
    // case has 11 of the 12 numbers, and the parent name line does not count as a field of its
    // own.
    const std::pair<const char*, const char*> cases[] = {
        {"X\n", "Unable to read name."},
        {"X\n Arm\n", "Unable to read id."},
        {"X\n Arm\n 3\n Torso\n", "Unable to read parent id."},
        {"X\n Arm\n 3\n Torso\n 1\n 1 0 0 0 1 0 0 0 1 0 0", "Unable to read matrix."},
    };
    for (const auto& c : cases) {
        // Cleared on each pass so that GlobalTexts holds only this case's message.
        BtGlobalMessages.clear();
        BaBodyObj b;
        EXPECT_FALSE(ReadRecord(b, c.first)) << c.first;
        EXPECT_EQ(GlobalTexts(), std::vector<std::string>{c.second}) << c.first;
    }
}

TEST_F(BodyTest, ShortWritesAndTruncatedReadsFail) {
    BaBodyObj b;
    ASSERT_TRUE(ReadRecord(b, kUnlinked));
    ExpectEveryShortWriteFails(kUnlinked, [&](std::ostream& out) { return b.write(out); });
    // Dropping 5 characters removes "   X\n" (three spaces, the letter and the newline), because
    // read() expects to start after the letter line.
    const std::string body = std::string(kUnlinked).substr(5);  // past the letter's line
    ExpectEveryTruncationFails(body, [](std::istream& in) {
        BaBodyObj r;
        return r.read(in);
    });

    // With a linked parent, the written text holds "Torso" instead of the placeholder, so short
    // writes are checked against that longer text too.
    BaBodyObj parent;
    parent.setName("Torso");
    b.setParent(&parent);
    std::ostringstream ref;
    ASSERT_TRUE(b.write(ref));
    ExpectEveryShortWriteFails(ref.str(), [&](std::ostream& out) { return b.write(out); });

    BaBodyObj unnamed;
    std::ostringstream out;
    // A body whose name was never set writes nothing useful and fails with the name-and-id
    // message, the same message as the null-name case below.
    EXPECT_FALSE(unnamed.write(out));
    EXPECT_EQ(NewestText(), "Unable to write name and id.");
}

// A name line the reader would give back otherwise (its own name, or the linked parent's
// name line that it skips) is refused before anything is written.
TEST_F(BodyTest, NamesThatWouldNotReadBackAreRefusedWithNothingWritten) {
    struct Case {
        std::string name, parentName;
        bool nullName, nullParentName;
        std::string message;  // empty: written and read back the same
    };
    // The message names the id of the body whose name is bad: 3 for this body, 2 for its parent.
    // The parent's " Torso " passes because the reader skips that line whole, and an empty but set
    // name reads back as empty.
    const std::vector<Case> cases = {
        {"", "Torso", true, false, "Unable to write name and id."},
        {"Arm", "", false, true, "Unable to write parent name."},
        {"Up\nArm", "Torso", false, false,
         "The name \"Up\nArm\" of body 3 cannot be written: the v1 reader ends a body name at its line end."},
        {" Arm", "Torso", false, false,
         "The name \" Arm\" of body 3 cannot be written: the v1 reader drops the white space around a body name."},
        {"Arm\t", "Torso", false, false,
         "The name \"Arm\t\" of body 3 cannot be written: the v1 reader drops the white space around a body "
         "name."},
        {"Arm", "Tor\nso", false, false,
         "The name \"Tor\nso\" of body 2 cannot be written: the v1 reader ends a body name at its line end."},
        {"Upper Arm", " Torso ", false, false, ""},
        {"", "Torso", false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " under " + c.parentName);
        BtGlobalMessages.clear();
        BaBodyObj parent, b;
        if (!c.nullParentName) parent.setName(BtStr(c.parentName.c_str()));
        parent.setId(2);
        if (!c.nullName) b.setName(BtStr(c.name.c_str()));
        b.setId(3);
        b.setParent(&parent);
        std::ostringstream out;
        if (!c.message.empty()) {
            EXPECT_FALSE(b.write(out));
            // A refused name leaves the stream failed and empty, so no partial record is ever
            // written.
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_EQ(NewestText(), c.message);
            continue;
        }
        ASSERT_TRUE(b.write(out));
        BaBodyObj back;
        // The read-back parent id of 2 comes from the link, because no parent id was ever stored
        // on b.
        ASSERT_TRUE(ReadRecord(back, out.str())) << NewestText();
        EXPECT_EQ(std::string(back.name().c_str()), c.name);
        EXPECT_EQ(back.parentId(), 2);
    }
}

TEST_F(BodyTest, EveryWriteErrorMessage) {
    BaBodyObj parent, b;
    parent.setName("Torso");
    parent.setId(2);
    b.setName("Arm");
    b.setId(3);
    b.setParent(&parent);
    const std::string full = Written(b);
    auto write = [&](std::ostream& out) { return b.write(out); };
    // Returns an offset one past the start of the piece, so the stream stops inside that field.
    // For " 3\n" only the leading space is accepted, and the id write fails.
    auto cutIn = [&](const char* piece) { return full.find(piece) + 1; };
    using Texts = std::vector<std::string>;
    // A cut at 0 and a cut inside the id give the same message, because name and id are reported
    // together.
    EXPECT_EQ(MessagesAfterCut(0, write), Texts{"Unable to write name and id."});
    EXPECT_EQ(MessagesAfterCut(cutIn(" 3\n"), write), Texts{"Unable to write name and id."});
    EXPECT_EQ(MessagesAfterCut(cutIn(" Torso"), write), Texts{"Unable to write parent name."});
    EXPECT_EQ(MessagesAfterCut(cutIn(" 2\n"), write), Texts{"Unable to write parent id."});
    // Row r starts r newlines after the first row. An offset of +3 lets "  1" (or "  0") through
    // and cuts inside the row's first number, and the messages count rows from 1.
    const size_t rows = full.find("  1.000000");
    for (int r = 0; r < 4; ++r) {
        size_t at = rows;
        for (int k = 0; k < r; ++k) at = full.find('\n', at) + 1;
        EXPECT_EQ(MessagesAfterCut(at + 3, write),
                  Texts{"Unable to write transformation row " + std::to_string(r + 1) + "."});
    }
    // The stream keeps its precision also after a failed row.
    LimitedBuf buf(rows + 3);
    std::ostream out(&buf);
    out.precision(2);
    EXPECT_FALSE(b.write(out));
    EXPECT_EQ(out.precision(), 2);
}

TEST_F(BodyTest, Dump) {
    BaBodyObj parent, a, c;
    parent.setName("Torso");
    parent.setId(1);
    a.setName("ArmL");
    c.setName("ArmR");
    for (BaBodyObj* child : {&a, &c}) {
        parent.addChild(child);
        child->setParent(&parent);
    }
    // The id is changed after the children were linked. Each child's parent id follows the link,
    // so ArmL's dump shows 2.
    parent.setId(2);
    std::ostringstream out;
    out << parent;
    std::ostringstream frame;
    BtPrintCoordSystem(BtCoordSystem::identity, frame);
    // The dump shows a -1 parent id and "[parent unassigned]" for an unlinked body, and -1 for an
    // id that was never set. The children are comma-joined with no trailing comma, and a leaf
    // prints an empty line there.
    EXPECT_EQ(out.str(),
              "---\nName:\tTorso\nId:\t2\nParent Id:\t-1\nParent Name:\t[parent unassigned]\n"
              "Num Children:\t2\nArmL,ArmR\n" +
                  frame.str() + "\n");
    std::ostringstream leaf;
    leaf << a;
    EXPECT_EQ(leaf.str(),
              "---\nName:\tArmL\nId:\t-1\nParent Id:\t2\nParent Name:\tTorso\n"
              "Num Children:\t0\n\n" +
                  frame.str() + "\n");
    BaBodyObj nameless;
    std::ostringstream none;
    none << nameless;
    // A body whose name was never set dumps its name as NULL.
    EXPECT_EQ(none.str().substr(0, 15), "---\nName:\tNULL\n");
}

TEST_F(BodyTest, TreeLinks) {
    BaBodyObj root, torso, a, b, c;
    root.setId(0);
    torso.setId(1);
    BaBodyObj* kids[] = {&a, &b, &c};
    for (BaBodyObj* k : kids) {
        torso.addChild(k);
        k->setParent(&torso);
    }
    torso.setParent(&root);
    root.addChild(&torso);
    // The children report 7 after this late setId, so a linked child's parentId is read through
    // its parent rather than stored.
    torso.setId(7);
    EXPECT_EQ(a.parentId(), 7);
    EXPECT_EQ(c.parentId(), 7);

    // isDescendantOf climbs the parent links and is strict: a body is not its own descendant, and
    // the walk never looks downwards.
    EXPECT_TRUE(a.isDescendantOf(&torso));
    EXPECT_TRUE(a.isDescendantOf(&root));
    EXPECT_FALSE(a.isDescendantOf(&a));
    EXPECT_FALSE(torso.isDescendantOf(&a));
    EXPECT_FALSE(root.isDescendantOf(&torso));

    // Removing the middle child keeps a before c. Unlike removePolygonAt, nothing is swapped in
    // from the end, and a body that is not a child is ignored.
    torso.removeChild(&b);
    ASSERT_EQ(torso.childCount(), 2);
    EXPECT_EQ(torso.child(0), &a);
    EXPECT_EQ(torso.child(1), &c);
    BaBodyObj stranger;
    torso.removeChild(&stranger);
    EXPECT_EQ(torso.childCount(), 2);

    // A parent loop without the root ends the walk instead of running for ever.
    BaBodyObj x, y, z, other;
    x.setId(1);
    y.setId(2);
    z.setId(3);
    x.setParent(&y);
    y.setParent(&z);
    z.setParent(&y);
    EXPECT_FALSE(x.isDescendantOf(&other));
    // z is met on the second step of the walk, before the y and z loop repeats.
    EXPECT_TRUE(x.isDescendantOf(&z));
}

TEST_F(BodyTest, CopyBodyNode) {
    BaBody source;
    source.setName("Neck");
    source.setId(4);
    source.setParentId(3);
    source.setScale(2.0f);
    BtCoordSystem frame = BtCoordSystem::identity;
    frame.m[3][0] = 1.5f;
    source.setBaseCoordSystem(frame);
    BaBodyObj child;
    BaBodyObj target;
    target.addChild(&child);
    // The name, id, parent id and frame are copied, but the scale stays at the target's 1.0. The
    // target's existing child then takes the new id 4 as its parent id.
    BaCopyBodyNode(source, target);
    EXPECT_EQ(target.name(), "Neck");
    EXPECT_EQ(target.id(), 4);
    EXPECT_EQ(target.parentId(), 3);
    EXPECT_EQ(target.baseFrame().m[3][0], 1.5f);
    EXPECT_EQ(target.scale(), 1.0f);
    EXPECT_EQ(child.parentId(), 4);

    // The copy constructor does copy the scale, but not the parent link.
    BaBody copy(source);
    EXPECT_EQ(copy.name(), "Neck");
    EXPECT_EQ(copy.scale(), 2.0f);
    EXPECT_EQ(copy.parent(), nullptr);
}

TEST_F(BodyTest, SlotGrowth) {
    BaBody b;
    BaPolygon polygons[101];
    // Polygon slots grow 100 at a time: the 101st polygon takes the slot vector from 100 to 200,
    // and the unused slots are null.
    for (int i = 0; i < 100; ++i) b.addPolygon(&polygons[i]);
    EXPECT_EQ(b.polygons().size(), 100u);
    b.addPolygon(&polygons[100]);
    EXPECT_EQ(b.polygons().size(), 200u);
    EXPECT_EQ(b.numPolygons(), 101u);
    EXPECT_EQ(b.polygons()[150], nullptr);

    BaBone bones[2];
    b.addBone(&bones[0]);
    b.addBone(&bones[1]);
    // Bones get one slot each, and textured polygons grow 50 at a time.
    EXPECT_EQ(b.boneList.slots.size(), 2u);

    BaTexturedPolygon tp;
    b.addTexturedPolygon(&tp);
    EXPECT_EQ(b.texturedPolygons().size(), 50u);

    BaBody many;
    std::vector<BaPolygon*> v(250, &polygons[0]);
    // A bulk add of 250 rounds the slots up to 300, and 60 textured polygons round up to 100.
    many.addPolygons(v);
    EXPECT_EQ(many.polygons().size(), 300u);
    EXPECT_EQ(many.numPolygons(), 250u);
    std::vector<BaTexturedPolygon*> t(60, &tp);
    many.addTexturedPolygons(t);
    EXPECT_EQ(many.texturedPolygons().size(), 100u);

    // trim cuts the slots down to the count (250). setPolygons replaces the list, and
    // clearPolygons leaves no slots at all.
    many.trim();
    EXPECT_EQ(many.polygons().size(), 250u);
    many.setPolygons(std::vector<BaPolygon*>{&polygons[1], &polygons[2]});
    EXPECT_EQ(many.numPolygons(), 2u);
    many.clearPolygons();
    EXPECT_EQ(many.polygons().size(), 0u);
}

// Each add-many helper handed the body's own slot vector, untrimmed (60 used slots and
// the rest null), appends what it appends from a separate copy of that vector.
TEST_F(BodyTest, AddManyGivenItsOwnSlotsAddsACopy) {
    // list returns a body's slot vector and its count. From that pair the vector type and the
    // element type T are deduced, so one test body serves all four lists.
    const auto run = [](const char* label, auto list, auto addMany) {
        SCOPED_TRACE(label);
        using Slots = decltype(list(std::declval<BaBody&>()));
        using Vec = std::remove_reference_t<typename Slots::first_type>;
        using T = std::remove_pointer_t<typename Vec::value_type>;
        std::vector<T> elements(60);
        BaBody own, separate;
        // Both bodies get the 60 elements one at a time, so they hold identical untrimmed slot
        // vectors with null slots at the end.
        for (BaBody* b : {&own, &separate})
            for (T& e : elements) addMany(*b, std::vector<T*>{&e});
        const std::vector<T*> copy = list(separate).first;
        addMany(separate, copy);
        // This passes the body's own slot vector, which the add can grow while it reads. The
        // result must match the separate body, which was given a copy.
        addMany(own, list(own).first);
        EXPECT_EQ(list(own).first, list(separate).first);
        EXPECT_EQ(list(own).second, list(separate).second);
    };
    // The slot vector and the count of one list, as a caller reaches them.
    const auto slotsOf = [](auto& l) { return std::pair<decltype(l.slots)&, uint64_t>(l.slots, l.count); };
    run("polygons", [&](BaBody& b) { return slotsOf(b.polygonList); },
        [](BaBody& b, const std::vector<BaPolygon*>& v) { b.addPolygons(v); });
    run("textured polygons", [&](BaBody& b) { return slotsOf(b.texturedPolygonList); },
        [](BaBody& b, const std::vector<BaTexturedPolygon*>& v) { b.addTexturedPolygons(v); });
    run("triangle meshes", [&](BaBody& b) { return slotsOf(b.tmeshList); },
        [](BaBody& b, const std::vector<BaTMesh*>& v) { b.addTMeshes(v); });
    run("textured triangle meshes", [&](BaBody& b) { return slotsOf(b.texturedTMeshList); },
        [](BaBody& b, const std::vector<BaTexturedTMesh*>& v) { b.addTexturedTMeshes(v); });
}

TEST_F(BodyTest, RemovePolygons) {
    BaBody b;
    BaPolygon p[4];
    b.setPolygons({&p[0], &p[1], &p[2], &p[3]});
    // Removing index 1 moves the last polygon into the hole: [0,1,2,3] becomes [0,3,2]. Removing
    // p[0] then gives [2,3].
    b.removePolygonAt(1);
    ASSERT_EQ(b.numPolygons(), 3u);
    EXPECT_EQ(b.polygons()[1], &p[3]);  // the last one moved in
    b.removePolygon(&p[0]);
    ASSERT_EQ(b.numPolygons(), 2u);
    EXPECT_EQ(b.polygons()[0], &p[2]);
    BaPolygon stranger;
    b.removePolygon(&stranger);
    // A pointer that is not in the list and an index past the count both leave the list unchanged.
    b.removePolygonAt(5);
    EXPECT_EQ(b.numPolygons(), 2u);
    b.removePolygonAt(1);
    b.removePolygonAt(0);
    EXPECT_EQ(b.numPolygons(), 0u);
    // Once the count reaches zero the slot vector is emptied too.
    EXPECT_TRUE(b.polygons().empty());

    BaTexturedPolygon tp[2];
    b.setTexturedPolygons({&tp[0], &tp[1]});
    b.removeTexturedPolygon(&tp[0]);
    ASSERT_EQ(b.numTexturedPolygons(), 1u);
    EXPECT_EQ(b.texturedPolygons()[0], &tp[1]);
}

TEST_F(BodyTest, HasGeometryCountsElementsNotSlots) {
    BaBody b;
    EXPECT_FALSE(b.hasGeometry());
    BaBone bone;
    b.addBone(&bone);
    EXPECT_FALSE(b.hasGeometry());  // bones are not geometry

    BaPolygon p;
    b.addPolygon(&p);
    EXPECT_TRUE(b.hasGeometry());
    b.removePolygon(&p);  // the untrimmed list keeps its slots
    // This forces a mesh list with a null slot but a zero count, so only the count decides
    // hasGeometry.
    b.addTMesh(nullptr);
    b.tmeshList.count = 0;
    EXPECT_GT(b.tmeshList.slots.size(), 0u);
    EXPECT_FALSE(b.hasGeometry());

    BaLine line;
    b.addLine(&line);
    EXPECT_TRUE(b.hasGeometry());
}

TEST_F(BodyTest, SetIdMovesElements) {
    BaBody b, child;
    b.setId(3);
    b.addChild(&child);
    BaPolygon p;
    p.bodyId = 3;
    p.vertices.setCount(1);
    // The second argument is the body id that the effect refers to, as the flex2 lambda below
    // reads it back.
    p.vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 3));
    BaTMesh m;
    m.bodyId = 3;
    m.vertices.setCount(1);
    m.vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 3));
    m.vertices.data[0].addEffect(new BaVertexFlex2Effect(0.5f, 4));
    BaTexturedTMesh tm;
    tm.bodyId = 3;
    BaBone bone;
    BaFlexiblePolygon fp;
    BaLine line;
    b.addPolygon(&p);
    b.addTMesh(&m);
    b.addTexturedTMesh(&tm);
    b.addBone(&bone);
    b.addFlexiblePolygon(&fp);
    b.addLine(&line);

    BaBodyObj& node = b;
    // Renaming moves the child's parent id and the bodyId of every element kind. In mesh vertices,
    // effect references to the old id 3 follow, while the reference to 4 stays.
    node.setId(8);  // through the node: the body's elements move too
    EXPECT_EQ(child.parentId(), 8);
    EXPECT_EQ(p.bodyId, 8);
    EXPECT_EQ(m.bodyId, 8);
    EXPECT_EQ(tm.bodyId, 8);
    EXPECT_EQ(bone.bodyId, 8);
    EXPECT_EQ(fp.bodyId, 8);
    EXPECT_EQ(line.bodyId, 8);
    // Reads the body id of effect e of a vertex, taking that effect to be a flex2 effect.
    auto flex2 = [](const BaVertex& v, int e) { return static_cast<BaVertexFlex2Effect*>(v.effects.data[e])->bodyId; };
    EXPECT_EQ(flex2(p.vertices.data[0], 0), 3);  // polygons keep their references
    EXPECT_EQ(flex2(m.vertices.data[0], 0), 8);  // meshes take them along
    EXPECT_EQ(flex2(m.vertices.data[0], 1), 4);

    BtList<int> ids;
    b.collectFlex2BodyIds(ids);
    // The three ids are the polygon's 3 and the mesh's 8 and 4.
    EXPECT_EQ(ids.count, 3);
    b.replaceFlex2BodyId(3, 4);
    EXPECT_EQ(flex2(p.vertices.data[0], 0), 4);
    std::vector<BaVertex*> vertices;
    // Polygon vertices come before mesh vertices. The textured mesh has no vertices, so it adds
    // none.
    b.collectVertices(vertices);
    ASSERT_EQ(vertices.size(), 2u);
    EXPECT_EQ(vertices[0], &p.vertices.data[0]);
    EXPECT_EQ(vertices[1], &m.vertices.data[0]);
}

}  // namespace
