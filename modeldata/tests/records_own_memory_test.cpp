// Calls handed memory that their own object holds (the object itself, a member, an element,
// a name inside it) give what the same call gives on a separate copy. One table per class;
// the asan build shows a read of freed memory.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/tests/twin_table.h"
#include "modeldata/body.h"
#include "modeldata/body_table.h"
#include "modeldata/light.h"
#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace records_own_memory_test {

// One case: the call on memory the object owns and the same call on a separate copy, each
// giving a text of the object's state afterwards (messages included).
using Row = twintable::Row;

// Gives the first element by dereferencing an iterator freshly built on the list. Every list
// handed to it here was filled just before, so a first element exists. For pointer lists it
// returns the pointer, not the object, so callers compare it by address.
template <class T>
T front(const BtList<T>& list) {
    return *BtListIterator<T>(list);
}

using mdio::TakePrintedMessages;

// Each test builds its whole table first and hands it over here in one call; every row pairs the
// own-memory lambda with its separate-copy lambda.
void runTable(const std::vector<Row>& rows) { twintable::Run(rows); }

// ---------------------------------------------------------------------------------------
// Elements and their vertices.

BaVertex flexVertex(float x, int body) {
    // The point sits at (x, 1, 2), so the three vertices of a triangle differ only in x. The
    // single Flex2 effect gives each vertex effect memory that copying and assigning must carry,
    // which the vertex rows below depend on.
    BaVertex v(BtPoint(x, 1, 2));
    // The first argument is the weight: the effect test further down builds one with 0.5f and then
    // expects weight 0.5f.
    auto* flex2 = new BaVertexFlex2Effect(0.5f, body);
    v.addEffect(flex2);
    return v;
}

// Builds a triangle on body 1 whose vertices sit at x = 0, 1, 2 with Flex2 effects tied to body 2,
// and texture coordinates (0, 0.5), (0.25, 0.5), (0.5, 0.5).
BaTexturedPolygon texturedTriangle() {
    BaTexturedPolygon p;
    p.bodyId = 1;
    for (int i = 0; i < 3; ++i) {
        p.vertices.append(flexVertex(float(i), 2));
        p.textureCoords.append(BaTextureCoords(0.25f * float(i), 0.5f));
    }
    // The vertex count is set on its own after the appends, so it must stay equal to the three
    // vertices and three coordinates appended in the loop.
    p.numVertices = 3;
    return p;
}

// The messages taken after the write are part of the text, so a warning or error raised by the
// call under test makes the two sides of a row differ just as changed data would.
std::string text(const BaPolygon& p) {
    std::ostringstream out;
    p.write(out);
    return out.str() + TakePrintedMessages();
}

std::string text(const BaTexturedTMesh& m) {
    std::ostringstream out;
    m.write(out);
    return out.str() + TakePrintedMessages();
}

// Four vertices with Flex2 effects tied to body 3 and one zero swap flag each. The coordinates are
// (0, 0.9), (0.1, 0.9), (0.2, 0.9), (0.3, 0.9).
BaTexturedTMesh texturedStrip() {
    BaTexturedTMesh m;
    m.bodyId = 1;
    for (int i = 0; i < 4; ++i) {
        m.vertices.append(flexVertex(float(i), 3));
        m.swapFlags.append(0);
    }
    BtDArray<BaTextureCoords> uv;
    for (int i = 0; i < 4; ++i) uv.append(BaTextureCoords(0.1f * float(i), 0.9f));
    // The coordinates go in from a separate array, so the strip ends up holding its own coordinate
    // block. The row that passes m.coords.get() later reads from that block.
    m.setTextureCoords(uv);
    return m;
}

