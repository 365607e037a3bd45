// A face's public count edited by hand, as a caller building elements may: raised past its
// indices, lowered, or made negative. The element's own operations, its copies and the
// document it is added to stay inside the index arrays. Run it under valgrind or the address
// sanitizer to see the writes.
#include <sstream>
#include <gtest/gtest.h>
#include "toolkit/message_list.h"
#include "wavefront/wf_obj.h"

namespace public_field_edits_test {

TEST(PublicFieldEdits, ElementCount) {
    struct Case {
        const char* name;
        int count;
        int stored;  // vertex references of the face the document then holds
    };
    const Case cases[] = {
        {"as filled", 3, 3},
        {"lowered", 2, 2},
        {"raised past the indices", 9, 3},
        {"negative", -4, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        BaWFElement e;
        e.kind = 2;
        for (int v = 1; v <= 3; v++) {
            e.appendVertexIndex(v);
            e.setTexIndex(v);
        }
        e.count = k.count;

        BaWFObj doc;
        for (int v = 0; v < 3; v++) doc.addVertex(BaWFVertex(float(v), 0, 0));
        doc.addElement(e);
        ASSERT_EQ(doc.elementCount(), 1);
        const BaWFElementView view = doc.elementView(0);
        EXPECT_EQ(view.count, k.stored);

        BaWFElement copy(e);
        EXPECT_EQ(copy.count, e.count);
        EXPECT_EQ(copy.vertexIndices, e.vertexIndices);

        // The element's own operations after the edit.
        e.setTexIndex(7);
        e.setNormalIndex(8);
        e.appendVertexIndex(4);
        e.addVertexIndex(5);
        e.trimToCount();
        EXPECT_EQ(std::size_t(e.count), e.vertexIndices.size());
        EXPECT_EQ(e.vertexIndices.back(), 5);
        EXPECT_EQ(e.texIndices.size(), e.vertexIndices.size());
    }
    BtGlobalMessages.clear();
}

}  // namespace public_field_edits_test
