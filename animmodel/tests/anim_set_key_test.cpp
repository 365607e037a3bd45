// The key that orders animations in their sets is fixed for an animation's life: it cannot
// be written through the public field, and a copy of an animation gets a key of its own,
// so that the two never collapse into one element of a set.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>

#include "animmodel/anim_set.h"

namespace anim_set_key {

static_assert(!std::is_assignable_v<decltype((std::declval<BagAnim&>().serial)), std::uint64_t>,
              "the set key of an animation is read-only");

TEST(AnimSetKey, ACopyIsAnElementOfItsOwn) {
    BagAnim a;
    BagAnim copy(a);
    BagAnimSet set;
    set.insert(&a);
    set.insert(&copy);
    EXPECT_EQ(set.size(), 2u);
    EXPECT_TRUE(BagAnimSetContains(set, &a));
    EXPECT_TRUE(BagAnimSetContains(set, &copy));
}

}  // namespace anim_set_key
