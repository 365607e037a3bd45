// More calls handed memory their own object holds (the object itself, an element, an
// output that lies in the object): each gives what the same call gives on a separate copy.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/line.h"
#include "modeldata/material.h"
#include "modeldata/md_cache.h"
#include "modeldata/md_model.h"
#include "modeldata/md_reader.h"
#include "modeldata/md_tag_scanner.h"
#include "modeldata/md_vec_array.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/md_vertices.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/md_io_test_util.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "modeldata/vertex_visitor.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/twin_table.h"

namespace own_memory_more_test {
namespace {

using Row = twintable::Row;

using mdio::TakePrintedMessages;

// Writes the record through its own write method, then appends the string TakePrintedMessages
// returns. Both sides of a row therefore compare the printed messages as well as the written form.
template <class T>
std::string written(const T& record) {
    std::ostringstream out;
    record.write(out);
    return out.str() + TakePrintedMessages();
}

// The vertex sits at (x, 1, 2) and gets two effects through addEffect; only the second one uses
// the body argument. Because of the effects, assigning, swapping or setting a point on the vertex
// has an effect list to carry as well as the coordinates.
BaVertex weighted(float x, int body) {
    BaVertex v(BtPoint(x, 1, 2));
    v.addEffect(new BaVertexFlexEffect(0.25f));
    v.addEffect(new BaVertexFlex2Effect(0.5f, body));
    return v;
}

// Builds three vertices with texture coordinates 0, 0.25 and 0.5 along u. numVertices is set by
// hand to 3 so that it matches the three entries appended to each array.
BaTexturedPolygon triangle() {
    BaTexturedPolygon p;
    p.bodyId = 1;
    p.materialId = 2;
    for (int i = 0; i < 3; ++i) {
        p.vertices.append(weighted(float(i), 2));
        p.textureCoords.append(BaTextureCoords(0.25f * float(i), 0.5f));
    }
    p.numVertices = 3;
    return p;
}

// Builds four vertices whose swap flags alternate 0, 1, 0, 1 (i % 2). The four texture coordinates
// go through setTextureCoords rather than being appended directly.
BaTexturedTMesh strip() {
    BaTexturedTMesh m;
    m.bodyId = 1;
    for (int i = 0; i < 4; ++i) {
        m.vertices.append(weighted(float(i), 3));
        m.swapFlags.append(i % 2);
    }
    BtDArray<BaTextureCoords> uv;
    for (int i = 0; i < 4; ++i) uv.append(BaTextureCoords(0.1f * float(i), 0.9f));
    m.setTextureCoords(uv);
    return m;
}

// Assigns only the BaVertex base of each flexible vertex from weighted(), so the flexible part is
// filled in separately. Mode is set to i - 1, giving -1, 0 and 1 for the three vertices.
BaFlexiblePolygon flexible() {
    BaFlexiblePolygon p;
    p.bodyId = 1;
    p.otherBodyId = 2;
    for (int i = 0; i < 3; ++i) {
        BaFlexibleVertex v;
        static_cast<BaVertex&>(v) = weighted(float(i), 2);
        v.mode = i - 1;
        p.vertices.append(v);
    }
    return p;
}

// The vertices are gathered in a local array and handed over through setVertices, the same call
// the own-memory row later gives the line's own array.
BaLine line() {
    BaLine l;
    l.bodyId = 1;
    l.materialId = 4;
    BtDArray<BaVertex> v;
    for (int i = 0; i < 3; ++i) v.append(weighted(float(i), 2));
    l.setVertices(v);
    return l;
}

// Prints the line as "bodyId materialId numVertices:" followed by each vertex's written form.
// Printed messages go last, so a row compares both the fields and any messages the calls produced.
std::string text(const BaLine& l) {
    std::string s =
        std::to_string(l.bodyId) + " " + std::to_string(l.materialId) + " " + std::to_string(l.numVertices) + ":";
    for (int i = 0; i < l.vertices.count; ++i) {
        std::ostringstream out;
        l.vertices.data[i].write(out);
        s += out.str();
    }
    return s + TakePrintedMessages();
}

BaMuscle muscle() {
    BaMuscle m;
    m.name = "biceps";
    m.materialId = 3;
    for (int id : {1, 2, 3}) m.bodyIds.append(id);
    return m;
}

BaTexture texture() {
    BaTexture t;
    t.fileName = "skin.rgb";
    t.alphaOverrideImage = "skin_alpha.rgb";
    t.fileNameText = "maps/skin.rgb";
    t.unit = 1;
    return t;
}

// Records assigned to themselves keep what they held, as when given a separate copy.
TEST(OwnMemoryMore, RecordsAssignedToThemselves) {
    // Each row holds a name and two lambdas: the first makes the call on the object's own memory,
    // the second makes the same call with a separately built copy. twintable::Run is given the
    // whole table.
    std::vector<Row> rows = {
        {"BaTexturedPolygon::operator=(itself)",
         [] {
             BaTexturedPolygon p = triangle();
             const BaTexturedPolygon& same = p;
             // Self-assignment through a const reference, so the source and the destination are
             // the same object.
             p = same;
             return written(p);
         },
         [] {
             BaTexturedPolygon p = triangle();
             const BaTexturedPolygon q = triangle();
             p = q;
             return written(p);
         }},
        {"BaTMesh::operator= / BaTexturedTMesh::operator=(itself)",
         [] {
             BaTexturedTMesh m = strip();
             const BaTexturedTMesh& same = m;
             m = same;
             // The casts run the BaTMesh base assignment as well, so both the derived and the base
             // operator= meet their own object.
             static_cast<BaTMesh&>(m) = static_cast<const BaTMesh&>(same);
             return written(m);
         },
         [] {
             BaTexturedTMesh m = strip();
             const BaTexturedTMesh c = strip();
             // The copy c is built by the same strip() call, so its contents equal what m held
             // before the assignment.
             m = c;
             static_cast<BaTMesh&>(m) = static_cast<const BaTMesh&>(c);
             return written(m);
         }},
        {"BaFlexiblePolygon::operator= and BaFlexibleVertex::operator=(itself)",
         [] {
             BaFlexiblePolygon p = flexible();
             const BaFlexiblePolygon& same = p;
             p = same;
             // Copy-assigns and then move-assigns an element of the array to itself, with the
             // element living in the polygon's own array.
             p.vertices.data[1] = p.vertices.data[1];
             p.vertices.data[2] = std::move(p.vertices.data[2]);
             return written(p);
         },
         [] {
             BaFlexiblePolygon p = flexible();
             const BaFlexiblePolygon c = flexible();
             p = c;
             p.vertices.data[1] = c.vertices.data[1];
             // The separate side copies the vertex first and then moves that copy, so both sides
             // move a vertex with the same contents.
             BaFlexibleVertex moved(c.vertices.data[2]);
             p.vertices.data[2] = std::move(moved);
             return written(p);
         }},
        {"BaFlexibleVertexNormal(into one of the vertices)",
         [] {
             BaFlexiblePolygon p = flexible();
             // Moving vertex 2 from (2, 1, 2) to (2, 1, 3) takes the three points (0,1,2),
             // (1,1,2), (2,1,3) off a single line, so the normal has a direction to compute.
             p.vertices.data[2].z = 3;
             // Vertex 0 is both the output point and one of the inputs the normal is computed
             // from.
             BaFlexibleVertexNormal(p.vertices.data[0], p.vertices);
             return written(p);
         },
         [] {
             BaFlexiblePolygon p = flexible();
             p.vertices.data[2].z = 3;
             BtPoint n;
             // The normal goes into a separate point first and is only then stored into vertex 0
             // with setPoint.
             BaFlexibleVertexNormal(n, p.vertices);
             p.vertices.data[0].setPoint(n);
             return written(p);
         }},
        {"BaLine::operator=(itself) and setVertices(own vertices)",
         [] {
             BaLine l = line();
             const BaLine& same = l;
             l = same;
             // setVertices is handed the line's own vertex array as its source.
             l.setVertices(l.vertices);
             return text(l);
         },
         [] {
             BaLine l = line();
             const BaLine c = line();
             l = c;
             l.setVertices(c.vertices);
             return text(l);
         }},
        {"BaMuscle::operator=(itself)",
         [] {
             BaMuscle m = muscle();
             const BaMuscle& same = m;
             m = same;
             return written(m);
         },
         [] {
             BaMuscle m = muscle();
             const BaMuscle c = muscle();
             m = c;
             return written(m);
         }},
        {"BaTexture::operator=(itself)",
         [] {
             BaTexture t = texture();
             const BaTexture& same = t;
             t = same;
             // fileNameText is appended after the written form so that this field of the
             // assignment is checked directly as well.
             return written(t) + t.fileNameText.c_str();
         },
         [] {
             BaTexture t = texture();
             const BaTexture c = texture();
             t = c;
             return written(t) + t.fileNameText.c_str();
         }},
        {"BaVertexEffects::operator= / swap / BaVertex::swap (itself)",
         [] {
             BaVertex v = weighted(1, 2);
             // Assignment, the effects' member swap, the vertex's member swap and the free swap
             // each get the same object on both sides. The separate side is a fresh weighted(1,
             // 2), since every one of these calls is expected to leave the vertex as it was built.
             const BaVertexEffects& same = v.effects;
             v.effects = same;
             v.effects.swap(v.effects);
             v.swap(v);
             swap(v, v);
             return written(v);
         },
         [] { return written(weighted(1, 2)); }},
        {"BaVertex::setPoint(itself)",
         [] {
             BaVertex v = weighted(1, 2);
             // The vertex is passed as the point to set, so the source coordinates are the very
             // ones being overwritten.
             v.setPoint(v);
             return written(v);
         },
         [] {
             BaVertex v = weighted(1, 2);
             const BtPoint p(v);
             v.setPoint(p);
             return written(v);
         }},
    };
    twintable::Run(rows);
}

// The packed form of an attribute written over the attribute's own numbers gives the
// numbers a separate buffer gets.
TEST(OwnMemoryMore, AttributesPackedOverTheirOwnNumbers) {
    // Formats n floats with std::to_string, which gives six decimals, each followed by a space,
    // starting at f.
    auto floats = [](const float* f, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::to_string(f[i]) + " ";
        return s;
    };
    std::vector<Row> rows = {
        {"Ba_MatRGBAttr::pack(own colour)",
         [&] {
             BaMatDiffuseAttr a(0.25f, 0.5f, 0.75f);
             // pack is given the attribute's own red field as its output start. The four floats
             // from there are compared with the four floats the call packs into a separate array.
             a.pack(&a.red);
             return floats(&a.red, 4);
         },
         [&] {
             BaMatDiffuseAttr a(0.25f, 0.5f, 0.75f);
             float out[4];
             a.pack(out);
             return floats(out, 4);
         }},
        {"Ba_LightRGBAttr::pack(own colour)",
         [&] {
             BaLightAmbientAttr a(Ba_LightAttr::Ambient, 0.25f, 0.5f, 0.75f);
             a.pack(&a.red);
             return floats(&a.red, 4);
         },
         [&] {
             BaLightAmbientAttr a(Ba_LightAttr::Ambient, 0.25f, 0.5f, 0.75f);
             float out[4];
             a.pack(out);
             return floats(out, 4);
         }},
        {"BaLightAttenuationAttr::pack(own factors)",
         [&] {
             BaLightAttenuationAttr a(0.25f, 0.5f, 0.75f);
             // The attenuation attribute packs three factors, so three floats are compared,
             // starting at its own constant.
             a.pack(&a.constant);
             return floats(&a.constant, 3);
         },
         [&] {
             BaLightAttenuationAttr a(0.25f, 0.5f, 0.75f);
             float out[3];
             a.pack(out);
             return floats(out, 3);
         }},
        {"Ba_MatRGBAttr::assign / BaLightingModel::addAttribute (own attribute)",
         [&] {
             BaMatDiffuseAttr a(0.25f, 0.5f, 0.75f);
             // assign is handed the attribute itself. The separate side assigns from a temporary
             // built with the same three numbers.
             a.assign(a);
             BaLightingModel m;
             m.addAttribute(BaLightAttenuationAttr(1, 2, 3));
             // Dereferencing twice goes from an iterator at the list's first entry to the pointer
             // and then to the attribute, so addAttribute gets an attribute the model already
             // holds. This is done three times.
             for (int i = 0; i < 3; ++i) m.addAttribute(**BtListIterator<Ba_LightAttr*>(m.attributes));
             return floats(&a.red, 3) + written(m);
         },
         [&] {
             BaMatDiffuseAttr a(0.25f, 0.5f, 0.75f);
             a.assign(BaMatDiffuseAttr(0.25f, 0.5f, 0.75f));
             BaLightingModel m;
             m.addAttribute(BaLightAttenuationAttr(1, 2, 3));
             for (int i = 0; i < 3; ++i) m.addAttribute(BaLightAttenuationAttr(1, 2, 3));
             return floats(&a.red, 3) + written(m);
         }},
    };
    twintable::Run(rows);
}

// ---------------------------------------------------------------------------------------
// The model data aggregate and the description's vertex records.

BaModelData model() {
    // Root body, then pelvis (id 1, parent 0) and thigh (id 2, parent 1), both at the identity
    // frame. The strip goes in as a TMesh on body 1 and as a textured TMesh on body 2, the line
    // goes on body 1, and there is one lighting model and one slider group holding "smile".
    BaModelData md;
    md.addRootBody();
    md.addBody(1, 0, "pelvis", BtCoordSystem::identity);
    md.addBody(2, 1, "thigh", BtCoordSystem::identity);
    BaTexturedTMesh m = strip();
    m.materialId = 0;
    md.addTMesh(1, m);
    md.addTexturedTMesh(2, m);
    md.addLine(1, line());
    BaFlexiblePolygon f = flexible();
    // The flexible polygon goes straight into the vector and is then registered with body 1
    // through the body slot, without any add call on the model.
    md.flexiblePolygons.push_back(new BaFlexiblePolygon(f));
    md.bodies.data[1]->addFlexiblePolygon(md.flexiblePolygons.back());
    BaLightingModel lm;
    lm.id = 1;
    lm.addAttribute(BaLightAttenuationAttr(1, 2, 3));
    md.addLightingModel(lm);
    BaMDSliderGroup face;
    face.name = "face";
    BtDArray<BtStr> sliders;
    sliders.append(BtStr("smile"));
    face.setSliders(sliders);
    BtList<BaMDSliderGroup*> groups;
    groups.append(&face);
    md.addSliderGroups(groups);
    // Clearing the global messages here keeps messages from building the model out of the text
    // each row compares.
    BtGlobalMessages.clear();
    return md;
}

// Compares the model through writeV1, each line's field text, each non-null slider group's write,
// and for every non-null body slot the counts of TMeshes, textured TMeshes, lines and flexible
// polygons, separated by slashes.
std::string text(const BaModelData& md) {
    std::ostringstream out;
    md.writeV1(out);
    out << "lines";
    for (const BaLine* l : md.lines) out << " " << text(*l);
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); it; ++it)
        if (*it) (*it)->write(out);
    out << "bodies";
    for (int i = 0; i < md.bodies.count; ++i)
        if (md.bodies.data[i])
            out << " " << md.bodies.data[i]->numTMeshes() << "/" << md.bodies.data[i]->numTexturedTMeshes() << "/"
                << md.bodies.data[i]->numLines() << "/" << md.bodies.data[i]->numFlexiblePolygons();
    return out.str() + TakePrintedMessages();
}

