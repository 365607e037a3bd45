// The description's walks over bodies and their geometry when the callback removes what it
// was handed (the body, the geometry, the vertex set or the material group): the walk
// hands out nothing freed and ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modeldata/md_model.h"

namespace md_walk_edits {

// Bodies a and b; geometries of a, a and b, each with two material groups, all naming the
// vertex set "shared".
BaMDModel Make() {
    BaMDModel m;
    for (const char* n : {"a", "b"}) {
        BaMDBody b;
        b.name = n;
        b.parentName = "GLOBAL";
        m.addBody(b);
    }
    BaMDVertices v;
    v.name = "shared";
    v.coordinates.append(BtPoint(1, 2, 3));
    m.addVertices(v);
    for (const char* n : {"a", "a", "b"}) {
        BaMDGeometry g;
        g.body = n;
        g.vertices = "shared";
        BaMDMaterialGroup group;
        group.material = "m1";
        g.addMaterialGroup(group);
        group.material = "m2";
        g.addMaterialGroup(group);
        m.addGeometry(g);
    }
    return m;
}

// Deletes the record and takes it out of its array, the others closing up.
template <class T>
void Remove(BtDArray<T*>& records, const T* record) {
    for (int i = 0; i < records.count; ++i) {
        if (records.data[i] != record) continue;
        delete records.data[i];
        for (int k = i; k + 1 < records.count; ++k) records.data[k] = records.data[k + 1];
        records.setCount(records.count - 1);
        return;
    }
}

void RemoveGroup(BaMDModel& m, const BaMDMaterialGroup* group) {
    for (int i = 0; i < m.geometries.count; ++i) {
        BtDoubleLinkedList& list = m.geometries.data[i]->materialGroups;
        for (BtDLListNode* n = list.head; n; n = n->next) {
            if (n->deleted || n->data != group) continue;
            delete static_cast<BaMDMaterialGroup*>(list.remove(n));
            return;
        }
    }
}

struct GeometryVisitor : BaMDBodyGeometryVisitor {
    std::function<void(BaMDBody&, BaMDGeometry&)> edit;
    std::vector<std::string> seen;
    void visit(BaMDBody& body, BaMDGeometry& geometry) override {
        seen.push_back(std::string(body.name.c_str()) + "/" + geometry.body.c_str());
        edit(body, geometry);
    }
};

struct VerticesVisitor : BaMDBodyVerticesVisitor {
    std::function<void(BaMDBody&, BaMDVertices&)> edit;
    std::vector<std::string> seen;
    void visit(BaMDBody& body, BaMDVertices& vertices) override {
        seen.push_back(std::string(body.name.c_str()) + "/" + vertices.name.c_str() + "/" +
                       std::to_string(vertices.coordinates.count));
        edit(body, vertices);
    }
};

struct GroupVisitor : BaMDMaterialGroupVisitor {
    std::function<void(BaMDBody&, BaMDMaterialGroup&)> edit;
    std::vector<std::string> seen;
    void visit(BaMDBody& body, BaMDMaterialGroup& group) override {
        seen.push_back(std::string(body.name.c_str()) + "/" + group.material.c_str());
        edit(body, group);
    }
};

TEST(MdWalkCallbackEdits, GeometryWalkWhoseCallbackRemovesWhatItWasHanded) {
    struct Case {
        const char* what;
        std::function<void(BaMDModel&, BaMDBody&, BaMDGeometry&)> edit;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        // Body a goes after its first geometry; b closes up to a's place and is not reached.
        {"the body", [](BaMDModel& m, BaMDBody& b, BaMDGeometry&) { Remove(m.bodies, &b); }, {"a/a"}},
        // The geometries close up behind the walk's positions and are not reached again.
        {"the geometry", [](BaMDModel& m, BaMDBody&, BaMDGeometry& g) { Remove(m.geometries, &g); }, {"a/a"}},
        {"nothing", [](BaMDModel&, BaMDBody&, BaMDGeometry&) {}, {"a/a", "a/a", "b/b"}},
    };
    for (const Case& c : cases) {
        BaMDModel m = Make();
        GeometryVisitor v;
        v.edit = [&](BaMDBody& b, BaMDGeometry& g) { c.edit(m, b, g); };
        m.forEachBodyGeometry(v);
        EXPECT_EQ(v.seen, c.seen) << c.what;
    }
}

TEST(MdWalkCallbackEdits, VerticesWalkWhoseCallbackRemovesTheSet) {
    // The first visit removes the set; the later geometries name a set that is gone.
    BaMDModel m = Make();
    VerticesVisitor v;
    v.edit = [&](BaMDBody&, BaMDVertices& set) { m.removeVertices(set.name); };
    m.forEachBodyVertices(v);
    EXPECT_EQ(v.seen, std::vector<std::string>{"a/shared/1"});

    // A second set of the name behind it is the one findVertices finds after the removal.
    BaMDModel twice = Make();
    BaMDVertices second;
    second.name = "shared";
    second.coordinates.setCount(2);
    twice.addVertices(second);
    VerticesVisitor w;
    bool removed = false;
    w.edit = [&](BaMDBody&, BaMDVertices& set) {
        if (removed) return;
        removed = true;
        Remove(twice.vertexSets, &set);
    };
    twice.forEachBodyVertices(w);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"a/shared/1", "a/shared/2", "b/shared/2"}));
}

TEST(MdWalkCallbackEdits, GroupWalkWhoseCallbackRemovesWhatItWasHanded) {
    struct Case {
        const char* what;
        std::function<void(BaMDModel&, BaMDBody&, BaMDMaterialGroup&)> edit;
        std::vector<std::string> seen;
    };
    const std::vector<Case> cases = {
        {"the group", [](BaMDModel& m, BaMDBody&, BaMDMaterialGroup& g) { RemoveGroup(m, &g); },
         {"a/m1", "a/m2", "a/m1", "a/m2", "b/m1", "b/m2"}},
        // The geometry goes with its groups; the others close up behind the walk.
        {"its geometry",
         [](BaMDModel& m, BaMDBody&, BaMDMaterialGroup& g) {
             for (int i = 0; i < m.geometries.count; ++i)
                 if (m.geometries.data[i]->findMaterialGroup(g.material) == &g) {
                     Remove(m.geometries, m.geometries.data[i]);
                     return;
                 }
         },
         {"a/m1"}},
        {"its body", [](BaMDModel& m, BaMDBody& b, BaMDMaterialGroup&) { Remove(m.bodies, &b); }, {"a/m1"}},
    };
    for (const Case& c : cases) {
        BaMDModel m = Make();
        GroupVisitor v;
        v.edit = [&](BaMDBody& b, BaMDMaterialGroup& g) { c.edit(m, b, g); };
        m.visitMaterialGroups(v);
        EXPECT_EQ(v.seen, c.seen) << c.what;
    }
}

}  // namespace md_walk_edits
