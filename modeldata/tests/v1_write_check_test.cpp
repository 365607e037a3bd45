// The v1 writers refuse what the v1 reader would refuse: numbers that are not finite in
// every record that writes numbers, and in the model file also texture entries, ids and
// references that the reader checks. A refusal posts an error, fails the stream and
// writes nothing of the record (of the file, for the model writer).
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "modeldata/model_data.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tests/element_test_util.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/tests/test_temp_dir.h"

namespace {

// Quiet NaN, this infinity and its negation are the three non-finite values that the loop below
// tries on every record case.
const float kNan = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// It has no members of its own. The set-up for each test comes from ElementTest.
class V1WriteCheckTest : public ElementTest {};

// Builds a vertex at the finite point (1, 2, 3), so the only number a case spoils is the one it
// sets. A null effect leaves the effect list empty; otherwise the vertex is handed the effect.
BaVertex vertexWith(Ba_VertexEffect* effect) {
    BaVertex v;
    v.setPoint(BtPoint(1, 2, 3));
    if (effect) v.addEffect(effect);
    return v;
}

// One record of each kind that writes numbers, with one value spoilt.
struct RecordCase {
    // Label used in the scoped trace and in failure output, so a failing row can be told apart
    // from the others.
    const char* what;
    // Writes one record with the given float placed in one of its numbers and returns the writer's
    // result. It is called once with 0.5 and once with each non-finite value.
    std::function<bool(std::ostream&, float)> write;
};

// Each lambda builds its record afresh on every call, so a value spoilt in one call never reaches
// the next call on the same case.
std::vector<RecordCase> recordCases() {
    return {
        {"vertex x",
         [](std::ostream& o, float bad) {
             BaVertex v = vertexWith(nullptr);
             // x is spoilt here; the case below spoils z, so the check must cover more than the
             // first coordinate.
             v.x = bad;
             return v.write(o);
         }},
        {"vertex z",
         [](std::ostream& o, float bad) {
             BaVertex v = vertexWith(nullptr);
             v.z = bad;
             return v.write(o);
         }},
        {"morph effect",
         [](std::ostream& o, float bad) {
             // The effect is made with new and handed to the vertex, so the vertex writer must
             // check numbers inside the effects it holds.
             auto* e = new BaVertexMorphL1V2Effect;
             e->uv = bad;
             return vertexWith(e).write(o);
         }},
        {"bulge effect",
         [](std::ostream& o, float bad) {
             BaVertexBulgeEffect e;
             e.bc.y = bad;
             return e.write(o);
         }},
        {"flex effect",
         [](std::ostream& o, float bad) {
             // The constructor takes the spoilt value, so the effect is spoilt from the moment it
             // is made.
             BaVertexFlexEffect e(bad);
             return e.write(o);
         }},
        {"flex2 effect in a vertex",
         [](std::ostream& o, float bad) { return vertexWith(new BaVertexFlex2Effect(bad, 2)).write(o); }},
        {"polygon",
         [](std::ostream& o, float bad) {
             BaPolygon p;
             // Three vertices, and only the third has its y spoilt, so the polygon writer must
             // look past the first vertex.
             BtDArray<BaVertex> v(3);
             v.data[2].y = bad;
             p.setVertices(v);
             return p.write(o);
         }},
        {"textured polygon coordinates",
         [](std::ostream& o, float bad) {
             BaTexturedPolygon p;
             BtDArray<BaVertex> v(3);
             // The vertices get x of 0, 1 and 2 so that they differ. The spoilt number is the v of
             // the second texture coordinate.
             for (int i = 0; i < 3; ++i) v.data[i].x = float(i);
             p.setVertices(v);
             BtDArray<BaTextureCoords> c(3);
             c.data[1].v = bad;
             p.setTextureCoords(c);
             return p.write(o);
         }},
        {"triangle mesh",
         [](std::ostream& o, float bad) {
             BaTMesh m;
             // Both arrays get three entries. The spoilt number sits in a flex effect of the
             // middle vertex, so the mesh writer must check the effects of its vertices.
             m.vertices.setCount(3);
             m.swapFlags.setCount(3);
             m.vertices.data[1].addEffect(new BaVertexFlexEffect(bad));
             return m.write(o);
         }},
        {"textured triangle mesh coordinates",
         [](std::ostream& o, float bad) {
             BaTexturedTMesh m;
             m.vertices.setCount(3);
             m.swapFlags.setCount(3);
             BtDArray<BaTextureCoords> c(3);
             c.data[2].u = bad;
             m.setTextureCoords(c);
             return m.write(o);
         }},
        {"flexible polygon",
         [](std::ostream& o, float bad) {
             BaFlexiblePolygon p;
             p.vertices.setCount(3);
             p.vertices.data[0].x = bad;
             return p.write(o);
         }},
        {"bone",
         [](std::ostream& o, float bad) {
             BaBone b;
             b.end.z = bad;
             return b.write(o);
         }},
        {"body frame",
         [](std::ostream& o, float bad) {
             BaBodyObj b;
             b.setName("arm");
             BtCoordSystem frame = BtCoordSystem::identity;
             // The frame starts from identity, which is all finite, and only entry [3][2] is
             // spoilt.
             frame.m[3][2] = bad;
             b.setBaseCoordSystem(frame);
             return b.write(o);
         }},
        {"material colour",
         [](std::ostream& o, float bad) {
             BaMaterial m;
             m.name = "skin";
             // The material is named first because empty and null material names are refused too,
             // as the name test shows. The green channel of a new diffuse attribute is then
             // spoilt.
             m.addDiffuseAttr()->green = bad;
             return m.write(o);
         }},
        {"material alpha",
         [](std::ostream& o, float bad) {
             BaMaterial m;
             m.name = "skin";
             m.addAlphaAttr()->value = bad;
             return m.write(o);
         }},
        {"light position",
         [](std::ostream& o, float bad) {
             BaLight l;
             // The spoilt value is the fourth argument of the position attribute.
             l.addAttribute(BaLightPosAttr(0, 0, 1, bad));
             return l.write(o);
         }},
        {"light spot cutoff",
         [](std::ostream& o, float bad) {
             BaLight l;
             l.addAttribute(BaLightSpotLightAttr(1, bad));
             return l.write(o);
         }},
        {"lighting model attenuation",
         [](std::ostream& o, float bad) {
             BaLightingModel g;
             // The spoilt value is the second of three attenuation factors. The third is not
             // written, so after the loop it is shown to pass.
             g.addAttribute(BaLightAttenuationAttr(1, bad, 0));
             return g.write(o);
         }},
    };
}

TEST_F(V1WriteCheckTest, RecordsWithNumbersThatAreNotFiniteAreRefused) {
    for (const RecordCase& c : recordCases()) {
        // A finite value writes.
        std::ostringstream good;
        // A finite value must succeed and produce output. This shows each case fails only because
        // of the spoilt number.
        EXPECT_TRUE(c.write(good, 0.5f)) << c.what << ": " << NewestText();
        EXPECT_FALSE(good.str().empty()) << c.what;
        for (float bad : {kNan, kInf, -kInf}) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(bad));
            // Messages are cleared for each value, so BtHasError and the newest text speak only of
            // this write.
            BtGlobalMessages.clear();
            std::ostringstream out;
            EXPECT_FALSE(c.write(out, bad));
            // A refusal leaves the stream failed and empty, so the check runs before the record's
            // first character.
            EXPECT_TRUE(out.fail());
            EXPECT_EQ(out.str(), "");
            EXPECT_TRUE(BtHasError(BtGlobalMessages));
            EXPECT_NE(NewestText().find("holds a number that is not finite"), std::string::npos) << NewestText();
        }
    }
    // The quadratic attenuation factor is not written, so it is not looked at.
    BaLightingModel g;
    // NaN in the third factor alone still writes, because the lighting model record does not carry
    // that factor.
    g.addAttribute(BaLightAttenuationAttr(1, 0, kNan));
    std::ostringstream out;
    EXPECT_TRUE(g.write(out));
}