TEST(OwnMemoryMore, ModelDataGivenItsOwnElements) {
    std::vector<Row> rows = {
        {"addTMesh / addTexturedTMesh / addLine / addLightingModel (own elements)",
         [] {
             BaModelData md = model();
             // Each add is handed, by reference, an element the model itself already holds, while
             // the call adds to the same collection.
             md.addTMesh(2, *md.tMeshes[0]);
             md.addTexturedTMesh(1, *md.texturedTMeshes[0]);
             md.addLine(2, *md.lines[0]);
             md.addLightingModel(**BtListIterator<BaLightingModel*>(md.lightingModels));
             return text(md);
         },
         [] {
             BaModelData md = model();
             // c is built by the same model() call, so its first elements equal md's and stand in
             // as a separate source.
             const BaModelData c = model();
             md.addTMesh(2, *c.tMeshes[0]);
             md.addTexturedTMesh(1, *c.texturedTMeshes[0]);
             md.addLine(2, *c.lines[0]);
             md.addLightingModel(**BtListIterator<BaLightingModel*>(c.lightingModels));
             return text(md);
         }},
        {"addSliderGroups(own list), BaCopyLightingModels / BaCopySliderGroups (list onto itself)",
         [] {
             BaModelData md = model();
             // addSliderGroups gets the model's own list, and the two copy functions get one list
             // as both destination and source.
             md.addSliderGroups(md.sliderGroups);
             BaCopyLightingModels(md.lightingModels, md.lightingModels);
             BaCopySliderGroups(md.sliderGroups, md.sliderGroups);
             // The lighting model count is appended to the compared text after everything else.
             return text(md) + std::to_string(md.lightingModels.count);
         },
         [] {
             BaModelData md = model();
             const BaModelData c = model();
             md.addSliderGroups(c.sliderGroups);
             // d is copied after md has gained c's groups, so the separate sources equal md's
             // lists at the point of each copy.
             const BaModelData d(md);
             BaCopyLightingModels(md.lightingModels, d.lightingModels);
             BaCopySliderGroups(md.sliderGroups, d.sliderGroups);
             return text(md) + std::to_string(md.lightingModels.count);
         }},
        {"addBodyTMeshes / addBodyTexturedTMeshes / setBodyFlexiblePolygons (the model's own vectors)",
         [] {
             BaModelData md = model();
             // Each call is given one of the model's own vectors while the call changes the model.
             // The separate side copies the vectors first, or uses a model copy for the flexible
             // polygons.
             md.addBodyTMeshes(2, md.tMeshes);
             md.addBodyTexturedTMeshes(1, md.texturedTMeshes);
             md.setBodyFlexiblePolygons(1, md.flexiblePolygons);
             return text(md);
         },
         [] {
             BaModelData md = model();
             std::vector<BaTMesh*> t(md.tMeshes);
             md.addBodyTMeshes(2, t);
             std::vector<BaTexturedTMesh*> u(md.texturedTMeshes);
             md.addBodyTexturedTMeshes(1, u);
             const BaModelData c(md);
             md.setBodyFlexiblePolygons(1, c.flexiblePolygons);
             return text(md);
         }},
        {"takeBodyFlexiblePolygons / takeBodyTMeshes / takeBodyTexturedTMeshes into the model's own vectors",
         [] {
             BaModelData md = model();
             // Each take fills one of the model's own vectors. The separate side takes into empty
             // vectors and appends them to the model's vectors, so that appended result is what
             // the own-memory call is compared against.
             md.takeBodyFlexiblePolygons(md.flexiblePolygons, 1);
             md.takeBodyTMeshes(md.tMeshes, 1);
             md.takeBodyTexturedTMeshes(md.texturedTMeshes, 2);
             return text(md);
         },
         [] {
             BaModelData md = model();
             std::vector<BaFlexiblePolygon*> f;
             md.takeBodyFlexiblePolygons(f, 1);
             md.flexiblePolygons.insert(md.flexiblePolygons.end(), f.begin(), f.end());
             std::vector<BaTMesh*> t;
             md.takeBodyTMeshes(t, 1);
             md.tMeshes.insert(md.tMeshes.end(), t.begin(), t.end());
             std::vector<BaTexturedTMesh*> u;
             md.takeBodyTexturedTMeshes(u, 2);
             md.texturedTMeshes.insert(md.texturedTMeshes.end(), u.begin(), u.end());
             return text(md);
         }},
        {"BaBody::addTMeshes / addTexturedTMeshes / setTMeshes / setTexturedTMeshes / setFlexiblePolygons (own slots)",
         [] {
             // The body holds pointers to these locals, which outlive it within this lambda. trim
             // runs on both sides before the loop, so both start from the same slot vectors.
             BaBody b;
             BaTMesh m;
             BaTexturedTMesh t;
             BaFlexiblePolygon f;
             b.addTMesh(&m);
             b.addTexturedTMesh(&t);
             b.addFlexiblePolygon(&f);
             b.trim();
             std::string s;
             for (int i = 0; i < 3; ++i) {
                 // Each round adds the body's own slot vector to itself, and the counts after
                 // every round go into s. Over three rounds, any difference in how the list grows
                 // shows up.
                 b.addTMeshes(b.tmeshList.slots);
                 b.addTexturedTMeshes(b.texturedTMeshList.slots);
                 s += std::to_string(b.numTMeshes()) + std::to_string(b.numTexturedTMeshes());
             }
             b.setTMeshes(b.tmeshList.slots);
             b.setTexturedTMeshes(b.texturedTMeshList.slots);
             b.setFlexiblePolygons(b.flexiblePolygonList.slots);
             return s + std::to_string(b.tmeshList.slots.size()) + std::to_string(b.texturedTMeshList.slots.size()) +
                    std::to_string(b.numFlexiblePolygons());
         },
         [] {
             BaBody b;
             BaTMesh m;
             BaTexturedTMesh t;
             BaFlexiblePolygon f;
             b.addTMesh(&m);
             b.addTexturedTMesh(&t);
             b.addFlexiblePolygon(&f);
             b.trim();
             std::string s;
             for (int i = 0; i < 3; ++i) {
                 // A fresh const copy of the slots is taken before every call, so the separate
                 // side always adds or sets exactly what the body held at that moment.
                 const std::vector<BaTMesh*> v(b.tmeshList.slots);
                 b.addTMeshes(v);
                 const std::vector<BaTexturedTMesh*> w(b.texturedTMeshList.slots);
                 b.addTexturedTMeshes(w);
                 s += std::to_string(b.numTMeshes()) + std::to_string(b.numTexturedTMeshes());
             }
             const std::vector<BaTMesh*> v(b.tmeshList.slots);
             b.setTMeshes(v);
             const std::vector<BaTexturedTMesh*> w(b.texturedTMeshList.slots);
             b.setTexturedTMeshes(w);
             const std::vector<BaFlexiblePolygon*> x(b.flexiblePolygonList.slots);
             b.setFlexiblePolygons(x);
             return s + std::to_string(b.tmeshList.slots.size()) + std::to_string(b.texturedTMeshList.slots.size()) +
                    std::to_string(b.numFlexiblePolygons());
         }},
    };
    twintable::Run(rows);
}

