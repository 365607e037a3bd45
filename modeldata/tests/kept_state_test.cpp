// The model data's vertex walks hand each vertex of a body to a visitor, which is the
// caller's code: a visitor that removes the body it is visiting, other bodies or elements,
// or adds elements and vertices, leaves a walk that reads nothing freed and ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/vertex_visitor.h"
#include "toolkit/message_list.h"

namespace kept_state_test {

BaPolygon* Triangle(BaModelData& md, int body, float x) {
    BaPolygon p;
    p.bodyId = body;
    for (const BtPoint& v : {BtPoint(x, 0, 0), BtPoint(x + 1, 0, 0), BtPoint(x, 1, 0)}) p.vertices.append(BaVertex(v));
    return md.addPolygon(body, p);
}

// Bodies 1 and 2 under the root, two triangles each.
void MakeModel(BaModelData& md) {
    md.addRootBody();
    md.addBody(1, 0, "one", BtCoordSystem::identity);
    md.addBody(2, 0, "two", BtCoordSystem::identity);
    for (int body : {1, 2, 1, 2}) Triangle(md, body, static_cast<float>(body));
}

BaBody* At(const BaModelData& md, int id) {
    return id >= 0 && id < md.bodies.count ? md.bodies.data[id] : nullptr;
}

// Runs `act` on the first vertex visited and counts the visits.
class EditingVisitor : public BaVertexVisitor {
public:
    std::function<void()> act;
    int visits = 0;
    void visit(BaVertex&) override {
        if (visits++ == 0 && act) act();
    }
};

TEST(KeptStateVertexWalks, VisitorsThatEditTheModelAsTheyGo) {
    struct Row {
        const char* what;
        std::function<void(BaModelData&, EditingVisitor&)> act;
    };
    const Row rows[] = {
        {"nothing changed", [](BaModelData&, EditingVisitor&) {}},
        {"the body visited removed", [](BaModelData& md, EditingVisitor&) { md.removeBody(At(md, 1)); }},
        {"the other body removed", [](BaModelData& md, EditingVisitor&) { md.removeBody(At(md, 2)); }},
        {"every body removed",
         [](BaModelData& md, EditingVisitor&) {
             md.removeBody(At(md, 2));
             md.removeBody(At(md, 1));
         }},
        {"the geometry removed", [](BaModelData& md, EditingVisitor&) { md.removeGeometry(); }},
        {"triangles added on the body visited",
         [](BaModelData& md, EditingVisitor&) {
             for (int i = 0; i < 20; ++i) Triangle(md, 1, 10.0f + i);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        {
            BaModelData md;
            MakeModel(md);
            EditingVisitor visitor;
            visitor.act = [&] { row.act(md, visitor); };
            BaVisitBodyVertices(md, *At(md, 1), visitor);
            EXPECT_LE(visitor.visits, 6);
        }
        {
            BaModelData md;
            MakeModel(md);
            EditingVisitor one, two;
            one.act = [&] { row.act(md, one); };
            BaVisitVerticesByBody(md, std::vector<BaVertexVisitor*>{nullptr, &one, &two});
            EXPECT_LE(one.visits + two.visits, 12);
        }
        BtGlobalMessages.clear();
    }
}

// A visitor that removes the element it has just walked (after its last vertex) leaves the
// walk to go on with the next element: the element that the removal moved into the freed
// slot is visited too, so every vertex of the body is visited once.
TEST(KeptStateVertexWalks, VisitorRemovingTheElementItWalkedMissesNoOther) {
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "one", BtCoordSystem::identity);
    for (int i = 0; i < 3; ++i) {
        BaPolygon p;
        p.bodyId = 1;
        p.vertices.append(BaVertex(BtPoint(10.0f * float(i), 0, 0)));
        p.vertices.append(BaVertex(BtPoint(10.0f * float(i) + 1.0f, 0, 0)));
        md.addPolygon(1, p);
    }
    class Removing : public BaVertexVisitor {
    public:
        explicit Removing(BaModelData& m) : md(m) {}
        void visit(BaVertex& v) override {
            const float x = v.x;
            seen.push_back(x);
            if (int(x) % 10 != 1) return;
            // The element whose first vertex lies 1 before this one: taken out of the body.
            const BaBody* body = md.bodies.data[1];
            for (uint64_t k = 0; k < body->polygonList.used(); ++k) {
                const BaPolygon* p = body->polygonList.slots[size_t(k)];
                if (p && p->vertices.data[0].x == x - 1.0f) {
                    md.removePolygonAt(1, int(k));
                    return;
                }
            }
        }
        BaModelData& md;
        std::vector<float> seen;
    } visitor(md);
    BaVisitBodyVertices(md, *md.bodies.data[1], visitor);
    EXPECT_EQ(visitor.seen, (std::vector<float>{0, 1, 10, 11, 20, 21}));
    EXPECT_TRUE(md.polygons.empty());
}

}  // namespace kept_state_test