// Names as the record readers take them: each record writer checks its names (a body's
// own and its parent's, a material's, a muscle's) before it writes anything.
TEST_F(V1WriteCheckTest, RecordWritersRefuseNamesTheirReadersWouldNotGiveBack) {
    // One parent object is shared by every body row. Each writer call renames it just before
    // writing, so the name a row tests is the one in place.
    BaBodyObj parent;
    parent.setId(1);
    // Returns a writer lambda. The two names are captured by value, so each row keeps its own pair
    // while the parent is captured by reference.
    auto body = [&parent](const BtStr& name, const BtStr& parentName) {
        return [&parent, name, parentName](std::ostream& o) {
            parent.setName(parentName);
            BaBodyObj b;
            b.setId(2);
            b.setParentId(1);
            b.setName(name);
            // Body 2 names parent 1 by id and also by pointer, so the writer can reach the
            // parent's name.
            b.setParent(&parent);
            return b.write(o);
        };
    };
    auto material = [](const BtStr& name) {
        return [name](std::ostream& o) {
            BaMaterial m;
            // setDefaults gives the material the rest of its contents, so rows differ only in the
            // name.
            m.setDefaults(3);
            m.name = name;
            return m.write(o);
        };
    };
    auto muscle = [](const BtStr& name) {
        return [name](std::ostream& o) {
            BaMuscle m;
            m.name = name;
            // Material 1 and body 2 give the muscle references to write. Only the name varies
            // between rows.
            m.materialId = 1;
            m.bodyIds.append(2);
            return m.write(o);
        };
    };
    // A default BtStr used as the null name. The body and material writers report it with messages
    // of their own, apart from the empty name.
    const BtStr null;
    struct Row {
        const char* what;
        std::function<bool(std::ostream&)> write;
        const char* error;
    } rows[] = {
        {"body name with a line feed", body("a\nb", "p"), "ends a body name at its line end"},
        {"body name with a blank before it", body(" a", "p"), "drops the white space around a body name"},
        {"null body name", body(null, "p"), "Unable to write name and id."},
        {"parent name with a line feed", body("a", "p\nq"), "ends a body name at its line end"},
        {"null parent name", body("a", null), "Unable to write parent name."},
        {"material name with a blank", material("a b"), "removes white space from material names"},
        {"empty material name", material(""), "names a material without a name after its id"},
        {"null material name", material(null), "Unable to write material name."},
        {"muscle name with a line feed", muscle("a\nb"), "ends a muscle name at its line end"},
        {"muscle name with a blank after it", muscle("a "), "drops the white space around a muscle name"},
        {"long muscle name", muscle(BtStr(std::string(79, 'm').c_str())), "at most 78 characters"},
    };
    // Each row must be refused the same way a spoilt number is: false returned, a failed empty
    // stream, an error posted, and the row's fragment in the newest text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(row.write(out));
        EXPECT_TRUE(out.fail());
        EXPECT_EQ(out.str(), "");
        EXPECT_TRUE(BtHasError(BtGlobalMessages));
        EXPECT_NE(NewestText().find(row.error), std::string::npos) << NewestText();
    }

    // What the readers give back as it stands is written: the parent's name goes on a
    // line the reader skips, so blanks around it do no harm.
    BtGlobalMessages.clear();
    std::ostringstream bodyOut;
    // Blanks around the parent name are accepted, although a body name with a leading blank is
    // refused above.
    ASSERT_TRUE(body("arm", " p ")(bodyOut));
    // The first five characters are three blanks, X and a line feed. Dropping them starts the read
    // at the body's own fields.
    std::istringstream bodyIn(bodyOut.str().substr(5));  // after the record's "   X" line
    BaBodyObj bodyBack;
    ASSERT_TRUE(bodyBack.read(bodyIn)) << NewestText();
    EXPECT_EQ(std::string(bodyBack.name().c_str()), "arm");
    // The parent comes back by its id, 1, so the blanks written around its name do not matter.
    EXPECT_EQ(bodyBack.parentId(), 1);
    std::ostringstream muscleOut;
    // Seventy-eight characters is the longest muscle name accepted; the row above refuses
    // seventy-nine.
    ASSERT_TRUE(muscle(BtStr(std::string(78, 'm').c_str()))(muscleOut));
    std::istringstream muscleIn(muscleOut.str().substr(2));  // after the record's "m "
    BaMuscle muscleBack;
    ASSERT_TRUE(muscleBack.read(muscleIn)) << NewestText();
    // All 78 characters come back, so the writer's limit matches what the reader keeps.
    EXPECT_EQ(std::string(muscleBack.name.c_str()), std::string(78, 'm'));
    // A muscle without a name reads back with the empty one.
    std::ostringstream nullOut;
    // Unlike null body and material names, a null muscle name is written rather than refused.
    ASSERT_TRUE(muscle(null)(nullOut)) << NewestText();
    std::istringstream nullIn(nullOut.str().substr(2));
    BaMuscle nullBack;
    ASSERT_TRUE(nullBack.read(nullIn)) << NewestText();
    // It reads back empty, so after the round trip null and empty are no longer told apart.
    EXPECT_EQ(std::string(nullBack.name.c_str()), "");
}

