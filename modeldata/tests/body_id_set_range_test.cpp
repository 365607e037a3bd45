// Sets of body ids that callers hand to the editing operations may name any int: the
// operations find the ids they name, and an id far beyond any body table costs no memory
// in proportion to it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "modeldata/model_data_edit.h"
#include "modeldata/tests/model_data_edit_test_util.h"

namespace md_body_id_range {

using mdedit::AddBody;
using mdedit::AddFlex2;
using mdedit::AddTriangle;
using mdedit::Flex2Bodies;
using mdedit::TakeMessages;

class BodyIdSetRangeTest : public mdedit::ModelDataFixture {};

const int kIds[] = {INT_MAX, BaMaxBodyId + 1, BaMaxBodyId, -3, INT_MIN};

// An element whose body id a caller set to the id is found: the target holds no body of
// that id to list it, so the move is refused, naming the id, and every element stays.
TEST_F(BodyIdSetRangeTest, MoveElementsFindsEveryId) {
    for (int id : kIds) {
        SCOPED_TRACE(id);
        BaModelData md, target;
        md.addRootBody();
        AddBody(md, 1, 0);
        AddTriangle(md, 1, 0);
        AddTriangle(md, 1, 0, 2.0f)->bodyId = id;
        md.moveElementsTo(target, {id});
        EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Body " + std::to_string(id) +
                                                           " does not exist in the target model."});
        EXPECT_TRUE(target.polygons.empty());
        EXPECT_EQ(md.polygons.size(), 2u);
    }
}

// Flex2 effects naming an id of the set stay, the others go.
TEST_F(BodyIdSetRangeTest, DanglingFlex2EffectsKeepEveryIdOfTheSet) {
    for (int id : kIds) {
        SCOPED_TRACE(id);
        BtDArray<BaVertex> vertices = mdedit::Vertices({{0, 0, 0}});
        AddFlex2(vertices.data[0], id);
        AddFlex2(vertices.data[0], 5);
        EXPECT_TRUE(BaRemoveDanglingFlex2Effects(vertices, {id}));
        EXPECT_EQ(Flex2Bodies(vertices.data[0]), std::vector<int>{id});
    }
}

#if !defined(__SANITIZE_ADDRESS__)
// Runs in a child whose address space leaves 256 MB beyond what is mapped: a flag per id up
// to INT_MAX (2 GB) would not fit. Exits 7 when every call returned.
void CallWithLargeIds() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (256L << 20);
    const struct rlimit limit = {room, room};
    setrlimit(RLIMIT_AS, &limit);
    BaModelData md, target;
    md.addRootBody();
    AddBody(md, 1, 0);
    AddTriangle(md, 1, 0);
    md.moveElementsTo(target, {INT_MAX});
    BaRemoveDanglingFlex2Effects(md.bodies.data[1], {INT_MAX - 1});
    BaRemoveBodyReferences(md, {INT_MAX - 2});
    std::_Exit(md.polygons.size() == 1 && target.polygons.empty() ? 7 : 1);
}

TEST_F(BodyIdSetRangeTest, LargeIdsTakeNoMemoryInProportion) {
    EXPECT_EXIT(CallWithLargeIds(), ::testing::ExitedWithCode(7), "");
}
#endif

}  // namespace md_body_id_range
