// A scene strip built from a textured triangle mesh whose vertices outnumber its texture
// coordinate pairs (a vertex appended after the pairs were given).
#include <gtest/gtest.h>

#include "modeldata/material.h"
#include "modeldata/tmesh.h"
#include "scene/tests/element_support.h"
#include "scene/triangle_strip.h"

namespace scene_strip_pairs {

TEST(TexturedStripPairs, VerticesBeyondThePairsHeldGetZero) {
    scenetest::SharedSet shared;
    BtArray<BagSliderGroup*> groups;
    BaTexturedTMesh model;
    for (int i = 0; i < 3; ++i) {
        model.vertices.append(BaVertex(static_cast<float>(i / 2), static_cast<float>(i % 2), 0));
        model.swapFlags.append(0);
    }
    BtArray<BaTextureCoords> pairs;
    for (int i = 0; i < 3; ++i) pairs.append(BaTextureCoords(0.25f * static_cast<float>(i + 1), 0.5f));
    model.setTextureCoords(pairs);
    model.vertices.append(BaVertex(1, 1, 0));
    model.swapFlags.append(0);

    BagTexturedTMesh mesh;
    mesh.buildFrom(model, shared.set, groups);
    ASSERT_TRUE(mesh.textureCoords);
    EXPECT_FLOAT_EQ(mesh.textureCoords[2].u, 0.75f);
    EXPECT_EQ(mesh.textureCoords[3].u, 0.0f);
    EXPECT_EQ(mesh.textureCoords[3].v, 0.0f);
}

}  // namespace scene_strip_pairs