// A model that holds two bodies, a material and one element of each kind, written and
// then spoilt one way per row: the file writer refuses before its first line, and a save
// leaves the target as it was.
class V1ModelWriteCheckTest : public ElementTest {
protected:
    // Reads one fixed v1 text into md, so every row starts from the same model. Messages are
    // cleared first, so a failed read reports only its own text.
    static void build(BaModelData& md) {
        BtGlobalMessages.clear();
        std::istringstream in(
            "Zan Graphic Model File\nv1.30\n"
            "   X\n a\n 1\n ReferenceSystemZero\n 0\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
            "   X\n b\n 2\n a\n 1\n1 0 0\n0 1 0\n0 0 1\n0 0 0\n"
            "M 1 skin\n3 1 0 0\n100 1 \"t.rgb\"\n-1\n0\n"
            "G 1 1\n2 0.1 0.1 0.1\n0\n"
            "I 1 1\n101 1 1 1\n0\n"
            "B 1 1\n0 0 0 0 0 1\n"
            "T 1 1 3\n0 0 0 0 -1\n0 1 0 0 -1\n0 0 1 0 -1\n"
            "t 2 1 3\n0 0 0 0 0 0 -1\n1 0 0 1 0 0 -1\n0 1 0 0 1 0 -1\n"
            "F 1 1 3\n0 0 0 3 0.5 2 -1\n1 0 0 -1\n0 1 0 -1\n"
            "P 2 1 3\n0 0 0 0 0 -1\n1 0 1 0 0 -1\n0 1 0 1 0 -1\n"
            "f 1 1 3 2\n 0\n0 0 0 -1\n 0\n1 0 0 -1\n 0\n0 1 0 -1\n"
            "m 1 belly\n 1 2\n");
        // If the text does not read, the test stops before any spoilt row could pass for the wrong
        // reason.
        ASSERT_TRUE(md.read(in, BtStr("."))) << NewestText();
    }
};