// A model whose body 1 has a used material (id 3) and an unused one (id 4), and polygons.
BaModelData materialModel() {
    // Both bodies get non-zero origins, (0, 1, 0.5) and (0.25, -1, 0), so the frame accumulation
    // and bounding sphere rows work with non-trivial numbers. The same triangle, now with material
    // 3, is added to body 1 and then, with bodyId 2, to body 2.
    BaModelData md;
    md.addRootBody();
    BtCoordSystem up = BtCoordSystem::identity, down = BtCoordSystem::identity;
    up.setOrigin(BtPoint(0, 1, 0.5f));
    down.setOrigin(BtPoint(0.25f, -1, 0));
    md.addBody(1, 0, "pelvis", up);
    md.addBody(2, 1, "thigh", down);
    BaMaterial m;
    m.setDefaults(3);
    m.name = "skin";
    md.addMaterial(m);
    m.setDefaults(4);
    m.name = "unused";
    md.addMaterial(m);
    BaTexturedPolygon p = triangle();
    p.materialId = 3;
    md.addPolygon(1, p);
    p.bodyId = 2;
    md.addPolygon(2, p);
    BtGlobalMessages.clear();
    return md;
}

// Lists the material names, each followed by a space.
std::string names(const BtList<BaMaterial*>& list) {
    std::string s;
    for (BtListIterator<BaMaterial*> it(list); it; ++it) s += std::string((*it)->name.c_str()) + " ";
    return s;
}