TEST(RecordsOwnMemory, ElementsAndVertices) {
    std::vector<Row> rows = {
        {"BaPolygon::setVertices(own vertices)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // The argument is the very array that setVertices replaces, so the call reads from
             // storage it is also writing.
             p.setVertices(p.vertices);
             return text(p);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // The copy is taken before the call, so the reference case hands setVertices memory
             // the polygon does not hold but with the same contents.
             BtDArray<BaVertex> v(p.vertices);
             p.setVertices(v);
             return text(p);
         }},
        {"BaTexturedPolygon::setTextureCoords(own array)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             p.setTextureCoords(p.textureCoords);
             return text(p);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BtDArray<BaTextureCoords> c(p.textureCoords);
             p.setTextureCoords(c);
             return text(p);
         }},
        {"BaTexturedPolygon::setTextureCoords(own block)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // Only the raw block pointer is passed here, not the array object, so the setter
             // cannot see how many entries sit behind it.
             p.setTextureCoords(p.textureCoords.data);
             return text(p);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BtDArray<BaTextureCoords> c(p.textureCoords);
             p.setTextureCoords(c.data);
             return text(p);
         }},
        // A list four times longer than the vertices shrinks (and moves) to them.
        {"BaTexturedPolygon::setTextureCoords(own block of a longer list)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // Three built coordinates plus nine appended make twelve, four per vertex. Index 3
             // onward holds (0, 1), (1, 1) and so on.
             for (int i = 0; i < 9; ++i) p.textureCoords.append(BaTextureCoords(float(i), 1.0f));
             // The pointer starts at the second of the twelve entries, inside the block the setter
             // shrinks and moves.
             p.setTextureCoords(p.textureCoords.data + 1);
             return text(p);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             for (int i = 0; i < 9; ++i) p.textureCoords.append(BaTextureCoords(float(i), 1.0f));
             BtDArray<BaTextureCoords> c(p.textureCoords);
             p.setTextureCoords(c.data + 1);
             return text(p);
         }},
        {"BaTexturedTMesh::setTextureCoords(own block)",
         [] {
             BaTexturedTMesh m = texturedStrip();
             // The strip is handed the block it already holds behind coords.
             m.setTextureCoords(m.coords.get());
             return text(m);
         },
         [] {
             BaTexturedTMesh m = texturedStrip();
             // A second strip built the same way holds equal coordinates in a block the first
             // strip does not own.
             BaTexturedTMesh other = texturedStrip();
             m.setTextureCoords(other.coords.get());
             return text(m);
         }},
        {"BaPolygon::operator=(itself)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // Binding to the base reference makes the assignment run BaPolygon's operator= with
             // the textured polygon as both target and source.
             BaPolygon& plain = p;
             plain = p;
             return text(p);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BaTexturedPolygon q = texturedTriangle();
             // The cast selects the same base operator= as the own case, with q an equal triangle
             // held in separate memory.
             static_cast<BaPolygon&>(p) = q;
             return text(p);
         }},
        {"BaTexturedPolygon(polygon, own coords)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // Both arguments come from p, the polygon and its coordinate array, while q is being
             // built from them.
             BaTexturedPolygon q(p, p.textureCoords);
             return text(q);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BtDArray<BaTextureCoords> c(p.textureCoords);
             BaTexturedPolygon q(p, c);
             return text(q);
         }},
        {"BaVertex::operator=(an element of its own effects' owner)",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             // The first line assigns a whole vertex to itself; the second assigns a vertex's
             // effect list to itself. The reference is an untouched triangle, so both
             // self-assignments must leave the polygon's text exactly as built.
             p.vertices.data[0] = p.vertices.data[0];
             p.vertices.data[1].effects = p.vertices.data[1].effects;
             return text(p);
         },
         [] { return text(texturedTriangle()); }},
        {"BaVertex::collectFlex2BodyIds / BaPolygonNormal on own vertices",
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BtList<int> ids;
             // ids gets the Flex2 body ids of vertex 0, and the normal is computed over the
             // polygon's own vertex array. Both results are added to the text after the polygon's
             // state.
             p.vertices.data[0].collectFlex2BodyIds(ids);
             BtPoint n = BaPolygonNormal(p.vertices);
             return text(p) + std::to_string(ids.count) + std::to_string(n.z);
         },
         [] {
             BaTexturedPolygon p = texturedTriangle();
             BtDArray<BaVertex> v(p.vertices);
             BtList<int> ids;
             v.data[0].collectFlex2BodyIds(ids);
             // The reference runs the same two reads on a copied vertex array, so any difference
             // can only come from reading the polygon's own storage.
             BtPoint n = BaPolygonNormal(v);
             return text(p) + std::to_string(ids.count) + std::to_string(n.z);
         }},
    };
    runTable(rows);
}

// ---------------------------------------------------------------------------------------
// Bodies and the body table.

std::string text(const BaBodyObj& body) {
    // The body goes through both operator<< and write, so the two printed forms are compared
    // together.
    std::ostringstream out;
    out << body;
    body.write(out);
    return out.str() + TakePrintedMessages();
}

// Builds body 4 under parent 2, named "forearm". Its frame is the identity with one entry set to
// 1.5, so a frame that is lost or read from stale memory shows up in the text.
BaBody namedBody() {
    BaBody b;
    b.setId(4);
    b.setParentId(2);
    b.setName("forearm");
    BtCoordSystem frame = BtCoordSystem::identity;
    frame.m[3][0] = 1.5f;
    b.setBaseCoordSystem(frame);
    return b;
}

// An effect the vertex already holds, added again, stays as it is: the answer is true (the
// vertex keeps it, the caller deletes nothing), its weight is unchanged, and a copy of the
// vertex reads nothing freed.
TEST(RecordsOwnMemory, AddingAnEffectTheVertexHolds) {
    BaVertex v(BtPoint(1, 2, 3));
    auto* flex = new BaVertexFlexEffect();
    flex->weight = 0.25f;
    // The first add of each effect must succeed before the re-adds below can be told apart from a
    // first add.
    ASSERT_TRUE(v.addFlexEffect(flex));
    auto* flex2 = new BaVertexFlex2Effect(0.5f, 4);
    ASSERT_TRUE(v.addFlex2Effect(flex2));
    // Re-adding the same pointers is expected to answer true and neither duplicate them nor change
    // them; the count check and the weight checks below test exactly that.
    EXPECT_TRUE(v.addFlexEffect(flex));
    EXPECT_TRUE(v.addFlex2Effect(flex2));
    ASSERT_EQ(v.effects.count, 2);
    EXPECT_EQ(flex->weight, 0.25f);
    EXPECT_EQ(flex2->weight, 0.5f);
    // The copy carries both effects. Writing both vertices and comparing the texts checks that the
    // copy read the original's effects and not freed memory.
    BaVertex copy(v);
    ASSERT_EQ(copy.effects.count, 2);
    std::ostringstream a, b;
    EXPECT_TRUE(v.write(a));
    EXPECT_TRUE(copy.write(b));
    EXPECT_EQ(a.str(), b.str());
}

