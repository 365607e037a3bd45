// Operations of the OBJ and MTL readers, writers and imports handed texts that their own
// objects hold: each gives what the same call gives with a separate copy of the text.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/material.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_test_util.h"
#include "modeldata/model_data.h"
#include "wavefront/wf_freeform.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"

namespace own_memory_test {

std::string objText(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    return out.str();
}

std::string listText(const BtMessageList& list) { return messagesText(list); }

// The held text itself, not a copy of it (a conditional of a held string and a temporary
// would copy).
const BtStr& pick(bool own, const BtStr& held, const BtStr& copy) {
    return own ? held : copy;
}

const char* pick(bool own, const BtStr& held, const std::string& copy) {
    return own ? held.c_str() : copy.c_str();
}

// One call made twice on equal fixtures: once with a text the object holds, once with a copy.
struct Row {
    const char* what;
    std::function<std::string(bool own)> run;  // the state after the call, messages included
};

TEST(WfOwnMemory, CallsHandedTextsTheirObjectsHold) {
    ScratchDir scratch;
    const std::string mtlPath = scratch.file("lib.mtl");
    writeText(mtlPath, "newmtl red\nKd 1 0 0\nmap_Kd red.png\n");
    const std::string objPath = scratch.file("model.obj");
    writeText(objPath, "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl red\nf 1 2 3\n");
    // A document whose mtllib names the OBJ file itself, so that reading it reads a file.
    const std::string selfPath = scratch.file("self.obj");
    writeText(selfPath, "mtllib " + selfPath + "\nv 1 2 3\nf 1 1 1\n");

    const Row rows[] = {
        {"BaWFObj::readFile with the document's mtllib",
         [&](bool own) {
             BaWFObj doc;
             doc.mtllib = BtStr(selfPath.c_str());
             BtMessageList list;
             doc.readFile(pick(own, doc.mtllib, selfPath), list);
             return objText(doc) + listText(list);
         }},
        {"BaWFObjFile::read with the library's file name",
         [&](bool own) {
             BaWFObjFile file;
             file.library.file.name = BtStr(objPath.c_str());
             BtMessageList list;
             file.read(pick(own, file.library.file.name, objPath), list);
             return objText(file) + mtlText(file.library) + listText(list);
         }},
        {"BaWFObjFile::loadMaterialLibrary with the library's directory",
         [&](bool own) {
             BaWFObjFile file;
             file.mtllib = BtStr("lib.mtl");
             file.library.directory = BtStr(scratch.path().c_str());
             BtMessageList list;
             file.loadMaterialLibrary(pick(own, file.library.directory, BtStr(scratch.path().c_str())), list);
             return mtlText(file.library) + std::string(file.library.directory.c_str()) + listText(list);
         }},
        {"BaWFReadMtl with the library's file name",
         [&](bool own) {
             BaWFMaterialLib lib;
             lib.file.name = BtStr(mtlPath.c_str());
             BtMessageList list;
             BaWFReadMtl(lib, pick(own, lib.file.name, mtlPath), list);
             return mtlText(lib) + listText(list);
         }},
        {"BaWFWriteMtl to the library's file name",
         [&](bool own) {
             BaWFMaterialLib lib;
             BtMessageList list;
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
             BaWFMaterialToMaterial(out, in, 3, pick(own, out.name, BtStr("/maps")));
             return std::string(out.name.c_str()) + " " + std::to_string(out.textures.count) + " " +
                    (out.textures.count ? out.textures.data[0].fileName.c_str() : "");
         }},
        {"BaWFImportGroupsAsBodies with a body's name as link and a group's name as prefix",
         [&](bool own) {
             BaModelData model;
             model.addRootBody();
             model.addBody(1, 0, "arm", BtCoordSystem::identity);
             BaWFObjFile file;
             BtMessageList list;
             readText(file, "v 0 0 0\nv 1 0 0\nv 0 1 0\ng arm_hand\nf 1 2 3\ng arm_foot\nf 3 2 1\n", list);
             BaWFImportGroupsAsBodies(model, file, pick(own, model.findBody("arm")->name(), BtStr("arm")),
                                      pick(own, file.groups()[1]->name, BtStr("arm_hand")), BtStr("x_"), 1.0f, BtStr(""), BtStr(""), false,
                                      true, false, false);
             std::string out;
             for (int i = 0; i < model.bodies.count; ++i)
                 if (const BaBody* b = model.bodies.data[i])
                     out += std::string(b->name().c_str()) + ":" + std::to_string(b->parentId()) + ":" +
                            std::to_string(b->polygonList.count) + " ";
             return out + listText(list);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string separate = row.run(false);
        EXPECT_EQ(row.run(true), separate);
    }
}

}  // namespace own_memory_test