// Takes off the list's entries past `count` (pointers the list does not own).
void cut(BtList<BaMaterial*>& list, int count) {
    while (list.count > count) list.removeLast();
}

// Two materials with textures, and a body that repeats the description's first body name.
const char* const kTexturedMaterials =
    "MATERIAL {\n  NAME: skin\n  TEXTURE {\n    NAME: tex.rgb\n  }\n}\n"
    "MATERIAL {\n  NAME: cloth\n  TEXTURE {\n    NAME: sub/cloth.rgb\n  }\n}\n";

TEST(OwnMemoryMore, ModelDataOutputsThatLieInIt) {
    // Gives the saveV2, parse and cache rows a directory to put their files in.
    mdio::ScratchDir dir;
    std::vector<Row> rows = {
        {"collectUsedMaterials / collectUnusedMaterials / partitionMaterials / collectBodyMaterials (own list)",
         [] {
             std::string s;
             // Each of the four calls gets a freshly built model, so one call's output never feeds
             // the next.
             for (int call = 0; call < 4; ++call) {
                 BaModelData md = materialModel();
                 // n records the count before the call, so cut can drop what the call appended
                 // before the model itself is printed.
                 const int n = md.materials.count;
                 if (call == 0) md.collectUsedMaterials(md.materials);
                 if (call == 1) md.collectUnusedMaterials(md.materials);
                 if (call == 2) md.partitionMaterials(md.materials, md.materials);
                 if (call == 3) md.collectBodyMaterials(md.materials, 1);
                 s += names(md.materials) + "| ";
                 // The names are taken before cutting, so the output appended after the model's
                 // own two materials is still compared.
                 cut(md.materials, n);
                 s += text(md);
             }
             return s;
         },
         [] {
             std::string s;
             for (int call = 0; call < 4; ++call) {
                 BaModelData md = materialModel();
                 // The separate list starts as a copy of the model's materials, so it matches the
                 // own list: the originals first, then whatever the call appends.
                 BtList<BaMaterial*> list(md.materials);
                 if (call == 0) md.collectUsedMaterials(list);
                 if (call == 1) md.collectUnusedMaterials(list);
                 if (call == 2) {
                     BtList<BaMaterial*> used, unused;
                     md.partitionMaterials(used, unused);
                     // The own-memory partition puts both outputs in the same list. Appending used
                     // and then unused is the order it is compared against.
                     list += used;
                     list += unused;
                 }
                 if (call == 3) md.collectBodyMaterials(list, 1);
                 s += names(list) + "| " + text(md);
             }
             return s;
         }},
        {"saveV2(path the description holds)",
         [&] {
             const BaModelData md = materialModel();
             BaMDModel description;
             BaMDBody body;
             body.name = dir.file("own.mdl").c_str();
             description.addBody(body);
             // The path handed to saveV2 is the c_str of a name inside the description that is
             // being saved. The result is printed as 1 or 0, followed by the file's contents.
             const bool saved = md.saveV2(description.bodies.data[0]->name.c_str(), description);
             return std::to_string(saved) + mdio::ReadFile(dir.file("own.mdl")) + TakePrintedMessages();
         },
         [&] {
             const BaModelData md = materialModel();
             BaMDModel description;
             const bool saved = md.saveV2(dir.file("separate.mdl").c_str(), description);
             return std::to_string(saved) + mdio::ReadFile(dir.file("separate.mdl")) + TakePrintedMessages();
         }},
        {"parse / BaMDParseStream / BaMDParseText (folder held by the description)",
         [&] {
             std::string s;
             for (int call = 0; call < 4; ++call) {
                 BaMDModel m;
                 BaMDBody body;
                 // The folder is stored as the first body's name, and folder below refers into the
                 // model that the parse fills.
                 body.name = dir.path().c_str();
                 m.addBody(body);
                 const BtStr& folder = m.bodies.data[0]->name;
                 std::string text = kTexturedMaterials;
                 std::istringstream in(text);
                 if (call == 0) m.parse(in, folder);
                 if (call == 1) BaMDParseStream(m, in, folder);
                 if (call == 2) BaMDParseStream(m, in, folder, 8);
                 // BaMDParseText gets the text's begin and end pointers in place of a stream.
                 if (call == 3) BaMDParseText(m, text.data(), text.data() + text.size(), folder);
                 s += mdio::WriteText(m) + TakePrintedMessages();
             }
             return s;
         },
         [&] {
             std::string s;
             for (int call = 0; call < 4; ++call) {
                 BaMDModel m;
                 BaMDBody body;
                 body.name = dir.path().c_str();
                 m.addBody(body);
                 // The separate side passes a separate string with the same folder text.
                 const BtStr folder(dir.path().c_str());
                 std::string text = kTexturedMaterials;
                 std::istringstream in(text);
                 if (call == 0) m.parse(in, folder);
                 if (call == 1) BaMDParseStream(m, in, folder);
                 if (call == 2) BaMDParseStream(m, in, folder, 8);
                 if (call == 3) BaMDParseText(m, text.data(), text.data() + text.size(), folder);
                 s += mdio::WriteText(m) + TakePrintedMessages();
             }
             return s;
         }},
        {"BaModelDataCache::store(path held by the description it replaces)",
         [&] {
             const std::string path = dir.file("cached.mdl");
             // The file is written on both sides so that both stores run with the same file on
             // disk.
             mdio::WriteFile(path, "x");
             BaDefaultModelDataCache cache;
             BaMDModel first;
             BaMDBody body;
             body.name = path.c_str();
             first.addBody(body);
             cache.store(path.c_str(), first);
             const BaMDModel second;
             // After the first store the map holds one entry. The path given here is the name
             // inside that entry's model, which this store replaces.
             cache.store(cache.entries.begin()->second.model.bodies.data[0]->name.c_str(), second);
             const BaMDModel* found = cache.find(path.c_str());
             // The entry count and the text of what find returns for the path are what the two
             // sides compare.
             return std::to_string(cache.entries.size()) + (found ? mdio::WriteText(*found) : "none") +
                    TakePrintedMessages();
         },
         [&] {
             const std::string path = dir.file("cached.mdl");
             mdio::WriteFile(path, "x");
             BaDefaultModelDataCache cache;
             BaMDModel first;
             BaMDBody body;
             body.name = path.c_str();
             first.addBody(body);
             cache.store(path.c_str(), first);
             const BaMDModel second;
             cache.store(path.c_str(), second);
             const BaMDModel* found = cache.find(path.c_str());
             return std::to_string(cache.entries.size()) + (found ? mdio::WriteText(*found) : "none") +
                    TakePrintedMessages();
         }},
        {"BaBodyBoundingSphere(outputs in the model's own vertices)",
         [] {
             BaModelData md = materialModel();
             // Both outputs lie in the model: the centre goes into vertex 0 of the second polygon
             // and the radius into vertex 1's x, while the model is also the input the sphere is
             // computed from.
             BaBodyBoundingSphere(md, *md.bodies.data[2], md.polygons[1]->vertices.data[0],
                                  md.polygons[1]->vertices.data[1].x);
             return text(md);
         },
         [] {
             BaModelData md = materialModel();
             BtPoint centre;
             float radius = 0;
             BaBodyBoundingSphere(md, *md.bodies.data[2], centre, radius);
             // The separate side computes into locals and stores them into the same two places
             // afterwards.
             md.polygons[1]->vertices.data[0].setPoint(centre);
             md.polygons[1]->vertices.data[1].x = radius;
             return text(md);
         }},
        {"BoundingBoxVisitor::visit(a vertex holding a bound)",
         [] {
             BaVertex v(1, 5, 0);
             float hx = -10, hy = -10, hz = -10;
             // v.y, which starts at 5, is passed as the first, third and fifth bound, so one float
             // the visit reads is also written by it. The other three bounds start at -10.
             BoundingBoxVisitor box(&v.y, &hx, &v.y, &hy, &v.y, &hz);
             box.visit(v);
             return std::to_string(v.y) + " " + std::to_string(hx) + " " + std::to_string(hy) + " " +
                    std::to_string(hz);
         },
         [] {
             const BaVertex v(1, 5, 0);
             // low starts from v.y, so the separate side begins with the same value in the shared
             // bound.
             float low = v.y;
             float hx = -10, hy = -10, hz = -10;
             BoundingBoxVisitor box(&low, &hx, &low, &hy, &low, &hz);
             box.visit(v);
             return std::to_string(low) + " " + std::to_string(hx) + " " + std::to_string(hy) + " " +
                    std::to_string(hz);
         }},
        {"BaAccumulateGlobalFrame(a frame the chain holds)",
         [] {
             BaModelData md = materialModel();
             BaBody* thigh = md.bodies.data[2];
             // Body 1's base frame is cast to writable and used as the accumulator. Body 1 is
             // thigh's parent, so the chain the call walks includes the frame it is writing.
             BtCoordSystem& own = const_cast<BtCoordSystem&>(md.bodies.data[1]->baseFrame());
             BaAccumulateGlobalFrame(own, thigh);
             std::ostringstream out;
             BtPrintCoordSystem(own, out);
             return out.str() + TakePrintedMessages();
         },
         [] {
             BaModelData md = materialModel();
             // The separate side copies body 1's frame first, so the accumulator is not part of
             // the chain.
             BtCoordSystem separate = md.bodies.data[1]->baseFrame();
             BaAccumulateGlobalFrame(separate, md.bodies.data[2]);
             std::ostringstream out;
             BtPrintCoordSystem(separate, out);
             return out.str() + TakePrintedMessages();
         }},
    };
    twintable::Run(rows);
}