TEST(RecordsOwnMemory, Bodies) {
    std::vector<Row> rows = {
        {"BaBodyObj::setName(own name)",
         [] {
             BaBody b = namedBody();
             // name() is passed straight back into setName, so the setter reads the string it is
             // about to replace.
             b.setName(b.name());
             return text(b);
         },
         [] {
             BaBody b = namedBody();
             // The reference takes its own BtStr of the name first, then sets it.
             BtStr n(b.name());
             b.setName(n);
             return text(b);
         }},
        {"BaBodyObj::setBaseCoordSystem(own frame)",
         [] {
             BaBody b = namedBody();
             BtCoordSystem f;
             // baseCoordSystem fills f through its parameter. Handing f straight back must leave
             // the body as namedBody built it, which is what the reference prints.
             b.baseCoordSystem(f);
             b.setBaseCoordSystem(f);
             return text(b);
         },
         [] { return text(namedBody()); }},
        {"BaCopyBodyNode(body, itself)",
         [] {
             BaBody b = namedBody();
             // The body is both arguments at once.
             BaCopyBodyNode(b, b);
             return text(b);
         },
         [] {
             BaBody b = namedBody();
             BaBody c = namedBody();
             // c and b are built alike, so whichever argument receives the copy, b ends up equal
             // to a fresh namedBody. Only b is printed.
             BaCopyBodyNode(c, b);
             return text(b);
         }},
        {"BaBody::addPolygons / setPolygons (own slots)",
         [] {
             BaBody b = namedBody();
             BaPolygon p1, p2;
             // p1 and p2 are locals held only by pointer.
             b.addPolygon(&p1);
             b.addPolygon(&p2);
             // trim runs after the adds and before each call that passes the body's own polygons()
             // back to it.
             b.trim();
             b.addPolygons(b.polygons());
             b.setPolygons(b.polygons());
             // Only the slot count is compared. The add feeds the body its own two pointers, and
             // the set then gets whatever list that produced.
             return std::to_string(b.polygons().size());
         },
         [] {
             BaBody b = namedBody();
             BaPolygon p1, p2;
             b.addPolygon(&p1);
             b.addPolygon(&p2);
             b.trim();
             // The copies are taken before each call, so the reference add and set read vectors
             // the body does not hold.
             std::vector<BaPolygon*> v(b.polygons());
             b.addPolygons(v);
             std::vector<BaPolygon*> w(b.polygons());
             b.setPolygons(w);
             return std::to_string(b.polygons().size());
         }},
        {"BaBody::addTexturedPolygons / setTexturedPolygons (own slots)",
         [] {
             BaBody b = namedBody();
             BaTexturedPolygon p1;
             b.addTexturedPolygon(&p1);
             b.trim();
             // The textured row repeats the polygon row with a single polygon. The add passes
             // texturedPolygons() straight back, and so does the set that follows.
             b.addTexturedPolygons(b.texturedPolygons());
             b.setTexturedPolygons(b.texturedPolygons());
             return std::to_string(b.texturedPolygons().size());
         },
         [] {
             BaBody b = namedBody();
             BaTexturedPolygon p1;
             b.addTexturedPolygon(&p1);
             b.trim();
             std::vector<BaTexturedPolygon*> v(b.texturedPolygons());
             b.addTexturedPolygons(v);
             std::vector<BaTexturedPolygon*> w(b.texturedPolygons());
             b.setTexturedPolygons(w);
             return std::to_string(b.texturedPolygons().size());
         }},
        {"BaBodyObjTable::assign(own array) and (its own nodes)",
         [] {
             BaBodyObjTable t;
             BtDArray<BaBodyObj*> src;
             BaBody root, child = namedBody();
             // root is id 0 named "ReferenceSystemZero", and child is namedBody moved under it by
             // setting its parent to 0.
             root.setId(0);
             root.setName("ReferenceSystemZero");
             child.setParentId(0);
             src.append(&root);
             src.append(&child);
             t.assign(src);
             // After a plain assign from src, the table is assigned from itself. It is then
             // assigned from an array that only borrows the table's own node pointers.
             t.assign(t);
             BtDArray<BaBodyObj*> borrowed;
             // borrowed is filled from the table's own data slots, so every pointer in it is one
             // the table already holds.
             for (int i = 0; i < t.count; ++i) borrowed.append(t.data[i]);
             t.assign(borrowed);
             std::ostringstream out;
             out << t;
             return out.str() + TakePrintedMessages();
         },
         [] {
             BaBodyObjTable t;
             BtDArray<BaBodyObj*> src;
             BaBody root, child = namedBody();
             root.setId(0);
             root.setName("ReferenceSystemZero");
             child.setParentId(0);
             src.append(&root);
             src.append(&child);
             // The reference assigns once from src. The own case must come out the same after its
             // two extra assigns.
             t.assign(src);
             std::ostringstream out;
             out << t;
             return out.str() + TakePrintedMessages();
         }},
    };
    runTable(rows);
}

