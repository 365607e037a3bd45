// Light and lighting model attribute lists that a caller filled by hand with a null entry:
// copying, finding and writing skip the entry and handle the others as without it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "toolkit/message_list.h"

namespace light_attribute_null_entry {

std::string WrittenText(const BaLight& l) {
    std::ostringstream out;
    EXPECT_TRUE(l.write(out));
    return out.str();
}
std::string WrittenText(const BaLightingModel& m) {
    std::ostringstream out;
    EXPECT_TRUE(m.write(out));
    return out.str();
}

template <class Record>
std::vector<int> KindsOf(const Record& r) {
    std::vector<int> k;
    for (BtListIterator<Ba_LightAttr*> it(r.attributes); !it.atEnd(); ++it) k.push_back(*it ? (*it)->kind : -1);
    return k;
}

// `fill` adds the record's attributes; the same record is built with null entries before,
// between and after them, and must copy, find and write as the plain one.
template <class Record>
void ExpectNullEntriesIgnored(const std::function<void(Record&)>& fill,
                              const std::function<Ba_LightAttr*(const Record&)>& find) {
    Record plain;
    plain.id = 4;
    plain.on = true;
    fill(plain);
    Record holed;
    holed.id = 4;
    holed.on = true;
    {
        Record made;
        fill(made);
        for (BtListIterator<Ba_LightAttr*> it(made.attributes); !it.atEnd(); ++it) {
            holed.attributes.append(nullptr);
            holed.attributes.append(*it);
        }
        made.attributes.clear();  // the attributes now belong to `holed`
    }
    holed.attributes.append(nullptr);

    ASSERT_NE(find(plain), nullptr);
    ASSERT_NE(find(holed), nullptr);
    EXPECT_EQ(find(holed)->kind, find(plain)->kind);
    const Record copy(holed);
    EXPECT_EQ(KindsOf(copy), KindsOf(plain));
    EXPECT_EQ(WrittenText(holed), WrittenText(plain));
    EXPECT_FALSE(BtHasGlobalError());
    BtGlobalMessages.clear();
}

TEST(LightAttributeNullEntry, CopyFindAndWriteSkipNullEntries) {
    BtGlobalMessages.clear();
    {
        SCOPED_TRACE("lighting model");
        ExpectNullEntriesIgnored<BaLightingModel>(
            [](BaLightingModel& m) {
                m.addAttribute(BaLightLocalViewerAttr(1.0f));
                m.addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.2f, 0.3f, 0.4f));
                m.addAttribute(BaLightAttenuationAttr(1.0f, 0.5f, 0.0f));
            },
            [](const BaLightingModel& m) { return m.ambientAttr(); });
    }
    {
        SCOPED_TRACE("light");
        ExpectNullEntriesIgnored<BaLight>(
            [](BaLight& l) {
                l.addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.9f, 0.8f, 0.7f));
                l.addAttribute(BaLightAttenuationAttr(1.0f, 0.5f, 0.25f));
            },
            [](const BaLight& l) { return l.attenuationAttr(); });
    }
}

}  // namespace light_attribute_null_entry
