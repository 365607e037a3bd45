// Loads into objects that already hold data give what they give into fresh ones, and the
// operations that put a document into a settled form change nothing the second time.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "modeldata/material.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"

namespace idempotence_test {

// Reduces a document to one comparable string: its group names, its material names and its mtllib,
// each part ended by '|', followed by the written OBJ text. The write-and-read row cuts that text
// off after the last '|'.
std::string objText(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    std::string groups;
    for (const BaWFGroup* g : doc.groups()) groups += std::string(g->name.c_str()) + ";";
    std::string materials;
    for (const BtStr& m : doc.materialNames) materials += std::string(m.c_str()) + ";";
    return groups + "|" + materials + "|" + doc.mtllib.c_str() + "|" + out.str();
}

std::string listText(const BtMessageList& list) { return messagesText(list); }

// Prior content for the "full" runs, different from model.obj in every record kind (vertices,
// texture vertex, normal, group, material, library name). Anything of it left after a later load
// or assignment changes the compared text.
const char* const kFull =
    "mtllib old.mtl\nv 9 9 9\nv 8 8 8\nv 7 7 7\nvt 1 1\nvn 0 0 1\ng old\nusemtl old\nf 1/1/1 2/1/1 3/1/1\n";
// The old library holds only "old", a name lib.mtl lacks, so a leftover entry would show in the
// written library.
const char* const kOldMtl = "newmtl old\nKd 0 0 1\n";

// Each row gives the state after its operation on a fresh object and on a full one (or
// after one application and after two); the two must agree.
struct Row {
    const char* what;
    std::function<std::string(bool again)> run;
};

TEST(WfIdempotence, LoadsIntoFullObjectsAndRepeatedOperations) {
    ScratchDir scratch;
    const std::string mtlPath = scratch.file("lib.mtl");
    writeText(mtlPath, "newmtl red\nKd 1 0 0\nmap_Kd red.png\n\nnewmtl blue\nKd 0 0 1\n");
    writeText(scratch.file("old.mtl"), kOldMtl);
    const std::string objPath = scratch.file("model.obj");
    // A face in two groups at once and, after a "g" naming none, a line element, so group handling
    // is part of what must come out the same.
    writeText(objPath,
              "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\ng arm leg\nusemtl red\nf 1/1 2/1 3/1\n"
              "g\nusemtl blue\nl 1 2\n");
    const std::string oldObj = scratch.file("old.obj");
    writeText(oldObj, kFull);

    // Each row runs once without and once with the prior state or the repetition, and the two
    // strings must match.
    const Row rows[] = {
        {"BaWFObj::readFile",
         [&](bool full) {
             BaWFObj doc;
             BtMessageList list;
             if (full) doc.readFile(oldObj.c_str(), list);
             // The list is emptied after the pre-load so only the messages of the second load are
             // compared.
             list.clear();
             doc.readFile(objPath.c_str(), list);
             return objText(doc) + listText(list);
         }},
        {"BaWFObjFile::read",
         [&](bool full) {
             BaWFObjFile file;
             BtMessageList list;
             if (full) file.read(oldObj.c_str(), list);
             list.clear();
             file.read(objPath.c_str(), list);
             return objText(file) + mtlText(file.library) + listText(list);
         }},
        {"BaWFReadMtl",
         [&](bool full) {
             BaWFMaterialLib lib;
             BtMessageList list;
             if (full) BaWFReadMtl(lib, scratch.file("old.mtl").c_str(), list);
             list.clear();
             BaWFReadMtl(lib, mtlPath.c_str(), list);
             return mtlText(lib) + listText(list);
         }},
        {"BaWFReadMtlStream",
         [&](bool full) {
             BaWFMaterialLib lib;
             BtMessageList list;
             if (full) {
                 std::istringstream old(kOldMtl);
                 BaWFReadMtlStream(lib, old, list);
             }
             list.clear();
             std::istringstream in(fileText(mtlPath));
             BaWFReadMtlStream(lib, in, list);
             std::ostringstream out;
             BaWFWriteMtlStream(lib, out);
             return out.str() + listText(list);
         }},
        {"BaWFObj assignment",
         [&](bool full) {
             BaWFObj source, doc;
             BtMessageList list;
             source.readFile(objPath.c_str(), list);
             // The target is filled first so the assignment has to replace content, not just fill
             // an empty object.
             if (full) readText(doc, kFull, list);
             doc = source;
             return objText(doc);
         }},
        {"BaWFObjFile assignment",
         [&](bool full) {
             BaWFObjFile source, file;
             BtMessageList list;
             source.read(objPath.c_str(), list);
             if (full) file.read(oldObj.c_str(), list);
             file = source;
             return objText(file) + mtlText(file.library);
         }},
        {"write and read back",
         [&](bool again) {
             BaWFObj doc;
             BtMessageList list;
             doc.readFile(objPath.c_str(), list);
             // One round against two: writing and reading back must settle after the first.
             const int rounds = again ? 2 : 1;
             for (int i = 0; i < rounds; ++i) {
                 std::istringstream in(objText(doc).substr(objText(doc).rfind('|') + 1));
                 BaWFObj back;
                 BaWFReadObj(back, in, list);
                 doc = back;
             }
             return objText(doc) + listText(list);
         }},
        {"BaWFObj::scale by 1",
         [&](bool again) {
             BaWFObj doc;
             BtMessageList list;
             // Values that scaling by 1 must still write back unchanged: a negative zero, a tiny
             // 1e-30, a nan coordinate and a face repeating one vertex.
             readText(doc, "v 0.1 -0 1e-30\nv nan 2 3\nf 1 1 1\n", list);
             const std::string before = objText(doc);
             doc.scale(1.0f);
             if (again) doc.scale(1.0f);
             // The unscaled text stands for the first run, and the text after two scalings for the
             // second.
             return again ? objText(doc) : before;
         }},
        {"BaWFRenameMaterialGroups",
         [&](bool again) {
             // One material's name is another's plus "_material", and the groups carry that suffix
             // once and twice. Renaming twice must give the groups that renaming once gave.
             BaMaterial red, redSuffixed;
             red.name = BtStr("red");
             redSuffixed.name = BtStr("red_material");
             BtList<BaMaterial*> materials;
             materials.append(&red);
             materials.append(&redSuffixed);
             BaWFObj doc;
             doc.addGroup(BtStr("red_material"));
             doc.addGroup(BtStr("red_material_material"));
             doc.addGroup(BtStr("body"));
             BaWFRenameMaterialGroups(doc, materials);
             if (again) BaWFRenameMaterialGroups(doc, materials);
             std::string out;
             for (const BaWFGroup* g : doc.groups()) out += std::string(g->name.c_str()) + ";";
             return out;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string once = row.run(false);
        EXPECT_EQ(row.run(true), once);
    }
}

}  // namespace idempotence_test