// ---------------------------------------------------------------------------------------
// Materials and lights.

BaMaterial skin() {
    BaMaterial m;
    // setDefaults(3) fills the material's attributes. The rows below take the first of those
    // attributes.
    m.setDefaults(3);
    m.name = "skin";
    BaTexture t;
    t.fileName = "skin.rgb";
    // A single texture named "skin.rgb" gives copies and assignments texture data to carry as
    // well.
    m.textures.append(t);
    return m;
}

std::string text(const BaMaterial& m) {
    std::ostringstream out;
    m.write(out);
    return out.str() + TakePrintedMessages();
}

std::string text(const BaLight& l) {
    std::ostringstream out;
    l.write(out);
    return out.str() + TakePrintedMessages();
}

TEST(RecordsOwnMemory, MaterialsAndLights) {
    std::vector<Row> rows = {
        {"BaMaterial::addAttribute(own attribute)",
         [] {
             BaMaterial m = skin();
             // The loop with break takes only the first attribute and does nothing on an empty
             // list. Here it adds to the material an attribute the material itself holds.
             for (BtListIterator<Ba_MatAttr*> it(m.attributes); it; ++it) {
                 m.addAttribute(**it);
                 break;
             }
             return text(m);
         },
         [] {
             BaMaterial m = skin();
             BaMaterial c = skin();
             for (BtListIterator<Ba_MatAttr*> it(c.attributes); it; ++it) {
                 // The reference adds the first attribute of c, an equal material held in separate
                 // memory.
                 m.addAttribute(**it);
                 break;
             }
             return text(m);
         }},
        {"BaMaterial::copyFrom(itself) and operator=(itself)",
         [] {
             BaMaterial m = skin();
             // copyFrom with itself, then operator= through an alias of itself. Both must leave
             // the material as skin() built it.
             m.copyFrom(m);
             BaMaterial& same = m;
             m = same;
             return text(m);
         },
         [] {
             BaMaterial m = skin();
             BaMaterial c = skin();
             // The reference only needs copyFrom from an equal material, since a plain assignment
             // of equal contents prints the same.
             m.copyFrom(c);
             return text(m);
         }},
        {"BaFindEqualMaterial(list, own element)",
         [] {
             BtList<BaMaterial*> list;
             list.append(new BaMaterial(skin()));
             // The material searched for is the list's own element. The row expects that very
             // pointer back, so the result reads "found".
             BaMaterial* found = BaFindEqualMaterial(list, *front(list), true);
             std::string r = found == front(list) ? "found" : "missed";
             // r is worked out before deleteAll, because the comparison reads front(list) and the
             // element it points to is heap memory that deleteAll frees.
             list.deleteAll();
             return r;
         },
         [] {
             BtList<BaMaterial*> list;
             list.append(new BaMaterial(skin()));
             BaMaterial c = skin();
             // c is equal to the listed material but separate, so the search has to match it by
             // contents to give "found".
             BaMaterial* found = BaFindEqualMaterial(list, c, true);
             std::string r = found == front(list) ? "found" : "missed";
             list.deleteAll();
             return r;
         }},
        {"BaLight::addAttribute(own attribute)",
         [] {
             BaLight l;
             // addPointLightDefaults fills the attribute list. As with materials, only its first
             // attribute is re-added.
             l.addPointLightDefaults();
             for (BtListIterator<Ba_LightAttr*> it(l.attributes); it; ++it) {
                 l.addAttribute(**it);
                 break;
             }
             return text(l);
         },
         [] {
             BaLight l;
             l.addPointLightDefaults();
             BaLight c;
             c.addPointLightDefaults();
             for (BtListIterator<Ba_LightAttr*> it(c.attributes); it; ++it) {
                 l.addAttribute(**it);
                 break;
             }
             return text(l);
         }},
    };
    runTable(rows);
}

// ---------------------------------------------------------------------------------------
// The model data aggregate.