TEST_F(V1ModelWriteCheckTest, WhatTheReaderRefusesIsNotWritten) {
    struct Row {
        const char* what;
        std::function<void(BaModelData&)> spoil;
        const char* message;  // a part of the refusal's text
    };
    const Row rows[] = {
        {"a polygon vertex", [](BaModelData& md) { md.polygons[0]->vertices.data[1].y = kNan; }, "not finite"},
        {"a flex2 weight",
         [](BaModelData& md) {
             // The cast relies on the first effect of that vertex being a flex2 effect in the
             // built model.
             static_cast<BaVertexFlex2Effect*>(md.polygons[0]->vertices.data[0].effects.data[0])->weight = kInf;
         },
         "not finite"},
        {"a body frame",
         [](BaModelData& md) {
             // The row spoils a copy of the frame and sets it back through setBaseCoordSystem.
             BtCoordSystem frame = md.bodies.data[2]->baseFrame();
             frame.m[1][1] = kNan;
             md.bodies.data[2]->setBaseCoordSystem(frame);
         },
         "not finite"},
        {"a material colour", [](BaModelData& md) { md.findMaterial(1)->addSpecularAttr()->red = -kInf; }, "not finite"},
        {"an explicit texture image",
         [](BaModelData& md) { md.findMaterial(1)->textures.data[0].imageKind = BaTexture::ExplicitImage; },
         "takes only image files"},
        {"a texture of an unknown kind",
         [](BaModelData& md) { md.findMaterial(1)->textures.data[0].imageKind = 7; }, "takes only image files"},
        {"two materials of one id",
         [](BaModelData& md) {
             // A second material with an id already in use. The row expects the writer to refuse
             // it as a second material with that id.
             BaMaterial twin;
             twin.id = 1;
             twin.name = "twin";
             md.addMaterial(twin);
         },
         "second material with its id"},
        {"an element on no body", [](BaModelData& md) { md.bones[0]->bodyId = 7; }, "holds no such body"},
        {"an element of no material", [](BaModelData& md) { md.tMeshes[0]->materialId = 9; },
         "holds no such material"},
        {"a flex2 effect towards no body",
         [](BaModelData& md) {
             // The row expects the writer to refuse the flex2 effect's reference to body 40.
             static_cast<BaVertexFlex2Effect*>(md.polygons[0]->vertices.data[0].effects.data[0])->bodyId = 40;
         },
         "a flex2 effect names body 40"},
        {"a muscle name with a line end", [](BaModelData& md) { md.muscles[0]->name = "bel\nly"; }, "line end"},
        {"a muscle name with a blank around it", [](BaModelData& md) { md.muscles[0]->name = " belly"; },
         "white space"},
    };
    // Scratch directory for the save checks. An empty string means it could not be made.
    const std::string dir = TestMakeScratchDir("v1_write_check.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    {
        BaModelData md;
        build(md);
        std::ostringstream out;
        // The unspoilt model must write, so each refusal below comes from that row's change alone.
        ASSERT_TRUE(md.writeV1(out)) << NewestText();
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        BaModelData md;
        build(md);
        // A fresh model for each row keeps one row's spoilt value out of the rows after it.
        row.spoil(md);
        BtGlobalMessages.clear();
        std::ostringstream out;
        EXPECT_FALSE(md.writeV1(out));
        EXPECT_TRUE(out.fail());
        // Empty output means nothing was written, not even the records that come before the spoilt
        // one.
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(NewestText().find(row.message), std::string::npos) << NewestText();

        // The target is reset to known contents each row, so the check below shows whether saveV1
        // touched it.
        std::ofstream(target) << "old";
        BtGlobalMessages.clear();
        EXPECT_FALSE(md.saveV1(target.c_str()));
        // The newest message names only the file. The row's own reason was checked through writeV1
        // above.
        EXPECT_EQ(NewestText(), "Unable to write '" + target + "'.");
        std::ifstream in(target);
        std::string kept;
        std::getline(in, kept);
        // The first line is still "old", so a refused save did not truncate or overwrite the start
        // of the existing file.
        EXPECT_EQ(kept, "old");
    }
    // The file goes first, because rmdir removes only an empty directory.
    std::remove(target.c_str());
    rmdir(dir.c_str());
}

