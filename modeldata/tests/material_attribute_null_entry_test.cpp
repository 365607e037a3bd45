// Material attribute lists that a caller filled by hand with null entries: writing, comparing
// and finding an equal material pass the entries over and treat the material as without them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "modeldata/material.h"
#include "toolkit/message_list.h"

namespace {

std::string WrittenText(const BaMaterial& m) {
    std::ostringstream out;
    EXPECT_TRUE(m.write(out));
    return out.str();
}

void Fill(BaMaterial& m) {
    m.id = 3;
    m.name = "skin";
    m.addAttribute(BaMatDiffuseAttr(0.9f, 0.8f, 0.7f));
    m.addAttribute(BaMatShininessAttr(12.0f));
}

TEST(MaterialAttributeNullEntry, WriteCompareAndFindPassNullEntriesOver) {
    BtGlobalMessages.clear();
    BaMaterial plain;
    Fill(plain);
    BaMaterial holed;
    {
        BaMaterial made;
        Fill(made);
        holed.id = made.id;
        holed.name = made.name;
        for (BtListIterator<Ba_MatAttr*> it(made.attributes); !it.atEnd(); ++it) {
            holed.attributes.append(nullptr);
            holed.attributes.append(*it);
        }
        made.attributes.clear();  // the attributes now belong to `holed`
    }
    holed.attributes.append(nullptr);

    EXPECT_EQ(WrittenText(holed), WrittenText(plain));
    EXPECT_TRUE(holed == plain);
    EXPECT_TRUE(plain == holed);
    BaMaterial other;
    Fill(other);
    other.addAttribute(BaMatAlphaAttr(0.5f));
    EXPECT_FALSE(holed == other);

    BtList<BaMaterial*> list;
    list.append(&other);
    list.append(&holed);
    EXPECT_EQ(BaFindEqualMaterial(list, plain, false), &holed);
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
}

}  // namespace