BaModelData smallModel() {
    BaModelData md;
    // Builds a root plus body 1 ("pelvis") under 0 and body 2 ("thigh") under 1, both with the
    // identity frame. It adds skin, one triangle on each polygon kind, one bone, one point light
    // and a slider group "face" with the sliders "smile" and "blink".
    md.addRootBody();
    md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
    md.addBody(2, 1, "thigh", BtCoordSystem::identity);
    BaMaterial m = skin();
    md.addMaterial(m);
    BaTexturedPolygon p = texturedTriangle();
    p.materialId = 3;
    md.addPolygon(1, p);
    // The same local triangle is reused for the textured add, with only its body id switched to 2.
    p.bodyId = 2;
    md.addTexturedPolygon(2, p);
    BaBone bone;
    bone.bodyId = 2;
    bone.materialId = 3;
    md.addBone(bone);
    BaLight light;
    light.addPointLightDefaults();
    md.addLight(light);
    BaMDSliderGroup face;
    face.name = "face";
    BtDArray<BtStr> sliders;
    sliders.append(BtStr("smile"));
    sliders.append(BtStr("blink"));
    face.setSliders(sliders);
    BtDArray<BaMDSliderGroup*> groups;
    // The group goes in through an array of pointers, the same setSliderGroups overload the array
    // row further down calls.
    groups.append(&face);
    md.setSliderGroups(groups);
    // Clearing the global messages here keeps any messages raised while the model is built out of
    // both texts of every row.
    BtGlobalMessages.clear();
    return md;
}

// An element of each kind on the other body, behind the first ones.
void addSecondElements(BaModelData& md) {
    // Adds a polygon on body 2, a textured polygon on body 1 and a bone on body 1. smallModel
    // placed the first ones the other way round, so each of the three vectors ends up holding one
    // element per body.
    BaTexturedPolygon p = texturedTriangle();
    p.materialId = 3;
    p.bodyId = 2;
    md.addPolygon(2, p);
    p.bodyId = 1;
    md.addTexturedPolygon(1, p);
    BaBone bone;
    bone.bodyId = 1;
    bone.materialId = 3;
    md.addBone(bone);
}

std::string text(const BaModelData& md) {
    std::ostringstream out;
    md.writeV1(out);
    // The slider groups are written after the V1 text so they take part in the comparison too.
    // Null entries are skipped.
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); it; ++it)
        if (*it) (*it)->write(out);
    return out.str() + TakePrintedMessages();
}

