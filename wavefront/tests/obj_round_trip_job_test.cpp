// A model taken out to OBJ and back, as a studio does it: a textured, skinned model whose
// reference body is placed is exported to OBJ and MTL files, and imported again into its
// skeleton, as groups and as a skin; the geometry (where every face stands), the materials
// and the textures are compared with the original, and what the files cannot hold is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/localize_geometry.h"
#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_export_model.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"
#include "wavefront/wf_skin_import.h"

namespace objjob {

const char* const kBodies =
    "BODY {\n  NAME: world\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0.5 0 1\n"
    "    ROTATION: 0.7 0 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 36 0\n"
    "    ROTATION: 0 0.3 0 Z Y X\n  }\n  PARENT_NAME: world\n}\n"
    "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 7 16 0\n"
    "    ROTATION: 0 0 -1.2 Z Y X\n  }\n  PARENT_NAME: torso\n}\n"
    "BODY {\n  NAME: hand\n  ID: 3\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 11 0.5\n"
    "    ROTATION: 0.2 0 0.4 Z Y X\n  }\n  PARENT_NAME: arm\n}\n";

std::string modelText(const std::string& dir) {
    return std::string("Zan Graphic Model File\nv2.00\n") + kBodies +
           "SLIDER_GROUP {\n  NAME: face\n  SLIDERS {\n    smile\n  }\n}\n"
           "MATERIAL {\n  NAME: skin\n  AMBIENT: 0.2 0.15 0.1\n  DIFFUSE: 0.85 0.65 0.5\n"
           "  SPECULAR: 0.1 0.1 0.1\n  SHININESS: 12\n  ALPHA: 0.75\n  TEXTURE {\n    NAME: " +
           dir + "/maps/skin.png\n    ALPHA_OVERRIDE_IMAGE: " + dir +
           "/maps/skin_a.png\n  }\n}\n"
           "MATERIAL {\n  NAME: shirt\n  DIFFUSE: 0.2 0.3 0.7\n  SHININESS: 4\n}\n"
           "MATERIAL {\n  NAME: chrome\n  DIFFUSE: 0.9 0.9 0.9\n  TEXTURE {\n    NAME: " +
           dir + "/maps/env.png\n    TYPE: 2D_ENV\n  }\n}\n"
           "VERTICES {\n  NAME: torso_vertices\n  COORDINATES {\n"
           "    -6 0 -3\n    6 0 -3\n    6 18 -3\n    -6 18 -3\n    0 9 3\n  }\n"
           "  EFFECTS {\n    BLEND {\n      SLIDER_GROUP: face\n      SLIDER_NAME: smile\n      VECTORS {\n"
           "        0 1 0 5\n      }\n    }\n  }\n}\n"
           "VERTICES {\n  NAME: arm_vertices\n  COORDINATES {\n"
           "    -1.5 0 -1.5\n    1.5 0 -1.5\n    1.5 11 -1.5\n    -1.5 11 -1.5\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: torso\n      WEIGHTS {\n        0.5 1\n        0.5 2\n      }\n"
           "    }\n  }\n}\n"
           "VERTICES {\n  NAME: hand_vertices\n  COORDINATES {\n"
           "    -1 0 0\n    1 0 0\n    -1 3 0\n    1 3 0.5\n    0 5 0\n  }\n"
           "  EFFECTS {\n    FLEX {\n      BODY: arm\n      WEIGHTS {\n        0.25 1\n        0.25 2\n      }\n"
           "    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: torso\n  VERTICES: torso_vertices\n  TEXTURE_COORDINATES {\n"
           "    0 0\n    1 0\n    1 1\n    0 1\n    0.5 0.5\n  }\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
           "    TEXTURED_POLYGONS {\n      1/1 2/2 3/3 4/4\n      1/1 5/5 2/2\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: arm\n  VERTICES: arm_vertices\n  MATERIAL_GROUP {\n    MATERIAL: shirt\n"
           "    POLYGONS {\n      1 2 3 4\n    }\n  }\n}\n"
           "GEOMETRY {\n  BODY: hand\n  VERTICES: hand_vertices\n  MATERIAL_GROUP {\n    MATERIAL: chrome\n"
           "    TRIANGLE_STRIPS {\n      1 2 3 4 5\n    }\n  }\n}\n";
}

// One face as it stands: its corners' global positions (rounded to 1e-3) and texture pairs.
using Face = std::vector<std::array<long, 5>>;

long r3(float v) {
    return std::lround(static_cast<double>(v) * 1000.0);
}

// Every face of every body that has faces, by body name, each with its material's name:
// polygons and textured polygons as they are, triangle meshes as their triangles.
std::map<std::string, std::multiset<std::pair<std::string, Face>>> facesOf(const BaModelData& model) {
    BtDArray<BtCoordSystem> globals;
    globals.setCount(model.bodies.count, BtCoordSystem::identity);
    BaComputeRestGlobals(globals, model, 0);
    std::map<std::string, std::multiset<std::pair<std::string, Face>>> out;
    auto materialName = [&](int id) {
        const BaMaterial* m = model.findMaterial(id);
        return m ? std::string(m->name.c_str()) : std::string("?");
    };
    for (int b = 1; b < model.bodies.count; ++b) {
        const BaBody* body = model.bodies.data[b];
        if (!body) continue;
        auto& faces = out[body->name().c_str()];
        auto corner = [&](const BaVertex& v, const BaTextureCoords* uv) {
            BtPoint g;
            BtTransformPoint(&g, v, globals.data[b]);
            return std::array<long, 5>{r3(g.x), r3(g.y), r3(g.z), uv ? r3(uv->u) : -1, uv ? r3(uv->v) : -1};
        };
        for (uint64_t i = 0; i < body->polygonList.used(); ++i) {
            const BaPolygon* p = body->polygonList[i];
            Face f;
            for (int k = 0; k < p->vertices.count; ++k) f.push_back(corner(p->vertices.data[k], nullptr));
            faces.insert({materialName(p->materialId), f});
        }
        for (uint64_t i = 0; i < body->texturedPolygonList.used(); ++i) {
            const BaTexturedPolygon* p = body->texturedPolygonList[i];
            Face f;
            for (int k = 0; k < p->vertices.count; ++k)
                f.push_back(corner(p->vertices.data[k], &p->textureCoords.data[k]));
            faces.insert({materialName(p->materialId), f});
        }
        for (uint64_t i = 0; i < body->tmeshList.used(); ++i) {
            const BaTMesh* m = body->tmeshList[i];
            BaTMeshTriangleWalker w(m);
            int tri[3];
            while (w.hasNext()) {
                w.next(tri);
                Face f;
                for (int k : tri) f.push_back(corner(m->vertices.data[k], nullptr));
                faces.insert({materialName(m->materialId), f});
            }
        }
        // A body without faces (the stray-element body an import makes) stands for nothing.
        if (faces.empty()) out.erase(body->name().c_str());
    }
    return out;
}

// A material's attributes by kind and its textures, as the model means them (the order of
// the attributes carries no meaning).
std::string materialText(const BaMaterial* m) {
    if (!m) return "(none)";
    std::map<int, std::string> attributes;
    for (int k = 0; k < m->attributes.count; ++k) {
        const Ba_MatAttr* a = m->attributes[k];
        float values[8];
        float* last = a->pack(values);
        std::ostringstream s;
        for (float* v = values + 1; v < last; ++v) s << " " << *v;
        attributes[a->kind] = s.str();
    }
    std::ostringstream s;
    for (const auto& [kind, values] : attributes) s << kind << ":" << values << "; ";
    for (int t = 0; t < m->textures.count; ++t) {
        const BaTexture& x = m->textures.data[t];
        s << "texture " << x.type << " " << (x.fileName.isNull() ? "" : x.fileName.c_str()) << " alpha "
          << (x.alphaOverrideImage.isNull() ? "" : x.alphaOverrideImage.c_str()) << " unit " << x.unit << "; ";
    }
    return s.str();
}

void expectSameMaterials(const BaModelData& back, const BaModelData& original) {
    for (const char* name : {"skin", "shirt", "chrome"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(materialText(back.findMaterial(name)), materialText(original.findMaterial(name)));
    }
}

class ObjRoundTripJob : public ::testing::Test {
protected:
    void SetUp() override {
        BtGlobalMessages.clear();
        writeText(dir.file("arm.mdl"), modelText(dir.path()));
        writeText(dir.file("skeleton.mdl"), std::string("Zan Graphic Model File\nv2.00\n") + kBodies);
        ASSERT_TRUE(model.load(dir.file("arm.mdl").c_str())) << messagesText(BtGlobalMessages);
        ASSERT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
    }
    void TearDown() override { BtGlobalMessages.clear(); }

    ScratchDir dir;
    BaModelData model;
};


// Exported (the skin weights, blend-shape offsets and slider groups the files cannot hold
// named), written, and imported back into the skeleton as a skin and as groups: every face
// stands where it stood, with its texture pairs and its material, and every material comes
// back with its colours and textures. Imported back into the model it came from, the
// materials are taken as the model's own, without a word.
TEST_F(ObjRoundTripJob, ExportedAndImportedBackAsASkinAndAsGroups) {
    BaWFObjFile file;
    BaWFExportModel(file, model, 0, 1.0f);
    EXPECT_EQ(messageTexts(BtGlobalMessages),
              (std::vector<std::string>{
                  "W: The output holds no skin weights: 4 skin weights of the input are left out.",
                  "W: The output holds no blend-shape offsets: 1 blend-shape offsets of the input are left out.",
                  "W: The output holds no slider groups: 1 slider groups of the input are left out."}));
    BtGlobalMessages.clear();
    file.mtllib = "arm.mtl";
    BtMessageList list;
    ASSERT_TRUE(BaWFWriteObjFile(file, BtStr(dir.file("arm.obj").c_str()), list)) << messagesText(list);
    ASSERT_TRUE(BaWFWriteMtl(file.library, dir.file("arm.mtl").c_str(), list)) << messagesText(list);
    const auto original = facesOf(model);
    ASSERT_EQ(original.size(), 3u);

    BaModelData skin;
    ASSERT_TRUE(skin.load(dir.file("skeleton.mdl").c_str()));
    BaWFImportSkin(skin, BtStr(dir.file("arm.obj").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f, BtStr(""),
                   nullptr, false, false);
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
    BtGlobalMessages.clear();
    EXPECT_EQ(facesOf(skin), original);
    expectSameMaterials(skin, model);

    BaModelData groups;
    ASSERT_TRUE(groups.load(dir.file("skeleton.mdl").c_str()));
    BaWFObjFile back;
    ASSERT_FALSE(back.read(dir.file("arm.obj").c_str(), list)) << messagesText(list);
    BaWFImportGroupsAsBodies(groups, back, BtStr(), BtStr(""), BtStr(""), 1.0f, BtStr(""), BtStr(""), true, false, false,
                             false);
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
    BtGlobalMessages.clear();
    EXPECT_EQ(facesOf(groups), original);
    expectSameMaterials(groups, model);

    BaModelData again;
    ASSERT_TRUE(again.load(dir.file("arm.mdl").c_str()));
    BaWFImportSkin(again, BtStr(dir.file("arm.obj").c_str()), BtStr(), BtStr(""), BtStr(""), BtStr(""), 1.0f, BtStr(""),
                   nullptr, false, false);
    EXPECT_FALSE(BtGlobalMessages.hasMessages()) << messagesText(BtGlobalMessages);
    EXPECT_EQ(again.materials.count, model.materials.count);
    auto twice = original;
    for (auto& [body, faces] : twice) {
        auto copy = faces;
        faces.insert(copy.begin(), copy.end());
    }
    EXPECT_EQ(facesOf(again), twice);
}

}  // namespace objjob
