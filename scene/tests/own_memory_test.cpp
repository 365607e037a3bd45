// Scene operations handed memory their own object holds (the object itself, a member, an
// element, a string or block inside it) give what the same call gives on a separate copy.
// Run under the address sanitizer: a row that reads freed memory fails there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/tests/twin_table.h"
#include "animation/body_scaling.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/tests/element_support.h"
#include "toolkit/comp_stream.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace own_memory_test {

using Row = twintable::Row;

// Each test below fills its rows first and then hands them all here in one call. In every row, the
// first callable passes memory owned by the object under test, and the second passes a separate
// copy taken before the call.
void runRows(const std::vector<Row>& rows) { twintable::Run(rows); }

// Both callables of a row format their results through these overloads, so equal results give
// equal text. Points are joined with ','.
std::string text(float f) { return scenetest::ExactText(f); }
std::string text(const BtPoint& p) { return scenetest::ExactText(p, ","); }

// The vertex count leads, so a ring of three gives "3:" followed by the three vertex texts. Each
// vertex pointer is dereferenced, so a ring left holding a freed vertex reads freed memory here.
std::string ringText(const Bag_VertexListElement& e) {
    std::string s = std::to_string(e.vertexCount()) + ":";
    for (int i = 0; i < e.vertexCount(); ++i) s += " " + text(*e.vertices[i]);
    return s;
}

// Vertices owned by the test.
struct Pool {
    // The vertices are held by unique_ptr, so the vector can reallocate without moving the
    // vertices themselves. Every pointer handed out by make stays valid until the Pool is
    // destroyed at the end of its callable, after the result string is built.
    std::vector<std::unique_ptr<BagVertex>> vertices;
    // Vertex i is placed at (i, i*i, 1). For example, make(5) gives x values 0 through 4 and y
    // values 0, 1, 4, 9, 16, so every vertex in a ring prints differently and any change in order
    // shows.
    std::vector<BagVertex*> make(int n) {
        std::vector<BagVertex*> out;
        for (int i = 0; i < n; ++i) {
            vertices.push_back(std::make_unique<BagVertex>());
            vertices.back()->set(static_cast<float>(i), static_cast<float>(i * i), 1.0f);
            out.push_back(vertices.back().get());
        }
        return out;
    }
};