TEST(RecordsOwnMemory, ModelData) {
    // Files for the reads handed a folder or path that a body's name holds.
    mdio::ScratchDir dir;
    // A material whose texture is the bare name "tex.rgb" is read with a folder argument, so the
    // folder and path are actually used.
    const std::string texturedText =
        std::string(mdio::kHeader) + "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: tex.rgb\n  }\n}\n";
    const std::string unreadable = dir.file("unreadable.mdl");
    // The loader is expected to reject this content; the row that loads it says so in its label.
    mdio::WriteFile(unreadable, std::string(mdio::kHeader) + "BODY {\n  NAME: a\n  COLOUR: 1\n}\n");
    // Renames body 1 to a path. Its name then holds the string that the read and load rows pass
    // back into the model.
    auto namedModel = [](const std::string& name) {
        BaModelData md = smallModel();
        md.bodies.data[1]->setName(BtStr(name.c_str()));
        return md;
    };
    std::vector<Row> rows = {
        {"read(own folder, own path)",
         [&] {
             BaModelData md = namedModel(dir.path());
             std::istringstream in(texturedText);
             // Both the folder and the path arguments come from body 1's name, held by the model
             // that read is filling. The reference passes a separate BtStr with the same text.
             md.read(in, md.bodies.data[1]->name(), md.bodies.data[1]->name());
             return text(md);
         },
         [&] {
             BaModelData md = namedModel(dir.path());
             std::istringstream in(texturedText);
             const BtStr folder(dir.path().c_str());
             md.read(in, folder, folder);
             return text(md);
         }},
        {"load(own path) of a file that does not read",
         [&] {
             BaModelData md = namedModel(unreadable);
             // load gets a pointer into body 1's name while it works on the same model.
             md.load(md.bodies.data[1]->name().c_str());
             return text(md);
         },
         [&] {
             BaModelData md = namedModel(unreadable);
             md.load(unreadable.c_str());
             return text(md);
         }},
        {"operator=(itself)",
         [] {
             BaModelData md = smallModel();
             BaModelData& same = md;
             // A self-assignment through an alias. The reference is a fresh smallModel, so nothing
             // may change.
             md = same;
             return text(md);
         },
         [] { return text(smallModel()); }},
        {"addBody(own body)",
         [] {
             BaModelData md = smallModel();
             // Body 2 is passed by reference into the table that addBody extends.
             md.addBody(*md.bodies.data[2]);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaBody b(*md.bodies.data[2]);
             md.addBody(b);
             return text(md);
         }},
        {"addBody(id, parent, own name, own frame)",
         [] {
             BaModelData md = smallModel();
             BaBody* b = md.bodies.data[2];
             BtCoordSystem f;
             // f gets body 2's frame, which is the identity, so the reference can pass
             // BtCoordSystem::identity and "thigh" directly.
             b->baseCoordSystem(f);
             // An id beyond the table: the table grows while the name is read.
             md.addBody(300, 2, b->name().c_str(), f);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             md.addBody(300, 2, "thigh", BtCoordSystem::identity);
             return text(md);
         }},
        {"addPolygon / addTexturedPolygon / addBone / addMaterial / addLight (own elements)",
         [] {
             BaModelData md = smallModel();
             // Each add receives an element the model already holds. The reference takes equal
             // elements from a separate model c, so both models get the same additions.
             md.addPolygon(2, *md.polygons[0]);
             md.addTexturedPolygon(1, *md.texturedPolygons[0]);
             md.addBone(*md.bones[0]);
             md.addMaterial(*front(md.materials));
             md.addLight(*front(md.lights));
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             md.addPolygon(2, *c.polygons[0]);
             md.addTexturedPolygon(1, *c.texturedPolygons[0]);
             md.addBone(*c.bones[0]);
             md.addMaterial(*front(c.materials));
             md.addLight(*front(c.lights));
             return text(md);
         }},
        {"findBody / findMaterial / findSliderGroup (own names)",
         [] {
             BaModelData md = smallModel();
             std::string r;
             // Each letter records one find on a name stored in the model. The body find must give
             // back body 2 itself. The reference hard-codes "bms" because all three finds are
             // expected to succeed.
             r += md.findBody(md.bodies.data[2]->name().c_str()) == md.bodies.data[2] ? "b" : "-";
             r += md.findMaterial(front(md.materials)->name.c_str()) ? "m" : "-";
             r += md.findSliderGroup(front(md.sliderGroups)->name) ? "s" : "-";
             return r + text(md);
         },
         [] { return "bms" + text(smallModel()); }},
        {"removeSliderGroup(own name)",
         [] {
             BaModelData md = smallModel();
             // The name passed in belongs to the very group being removed. The reference passes a
             // separate "face".
             md.removeSliderGroup(front(md.sliderGroups)->name);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             md.removeSliderGroup(BtStr("face"));
             return text(md);
         }},
        {"setSliderGroups(own list) and appendSliderGroups(own list)",
         [] {
             BaModelData md = smallModel();
             // The list is set from itself and then extended from itself. The reference does the
             // same from two separate models, so "face" is expected to end up twice.
             md.setSliderGroups(md.sliderGroups);
             md.appendSliderGroups(md.sliderGroups);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             md.setSliderGroups(c.sliderGroups);
             BaModelData d = smallModel();
             md.appendSliderGroups(d.sliderGroups);
             return text(md);
         }},
        {"setSliderGroups(another list of its own groups)",
         [] {
             BaModelData md = smallModel();
             BtList<BaMDSliderGroup*> borrowed;
             // borrowed lists only the model's own group pointer, so setSliderGroups gets a group
             // it already holds through a list it does not own.
             borrowed.append(front(md.sliderGroups));
             md.setSliderGroups(borrowed);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             BtList<BaMDSliderGroup*> borrowed;
             borrowed.append(front(c.sliderGroups));
             md.setSliderGroups(borrowed);
             return text(md);
         }},
        {"setSliderGroups(an array of its own groups)",
         [] {
             BaModelData md = smallModel();
             BtDArray<BaMDSliderGroup*> borrowed;
             // The same case through the array overload that smallModel used to add the group.
             borrowed.append(front(md.sliderGroups));
             md.setSliderGroups(borrowed);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             BtDArray<BaMDSliderGroup*> borrowed;
             borrowed.append(front(c.sliderGroups));
             md.setSliderGroups(borrowed);
             return text(md);
         }},
        {"BaCopyMaterials / BaCopyLights (list onto itself)",
         [] {
             BaModelData md = smallModel();
             // Each list is copied onto itself. Only the counts are compared, against copies made
             // from the separate model c.
             BaCopyMaterials(md.materials, md.materials);
             BaCopyLights(md.lights, md.lights);
             return std::to_string(md.materials.count) + std::to_string(md.lights.count);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             BaCopyMaterials(md.materials, c.materials);
             BaCopyLights(md.lights, c.lights);
             return std::to_string(md.materials.count) + std::to_string(md.lights.count);
         }},
        {"includeModel(itself, suffix from own name)",
         [] {
             BaModelData md = smallModel();
             // The model includes itself, with the suffix read from body 1's name. The reference
             // includes an equal model c with the literal "pelvis".
             md.includeModel(md, 10, md.bodies.data[1]->name().c_str());
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             md.includeModel(c, 10, "pelvis");
             return text(md);
         }},
        {"includeBody(own body)",
         [] {
             BaModelData md = smallModel();
             // The map sends every material id to itself: with a largest material id of 3 it holds
             // {0, 1, 2, 3}, so materials stay as they are and only the body comes in again.
             BtArray<int> map(md.maxMaterialId() + 1, 0);
             for (int i = 0; i < map.count; ++i) map.data[i] = i;
             md.includeBody(*md.bodies.data[1], 10, "_b", map);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             BaModelData c = smallModel();
             BtArray<int> map(md.maxMaterialId() + 1, 0);
             for (int i = 0; i < map.count; ++i) map.data[i] = i;
             md.includeBody(*c.bodies.data[1], 10, "_b", map);
             return text(md);
         }},
        {"moveElementsTo(itself) and extractChain(itself) are refused; the model stays",
         [] {
             BaModelData md = smallModel();
             // Both calls name the model as its own target. The row expects them to be refused
             // with the two errors the reference raises, and the model to stay unchanged.
             md.moveElementsTo(md, std::set<int>{2});
             md.extractChain(md, 2, false);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             // The reference raises the same two errors by hand, so the messages in the two texts
             // match and the model is left as built.
             BtError("Elements cannot be moved into their own model.");
             BtError("A chain cannot be extracted into its own model.");
             return text(md);
         }},
        {"takeBodyPolygons / takeBodyTexturedPolygons / takeBodyBones into the model's own vectors",
         [] {
             BaModelData md = smallModel();
             addSecondElements(md);
             // The polygons are [body 1, body 2], so taking body 1's polygon into md.polygons
             // leaves [body 2, body 1]. The textured polygons and bones start as [body 2, body 1]
             // and end as [body 1, body 2].
             md.takeBodyPolygons(md.polygons, 1);
             md.takeBodyTexturedPolygons(md.texturedPolygons, 2);
             md.takeBodyBones(md.bones, 2);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             addSecondElements(md);
             // The same moves through separate vectors: the taken elements end each vector.
             std::vector<BaPolygon*> p;
             md.takeBodyPolygons(p, 1);
             // Appending the taken elements at the end rebuilds the order the own case is expected
             // to produce.
             md.polygons.insert(md.polygons.end(), p.begin(), p.end());
             std::vector<BaTexturedPolygon*> t;
             md.takeBodyTexturedPolygons(t, 2);
             md.texturedPolygons.insert(md.texturedPolygons.end(), t.begin(), t.end());
             std::vector<BaBone*> b;
             md.takeBodyBones(b, 2);
             md.bones.insert(md.bones.end(), b.begin(), b.end());
             return text(md);
         }},
        {"addBodyPolygons / addBodyTexturedPolygons (the model's own vectors)",
         [] {
             BaModelData md = smallModel();
             // Each add is handed the model's own vector, which it extends while reading from it.
             // The reference passes copies made beforehand.
             md.addBodyPolygons(2, md.polygons);
             md.addBodyTexturedPolygons(1, md.texturedPolygons);
             return text(md);
         },
         [] {
             BaModelData md = smallModel();
             std::vector<BaPolygon*> p(md.polygons);
             md.addBodyPolygons(2, p);
             std::vector<BaTexturedPolygon*> t(md.texturedPolygons);
             md.addBodyTexturedPolygons(1, t);
             return text(md);
         }},
        {"setBodyPolygons / setBodyTexturedPolygons (own body lists)",
         [] {
             BaModelData md = smallModel();
             // Each body is handed its own polygon list. The reference is an untouched model, so
             // setting a body's list to itself must change nothing.
             md.setBodyPolygons(1, md.bodies.data[1]->polygons());
             md.setBodyTexturedPolygons(2, md.bodies.data[2]->texturedPolygons());
             return text(md);
         },
         [] { return text(smallModel()); }},
    };
    runTable(rows);
}

