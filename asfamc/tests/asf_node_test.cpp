// Constants, attributes, nodes and the skeleton's copies, queries, frames and bone listing.
#include "asfamc/asf_skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <type_traits>
#include <vector>

#include "asfamc/tests/asf_test_util.h"

namespace {

class AsfNode : public asftest::AsfTest {};

void addString(BaASFNode& n, const char* name, const char* value) {
    BaASFStrConst c;
    c.name = name;
    c.value = value;
    n.addConst(c);
}

TEST_F(AsfNode, AttributeTypes) {
    BaASFBone b;
    BaASFAttr a;
    a.name = "plain";
    b.addAttr(a);
    EXPECT_TRUE(b.isFloatAttr("plain"));
    EXPECT_FALSE(b.typeIsFloat("plain"));
    EXPECT_FALSE(b.isIntAttr("plain") || b.isDoubleAttr("plain") || b.isBooleanAttr("plain") ||
                 b.isStringAttr("plain"));
    addString(b, "count.type", "INT");
    EXPECT_TRUE(b.isIntAttr("count"));
    EXPECT_TRUE(b.typeIsInt("count"));
    EXPECT_FALSE(b.isFloatAttr("count"));
    addString(b, "n.type", "integer");  // a longer word is no type word
    EXPECT_FALSE(b.isIntAttr("n"));
    EXPECT_NE(b.findAttr("plain"), nullptr);
    EXPECT_EQ(b.findAttr("Plain"), nullptr);
}

TEST_F(AsfNode, Overridable) {
    BaASFRoot r;
    BaASFBooleanConst yes;
    yes.name = "w.overridable";
    yes.value = true;
    r.addConst(yes);
    EXPECT_FALSE(r.isOverridable("w"));  // the constant itself does not exist
    BaASFFloatConst w;
    w.name = "w";
    r.addConst(w);
    EXPECT_TRUE(r.isOverridable("w"));
    EXPECT_FALSE(r.isOverridable("w.overridable"));
}

// A kind of constant written against the base class: its own clone is what adding it to
// a node, copying the node and copying a list call.
class TaggedConst : public BaASFStrConst {
public:
    BaASFConst* clone() const override {
        ++clones;
        return new TaggedConst(*this);
    }
    ~TaggedConst() override { ++deleted; }
    static int clones;
    static int deleted;
};
int TaggedConst::clones = 0;
int TaggedConst::deleted = 0;

TEST_F(AsfNode, CloneOfEveryKindRunsWhereNodesCopy) {
    TaggedConst::clones = TaggedConst::deleted = 0;
    {
        TaggedConst c;
        c.name = "tag";
        c.value = "v";
        BaASFBone b;
        b.addConst(c);
        EXPECT_EQ(TaggedConst::clones, 1);
        BaASFBone copy(b);
        EXPECT_EQ(TaggedConst::clones, 2);
        ASSERT_EQ(copy.constants.size(), 1u);
        EXPECT_NE(dynamic_cast<TaggedConst*>(copy.constants[0].get()), nullptr);

        // The list-of-pointers forms: `to` owns and loses what it held, nulls stay nulls.
        BtList<BaASFConst*> from, to;
        from.append(&c);
        from.append(nullptr);
        to.append(new TaggedConst(c));
        const int deletedBefore = TaggedConst::deleted;
        BaASFCopyConstList(to, from);
        EXPECT_EQ(TaggedConst::deleted, deletedBefore + 1);
        ASSERT_EQ(to.count, 2);
        BtListIterator<BaASFConst*> it(to);
        ASSERT_NE(dynamic_cast<TaggedConst*>(*it), nullptr);
        EXPECT_NE(*it, static_cast<BaASFConst*>(&c));
        EXPECT_STREQ(static_cast<BaASFStrConst*>(*it)->value.c_str(), "v");
        ++it;
        EXPECT_EQ(*it, nullptr);
        to.deleteAll();

        BaASFAttr a;
        a.name = "x";
        BtList<BaASFAttr*> attrsFrom, attrsTo;
        attrsFrom.append(&a);
        attrsFrom.append(nullptr);
        attrsTo.append(new BaASFAttr(a));
        BaASFCopyAttrList(attrsTo, attrsFrom);  // appends: `to` is not emptied first
        ASSERT_EQ(attrsTo.count, 3);
        BtListIterator<BaASFAttr*> at(attrsTo);
        ++at;
        ASSERT_NE(*at, nullptr);
        EXPECT_NE(*at, &a);
        EXPECT_STREQ((*at)->name.c_str(), "x");
        ++at;
        EXPECT_EQ(*at, nullptr);
        BaASFCopyAttrList(attrsTo, attrsTo);  // a list appended to itself ends, doubled
        EXPECT_EQ(attrsTo.count, 6);
        attrsTo.deleteAll();
    }
    // Every clone, the constant `to` held and the original: nothing leaked, nothing twice.
    EXPECT_EQ(TaggedConst::clones, 3);
    EXPECT_EQ(TaggedConst::deleted, TaggedConst::clones + 2);
}

TEST_F(AsfNode, ConstantFieldsAndKindTests) {
    BaASFFloatConst f;
    EXPECT_FALSE(f.mark);
    EXPECT_EQ(f.reserved1, 2);
    EXPECT_EQ(f.reserved2, -1);
    EXPECT_EQ(f.reserved3, 0);
    EXPECT_EQ(f.reserved4, 0);
    EXPECT_EQ(f.low, -3.4028235e38f);
    EXPECT_EQ(f.high, 3.4028235e38f);
    // clone copies every field.
    f.name = "f";
    f.value = 1.5f;
    f.mark = true;
    f.reserved1 = 7;
    f.reserved2 = 8;
    f.reserved3 = 9;
    f.reserved4 = 10;
    f.low = -2;
    f.high = 3;
    std::unique_ptr<BaASFConst> c(f.clone());
    const auto& g = dynamic_cast<const BaASFFloatConst&>(*c);
    EXPECT_STREQ(g.name.c_str(), "f");
    EXPECT_EQ(g.value, 1.5f);
    EXPECT_TRUE(g.mark);
    EXPECT_EQ(std::vector<int>({g.reserved1, g.reserved2, g.reserved3, g.reserved4}), std::vector<int>({7, 8, 9, 10}));
    EXPECT_EQ(g.low, -2.0f);
    EXPECT_EQ(g.high, 3.0f);
    BaASFBooleanConst b;
    b.mark = true;
    std::unique_ptr<BaASFConst> bc(b.clone());
    EXPECT_TRUE(bc->mark);
    // The four further kind tests answer false for every kind.
    BaASFStrConst t;
    const std::vector<const BaASFConst*> kinds{&f, c.get(), bc.get(), &t};
    for (const BaASFConst* k : kinds) {
        EXPECT_FALSE(k->isReservedKind1());
        EXPECT_FALSE(k->isReservedKind2());
        EXPECT_FALSE(k->isReservedKind3());
        EXPECT_FALSE(k->isReservedKind4());
    }
}

// The liveness tag: set while a node lives (copies and assigned nodes included) and cleared
// by the destructor. The destroyed node is read only as the bytes of a buffer this test owns.
TEST_F(AsfNode, TagWhileAliveAndClearedByTheDestructor) {
    BaASFBone b;
    BaASFRoot r;
    EXPECT_EQ(b.tag, 0xaaabbcu);
    EXPECT_EQ(r.tag, 0xaaabbcu);
    BaASFBone copy(b);
    EXPECT_EQ(copy.tag, 0xaaabbcu);
    copy = b;
    EXPECT_EQ(copy.tag, 0xaaabbcu);
    auto tagAfterDestruction = [](auto* kind) {
        using Node = std::remove_pointer_t<decltype(kind)>;
        alignas(Node) unsigned char storage[sizeof(Node)];
        Node* node = ::new (static_cast<void*>(storage)) Node;
        addString(*node, "s", "v");
        const std::size_t offset = reinterpret_cast<unsigned char*>(&node->tag) - storage;
        EXPECT_EQ(node->tag, 0xaaabbcu);
        node->~Node();
        std::uint64_t tag = 1;
        std::memcpy(&tag, storage + offset, sizeof tag);
        return tag;
    };
    EXPECT_EQ(tagAfterDestruction(static_cast<BaASFBone*>(nullptr)), 0u);
    EXPECT_EQ(tagAfterDestruction(static_cast<BaASFRoot*>(nullptr)), 0u);
}

TEST_F(AsfNode, CopiesAreDeepAndAssignmentDoesNotDouble) {
    BaASFBone b;
    b.name = "b";
    b.bodymass = 3;
    b.cofmass = 0.5;
    addString(b, "s", "text");
    b.attributes.push_back(nullptr);
    BaASFAttr a;
    a.name = "x";
    b.addAttr(a);
    BaASFBone copy(b);
    static_cast<BaASFStrConst*>(b.findConst("s"))->value = "changed";
    EXPECT_STREQ(static_cast<BaASFStrConst*>(copy.findConst("s"))->value.c_str(), "text");
    ASSERT_EQ(copy.attributes.size(), 2u);
    EXPECT_EQ(copy.attributes[0], nullptr);
    BaASFBone twice;
    twice = b;
    twice = b;
    EXPECT_EQ(twice.constants.size(), 1u);
    EXPECT_EQ(twice.attributes.size(), 2u);
    EXPECT_EQ(twice.bodymass, 3.0f);
    EXPECT_EQ(twice.cofmass, 0.5f);
}

TEST_F(AsfNode, SkeletonCopyLinksIntoItself) {
    BaASFSkeleton s;
    asftest::readText(s, asftest::fileText(asftest::dataPath("two_roots21.asf")));
    BaASFSkeleton copy(s);
    for (const auto& b : copy.bones) {
        if (b->parentBone) {
            EXPECT_EQ(copy.findBone(b->parentBone->name.c_str()), b->parentBone);
        }
        ASSERT_NE(b->root, nullptr);
        EXPECT_EQ(copy.findRoot(b->root->name.c_str()), b->root);
    }
    EXPECT_EQ(copy.skins.size(), 2u);
    EXPECT_NE(copy.skins[0].get(), s.skins[0].get());
    int kind = s.versionKind;
    BaASFUnits units = s.units;
    EXPECT_FALSE(s.nameFlag);  // the reader clears it with a :name
    s.nameFlag = true;
    EXPECT_TRUE(BaASFSkeleton(s).nameFlag);  // copied with the header
    s.clear();
    EXPECT_TRUE(s.roots.empty() && s.bones.empty() && s.skins.empty() && s.name.isNull());
    EXPECT_EQ(s.versionKind, kind);
    EXPECT_TRUE(s.units == units);
    EXPECT_TRUE(s.nameFlag);  // kept by clear, like the version and units
    asftest::readText(s, ":version 1.1\n:name n\n:units\n");
    EXPECT_FALSE(s.nameFlag);
}

// An editor drops a bone by copying the bones it keeps into a new skeleton (copies that keep
// their links into the source) and assigning that skeleton back to the source. The links are
// found by the names of their targets, read before the source's own nodes are freed: the
// result is what the same assignment gives into a separate skeleton.
TEST_F(AsfNode, SkeletonAssignedFromItsEditedCopy) {
    BaASFSkeleton a;
    ASSERT_EQ(asftest::readText(a, asftest::fileText(asftest::dataPath("01.asf"))), std::vector<std::string>{});
    BaASFSkeleton b;
    static_cast<BaASFHeader&>(b) = a;
    for (const auto& r : a.roots) b.roots.push_back(std::make_unique<BaASFRoot>(*r));
    for (const auto& bone : a.bones)
        if (bone->name != "lfoot") b.appendBoneCopy(*bone);
    BaASFSkeleton separate;
    separate = b;
    a = b;
    ASSERT_NE(a.findBone("ltibia"), nullptr);
    EXPECT_EQ(a.findBone("ltibia")->parentBone, a.findBone("lfemur"));
    EXPECT_EQ(a.findBone("lfoot"), nullptr);
    ASSERT_EQ(a.bones.size(), separate.bones.size());
    for (size_t i = 0; i < a.bones.size(); ++i) {
        const BaASFBone& x = *a.bones[i];
        const BaASFBone& y = *separate.bones[i];
        SCOPED_TRACE(x.name.c_str());
        auto nameOf = [](const BaASFNode* n) { return n ? std::string(n->name.c_str()) : std::string("<none>"); };
        EXPECT_EQ(nameOf(x.parentBone), nameOf(y.parentBone));
        EXPECT_EQ(nameOf(x.firstChild), nameOf(y.firstChild));
        EXPECT_EQ(nameOf(x.root), nameOf(y.root));
        // Every link points into the assigned skeleton itself.
        if (x.parentBone) {
            EXPECT_EQ(x.parentBone, a.findBone(x.parentBone->name.c_str()));
        }
        if (x.firstChild) {
            EXPECT_EQ(x.firstChild, a.findBone(x.firstChild->name.c_str()));
        }
        if (x.root) {
            EXPECT_EQ(x.root, a.findRoot(x.root->name.c_str()));
        }
    }
    // The dropped bone's child links to no bone, as in the separate copy.
    ASSERT_NE(a.findBone("ltoes"), nullptr);
    EXPECT_EQ(a.findBone("ltoes")->parentBone, nullptr);
}

TEST_F(AsfNode, Queries) {
    BaASFSkeleton s;
    for (int i = 0; i < 2; ++i) {
        auto r = std::make_unique<BaASFRoot>();
        r->name = "r";
        r->id = i == 0 ? 5 : -1;
        s.roots.push_back(std::move(r));
    }
    EXPECT_EQ(s.findRoot("r"), s.roots[1].get());  // the last of equal names
    EXPECT_EQ(s.findRootById(5), s.roots[0].get());
    EXPECT_EQ(s.findRootById(-1), nullptr);
    EXPECT_EQ(s.findRootById(0), nullptr);
    EXPECT_EQ(s.highestRootId(), 5);
    EXPECT_EQ(s.highestBoneId(), 0);
    auto bone = std::make_unique<BaASFBone>();
    bone->name = "b";
    bone->root = s.roots[0].get();
    s.bones.push_back(std::move(bone));
    EXPECT_TRUE(s.hasAncestor("b", "r"));
    EXPECT_FALSE(s.hasAncestor("b", "x"));
    std::vector<BaASFBone*> children;
    s.collectRootChildren("r", children);
    EXPECT_EQ(children.size(), 1u);
    // A loop of parents ends the walk.
    s.bones[0]->parentBone = s.bones[0].get();
    EXPECT_FALSE(s.hasAncestor("b", "r"));
    std::vector<BaASFNode*> nodes;
    s.collectNodes(nodes);
    EXPECT_EQ(nodes.size(), 3u);
}

// The collecting operations append to the toolkit's lists as to vectors, in the same order.
TEST_F(AsfNode, CollectIntoLists) {
    BaASFSkeleton s;
    asftest::readText(s, asftest::fileText(asftest::dataPath("two_roots21.asf")));
    ASSERT_FALSE(s.bones.empty());
    auto same = [](const auto& vec, const auto& list) {
        std::vector<typename std::decay_t<decltype(vec)>::value_type> fromList;
        for (BtListIterator<typename std::decay_t<decltype(vec)>::value_type> it(list); it; ++it)
            fromList.push_back(*it);
        return fromList == vec;
    };
    BaASFNode* sentinel = s.roots[0].get();
    std::vector<BaASFNode*> nodes{sentinel};
    BtList<BaASFNode*> nodeList;
    nodeList.append(sentinel);  // kept: the lists are not emptied first
    s.collectNodes(nodes);
    s.collectNodes(nodeList);
    EXPECT_EQ(nodeList.count, static_cast<int>(s.roots.size() + s.bones.size()) + 1);
    EXPECT_TRUE(same(nodes, nodeList));
    nodes.clear();
    nodeList.clear();
    s.bones.back()->addAttr(BaASFAttr());
    s.collectNodesWithAttributes(nodes);
    s.collectNodesWithAttributes(nodeList);
    EXPECT_FALSE(nodes.empty());
    EXPECT_TRUE(same(nodes, nodeList));

    for (const auto& r : s.roots) {
        std::vector<BaASFBone*> bones;
        BtList<BaASFBone*> boneList;
        s.collectRootChildren(r->name, bones);
        s.collectRootChildren(r->name, boneList);
        EXPECT_FALSE(bones.empty()) << r->name.c_str();
        EXPECT_TRUE(same(bones, boneList)) << r->name.c_str();
    }
    int withChildren = 0;
    for (const auto& b : s.bones) {
        std::vector<BaASFBone*> byName, byId;
        BtList<BaASFBone*> byNameList, byIdList;
        s.collectBonesWithParent(byName, b->name.c_str());
        s.collectBonesWithParent(byNameList, b->name.c_str());
        s.collectBonesWithParentId(byId, b->id);
        s.collectBonesWithParentId(byIdList, b->id);
        EXPECT_TRUE(same(byName, byNameList)) << b->name.c_str();
        EXPECT_TRUE(same(byId, byIdList)) << b->name.c_str();
        EXPECT_EQ(byName, byId) << b->name.c_str();
        withChildren += !byName.empty();
    }
    EXPECT_GT(withChildren, 0);
}

TEST_F(AsfNode, SkinListOfPointersIsCopiedDeeply) {
    BaASFSkin skin;
    skin.name = "body";
    skin.link = "hips";
    BtList<BaASFSkin*> from, to;
    from.append(&skin);
    from.append(nullptr);
    BaASFCopySkinList(to, from);
    BaASFCopySkinList(to, to);  // appended to itself: the two entries once more
    ASSERT_EQ(to.count, 4);
    int i = 0;
    for (BtListIterator<BaASFSkin*> it(to); it; ++it, ++i) {
        if (i % 2) {
            EXPECT_EQ(*it, nullptr);
            continue;
        }
        ASSERT_NE(*it, nullptr);
        EXPECT_NE(*it, &skin);
        EXPECT_TRUE(**it == skin);
    }
    to.deleteAll();
}

TEST_F(AsfNode, DumpBones) {
    BaASFSkeleton s;
    asftest::readText(s, asftest::fileText(asftest::dataPath("scaled22.asf")));
    auto unnamed = std::make_unique<BaASFBone>();
    s.bones.push_back(std::move(unnamed));
    std::ostringstream out;
    BaASFDumpBones(s, out);
    std::string text = out.str();
    EXPECT_EQ(text.rfind("*** bone list ***\n  Bone: upper\n    id: 2\n    parent: ptr = ", 0), 0u) << text;
    EXPECT_NE(text.find(" name = upper id = 2\n*** end ***\n"), std::string::npos) << text;
}

TEST_F(AsfNode, BoneFrames) {
    BaASFBone parent;
    parent.direction = BtPoint(0, 1, 0);
    parent.length = 2;
    BaASFBone b;
    b.parentBone = &parent;
    b.axisAngles = {0, 0, static_cast<float>(M_PI / 2)};
    b.axisOrder.data[0] = 1, b.axisOrder.data[1] = 2, b.axisOrder.data[2] = 3;
    BtCoordSystem local, relative;
    BaASFBoneFrames(local, relative, b, BtCoordSystem::identity);
    // A quarter turn about z takes x to y in row-vector form.
    EXPECT_NEAR(local.m[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(relative.m[3][1], 2.0f, 1e-6);
    EXPECT_NEAR(relative.m[3][0], 0.0f, 1e-6);
}

// The angles of an axis rotation in an array: its first three entries; missing ones are 0.
TEST_F(AsfNode, AxisMatrixFromAnArray) {
    BtArray<int> order(3, 0);
    order.data[0] = 3, order.data[1] = 1, order.data[2] = 2;
    BtArray<float> angles(3, 0.0f);
    angles.data[0] = 0.3f, angles.data[1] = -1.1f, angles.data[2] = 0.7f;
    BtMatrix3x3 fromArray, fromFixed;
    BaASFAxisMatrix(fromArray, angles, order);
    BaASFAxisMatrix(fromFixed, std::array<float, 3>{0.3f, -1.1f, 0.7f}, order);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(fromArray.m[r][c], fromFixed.m[r][c]) << r << c;
    BtArray<float> one(1, 0.5f);
    BaASFAxisMatrix(fromArray, one, order);
    BaASFAxisMatrix(fromFixed, std::array<float, 3>{0.5f, 0, 0}, order);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(fromArray.m[r][c], fromFixed.m[r][c]) << r << c;
}

}  // namespace
