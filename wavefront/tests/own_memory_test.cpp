// Operations of the OBJ and MTL readers, writers and imports handed texts that their own
// objects hold: each gives what the same call gives with a separate copy of the text.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_test_util.h"
#include "modeldata/model_data.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_freeform.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"
#include "toolkit/tests/twin_table.h"

namespace own_memory_test {

// Writes the document through BaWFWriteObj into a string, so that two runs of a row can be
// compared by the OBJ text they leave behind.
std::string objText(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    return out.str();
}

// Turns the messages into text so that they are part of the comparison: a call that warns or fails
// differently when handed its own text makes the row differ.
std::string listText(const BtMessageList& list) { return messagesText(list); }

// The held text itself, not a copy of it (a conditional of a held string and a temporary
// would copy).
const BtStr& pick(bool own, const BtStr& held, const BtStr& copy) {
    // Both operands are const BtStr lvalues, so with own true the result is a reference to the
    // held string itself. A temporary passed as copy lives until the end of the full expression
    // that holds the call, so it lasts through the call it is handed to.
    return own ? held : copy;
}

// The std::string overload hands on a raw pointer. With own true it points into the object the
// call is given, so it is only good while that object's text stays put, which is the case this
// test exercises.
const char* pick(bool own, const BtStr& held, const std::string& copy) {
    return own ? held.c_str() : copy.c_str();
}

// One call made twice on equal fixtures: once with a text the object holds, once with a copy.
struct Row {
    const char* what;
    std::function<std::string(bool own)> run;  // the state after the call, messages included
};

// Each row runs first with a copy to get the expected state, then with the object's own text. The
// lambda builds its fixtures afresh each time, so the two runs share only the scratch files.
TEST(WfOwnMemory, CallsHandedTextsTheirObjectsHold) {
    ScratchDir scratch;
    const std::string mtlPath = scratch.file("lib.mtl");
    // One material, red, with a diffuse colour and a texture map; model.obj names this library in
    // its mtllib line and uses red in group arm.
    writeText(mtlPath, "newmtl red\nKd 1 0 0\nmap_Kd red.png\n");
    const std::string objPath = scratch.file("model.obj");
    writeText(objPath, "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl red\nf 1 2 3\n");
    // A document whose mtllib names the OBJ file itself, so that reading it reads a file.
    const std::string selfPath = scratch.file("self.obj");
    // A single vertex and a face whose three corners are that vertex keep the document from being
    // empty.
    writeText(selfPath, "mtllib " + selfPath + "\nv 1 2 3\nf 1 1 1\n");

    const Row rows[] = {
        {"BaWFObj::readFile with the document's mtllib",
         [&](bool own) {
             BaWFObj doc;
             doc.mtllib = BtStr(selfPath.c_str());
             BtMessageList list;
             // readFile fills doc, so with own true the path it reads from lives in the very
             // object being filled.
             doc.readFile(pick(own, doc.mtllib, selfPath), list);
             return objText(doc) + listText(list);
         }},
        {"BaWFObjFile::read with the library's file name",
         [&](bool own) {
             BaWFObjFile file;
             file.library.file.name = BtStr(objPath.c_str());
             BtMessageList list;
             // The read refills file, including its library, while the name it was handed may be
             // that library's own file name.
             file.read(pick(own, file.library.file.name, objPath), list);
             return objText(file) + mtlText(file.library) + listText(list);
         }},
        {"BaWFObjFile::loadMaterialLibrary with the library's directory",
         [&](bool own) {
             BaWFObjFile file;
             file.mtllib = BtStr("lib.mtl");
             file.library.directory = BtStr(scratch.path().c_str());
             BtMessageList list;
             // The directory handed over may be the library's own directory, which loading sets;
             // the row also prints the directory afterwards, so its final value is compared too.
             file.loadMaterialLibrary(pick(own, file.library.directory, BtStr(scratch.path().c_str())), list);
             return mtlText(file.library) + std::string(file.library.directory.c_str()) + listText(list);
         }},
        {"BaWFReadMtl with the library's file name",
         [&](bool own) {
             BaWFMaterialLib lib;
             lib.file.name = BtStr(mtlPath.c_str());
             BtMessageList list;
             // BaWFReadMtl fills lib while the file name it reads from may be lib's own.
             BaWFReadMtl(lib, pick(own, lib.file.name, mtlPath), list);
             return mtlText(lib) + listText(list);
         }},
        {"BaWFWriteMtl to the library's file name",
         [&](bool own) {
             BaWFMaterialLib lib;
             BtMessageList list;
             // The library is read first so that there is something to write. Both runs write the
             // same out.mtl, and each reads it back before the next run overwrites it.
             BaWFReadMtl(lib, mtlPath.c_str(), list);
             const std::string out = scratch.file("out.mtl");
             lib.file.name = BtStr(out.c_str());
             BaWFWriteMtl(lib, pick(own, lib.file.name, out), list);
             return fileText(out) + listText(list);
         }},
        {"BaWFWriteObjFile to the document's mtllib",
         [&](bool own) {
             BaWFObj doc;
             BtMessageList list;
             // Gives doc a vertex and a face; mtllib is then set to the output path and handed to
             // the writer, so the name written is also where it writes.
             readText(doc, "v 1 2 3\nf 1 1 1\n", list);
             const std::string out = scratch.file("out.obj");
             doc.mtllib = BtStr(out.c_str());
             BaWFWriteObjFile(doc, pick(own, doc.mtllib, BtStr(out.c_str())), list);
             return fileText(out) + listText(list);
         }},
        {"BaWFReadParm with its direction as the text",
         [&](bool own) {
             std::string direction = "u 0 0.5 1";
             const std::string copy = direction;
             std::vector<float> values;
             BtMessageList list;
             // With own true, the view being parsed and the second argument are the same string.
             // The result records direction after the call, the ok flag and each value parsed.
             const bool ok = BaWFReadParm(own ? std::string_view(direction) : std::string_view(copy), direction,
                                          values, list);
             std::string out = direction + (ok ? " ok" : " failed");
             for (float v : values) out += " " + std::to_string(v);
             return out + listText(list);
         }},
        {"BaWFMaterialToMaterial with the target's name as the folder",
         [&](bool own) {
             BaWFMaterial in;
             in.name = BtStr("red");
             in.textureMap = BtStr("red.png");
             BaMaterial out;
             out.name = BtStr("/maps");
             // The conversion writes out, its name included, while with own true the folder it is
             // given is that same name.
             BaWFMaterialToMaterial(out, in, 3, pick(own, out.name, BtStr("/maps")));
             // A count of zero gives an empty string rather than reading data[0].
             return std::string(out.name.c_str()) + " " + std::to_string(out.textures.count) + " " +
                    (out.textures.count ? out.textures.data[0].fileName.c_str() : "");
         }},
        {"BaWFImportGroupsAsBodies with a body's name as link and a group's name as prefix",
         [&](bool own) {
             BaModelData model;
             model.addRootBody();
             // The root body first, then body 1, named arm, under body 0 at the identity.
             model.addBody(1, 0, "arm", BtCoordSystem::identity);
             BaWFObjFile file;
             BtMessageList list;
             // Two groups, arm_hand and arm_foot, each with one triangle over the same three
             // vertices.
             readText(file, "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm_hand\nf 1 2 3\ng arm_foot\nf 3 2 1\n", list);
             // With own true, the link is the name held by body arm and the prefix is the name
             // held by a group of file; the import adds to model while reading both.
             BaWFImportGroupsAsBodies(model, file, pick(own, model.findBody("arm")->name(), BtStr("arm")),
                                      pick(own, file.groups()[1]->name, BtStr("arm_hand")), BtStr("x_"), 1.0f, BtStr(""), BtStr(""), false,
                                      true, false, false);
             std::string out;
             // Entries of bodies may be null and are skipped; each body is listed as name:parent
             // id:polygon count.
             for (int i = 0; i < model.bodies.count; ++i)
                 if (const BaBody* b = model.bodies.data[i])
                     out += std::string(b->name().c_str()) + ":" + std::to_string(b->parentId()) + ":" +
                            std::to_string(b->polygonList.count) + " ";
             return out + listText(list);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The copy run goes first, and its result is stored before the run that hands over the
        // object's own text.
        const std::string separate = row.run(false);
        EXPECT_EQ(row.run(true), separate);
    }
}

// A document with two groups, texture vertices, normals and a material.
BaWFObj document() {
    // The line g arm leg puts the vertex and face after it in both groups. If reading fails, the
    // messages are shown with the failure.
    BaWFObj doc;
    std::istringstream in(
        "v 0 0 0\nv 1 0 0\nvt 0 1\nvn 0 0 1\ng arm leg\nv 0 1 0\nusemtl red\nf 1/1/1 2/1/1 3/1/1\ng leg\nf 3 2 1\n");
    BtMessageList list;
    EXPECT_TRUE(BaWFReadObj(doc, in, list)) << messagesText(list);
    return doc;
}

// The document's text with its interned group lists and materials, which the text alone
// does not show.
std::string docText(BaWFObj& doc, int groupListId = -1, int materialId = -2) {
    // groupListId and materialId default to -1 and -2 for rows that intern nothing; both sides of
    // each row pass the same values.
    std::string t = objText(doc);
    for (BaWFGroup* g : doc.groups()) t += std::string(" g:") + g->name.c_str();
    for (const BtStr& m : doc.materialNames) t += std::string(" m:") + m.c_str();
    t += " lists " + std::to_string(groupListId) + " materials " + std::to_string(materialId) + " " +
         std::to_string(doc.materialCount());
    return t;
}

template <class T>
T copyOf(const T& v) {
    // Returns by value, so the argument handed on is a temporary apart from the document. Called
    // as copyOf<BtStr>, it makes a plain BtStr even from a group name.
    return v;
}

// Document operations handed the document itself or a record, name or coordinate it holds.
TEST(WfOwnMemory, DocumentOperationsOnTheirOwnRecords) {
    // Each row pairs a run handed the document's own record with one handed a copy of it.
    twintable::Run({
        {"document assigned from itself",
         [] {
             BaWFObj d = document();
             const BaWFObj& same = d;
             // Self-assignment through a reference, so the source and the target are the same
             // object.
             d = same;
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d = copyOf(d);
             return docText(d);
         }},
        {"document appended to itself",
         [] {
             BaWFObj d = document();
             // The source is the document being appended to, so it grows during the append.
             d.append(d);
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.append(copyOf(d));
             return docText(d);
         }},
        {"addGroup under one of its groups' names",
         [] {
             BaWFObj d = document();
             // Adds a group under a name already in use, with the name taken from that group.
             d.addGroup(d.groups().front()->name);
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.addGroup(copyOf<BtStr>(d.groups().front()->name));
             return docText(d);
         }},
        {"appendGroup under one of its groups' names",
         [] {
             BaWFObj d = document();
             d.appendGroup(d.groups().back()->name);
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.appendGroup(copyOf<BtStr>(d.groups().back()->name));
             return docText(d);
         }},
        {"renameGroup to another group's name",
         [] {
             BaWFObj d = document();
             // Renames the first group to the last group's name, then checks whether arm can still
             // be found.
             d.renameGroup(d.groups().front(), d.groups().back()->name);
             return docText(d) + (d.findGroup(BtStr("arm")) ? " arm" : "");
         },
         [] {
             BaWFObj d = document();
             d.renameGroup(d.groups().front(), copyOf<BtStr>(d.groups().back()->name));
             return docText(d) + (d.findGroup(BtStr("arm")) ? " arm" : "");
         }},
        {"addMaterialName of one of its names",
         [] {
             BaWFObj d = document();
             // A duplicate of the first material name, read from the list that it is added to.
             d.addMaterialName(d.materialNames.front());
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.addMaterialName(copyOf(d.materialNames.front()));
             return docText(d);
         }},
        {"appendVertex of one of its coordinates",
         [] {
             BaWFObj d = document();
             // The coordinate passed is read from the vertex storage that this append adds to.
             d.appendVertex(d.vertexCoord(1), d.vertexRunGroupListId(0));
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.appendVertex(copyOf(d.vertexCoord(1)), d.vertexRunGroupListId(0));
             return docText(d);
         }},
        {"appendTexVertex and appendNormal of their own coordinates",
         [] {
             BaWFObj d = document();
             d.appendTexVertex(d.texVertexCoord(0));
             d.appendNormal(d.normalCoord(0));
             return docText(d);
         },
         [] {
             BaWFObj d = document();
             d.appendTexVertex(copyOf(d.texVertexCoord(0)));
             d.appendNormal(copyOf(d.normalCoord(0)));
             return docText(d);
         }},
        {"internGroupList of one of its interned lists",
         [] {
             BaWFObj d = document();
             // Interns a list already interned, and passes the id returned into the text so that
             // it is compared too.
             const int id = d.internGroupList(d.groupList(d.vertexRunGroupListId(1)));
             return docText(d, id);
         },
         [] {
             BaWFObj d = document();
             const int id = d.internGroupList(copyOf(d.groupList(d.vertexRunGroupListId(1))));
             return docText(d, id);
         }},
        {"internMaterial of one of its interned names",
         [] {
             BaWFObj d = document();
             const int id = d.internMaterial(d.materialName(0));
             return docText(d, -1, id);
         },
         [] {
             BaWFObj d = document();
             const int id = d.internMaterial(copyOf(d.materialName(0)));
             return docText(d, -1, id);
         }},
        {"material library assigned from itself",
         [] {
             BaWFMaterialLib lib;
             lib.directory = "/d";
             lib.add(BaWFMaterial(BtStr("red")));
             const BaWFMaterialLib& same = lib;
             lib = same;
             // After the self-assignment, adds a material whose source is the library's own first
             // material.
             lib.add(*lib.materials.data[0]);
             std::string t = lib.directory.c_str();
             for (int i = 0; i < lib.materials.count; ++i) t += std::string(" ") + lib.materials.data[i]->name.c_str();
             return t;
         },
         [] {
             BaWFMaterialLib lib;
             lib.directory = "/d";
             lib.add(BaWFMaterial(BtStr("red")));
             lib = copyOf(lib);
             lib.add(copyOf(*lib.materials.data[0]));
             std::string t = lib.directory.c_str();
             for (int i = 0; i < lib.materials.count; ++i) t += std::string(" ") + lib.materials.data[i]->name.c_str();
             return t;
         }},
        {"group name assigned its own text",
         [] {
             BaWFGroup g(BtStr("arm"));
             // Three self-assignments follow: through the BtStr base, from the name's own
             // character pointer, and as a BaWFGroupName.
             g.name = static_cast<const BtStr&>(g.name);
             g.name = g.name.c_str();
             const BaWFGroupName& same = g.name;
             g.name = same;
             return std::string(g.name.c_str());
         },
         [] {
             BaWFGroup g(BtStr("arm"));
             g.name = copyOf<BtStr>(g.name);
             g.name = std::string(g.name.c_str()).c_str();
             g.name = copyOf(g.name);
             return std::string(g.name.c_str());
         }},
    });
}

// A group name edited through its forwarding writers, each handed the name's own text (or
// the name itself), or a separate copy taken just before the call: the texts it goes
// through, joined.
std::string groupNameWrittenFromItsOwnText(bool own) {
    BaWFGroupName n("arm_12 leg");
    std::string trail;
    // Copies n's text from offset from just before the call, then returns a pointer into n itself
    // (own) or into that copy; from must not exceed n's length.
    auto text = [&](int from, std::string& copy) -> const char* {
        copy = n.c_str() + from;
        return own ? n.c_str() + from : copy.c_str();
    };
    // Records n after each call, so the two runs are compared step by step.
    auto step = [&] { trail += std::string(n.c_str()) + "|"; };
    std::string c, d;  // the copies of one call's two texts
    n.append(text(0, c));
    step();
    n.insert(2, text(3, c));
    step();
    n.insertRaw(1, text(0, c), 4);
    step();
    n.replace(0, 3, text(5, c));
    step();
    n.replaceFirst(text(6, c), text(2, d));
    step();
    // The pattern is n's last two characters, taken from n itself.
    n.replaceAll(text(n.length() - 2, c), "x");
    step();
    n.appendField(text(0, c), 5);
    step();
    n.appendFormat("%s", text(1, c));
    step();
    n.format("%s/%s", text(0, c), text(2, d));
    step();
    n.removeFirst(text(n.length() - 3, c));
    step();
    // The delimiter is n's last character. A null token is recorded as "null" rather than read.
    const BtStr token = n.cutToken(text(n.length() - 1, c));
    trail += std::string(token.isNull() ? "null" : token.c_str()) + "|";
    step();
    n.assign(text(2, c));
    step();
    const BtStr copy(n.c_str());
    int number = 0;
    // The source is n itself, or a BtStr copy taken just before the call.
    n.splitTrailingNumber(&number, own ? n : copy);
    trail += std::to_string(number) + "|";
    step();
    const BtStr again(n.c_str());
    // Shares n with itself, or with a copy of its current text.
    n.share(own ? n : again);
    step();
    return trail;
}

// A face imported from a view whose index arrays lie in the builder's own scratch, which
// the import clears and refills, or from a separate copy of the same indices: the
// description written afterwards, with the messages.
std::string faceImportedFromBuilderScratch(bool own, bool texture) {
    BaWFObjFile file;
    BtMessageList list;
    // Five vertices and four texture vertices, with no faces.
    EXPECT_TRUE(readText(file, "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 1\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n",
                         list));
    BaModelData model;
    BaMaterial red;
    red.name = "red";
    red.id = 1;
    // Material red with id 1, so the face's material name is found in the model.
    model.addMaterial(red);
    BaMDModel description;
    BaWFBodyGeometryBuilder builder(BtStr("b"), description);
    const BtStr material("red");
    const BaWFGroupList groups;
    BaWFElementContext context{&builder, false, 1.0f, nullptr};
    // A face before it, so that the corners map to the body vertices it made.
    const std::vector<int> first = {1, 2, 3, 4};
    // Imports a first face over vertices 1 to 4 with no texture indices.
    BaWFImportFace(model, context, file, BaWFElementView{2, 4, first.data(), nullptr, nullptr, material, groups}, true,
                   true);
    const std::vector<int> vertices = {5, 4, 3, 2}, tex = {1, 2, 3, 4};
    // With own true, faceKept holds one of the index arrays, and the view points into it while the
    // import clears and refills it. Only the array that texture chooses lives in faceKept; the
    // other comes from the local vectors.
    if (own) builder.faceKept = texture ? tex : vertices;
    const int* v = own && !texture ? builder.faceKept.data() : vertices.data();
    const int* t = own && texture ? builder.faceKept.data() : tex.data();
    const BaWFElementView face{2, 4, v, t, nullptr, material, groups};
    BaWFImportFace(model, context, file, face, true, true);
    // Writes the builder's pending geometry into description before it is printed.
    builder.flush();
    std::ostringstream out;
    for (int i = 0; i < description.vertexSets.count; ++i) description.vertexSets.data[i]->write(out);
    for (int i = 0; i < description.geometries.count; ++i) description.geometries.data[i]->write(out, true);
    std::string messages;
    // Collects the global messages newest first, then clears them so that the next run starts with
    // none.
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) messages += m->text().c_str();
    BtGlobalMessages.clear();
    return out.str() + messages;
}

TEST(WfOwnMemory, GroupNameWritersGivenItsOwnText) {
    twintable::Run({{"BaWFGroupName forwarding writers given the name's own text",
                     [] { return groupNameWrittenFromItsOwnText(true); },
                     [] { return groupNameWrittenFromItsOwnText(false); }}});
}

TEST(WfOwnMemory, FaceImportOfIndicesTheBuilderKeeps) {
    twintable::Run({
        {"BaWFImportFace(vertex indices in the builder's faceKept)", [] { return faceImportedFromBuilderScratch(true, false); },
         [] { return faceImportedFromBuilderScratch(false, false); }},
        {"BaWFImportFace(texture indices in the builder's faceKept)", [] { return faceImportedFromBuilderScratch(true, true); },
         [] { return faceImportedFromBuilderScratch(false, true); }},
    });
}

}  // namespace own_memory_test
