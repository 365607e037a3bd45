// A visitor of a geometry's elements that edits the geometry it walks: the walk hands out
// nothing of a group that left the geometry, and ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/md_geometry.h"

namespace md_visitor_edits {

class EditingVisitor : public BaMDElementVisitor {
public:
    std::function<void()> onFirst;  // run at the first element handed out
    std::vector<std::string> seen;

    void polygon(const int* e, int n) override { note("p", e, n); }
    void texturedPolygon(const BaMDTVertexIndex* e, int n) override { note("tp", e ? &e->vertex : nullptr, n); }
    void triangleStrip(const int* e, int n) override { note("s", e, n); }
    void texturedTriangleStrip(const BaMDTVertexIndex* e, int n) override { note("ts", e ? &e->vertex : nullptr, n); }

private:
    void note(const char* kind, const int* first, int n) {
        seen.push_back(std::string(kind) + std::to_string(n > 0 && first ? *first : 0));
        if (onFirst) {
            auto run = std::move(onFirst);
            onFirst = nullptr;
            run();
        }
    }
};

// Two groups, each with two polygons and a strip; the first entries tell them apart.
void fill(BaMDGeometry& g) {
    g.body = "arm";
    for (int k = 0; k < 2; ++k) {
        BaMDMaterialGroup group;
        group.material = k == 0 ? "skin" : "cloth";
        const int a[] = {10 * k + 1, 2, 3}, b[] = {10 * k + 4, 5, 6};
        group.polygons.append(a, 3);
        group.polygons.append(b, 3);
        group.triangleStrips.append(a, 3);
        g.addMaterialGroup(group);
    }
}

TEST(GeometryVisitorEdits, WalkStopsAtGroupsTheVisitorRemoved) {
    struct Case {
        const char* what;
        std::function<void(BaMDGeometry&)> edit;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"nothing", [](BaMDGeometry&) {}, {"p1", "p4", "s1", "p11", "p14", "s11"}},
        {"clear", [](BaMDGeometry& g) { g.clear(); }, {"p1"}},
        {"textures removed", [](BaMDGeometry& g) { g.removeTextures(); }, {"p1", "p4", "s1", "p11", "p14", "s11"}},
        {"assigned another geometry",
         [](BaMDGeometry& g) {
             BaMDGeometry other;
             other.body = "leg";
             g = other;
         },
         {"p1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaMDGeometry g;
        fill(g);
        EditingVisitor v;
        v.onFirst = [&] { c.edit(g); };
        g.visitElements(v);
        EXPECT_EQ(v.seen, c.seen);
    }
}

}  // namespace md_visitor_edits
