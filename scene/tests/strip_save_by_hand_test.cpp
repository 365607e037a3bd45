// A textured strip whose public ring, flags or coordinates a caller changed by hand is saved
// to model data and to a description with one flag and one pair per vertex of its ring,
// reading no further than the arrays it holds. Run under valgrind or the address sanitizer.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "scene/body.h"
#include "scene/model.h"
#include "scene/triangle_strip.h"
#include "toolkit/message_list.h"

namespace strip_save_by_hand {

const char kModel[] =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: face\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n"
    "    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: skin\n}\n"
    "VERTICES {\n  NAME: face_vertices\n  COORDINATES {\n    0 0 0\n    1 0 0\n    1 1 0\n    0 1 0\n"
    "    0 0 1\n    1 0 1\n    1 1 1\n  }\n}\n"
    "GEOMETRY {\n  BODY: face\n  VERTICES: face_vertices\n  TEXTURE_COORDINATES {\n    0.5 0.25\n"
    "    0.75 0.5\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    TEXTURED_TRIANGLE_STRIPS {\n"
    "      4/1 5/2 6/1 7/2 1/1 2/2\n    }\n  }\n}\n";

TEST(StripSaveByHand, ArraysFollowTheRingTheyAreSavedWith) {
    struct Case {
        const char* what;
        int ring;        // the ring's new length (the strip holds 6)
        bool putFlags;   // a flag block for the ring put in by hand after the ring changed
        bool putCoords;  // likewise a pair block
    };
    const Case cases[] = {
        {"ring shrunk below a triangle", 2, false, false},
        {"ring shrunk", 4, false, false},
        {"ring grown", 9, false, false},
        {"ring shrunk, blocks for it put in", 4, true, true},
        {"ring grown, blocks for it put in", 9, true, true},
        {"ring kept, flag block put in", 6, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BtGlobalMessages.clear();
        BagModel model;
        std::istringstream in(kModel);
        ASSERT_TRUE(model.read(in, BtStr(".")));
        BagBody* face = model.findBody("face");
        ASSERT_TRUE(face);
        ASSERT_EQ(face->usedElementCount, 1);
        auto* strip = static_cast<BagTexturedTMesh*>(face->elements.data[0]);
        ASSERT_EQ(strip->kind, Bag_BodyElement::TexturedTMesh);
        const int held = strip->vertexCount();
        std::vector<BagVertex*> ring;
        for (int i = 0; i < c.ring; ++i) ring.push_back(strip->vertices.data()[i % held]);
        strip->vertices.assign(ring.data(), c.ring);
        if (c.putFlags) {
            strip->swapFlags.reset(new int[static_cast<size_t>(c.ring)]());
            strip->swapFlags[3] = 1;
        }
        if (c.putCoords) {
            strip->textureCoords.reset(new BagTexCoord[static_cast<size_t>(c.ring)]);
            for (int i = 0; i < c.ring; ++i) strip->textureCoords[i] = {0.125f * static_cast<float>(i), 1.0f};
        }

        BaModelData data;
        model.writeModelData(data);
        ASSERT_EQ(data.texturedTMeshes.size(), 1u);
        const BaTexturedTMesh& saved = *data.texturedTMeshes[0];
        EXPECT_EQ(saved.vertices.count, c.ring);
        ASSERT_EQ(saved.swapFlags.count, c.ring);
        EXPECT_EQ(saved.swapFlags.data[3 % c.ring], c.putFlags ? 1 : 0);
        ASSERT_TRUE(saved.coords);
        const int last = c.ring - 1;
        EXPECT_FLOAT_EQ(saved.coords[last].u, c.putCoords ? 0.125f * static_cast<float>(last)
                                              : last < held ? (last % 2 == 0 ? 0.5f : 0.75f)
                                                            : 0.0f);

        BaMDModel description;
        EXPECT_TRUE(model.writeModelDescription(description, false));
        std::ostringstream out;
        EXPECT_TRUE(model.write(out));
    }
    BtGlobalMessages.clear();
}

}  // namespace strip_save_by_hand