// Each row builds its element from scratch on both sides, so neither side sees state left by the
// other.
TEST(SceneOwnMemory, ElementsAndTheirRings) {
    std::vector<Row> rows;
    // A polygon's ring set from a part of its own ring.
    rows.push_back({"BagPolygon::setVertices, own ring",
                    [] {
                        Pool pool;
                        BagPolygon p;
                        std::vector<BagVertex*> v = pool.make(5);
                        p.setVertices(v.data(), 5);
                        // The source range starts at element 1 of p's own five-entry ring. If
                        // setVertices releases or reallocates that ring before copying, it reads
                        // freed memory. Both sides should keep vertices 1 to 4.
                        p.setVertices(p.vertices.data() + 1, 4);
                        return ringText(p);
                    },
                    [] {
                        Pool pool;
                        BagPolygon p;
                        std::vector<BagVertex*> v = pool.make(5);
                        p.setVertices(v.data(), 5);
                        // The four pointers are copied out before the call, so this source stays
                        // valid however setVertices rebuilds the ring.
                        std::vector<BagVertex*> copy(p.vertices.data() + 1, p.vertices.data() + 5);
                        p.setVertices(copy.data(), 4);
                        return ringText(p);
                    }});
    rows.push_back({"BagPolygon::operator=, itself",
                    [] {
                        Pool pool;
                        BagPolygon p;
                        std::vector<BagVertex*> v = pool.make(4);
                        p.setVertices(v.data(), 4);
                        // The reference makes the source and target of the assignment one object.
                        // The normal is included in the text, so the assignment must keep derived
                        // data as well as the ring.
                        BagPolygon& same = p;
                        p = same;
                        return ringText(p) + " " + text(p.normal);
                    },
                    [] {
                        Pool pool;
                        BagPolygon p;
                        std::vector<BagVertex*> v = pool.make(4);
                        p.setVertices(v.data(), 4);
                        // A copy-constructed twin gives the result of an ordinary assignment to
                        // compare with.
                        BagPolygon other(p);
                        p = other;
                        return ringText(p) + " " + text(p.normal);
                    }});
    // Pairs set from the polygon's own block, shifted by one.
    auto pairsRow = [](const char* name, auto make) {
        return Row{name,
                   [make] {
                       Pool pool;
                       auto e = make(pool);
                       // The source pointer lies inside e's own textureCoords block, which
                       // setTextureCoords replaces.
                       e->setTextureCoords(e->textureCoords.get() + 1, 3);
                       std::string s;
                       for (int i = 0; i < e->textureCoordCount(); ++i) s += text(e->textureCoords[i].u) + " ";
                       return s;
                   },
                   [make] {
                       Pool pool;
                       auto e = make(pool);
                       // The three pairs are copied out before the call, so the source does not
                       // depend on the block being replaced.
                       std::vector<BagTexCoord> copy(e->textureCoords.get() + 1, e->textureCoords.get() + 4);
                       e->setTextureCoords(copy.data(), 3);
                       std::string s;
                       for (int i = 0; i < e->textureCoordCount(); ++i) s += text(e->textureCoords[i].u) + " ";
                       return s;
                   }};
    };
    // Both makers capture this array by reference, so it must outlive the runRows call at the end
    // of this test, where the rows are run.
    const BagTexCoord pairs[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    rows.push_back(pairsRow(
        "BagTexturedPolygon::setTextureCoords, own pairs",
        [&](Pool& pool) {
            auto p = std::make_unique<BagTexturedPolygon>();
            std::vector<BagVertex*> v = pool.make(4);
            p->setVertices(v.data(), 4);
            p->setTextureCoords(pairs, 4);
            return p;
        }));
    rows.push_back(pairsRow(
        "BagTexturedTMesh::setTextureCoords, own pairs",
        [&](Pool& pool) {
            auto s = std::make_unique<BagTexturedTMesh>();
            std::vector<BagVertex*> v = pool.make(4);
            // The mesh's setVertices takes a BtArray, so the pool's pointers are copied into one.
            // The empty int array is passed as the second argument on both sides alike.
            BtArray<BagVertex*> list(4);
            for (int i = 0; i < 4; ++i) list.data[i] = v[static_cast<size_t>(i)];
            s->setVertices(list, BtArray<int>());
            s->setTextureCoords(pairs, 4);
            return s;
        }));
    rows.push_back({"BagBone::operator=, itself",
                    [] {
                        // The bone runs from the origin to (0,2,0). rebuildGeometry fills its
                        // polygons, so the polygon count in the text shows whether self-assignment
                        // kept the built geometry.
                        BagBone b(BtPoint(0, 0, 0), BtPoint(0, 2, 0));
                        b.rebuildGeometry();
                        BagBone& same = b;
                        b = same;
                        return text(b.start) + text(b.end) + std::to_string(b.polygons.count);
                    },
                    [] {
                        BagBone b(BtPoint(0, 0, 0), BtPoint(0, 2, 0));
                        b.rebuildGeometry();
                        BagBone other(b);
                        b = other;
                        return text(b.start) + text(b.end) + std::to_string(b.polygons.count);
                    }});
    runRows(rows);
}

// A body with bones and polygons.
std::unique_ptr<BagBody> bodyWithElements(Pool& pool) {
    auto body = std::make_unique<BagBody>();
    body->bodyName = "hand";
    for (int k = 0; k < 3; ++k) {
        auto* p = new BagPolygon();
        std::vector<BagVertex*> ring;
        for (int i = 0; i < 3; ++i) {
            auto* v = new BagVertex();
            v->set(static_cast<float>(i + k), static_cast<float>(i == 1), static_cast<float>(i == 2));
            body->vertices.append(v);
            ring.push_back(v);
        }
        p->setVertices(ring.data(), 3);
        body->addElement(p);
    }
    // The bones' ends are (1,0,0) through (4,0,0), so their order and any duplicate show in
    // bodyText.
    for (int i = 0; i < 4; ++i) body->addBone(BagBone(BtPoint(0, 0, 0), BtPoint(static_cast<float>(i) + 1, 0, 0)));
    (void)pool;
    return body;
}

// Elements that are null or not polygons add nothing, so only the counts, the bone ends and the
// polygon rings are compared.
std::string bodyText(const BagBody& b) {
    std::string s = "elements " + std::to_string(b.usedElementCount) + " bones " + std::to_string(b.bones.count);
    for (int i = 0; i < b.bones.count; ++i) s += " " + text(b.bones.data[i].end);
    for (int i = 0; i < b.usedElementCount; ++i)
        if (b.elements.data[i] && b.elements.data[i]->kind == Bag_BodyElement::Polygon)
            s += " [" + ringText(*static_cast<const BagPolygon*>(b.elements.data[i])) + "]";
    return s;
}

TEST(SceneOwnMemory, Bodies) {
    std::vector<Row> rows;
    rows.push_back({"BagBody::addBone, a bone of the body (the list grows)",
                    [] {
                        Pool pool;
                        auto b = bodyWithElements(pool);
                        // The argument is a reference into bones itself. If growing the list moves
                        // its storage before the bone is copied, the reference dangles. Both sides
                        // should end with the last bone's end, (4,0,0), appearing twice.
                        b->addBone(b->bones.data[b->bones.count - 1]);
                        return bodyText(*b);
                    },
                    [] {
                        Pool pool;
                        auto b = bodyWithElements(pool);
                        const BagBone copy(b->bones.data[b->bones.count - 1]);
                        b->addBone(copy);
                        return bodyText(*b);
                    }});
    // Every list of the body's own, then a copy of it.
    for (int which = 0; which < 3; ++which) {
        static const char* const names[] = {"BagBody::removeElements, the element list",
                                            "BagBody::removeElements, the opaque list",
                                            "BagBody::removeElements, the transparent list"};
        // The lambda returns a reference to the chosen list on whichever body it is given. It is
        // captured by value, so each row keeps its own value of which after the loop moves on.
        auto pick = [which](BagBody& b) -> BtDArray<Bag_BodyElement*>& {
            if (which == 0) return b.elements;
            return which == 1 ? b.opaqueElements : b.transparentElements;
        };
        rows.push_back({names[which],
                        [pick] {
                            Pool pool;
                            auto b = bodyWithElements(pool);
                            // Both sides trim and classify in the same order, so the chosen list
                            // holds the same elements when it is handed to removeElements.
                            b->trimElements();
                            b->classifyElements();
                            // The list handed in is one that removeElements can itself change
                            // while walking it.
                            b->removeElements(pick(*b));
                            return bodyText(*b);
                        },
                        [pick] {
                            Pool pool;
                            auto b = bodyWithElements(pool);
                            b->trimElements();
                            b->classifyElements();
                            // Only the pointer list is copied. The elements it points to still
                            // belong to b.
                            const BtDArray<Bag_BodyElement*> copy(pick(*b));
                            b->removeElements(copy);
                            return bodyText(*b);
                        }});
    }
    rows.push_back({"BagBody::adoptElement, an element of the body itself",
                    [] {
                        Pool pool;
                        auto b = bodyWithElements(pool);
                        // Element 1 of b is handed back to b under b's own id. The other arguments
                        // match on both sides.
                        b->adoptElement(b->elements.data[1], b->id(), -1, nullptr);
                        b->commitVertexSet();
                        return bodyText(*b);
                    },
                    [] {
                        Pool pool;
                        auto b = bodyWithElements(pool);
                        // The second body is built exactly like b, so its element 1 has the same
                        // ring coordinates as b's.
                        auto other = bodyWithElements(pool);
                        b->adoptElement(other->elements.data[1], b->id(), -1, nullptr);
                        b->commitVertexSet();
                        return bodyText(*b);
                    }});
    rows.push_back({"BagBody::makeInverseScaling, one scaling as given and out",
                    [] {
                        BagBody b;
                        BaBodyScaling s;
                        s.bodyId = 3;
                        s.scaling = BtPoint(2, 4, 8);
                        // The same object is both input and output, so the function can overwrite
                        // the scaling while it is still reading it.
                        b.makeInverseScaling(s, s);
                        return text(s.scaling) + std::to_string(s.bodyId);
                    },
                    [] {
                        BagBody b;
                        BaBodyScaling s;
                        s.bodyId = 3;
                        s.scaling = BtPoint(2, 4, 8);
                        BaBodyScaling out;
                        b.makeInverseScaling(s, out);
                        return text(out.scaling) + std::to_string(out.bodyId);
                    }});
    runRows(rows);
}

// Attribute kinds are listed in list order after the name and count, so a lost, doubled or
// reordered attribute shows.
std::string materialText(const BagMaterial& m) {
    std::string s = std::string(m.name.c_str()) + " attrs " + std::to_string(m.attributes.count);
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); !it.atEnd(); ++it) s += " " + std::to_string((*it)->kind);
    return s;
}

