// A body's shadow faces read between the building steps, faces added after the data was
// built, and faces a caller put into or took out of the public face list: every face reads
// its own vertices, has no edges before pairing, and the pairing and groups cover the faces
// the list holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "scene/polygon.h"
#include "scene/shadow_data.h"
#include "scene/vertex.h"

namespace shadow_faces_between_builds {

// A row of quads along x, each split into two triangles wound alike: quad i gives triangle 2i
// (b_i, b_i+1, t_i+1) and triangle 2i+1 (b_i, t_i+1, t_i). Triangle 2i shares an edge with
// 2i+1 and with 2i+3, the second triangle of the next quad, each running the other way.
struct Strip {
    std::vector<std::unique_ptr<BagVertex>> vertices;
    std::vector<std::unique_ptr<BagPolygon>> triangles;

    BagVertex* vertex(float x, float y) {
        vertices.push_back(std::make_unique<BagVertex>());
        vertices.back()->set(x, y, 0.0f);
        return vertices.back().get();
    }
    explicit Strip(int quads) {
        std::vector<BagVertex*> bottom, top;
        for (int i = 0; i <= quads; ++i) bottom.push_back(vertex(static_cast<float>(i), 0.0f));
        for (int i = 0; i <= quads; ++i) top.push_back(vertex(static_cast<float>(i), 1.0f));
        for (int i = 0; i < quads; ++i) {
            add({bottom[i], bottom[i + 1], top[i + 1]});
            add({bottom[i], top[i + 1], top[i]});
        }
    }
    void add(std::vector<BagVertex*> ring) {
        triangles.push_back(std::make_unique<BagPolygon>());
        triangles.back()->setVertices(ring.data(), static_cast<int>(ring.size()));
    }
    std::vector<Bag_BodyElement*> elements() const {
        std::vector<Bag_BodyElement*> list;
        for (const auto& t : triangles) list.push_back(t.get());
        return list;
    }
};

int pairedEdges(const BagBodyShadow& shadow) {
    int n = 0;
    for (const BagShadowEdge& e : shadow.edges()) n += e.neighbour != nullptr;
    return n;
}

// Every face's vertices are the ones its triangle was made of, and it has no edges yet.
void expectFacesReadable(const BagBodyShadow& shadow, const Strip& strip, const char* what) {
    ASSERT_EQ(shadow.faces.size(), strip.triangles.size()) << what;
    for (std::size_t f = 0; f < shadow.faces.size(); ++f) {
        const BagShadowFace& face = shadow.faces[f];
        ASSERT_EQ(face.vertexCount, 3) << what;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(face.faceVertices[k], strip.triangles[f]->vertices[k]) << what << f;
        EXPECT_EQ(face.edges, nullptr) << what << f;
    }
}

TEST(ShadowFacesBeforePairing, FacesReadTheirOwnVerticesAndHaveNoEdges) {
    struct Case {
        const char* what;
        std::function<void(BagBodyShadow&, const Strip&)> add;
    };
    const Case cases[] = {
        {"one by one", [](BagBodyShadow& s, const Strip& strip) {
             for (const auto& t : strip.triangles) s.addPolygon(*t);
         }},
        {"as an element list", [](BagBodyShadow& s, const Strip& strip) {
             std::vector<Bag_BodyElement*> list = strip.elements();
             s.addElements(list.data(), static_cast<int>(list.size()));
         }},
    };
    for (const Case& c : cases) {
        Strip strip(60);  // enough faces for the vertex pool to move several times
        BagBodyShadow shadow;
        c.add(shadow, strip);
        expectFacesReadable(shadow, strip, c.what);
        // The light above the strip's front side lights every face; no edge to update yet.
        const BtHomogenCoord light{0.0f, 0.0f, 1.0f, 0.0f};
        for (BagShadowFace& face : shadow.faces) {
            face.updateLit(light);
            EXPECT_TRUE(face.lit) << c.what;
            face.updateSilhouettes();
        }
        shadow.pairEdges();
        shadow.buildGroups();
        ASSERT_EQ(shadow.groups.size(), 1u) << c.what;
        EXPECT_FALSE(shadow.groups[0].closed) << c.what;
        // 120 triangles, 119 shared edges between them, each paired from both sides.
        EXPECT_EQ(pairedEdges(shadow), 2 * 119) << c.what;
    }
}

TEST(ShadowFacesAfterBuilding, LaterFacesDropTheOldEdgesAndGroupsUntilRebuilt) {
    Strip strip(40);
    const std::size_t early = 20;
    BagBodyShadow shadow;
    for (std::size_t i = 0; i < early; ++i) shadow.addPolygon(*strip.triangles[i]);
    shadow.pairEdges();
    shadow.buildGroups();
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_EQ(pairedEdges(shadow), 2 * 19);

    for (std::size_t i = early; i < strip.triangles.size(); ++i) shadow.addPolygon(*strip.triangles[i]);
    expectFacesReadable(shadow, strip, "after later faces");
    EXPECT_TRUE(shadow.groups.empty());
    EXPECT_EQ(shadow.edgeCount(), 0);
    const BtHomogenCoord light{0.0f, 0.0f, -1.0f, 0.0f};
    for (BagShadowFace& face : shadow.faces) {
        face.updateLit(light);
        EXPECT_FALSE(face.lit);
        face.updateSilhouettes();
    }

    shadow.pairEdges();
    shadow.buildGroups();
    ASSERT_EQ(shadow.groups.size(), 1u);
    EXPECT_EQ(shadow.groups[0].faces.size(), strip.triangles.size());
    EXPECT_EQ(pairedEdges(shadow), 2 * 79);
}

TEST(ShadowFacesEditedByHand, PairingAndGroupsCoverTheFacesTheListHolds) {
    struct Case {
        const char* what;
        // Edits the face list of a shadow of the strip's first triangles; answers the
        // triangles the list then holds, in order.
        std::function<std::vector<int>(BagBodyShadow&, Strip&)> edit;
        std::size_t groups;
        int paired;
    };
    const Case cases[] = {
        {"a face pushed between added ones",
         [](BagBodyShadow& s, Strip& strip) {
             s.addPolygon(*strip.triangles[0]);
             BagShadowFace face;
             face.faceVertices = strip.triangles[3]->vertices.data();
             face.vertexCount = 3;
             face.fixedNormal = &strip.triangles[3]->normal;
             s.faces.push_back(face);
             s.addPolygon(*strip.triangles[2]);
             return std::vector<int>{0, 3, 2};
         },
         1, 4},
        {"the last face taken out",
         [](BagBodyShadow& s, Strip& strip) {
             for (int i : {0, 3, 2, 1}) s.addPolygon(*strip.triangles[i]);
             s.faces.pop_back();
             return std::vector<int>{0, 3, 2};
         },
         1, 4},
        {"the middle face taken out",
         [](BagBodyShadow& s, Strip& strip) {
             for (int i : {0, 3, 2}) s.addPolygon(*strip.triangles[i]);
             s.faces.erase(s.faces.begin() + 1);
             return std::vector<int>{0, 2};
         },
         2, 0},
        {"every face taken out", [](BagBodyShadow& s, Strip& strip) {
             for (int i = 0; i < 3; ++i) s.addPolygon(*strip.triangles[i]);
             s.faces.clear();
             return std::vector<int>{};
         },
         0, 0},
    };
    for (const Case& c : cases) {
        Strip strip(2);
        BagBodyShadow shadow;
        const std::vector<int> held = c.edit(shadow, strip);
        shadow.pairEdges();
        shadow.buildGroups();
        ASSERT_EQ(shadow.faces.size(), held.size()) << c.what;
        EXPECT_EQ(shadow.edgeCount(), static_cast<int>(3 * held.size())) << c.what;
        for (std::size_t f = 0; f < held.size(); ++f) {
            const BagShadowFace& face = shadow.faces[f];
            ASSERT_NE(face.edges, nullptr) << c.what;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(face.faceVertices[k], strip.triangles[held[f]]->vertices[k]) << c.what;
                EXPECT_EQ(face.edges[k].face, &face) << c.what;
                EXPECT_EQ(face.edges[k].a, face.faceVertices[k]) << c.what;
            }
        }
        EXPECT_EQ(shadow.groups.size(), c.groups) << c.what;
        EXPECT_EQ(pairedEdges(shadow), c.paired) << c.what;
    }
}

}  // namespace shadow_faces_between_builds
