/*
 * Checks BtOptional's set state: a default optional is null, assigning or set() stores a value,
 * setNull() may be repeated, and copying carries the source's state and value.
 */
#include "toolkit/optional.h"

#include <gtest/gtest.h>

#include "toolkit/str.h"

TEST(Optional, SetAndUnset) {
    BtOptional<int> o;
    EXPECT_EQ(o.isNull, 1);
    EXPECT_FALSE(o == 0);  // an unset optional differs from every value
    o = 5;
    EXPECT_EQ(o.isNull, 0);
    EXPECT_TRUE(o == 5);
    EXPECT_EQ(*o.storage(), 5);
    // The value is stored at the start of the optional, so storage() yields the object's own
    // address.
    EXPECT_EQ(static_cast<void*>(o.storage()), static_cast<void*>(&o));
    o.setNull();
    EXPECT_EQ(o.isNull, 1);
    o.setNull();
    EXPECT_EQ(o.isNull, 1);
}

TEST(Optional, CopyCarriesTheSetState) {
    BtOptional<BtStr> set;
    set.set("value");
    BtOptional<BtStr> unset;

    BtOptional<BtStr> a;
    a = set;
    EXPECT_EQ(a.isNull, 0);
    EXPECT_EQ(a.value, BtStr("value"));

    BtOptional<BtStr> b;
    b.set("old");
    b = unset;
    EXPECT_EQ(b.isNull, 1);

    BtOptional<BtStr> c(set);
    EXPECT_TRUE(c == BtStr("value"));
    BtOptional<BtStr> d(unset);
    EXPECT_EQ(d.isNull, 1);
}