// ---------------------------------------------------------------------------------------
// The model description.

BaMDModel fullDescription() {
    BaMDModel m;
    // The path is relative, so it resolves against the test's working directory. A failed read
    // fails the test and prints the gathered messages.
    std::string doc = mdio::ReadFile("data/md_full.mdl");
    EXPECT_TRUE(mdio::ReadText(m, doc)) << TakePrintedMessages();
    return m;
}

// The text is the written description followed by any messages that were raised.
std::string text(const BaMDModel& m) {
    return mdio::WriteText(m) + TakePrintedMessages();
}

TEST(RecordsOwnMemory, Description) {
    std::vector<Row> rows = {
        {"operator=(itself)",
         [] {
             BaMDModel m = fullDescription();
             BaMDModel& same = m;
             m = same;
             return text(m);
         },
         [] { return text(fullDescription()); }},
        {"addBody / addMaterial / addVertices / addGeometry / addSliderGroup (own records)",
         [] {
             BaMDModel m = fullDescription();
             // Enough appends to move each array's block while its own record is copied.
             for (int i = 0; i < 20; ++i) {
                 m.addMaterial(*m.materials.data[0]);
                 m.addVertices(*m.vertexSets.data[0]);
                 m.addGeometry(*m.geometries.data[0]);
                 m.addSliderGroup(*m.sliderGroups.data[0]);
             }
             // Only the sum of the counts and the messages are compared.
             return std::to_string(m.materials.count + m.vertexSets.count + m.geometries.count + m.sliderGroups.count) +
                    TakePrintedMessages();
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDModel c = fullDescription();
             for (int i = 0; i < 20; ++i) {
                 m.addMaterial(*c.materials.data[0]);
                 m.addVertices(*c.vertexSets.data[0]);
                 m.addGeometry(*c.geometries.data[0]);
                 m.addSliderGroup(*c.sliderGroups.data[0]);
             }
             return std::to_string(m.materials.count + m.vertexSets.count + m.geometries.count + m.sliderGroups.count) +
                    TakePrintedMessages();
         }},
        {"removeGeometries(own body name) / removeVertices(own set name)",
         [] {
             BaMDModel m = fullDescription();
             // The body name belongs to geometry 0, which the removal may delete; the set name
             // belongs to the vertex set being removed. Only the counts are compared.
             m.removeGeometries(m.geometries.data[0]->body);
             m.removeVertices(m.vertexSets.data[0]->name);
             return std::to_string(m.geometries.count) + std::to_string(m.vertexSets.count);
         },
         [] {
             BaMDModel m = fullDescription();
             BtStr body(m.geometries.data[0]->body);
             m.removeGeometries(body);
             BtStr set(m.vertexSets.data[0]->name);
             m.removeVertices(set);
             return std::to_string(m.geometries.count) + std::to_string(m.vertexSets.count);
         }},
        {"renameMaterial(own old name, own new name), both overloads",
         [] {
             BaMDModel m = fullDescription();
             // The first call renames material 0 to material 1's name. In the second, the two
             // names are then equal, so it renames that name to itself. The reference spells out
             // this sequence with copies a and b.
             m.renameMaterial(m.materials.data[0]->name.c_str(), m.materials.data[1]->name.c_str());
             m.renameMaterial(m.materials.data[1]->name, m.materials.data[0]->name.c_str());
             return text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             BtStr a(m.materials.data[0]->name), b(m.materials.data[1]->name);
             m.renameMaterial(a.c_str(), b.c_str());
             m.renameMaterial(b, b.c_str());
             return text(m);
         }},
        {"BaMDGeometry::renameMaterial(own group name)",
         [] {
             BaMDModel m = fullDescription();
             BaMDGeometry* g = m.geometries.data[0];
             // The old name passed in is the material field of the group that the rename rewrites
             // to "other".
             g->renameMaterial(g->materialGroup(0)->material.c_str(), "other");
             return text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDGeometry* g = m.geometries.data[0];
             BtStr name(g->materialGroup(0)->material);
             g->renameMaterial(name.c_str(), "other");
             return text(m);
         }},
        {"BaMDGeometry::addMaterialGroup(own group) and operator=(itself)",
         [] {
             BaMDModel m = fullDescription();
             BaMDGeometry* g = m.geometries.data[0];
             // The group added is one the geometry holds, and then the geometry is assigned to
             // itself. Only the group count and the messages are compared.
             g->addMaterialGroup(*g->materialGroup(0));
             BaMDGeometry& same = *g;
             *g = same;
             return std::to_string(g->numMaterialGroups()) + TakePrintedMessages();
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDModel c = fullDescription();
             BaMDGeometry* g = m.geometries.data[0];
             g->addMaterialGroup(*c.geometries.data[0]->materialGroup(0));
             return std::to_string(g->numMaterialGroups()) + TakePrintedMessages();
         }},
        {"mergeGeometry(itself)",
         [] {
             BaMDModel m = fullDescription();
             // The model merges its own geometry into itself. The reference merges from an equal
             // model c.
             m.mergeGeometry(m);
             return text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDModel c = fullDescription();
             m.mergeGeometry(c);
             return text(m);
         }},
        {"collectUsedMaterialNames / equalMaterialName / finds (own names and records)",
         [] {
             BaMDModel m = fullDescription();
             BtList<BtStr> names;
             m.collectUsedMaterialNames(names);
             std::string r = std::to_string(names.count);
             // Each piece of r comes from a call on names or records that m holds. The reference
             // supplies the same pieces from copies or literals.
             r += m.equalMaterialName(*m.materials.data[0], true).c_str();
             r += m.findBody(m.bodies.data[1]->name) ? "b" : "-";
             r += m.findMaterial(m.materials.data[1]->name) ? "m" : "-";
             r += m.findVertices(m.vertexSets.data[0]->name) ? "v" : "-";
             BtDoubleLinkedList children;
             m.findChildren(children, m.bodies.data[0]->name);
             r += std::to_string(children.count);
             return r;
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDModel c = fullDescription();
             BtList<BtStr> names;
             m.collectUsedMaterialNames(names);
             std::string r = std::to_string(names.count);
             r += m.equalMaterialName(*c.materials.data[0], true).c_str();
             r += "bmv";
             BtDoubleLinkedList children;
             // The reference spells out body 0's name as "torso", so the two sides agree only
             // while data/md_full.mdl names its first body that way.
             m.findChildren(children, BtStr("torso"));
             r += std::to_string(children.count);
             return r;
         }},
        {"BaMDSliderGroup::setSliders(own names) and findSlider(own name)",
         [] {
             BaMDModel m = fullDescription();
             BaMDSliderGroup* g = m.sliderGroups.data[0];
             // The group is set from its own slider array, then searched for its own second
             // slider. The index found is printed before the description.
             g->setSliders(g->sliders);
             std::string r = std::to_string(g->findSlider(g->sliders.data[1]));
             return r + text(m);
         },
         [] {
             BaMDModel m = fullDescription();
             BaMDSliderGroup* g = m.sliderGroups.data[0];
             BtDArray<BtStr> names(g->sliders);
             g->setSliders(names);
             // The reference works from a separate copy of the names, and findSlider gets its own
             // BtStr of the second one.
             std::string r = std::to_string(g->findSlider(BtStr(names.data[1])));
             return r + text(m);
         }},
    };
    runTable(rows);
}

}  // namespace records_own_memory_test