// Builds a vertex set with one flex effect for body "hip" and one blend effect on slider "smile"
// of group "face". Both are created with new and appended to the effect lists.
BaMDVertices vertexSet() {
    BaMDVertices set;
    set.name = "hip_vertices";
    auto* flex = new BaMDFlexVEffects;
    flex->body = "hip";
    set.effects.flexEffects.append(flex);
    auto* blend = new BaMDBlendVEffects;
    blend->sliderGroup = "face";
    blend->sliderName = "smile";
    set.effects.blendEffects.append(blend);
    return set;
}

std::string written(const BaMDVertices& set) {
    std::ostringstream out;
    set.write(out);
    return out.str() + TakePrintedMessages();
}

TEST(OwnMemoryMore, DescriptionRecordsGivenTheirOwnParts) {
    std::vector<Row> rows = {
        {"BaMDVertexEffects::addAll(itself)",
         [] {
             BaMDVertices set = vertexSet();
             // addAll is handed the effects object itself, so the lists being read are the ones
             // being appended to.
             set.effects.addAll(set.effects);
             return written(set);
         },
         [] {
             BaMDVertices set = vertexSet();
             const BaMDVertices c = vertexSet();
             set.effects.addAll(c.effects);
             return written(set);
         }},
        {"BaMDMapName / BaMDVertices::renameBodies (a name the map holds)",
         [] {
             // Each name maps to the other. inMap is the value stored in the map's first entry,
             // and BaMDMapName rewrites it in place while looking names up in that same map.
             std::map<BtStr, BtStr> names = {{BtStr("hip"), BtStr("pelvis")}, {BtStr("pelvis"), BtStr("hip")}};
             BtStr& inMap = names.begin()->second;
             BaMDMapName(names, inMap);
             BaMDVertices set = vertexSet();
             set.renameBodies(names);
             return std::string(inMap.c_str()) + written(set);
         },
         [] {
             std::map<BtStr, BtStr> names = {{BtStr("hip"), BtStr("pelvis")}, {BtStr("pelvis"), BtStr("hip")}};
             BtStr copy = names.begin()->second;
             BaMDMapName(names, copy);
             // The mapped copy is written back, so renameBodies on both sides sees the same map.
             names.begin()->second = copy;
             BaMDVertices set = vertexSet();
             set.renameBodies(names);
             return std::string(copy.c_str()) + written(set);
         }},
        {"BaMDUnswapStrip(flags held by an output)",
         [] {
             auto ints = [](const std::vector<int>& v) {
                 std::string s;
                 for (int i : v) s += std::to_string(i) + " ";
                 return s + "| ";
             };
             std::string s;
             for (int out = 0; out < 2; ++out) {
                 // Both outputs start equal to the flags. flags points into positions on the first
                 // pass and into starts on the second, so each output is, in turn, also the input.
                 std::vector<int> positions = {0, 0, 0, 1, 0, 1, 1, 0}, starts = positions;
                 const int* flags = out == 0 ? positions.data() : starts.data();
                 BaMDUnswapStrip(flags, 8, 8, positions, starts);
                 s += ints(positions) + ints(starts);
             }
             return s;
         },
         [] {
             auto ints = [](const std::vector<int>& v) {
                 std::string s;
                 for (int i : v) s += std::to_string(i) + " ";
                 return s + "| ";
             };
             std::string s;
             for (int out = 0; out < 2; ++out) {
                 const std::vector<int> flags = {0, 0, 0, 1, 0, 1, 1, 0};
                 std::vector<int> positions(flags), starts(flags);
                 BaMDUnswapStrip(flags.data(), 8, 8, positions, starts);
                 s += ints(positions) + ints(starts);
             }
             return s;
         }},
        {"BaMDVecArray::append / operator= (own element, itself)",
         [] {
             BaMDVecArray<BtStr> a;
             a.append(BtStr("first"));
             // Each append copies an element that lives in the array being grown, 2000 times.
             // append(3000, a[1]) then adds 3000 more, for a count of 1 + 2000 + 3000 = 5001, all
             // "first".
             for (int i = 0; i < 2000; ++i) a.append(a[i / 3]);
             a.append(3000, a[1]);
             const BaMDVecArray<BtStr>& same = a;
             a = same;
             std::string s;
             // Every 97th element is sampled, together with the count, rather than printing all
             // 5001.
             for (int i = 0; i < a.count; i += 97) s += a[i].c_str();
             return s + std::to_string(a.count);
         },
         [] {
             BaMDVecArray<BtStr> a;
             a.append(BtStr("first"));
             for (int i = 0; i < 2000; ++i) a.append(BtStr("first"));
             a.append(3000, BtStr("first"));
             std::string s;
             for (int i = 0; i < a.count; i += 97) s += a[i].c_str();
             return s + std::to_string(a.count);
         }},
    };
    twintable::Run(rows);
}

