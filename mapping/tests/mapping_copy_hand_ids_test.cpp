// Copies of a mapping whose body maps had their ids set by hand, beyond the range the index
// covers: the copy holds every map the source holds, in order, and compares equal.
#include <gtest/gtest.h>

#include <vector>

#include "mapping/anim_mapping.h"
#include "mapping/mapping.h"
#include "mapping/tests/mapping_test_util.h"

namespace mapping_copy_hand_ids {

BaUnlockedBodyMap* NewMap(int bodyId, int firstVar) {
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    maptest::AppendDofs(*map, "tx:" + std::to_string(firstVar) + " ty:0 tz:0 rz:0 ry:0 rx:0");
    return map;
}

std::vector<int> BodyIds(const BaMapping& m) {
    BtDArray<int> ids;
    m.getBodyIds(ids);
    return std::vector<int>(ids.data, ids.data + ids.count);
}

BaUnlockedBodyMap* SecondMap(const BaMapping& m) {
    BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps);
    if (it) ++it;
    return it ? *it : nullptr;
}

TEST(MappingCopyHandIds, CopiesKeepMapsWhoseIdsLieBeyondTheIndex) {
    for (int id : {-1, -2147483647 - 1, 2000000000}) {
        SCOPED_TRACE(id);
        BaMapping source;
        source.adoptBodyMap(NewMap(3, 1));
        source.adoptBodyMap(NewMap(4, 2));
        source.countSysVars();
        (*BtListIterator<BaUnlockedBodyMap*>(source.bodyMaps))->bodyId = id;
        const std::vector<int> ids{id, 4};
        ASSERT_EQ(BodyIds(source), ids);

        BaMapping copied(source);
        BaMapping assigned;
        assigned.adoptBodyMap(NewMap(9, 1));
        assigned = source;
        BaAnimMapping anim(source);
        for (const BaMapping* m : std::vector<const BaMapping*>{&copied, &assigned, &anim}) {
            EXPECT_EQ(BodyIds(*m), ids);
            EXPECT_TRUE(*m == source);
            EXPECT_EQ(m->bodyMap(4), SecondMap(*m));
            EXPECT_EQ(m->bodyMap(3), nullptr);
            EXPECT_EQ(m->bodyMap(9), nullptr);
        }
        // Once the id is set back, the copy finds the map as the source does.
        (*BtListIterator<BaUnlockedBodyMap*>(copied.bodyMaps))->bodyId = 3;
        ASSERT_NE(copied.bodyMap(3), nullptr);
        EXPECT_EQ(copied.bodyMap(3)->txSysVarId(), 1);
    }
}

}  // namespace mapping_copy_hand_ids