// Returns a raw pointer, which every caller wraps in a unique_ptr at once. The material carries
// two attributes, diffuse and shininess.
BagMaterial* materialWithAttributes() {
    auto* m = new BagMaterial();
    m->name = "skin";
    m->addDiffuseAttr();
    m->addShininessAttr();
    return m;
}

// The index findSlider gives for "smile" is appended after the names, so the lookup is checked as
// well as the list.
std::string groupText(const BagSliderGroup& g) {
    std::string s;
    for (int i = 0; i < g.sliders.count; ++i) s += std::string(g.sliders.data[i].name.c_str()) + " ";
    s += "| smile at " + std::to_string(g.findSlider(BtStr("smile")));
    return s;
}

// Every slider is built in a local list that is handed to setSliders, and the group is returned by
// value.
BagSliderGroup groupOf(std::initializer_list<const char*> names) {
    BagSliderGroup g;
    g.name = "face";
    BtDArray<BagSlider> list;
    for (const char* n : names) {
        BagSlider s;
        s.name = n;
        list.append(s);
    }
    g.setSliders(list);
    return g;
}

TEST(SceneOwnMemory, MaterialsSliderGroupsAndModels) {
    std::vector<Row> rows;
    rows.push_back({"BagMaterial::addAttributes, its own list",
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        // The list passed is the one addAttributes appends to, so walking it while
                        // it grows can run past its end or loop. The copy side adds the attributes
                        // of an identical second material instead.
                        m->addAttributes(m->attributes);
                        return materialText(*m);
                    },
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        std::unique_ptr<BagMaterial> other(materialWithAttributes());
                        m->addAttributes(other->attributes);
                        return materialText(*m);
                    }});
    rows.push_back({"BagMaterial::setAttribute, its own attribute",
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        // The reference points at an attribute held in m's own list. If
                        // setAttribute drops the stored shininess entry before reading the
                        // argument, the argument is freed memory.
                        m->setAttribute(*m->findAttr(Ba_MatAttr::Shininess));
                        return materialText(*m);
                    },
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        // The clone is owned by the unique_ptr, so it lives past the call no
                        // matter what m does with its own entry.
                        std::unique_ptr<Ba_MatAttr> copy(m->findAttr(Ba_MatAttr::Shininess)->clone());
                        m->setAttribute(*copy);
                        return materialText(*m);
                    }});
    rows.push_back({"BagMaterial::createContrasting, the source's own name",
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        // The name pointer is m's own string buffer. The source is read-only here,
                        // so this row checks that createContrasting does not alter it while
                        // copying it.
                        std::unique_ptr<BagMaterial> made(BagMaterial::createContrasting(*m, 5, m->name.c_str()));
                        return materialText(*made);
                    },
                    [] {
                        std::unique_ptr<BagMaterial> m(materialWithAttributes());
                        const std::string name = m->name.c_str();
                        std::unique_ptr<BagMaterial> made(BagMaterial::createContrasting(*m, 5, name.c_str()));
                        return materialText(*made);
                    }});
    rows.push_back({"BagSliderGroup::setSliders, its own sliders",
                    [] {
                        BagSliderGroup g = groupOf({"smile", "blink"});
                        // The source and target are the same list, so clearing it before copying
                        // would leave nothing to copy.
                        g.setSliders(g.sliders);
                        return groupText(g);
                    },
                    [] {
                        BagSliderGroup g = groupOf({"smile", "blink"});
                        const BtDArray<BagSlider> copy(g.sliders);
                        g.setSliders(copy);
                        return groupText(g);
                    }});
    rows.push_back({"BagSliderGroup::findSlider, a name the group holds",
                    [] {
                        BagSliderGroup g = groupOf({"smile", "blink"});
                        // The name belongs to slider 1 of the group being searched.
                        return std::to_string(g.findSlider(g.sliders.data[1].name));
                    },
                    [] {
                        BagSliderGroup g = groupOf({"smile", "blink"});
                        const BtStr copy(g.sliders.data[1].name.c_str());
                        return std::to_string(g.findSlider(copy));
                    }});
    rows.push_back({"BagModel::findBody, a body's own name",
                    [] {
                        BagModel m;
                        m.reset();
                        // A fresh model gets one new body under body 0. Its name is set
                        // afterwards, so findBody is handed a pointer into that body's own name
                        // string.
                        BagBody* b = m.createBody(m.body(0), 3);
                        b->bodyName = "wrist";
                        return std::to_string(m.findBody(b->bodyName.c_str())->id());
                    },
                    [] {
                        BagModel m;
                        m.reset();
                        BagBody* b = m.createBody(m.body(0), 3);
                        b->bodyName = "wrist";
                        return std::to_string(m.findBody(std::string("wrist").c_str())->id());
                    }});
    // The held inverse set handed back to the model's scaling operations.
    auto scaled = [](BagModel& m) {
        m.reset();
        BagBody* b = m.createBody(m.body(0), 1);
        b->bodyName = "arm";
        auto* v = new BagVertex();
        v->set(1, 2, 3);
        b->vertices.append(v);
        BaBodyScalingSet set;
        BaBodyScaling s;
        s.bodyId = 1;
        s.scaling = BtPoint(2, 2, 2);
        set.add(s);
        m.setBodyScalings(set);
    };
    // The text shows the vertex after scaling and whether the model still holds a set, so both the
    // data and the ownership can be compared.
    auto modelText = [](BagModel& m) {
        const BagBody* b = m.body(1);
        return text(*b->vertices.data[0]) + (m.bodyScalings ? " held" : " none");
    };
    rows.push_back({"BagModel::setBodyScalings, the set it holds",
                    [=] {
                        BagModel m;
                        scaled(m);
                        // The argument is the set the model already holds. If setBodyScalings
                        // frees its held set before copying from the argument, the argument is
                        // freed memory.
                        m.setBodyScalings(*m.bodyScalings);
                        return modelText(m);
                    },
                    [=] {
                        BagModel m;
                        scaled(m);
                        // The copy is taken before the call, so the argument stays valid while the
                        // held set is replaced.
                        const BaBodyScalingSet copy(*m.bodyScalings);
                        m.setBodyScalings(copy);
                        return modelText(m);
                    }});
    // What the call leaves: the messages it posted (the set already holds body 1, so the
    // inverse made for it is refused) and the set afterwards, written out.
    auto inverseText = [=](BagModel& m, const BaBodyScalingSet& set) {
        std::ostringstream out;
        set.write(out);
        std::string posted;
        // Each message is put in front of those already gathered while walking from the head to
        // older ones, so posted lists the oldest first.
        for (const BtMessage* msg = BtGlobalMessages.head(); msg; msg = msg->older())
            posted = std::string(msg->text().c_str()) + "\n" + posted;
        return posted + out.str() + modelText(m);
    };
    rows.push_back({"BagModel::makeInverseScalings, one set as given and inverse",
                    [=] {
                        BagModel m;
                        scaled(m);
                        // The global message list is shared by both sides, so each side clears it
                        // before the call and inverseText sees only this call's messages.
                        BtGlobalMessages.clear();
                        BaBodyScalingSet& held = *m.bodyScalings;
                        // The held set is both the input and the output, so anything added to it
                        // during the call is also seen as input.
                        m.makeInverseScalings(held, held);
                        return inverseText(m, held);
                    },
                    [=] {
                        BagModel m;
                        scaled(m);
                        BtGlobalMessages.clear();
                        BaBodyScalingSet& held = *m.bodyScalings;
                        const BaBodyScalingSet copy(held);
                        // Only the input is a copy, and the output is still the held set, so the
                        // compared difference is the aliasing of the input alone.
                        m.makeInverseScalings(copy, held);
                        return inverseText(m, held);
                    }});
    // The same call into an empty set: the inverse of body 1 is made.
    rows.push_back({"BagModel::makeInverseScalings, the held set as given, into an empty one",
                    [=] {
                        BagModel m;
                        scaled(m);
                        BtGlobalMessages.clear();
                        BaBodyScalingSet made;
                        // The output is a fresh set, so only the input aliases memory the model
                        // holds.
                        m.makeInverseScalings(*m.bodyScalings, made);
                        return inverseText(m, made);
                    },
                    [=] {
                        BagModel m;
                        scaled(m);
                        BtGlobalMessages.clear();
                        const BaBodyScalingSet copy(*m.bodyScalings);
                        BaBodyScalingSet made;
                        m.makeInverseScalings(copy, made);
                        return inverseText(m, made);
                    }});
    // A read given a path that a body's name holds: the model is rebuilt from the file, and
    // then the decompressor fails (its output cut short) and the message names the path.
    const std::string scratch = TestMakeScratchDir("scene_own_memory.");
    const std::string unreadable = scratch + "/cut.mdl.gz";
    {
        BtCompOFStream out;
        out.open(unreadable.c_str(), BtGlobalMessages);
        out << "Zan Graphic Model File\nv2.00\nBODY {\n  NAME: a\n  ID: 1\n  COORDINATE_SYSTEM {\n"
               "    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n";
        ASSERT_TRUE(out.close());
        // The file is shortened only after close succeeds, so writing it reports no error and the
        // damage shows only when the file is read.
        std::filesystem::resize_file(unreadable, std::filesystem::file_size(unreadable) - 4);
    }
    // Messages are appended from the head to older ones, so this text lists the newest first,
    // unlike inverseText.
    auto messages = [] {
        std::string all;
        for (const BtMessage* msg = BtGlobalMessages.head(); msg; msg = msg->older())
            all += std::string(msg->text().c_str()) + "\n";
        return all;
    };
    rows.push_back({"BagModel::read, a path that a body's name holds",
                    [=] {
                        BagModel m;
                        scaled(m);
                        m.body(1)->bodyName = unreadable.c_str();
                        // The path is a pointer into body 1's name. If read discards the old
                        // bodies before it builds the failure message, that message reads a freed
                        // string.
                        const bool ok = m.read(m.body(1)->bodyName.c_str());
                        // std::to_string on the bool gives "1" or "0" ahead of the messages.
                        return std::to_string(ok) + messages();
                    },
                    [=] {
                        BagModel m;
                        scaled(m);
                        m.body(1)->bodyName = unreadable.c_str();
                        const bool ok = m.read(unreadable.c_str());
                        return std::to_string(ok) + messages();
                    }});
    runRows(rows);
    // The error_code overload keeps a failed cleanup from throwing after the rows have run.
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
}

}  // namespace own_memory_test