// A section's text read into a record that holds it: `hold` puts the text into one of the
// record's own strings and returns that string; the read is given a view of it, or a
// separate copy of the same text. Both leave the record written the same, with the same
// messages.
template <class R, class Hold, class Read, class Write>
Row sectionReadFromItsOwnText(const char* name, const std::string& text, Hold hold, Read read, Write write) {
    // own picks where the view points: into the string that hold stored in the record, or into a
    // separate copy. Both have the same length, so text.size() gives the same end for each.
    auto run = [=](bool own) {
        R record;
        const BtStr& held = hold(record, text.c_str());
        std::string copy = text;
        // The cast gives BaMDText a writable begin, whichever of the two sources is used.
        char* begin = own ? const_cast<char*>(held.c_str()) : copy.data();
        const bool ok = read(record, BaMDText{begin, begin + text.size()});
        std::ostringstream out;
        write(record, out);
        // Whether the read succeeded is compared as well as the written record and the messages.
        return std::string(ok ? "read " : "failed ") + out.str() + TakePrintedMessages();
    };
    // The own-text run comes first in the row and the separate-copy run second.
    return Row{name, [=] { return run(true); }, [=] { return run(false); }};
}

TEST(OwnMemoryMore, DescriptionSectionsReadFromTextTheyHold) {
    auto writeIt = [](const auto& r, std::ostream& out) { r.write(out); };
    // Calls write with true as a second argument. It is used for the two records whose read is
    // given nullptr.
    auto writeWithBones = [](const auto& r, std::ostream& out) { r.write(out, true); };
    std::vector<Row> rows = {
        sectionReadFromItsOwnText<BaMDBody>(
            "BaMDBody::read(text in its name)",
            "NAME: a\nID: 3\nCOORDINATE_SYSTEM {\nTRANSLATION: 1 2 3\nROTATION: 0 0 1 X Y Z\n}\nPARENT_NAME: GLOBAL\n",
            [](BaMDBody& b, const char* t) -> const BtStr& { return b.name = t; },
            [](BaMDBody& b, const BaMDText& t) { return b.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDSliderGroup>(
            "BaMDSliderGroup::read(text in its name)", "NAME: g\nSLIDERS {\nb\na\n}\n",
            [](BaMDSliderGroup& g, const char* t) -> const BtStr& { return g.name = t; },
            [](BaMDSliderGroup& g, const BaMDText& t) { return g.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDFlexVEffects>(
            "BaMDFlexVEffects::read(text in its body)", "BODY: a\nWEIGHTS {\n0.5 1\n1 2\n}\n",
            [](BaMDFlexVEffects& f, const char* t) -> const BtStr& { return f.body = t; },
            [](BaMDFlexVEffects& f, const BaMDText& t) { return f.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDBlendVEffects>(
            "BaMDBlendVEffects::read(text in its slider name)",
            "SLIDER_GROUP: g\nSLIDER_NAME: s\nVECTORS {\n0.5 0 0 1\n}\n",
            [](BaMDBlendVEffects& b, const char* t) -> const BtStr& { return b.sliderName = t; },
            [](BaMDBlendVEffects& b, const BaMDText& t) { return b.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDVertexEffects>(
            "BaMDVertexEffects::read(text in a flex effect it holds)",
            "FLEX {\nBODY: a\nWEIGHTS {\n1 1\n}\n}\n",
            [](BaMDVertexEffects& e, const char* t) -> const BtStr& {
                // The text is put into a flex effect that is added to the record. The returned
                // reference is the body string held by the stored effect, not by this local.
                BaMDFlexVEffects flex;
                flex.body = t;
                return e.addFlex(flex)->body;
            },
            [](BaMDVertexEffects& e, const BaMDText& t) { return e.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDVertices>(
            "BaMDVertices::read(text in its name)",
            "NAME: v\nCOORDINATES {\n0 0 0\n1 0 0\n}\nEFFECTS {\nFLEX {\nBODY: a\nWEIGHTS {\n1 1\n}\n}\n}\n",
            [](BaMDVertices& v, const char* t) -> const BtStr& { return v.name = t; },
            [](BaMDVertices& v, const BaMDText& t) { return v.read(t); }, writeIt),
        sectionReadFromItsOwnText<BaMDMaterialGroup>(
            "BaMDMaterialGroup::read(text in its material)",
            "MATERIAL: a\nPOLYGONS {\n1 2 3\n}\nBONES {\n0 0 0 1 1 1\n}\nLINE_WIDTH: 3\n",
            [](BaMDMaterialGroup& g, const char* t) -> const BtStr& { return g.material = t; },
            [](BaMDMaterialGroup& g, const BaMDText& t) { return g.read(t, nullptr); }, writeWithBones),
        sectionReadFromItsOwnText<BaMDGeometry>(
            "BaMDGeometry::read(text in its body)",
            "BODY: a\nVERTICES: v\nTEXTURE_COORDINATES {\n0 0\n}\nMATERIAL_GROUP {\nMATERIAL: m\nPOLYGONS {\n1 2 3\n}\n}\n",
            [](BaMDGeometry& g, const char* t) -> const BtStr& { return g.body = t; },
            [](BaMDGeometry& g, const BaMDText& t) { return g.read(t, nullptr); }, writeWithBones),
    };
    twintable::Run(rows);
}

// A subtree moved into the table it is taken from stays where it is; moved into a separate
// table, that table takes it and this one loses it.
TEST(OwnMemoryMore, BodySubtreeMovedIntoItsOwnTableStaysWhereItIs) {
    // pelvis and thigh are taken from the slots before the moves, so their positions can be
    // checked after each one.
    BaModelData md = model();
    BaBody* pelvis = md.bodies.data[1];
    BaBody* thigh = md.bodies.data[2];
    // Moving the subtree into the table it is already in must leave the count at 3 and both bodies
    // in their slots.
    md.moveBodySubtree(md.bodies, pelvis);
    ASSERT_EQ(md.bodies.count, 3);
    EXPECT_EQ(md.bodies.data[1], pelvis);
    EXPECT_EQ(md.bodies.data[2], thigh);
    BtArray<BaBody*> other;
    // Moving into a separate table puts both bodies at the same indices there and leaves md's
    // slots null.
    md.moveBodySubtree(other, pelvis);
    ASSERT_EQ(other.count, 3);
    EXPECT_EQ(other.data[1], pelvis);
    EXPECT_EQ(other.data[2], thigh);
    EXPECT_EQ(md.bodies.data[1], nullptr);
    EXPECT_EQ(md.bodies.data[2], nullptr);
    md.bodies.data[1] = pelvis;  // back, for the model to delete
    md.bodies.data[2] = thigh;
}

}  // namespace
}  // namespace own_memory_more_test