// A record is judged by what it writes: a value it leaves out, however spoilt, neither
// refuses the record nor the file. The light record has no specular colour, no local
// viewer and no attenuation; the lighting model writes only its ambient colour, local
// viewer and attenuation; a material attribute of no kind the record knows is left out.
TEST_F(V1ModelWriteCheckTest, ValuesARecordLeavesOutDoNotRefuseIt) {
    const std::string dir = TestMakeScratchDir("v1_write_check.");
    ASSERT_FALSE(dir.empty());
    const std::string target = dir + "/out.mdl";
    BaModelData md;
    build(md);
    // Dereferencing a fresh iterator gives the first light of the built model.
    BaLight* light = *BtListIterator<BaLight*>(md.lights);
    // The light record has no specular colour or attenuation, so NaN and infinity there must not
    // stop the save.
    light->addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, kNan, 0, 0));
    light->addAttribute(BaLightAttenuationAttr(kInf, 0, 0));
    BaLightingModel* lighting = *BtListIterator<BaLightingModel*>(md.lightingModels);
    // Diffuse, specular, position and spot attributes are outside what the lighting model writes,
    // so their spoilt values are not examined.
    lighting->addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, kNan, kNan, kNan));
    lighting->addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0, -kInf, 0));
    lighting->addAttribute(BaLightPosAttr(0, 0, 1, kNan));
    lighting->addAttribute(BaLightSpotLightAttr(kNan, 20));
    // A shininess attribute is spoilt and then given kind 9, which the material record does not
    // know, so it is left out.
    Ba_MatAttr* stray = md.findMaterial(1)->addShininessAttr();
    static_cast<Ba_MatFAttr*>(stray)->value = kNan;
    stray->kind = 9;

    BtGlobalMessages.clear();
    // Saving to a file and loading it back shows the left-out values are really absent, not merely
    // unchecked.
    ASSERT_TRUE(md.saveV1(target.c_str())) << NewestText();
    EXPECT_FALSE(BtHasError(BtGlobalMessages)) << NewestText();
    BaModelData back;
    ASSERT_TRUE(back.load(target.c_str())) << NewestText();
    // What was written reads back; what was left out stays out.
    ASSERT_EQ(back.lights.count, 1);
    const BaLight* lightBack = *BtListIterator<BaLight*>(back.lights);
    ASSERT_NE(lightBack->diffuseAttr(), nullptr);
    // The light's diffuse red comes back as 1, as the model text gave it.
    EXPECT_EQ(static_cast<const Ba_LightRGBAttr*>(lightBack->diffuseAttr())->red, 1.0f);
    EXPECT_EQ(lightBack->specularAttr(), nullptr);
    EXPECT_EQ(lightBack->attenuationAttr(), nullptr);
    ASSERT_EQ(back.lightingModels.count, 1);
    const BaLightingModel* lightingBack = *BtListIterator<BaLightingModel*>(back.lightingModels);
    const Ba_LightAttr* ambient = lightingBack->ambientAttr();
    ASSERT_NE(ambient, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const Ba_LightRGBAttr*>(ambient)->green, 0.1f);
    // A single attribute comes back, so none of the four spoilt ones added to the lighting model
    // reached the file.
    EXPECT_EQ(lightingBack->attributes.count, 1);
    EXPECT_EQ(back.findMaterial(1)->attributes.count, 1);  // the diffuse colour alone

    // A value the record does write still refuses it.
    lighting->addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0, kNan, 0));
    // The ambient colour added just above is one the lighting model writes, so its NaN green
    // brings the refusal back.
    BtGlobalMessages.clear();
    std::ostringstream out;
    EXPECT_FALSE(md.writeV1(out));
    EXPECT_NE(NewestText().find("The lighting model holds a number that is not finite"), std::string::npos)
        << NewestText();
    // Cleanup again removes the file before the directory.
    std::remove(target.c_str());
    rmdir(dir.c_str());
}

}  // namespace
