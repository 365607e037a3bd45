// A skeleton whose roots or bones hold a null entry (a node dropped by hand): the queries,
// copies and listings pass over it, and the writer refuses it.
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asfamc/asf_skeleton.h"
#include "asfamc/tests/asf_test_util.h"
#include "toolkit/message_list.h"

namespace asf_skeleton_null_nodes {

using asftest::AsfTest;
using asftest::Posted;

//   root (id 1)
//    `- a (id 2)
//        `- b (id 3)
BaASFSkeleton chain() {
    // Every node gets the axis order 1, 2, 3, and each bone gets one dof (code 4) and an attribute
    // "t", so the dof and attribute queries have something to count and list.
    BaASFSkeleton s;
    s.versionKind = BaASFVersion21;
    s.name = "sk";
    auto r = std::make_unique<BaASFRoot>();
    r->id = 1;
    for (int i = 0; i < 3; ++i) r->axisOrder.data[i] = i + 1;
    BaASFRoot* root = r.get();
    s.roots.push_back(std::move(r));
    // Each bone takes the previous one as its parent, giving the chain root → a → b.
    BaASFBone* parent = nullptr;
    int id = 2;
    for (const char* n : {"a", "b"}) {
        auto b = std::make_unique<BaASFBone>();
        b->id = id++;
        b->name = n;
        b->root = root;
        b->parentBone = parent;
        for (int i = 0; i < 3; ++i) b->axisOrder.data[i] = i + 1;
        b->dofs.addDof(4);
        BaASFAttr attr;
        attr.name = "t";
        b->addAttr(attr);
        parent = b.get();
        s.bones.push_back(std::move(b));
    }
    return s;
}

// Every query's answer, as text, so that a skeleton with a null entry can be compared with
// the same skeleton without it.
std::string answers(const BaASFSkeleton& s) {
    std::ostringstream out;
    // A null lookup prints "-", so a query that misses appears in the text instead of failing.
    auto name = [](const BaASFNode* n) { return n ? std::string(n->name.c_str()) : std::string("-"); };
    out << name(s.findRootById(1)) << name(s.findBoneById(3)) << name(s.findNodeById(9)) << name(s.findRoot("root"))
        << name(s.findBone("b")) << name(s.findNode("zz")) << s.highestRootId() << s.highestBoneId()
        << s.countRootsWithDofs() << s.countBonesWithDofs() << s.anyBoneHasGroupedDofs()
        << s.hasAncestor(BtStr("b"), BtStr("root")) << s.hasAncestor(BtStr("b"), BtStr("a"));
    // Both node collections write into one vector, and the three bone collections into another, so
    // the printed lists carry whatever each call leaves there.
    std::vector<BaASFNode*> nodes;
    s.collectNodes(nodes);
    s.collectNodesWithAttributes(nodes);
    std::vector<BaASFBone*> bones;
    s.collectRootChildren(BtStr("root"), bones);
    s.collectBonesWithParent(bones, "a");
    s.collectBonesWithParentId(bones, 2);
    for (const BaASFNode* n : nodes) out << ' ' << name(n);
    out << " |";
    for (const BaASFBone* b : bones) out << ' ' << name(b);
    std::ostringstream dump;
    BaASFDumpBones(s, dump);
    std::string d = dump.str();
    // The dump shows addresses; keep the lines without them.
    std::istringstream lines(d);
    for (std::string line; std::getline(lines, line);)
        if (line.find("ptr =") == std::string::npos) out << '\n' << line;
    return out.str();
}

class SkeletonNullNodes : public AsfTest {};

// Each row puts a null entry at a different place: after the bones, before them, or before the
// roots.
TEST_F(SkeletonNullNodes, QueriesCopiesAndTheWriterPassOverOrRefuse) {
    struct Row {
        const char* what;
        std::function<void(BaASFSkeleton&)> drop;
        const char* refusal;
    };
    // The refusal text names the list that holds the null entry.
    const Row rows[] = {
        {"null bone last", [](BaASFSkeleton& s) { s.bones.push_back(nullptr); }, "A bone of the skeleton is missing."},
        {"null bone first", [](BaASFSkeleton& s) { s.bones.insert(s.bones.begin(), nullptr); },
         "A bone of the skeleton is missing."},
        {"null root first", [](BaASFSkeleton& s) { s.roots.insert(s.roots.begin(), nullptr); },
         "A root of the skeleton is missing."},
    };
    const BaASFSkeleton plain = chain();
    const std::string want = answers(plain);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BaASFSkeleton s = chain();
        row.drop(s);
        // The text must match the plain skeleton's exactly, so the null entry can change no query,
        // listing or dump line.
        EXPECT_EQ(answers(s), want);

        // The copy keeps the null entries, so the sizes match, and it points b's parent and root
        // at the copy's own nodes.
        BaASFSkeleton copy(s);
        EXPECT_EQ(copy.roots.size(), s.roots.size());
        EXPECT_EQ(copy.bones.size(), s.bones.size());
        EXPECT_EQ(answers(copy), want);
        const BaASFBone* b = copy.findBone("b");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->parentBone, copy.findBone("a"));
        EXPECT_EQ(b->root, copy.findRoot("root"));

        Posted p;
        std::ostringstream out;
        s.write(out);
        // The writer writes nothing, sets the stream's fail state, and posts exactly one message.
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(p.texts(), std::vector<std::string>{row.refusal});

        // clear removes the null entries along with the real nodes.
        s.clear();
        EXPECT_TRUE(s.roots.empty());
        EXPECT_TRUE(s.bones.empty());
    }
}

}  // namespace asf_skeleton_null_nodes
