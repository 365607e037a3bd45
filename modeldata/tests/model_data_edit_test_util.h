// Helpers of the model data editing tests: building small models, checking that every
// reference of a model is sound, and writing a model out and reading it back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/test_temp_dir.h"

namespace mdedit {

// The texts of the global list, oldest first, with "WARNING: " before warnings; the list
// is emptied.
inline std::vector<std::string> TakeMessages() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        texts.insert(texts.begin(), std::string(m->isWarning() ? "WARNING: " : "") + m->text().c_str());
    BtGlobalMessages.clear();
    return texts;
}

// Every test starts and ends with an empty global list.
class ModelDataFixture : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

inline BaBody* AddBody(BaModelData& md, int id, int parent, const char* name = nullptr,
                       const BtCoordSystem& frame = BtCoordSystem::identity) {
    std::string n = name ? name : "body" + std::to_string(id);
    return md.addBody(id, parent, n.c_str(), frame);
}

inline BaMaterial* AddMaterial(BaModelData& md, int id, const char* name) {
    BaMaterial m;
    m.setDefaults(id);
    m.name = name;
    return md.addMaterial(m);
}

// A loop of vertices at the given positions.
inline BtDArray<BaVertex> Vertices(std::initializer_list<BtPoint> points) {
    BtDArray<BaVertex> v;
    for (const BtPoint& p : points) v.append(BaVertex(p));
    return v;
}

inline BaPolygon* AddPolygon(BaModelData& md, int body, int material, std::initializer_list<BtPoint> points) {
    BaPolygon p;
    p.bodyId = body;
    p.materialId = material;
    p.setVertices(Vertices(points));
    return md.addPolygon(body, p);
}

// A triangle (0,0,0) (1,0,0) (0,1,0) shifted by `offset` on x.
inline BaPolygon* AddTriangle(BaModelData& md, int body, int material, float offset = 0.0f) {
    return AddPolygon(md, body, material, {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}});
}

inline BaBone* AddBone(BaModelData& md, int body, int material) {
    BaBone bone;
    bone.bodyId = body;
    bone.materialId = material;
    return md.addBone(bone);
}

inline BaLine* AddLine(BaModelData& md, int body, int material, std::initializer_list<BtPoint> points) {
    BaLine line;
    line.bodyId = body;
    line.materialId = material;
    line.setVertices(Vertices(points));
    return md.addLine(body, line);
}

inline void AddFlex2(BaVertex& v, int body, float weight = 0.5f) {
    v.addEffect(new BaVertexFlex2Effect(weight, body));
}

inline std::vector<int> Flex2Bodies(const BaVertex& v) {
    std::vector<int> ids;
    for (int i = 0; i < v.effects.count; ++i)
        if (v.effects.data[i]->kind == Ba_VertexEffect::Flex2)
            ids.push_back(static_cast<const BaVertexFlex2Effect*>(v.effects.data[i])->bodyId);
    return ids;
}

inline std::vector<int> ChildIds(const BaBody* b) {
    std::vector<int> ids;
    for (int i = 0; i < b->childCount(); ++i) ids.push_back(b->child(i)->id());
    return ids;
}

inline std::vector<int> MaterialIds(const BaModelData& md) {
    std::vector<int> ids;
    for (BtListIterator<BaMaterial*> it(md.materials); it; ++it) ids.push_back((*it)->id);
    return ids;
}

namespace detail {

template <class T>
std::string checkKind(const BaModelData& md, const std::vector<T*>& vec, BaBodyElementList<T> BaBody::*list,
                      const char* kind, const std::set<int>& materials) {
    std::multiset<const void*> listed;
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        const BaBodyElementList<T>& l = b->*list;
        for (uint64_t k = 0; k < l.count; ++k) {
            if (l.slots[k]->bodyId != b->id())
                return std::string(kind) + " listed by body " + std::to_string(b->id()) + " has body id " +
                       std::to_string(l.slots[k]->bodyId);
            listed.insert(l.slots[k]);
        }
    }
    if (listed.size() != vec.size()) return std::string(kind) + ": lists and vector differ in size";
    for (const T* e : vec) {
        if (listed.count(e) != 1) return std::string(kind) + " in the vector is not listed exactly once";
        if (!materials.count(e->materialId))
            return std::string(kind) + " uses missing material " + std::to_string(e->materialId);
    }
    return "";
}

}  // namespace detail

// The first broken reference of the model, "" when there is none: every element is in its
// vector exactly when the body of its id lists it, every material, flex2 body, flexible
// polygon's other body and muscle body exists, and the tree links match the parent ids.
inline std::string ReferenceFault(const BaModelData& md) {
    auto hasBody = [&](int id) { return id >= 0 && id < md.bodies.count && md.bodies.data[id]; };
    std::set<int> materials;
    for (BtListIterator<BaMaterial*> it(md.materials); it; ++it) materials.insert((*it)->id);
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b) continue;
        if (b->id() != i) return "body in slot " + std::to_string(i) + " has id " + std::to_string(b->id());
        if (i == 0) continue;
        if (!hasBody(b->parentId()) || b->parent() != md.bodies.data[b->parentId()])
            return "body " + std::to_string(i) + " is not linked to its parent";
        int listed = 0;
        for (int c = 0; c < b->parent()->childCount(); ++c) listed += b->parent()->child(c) == b;
        if (listed != 1) return "body " + std::to_string(i) + " is not its parent's child once";
    }
    std::string fault;
    if (!(fault = detail::checkKind(md, md.polygons, &BaBody::polygonList, "polygon", materials)).empty() ||
        !(fault =
              detail::checkKind(md, md.texturedPolygons, &BaBody::texturedPolygonList, "textured polygon", materials))
             .empty() ||
        !(fault =
              detail::checkKind(md, md.flexiblePolygons, &BaBody::flexiblePolygonList, "flexible polygon", materials))
             .empty() ||
        !(fault = detail::checkKind(md, md.tMeshes, &BaBody::tmeshList, "mesh", materials)).empty() ||
        !(fault = detail::checkKind(md, md.texturedTMeshes, &BaBody::texturedTMeshList, "textured mesh", materials))
             .empty() ||
        !(fault = detail::checkKind(md, md.lines, &BaBody::lineList, "line", materials)).empty() ||
        !(fault = detail::checkKind(md, md.bones, &BaBody::boneList, "bone", materials)).empty())
        return fault;
    auto checkVertices = [&](const auto& vertices) -> std::string {
        for (int i = 0; i < vertices.count; ++i)
            for (int id : Flex2Bodies(vertices.data[i]))
                if (!hasBody(id)) return "flex2 effect names missing body " + std::to_string(id);
        return "";
    };
    auto checkAll = [&](const auto& vec) -> std::string {
        for (const auto* e : vec)
            if (std::string f = checkVertices(e->vertices); !f.empty()) return f;
        return "";
    };
    for (std::string f : {checkAll(md.polygons), checkAll(md.texturedPolygons), checkAll(md.flexiblePolygons),
                          checkAll(md.tMeshes), checkAll(md.texturedTMeshes), checkAll(md.lines)})
        if (!f.empty()) return f;
    for (const BaFlexiblePolygon* p : md.flexiblePolygons)
        if (!hasBody(p->otherBodyId)) return "flexible polygon bound to missing body " + std::to_string(p->otherBodyId);
    for (const BaMuscle* m : md.muscles)
        for (BtListIterator<int> it(m->bodyIds); it; ++it)
            if (!hasBody(*it)) return "muscle names missing body " + std::to_string(*it);
    return "";
}

// A scratch directory, removed with its files.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mdedit-XXXXXX").string();
        if (!mkdtemp(pattern.data())) TestScratchDirFailed(pattern);
        m_path = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    std::string file(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The model is sound, and writes and reads back without an error both as a v1 file and
// as a v2.00 description. The global list must be empty on entry; it is left empty.
// The warnings of a writer whose format has no record for some kinds the model holds.
inline std::vector<std::string> TakeMessagesButLeftOut() {
    std::vector<std::string> taken = TakeMessages();
    taken.erase(std::remove_if(taken.begin(), taken.end(),
                               [](const std::string& m) { return m.rfind("WARNING: The output holds no ", 0) == 0; }),
                taken.end());
    return taken;
}

// The model as the v1 writer gives it, a text to compare: the warnings the writer posts for
// what its layout has no record for are taken off the global list again, which otherwise
// keeps what it held. *ok (when given) tells whether the writer succeeded.
inline std::string V1Text(const BaModelData& md, bool* ok = nullptr) {
    const std::vector<std::string> before = TakeMessages();
    std::ostringstream out;
    const bool written = md.writeV1(out);
    if (ok) *ok = written;
    std::vector<std::string> all = before;
    for (const std::string& m : TakeMessagesButLeftOut()) all.push_back(m);
    for (const std::string& m : all) {
        if (m.rfind("WARNING: ", 0) == 0)
            BtWarning(BtStr(m.substr(9).c_str()));
        else
            BtError(BtStr(m.c_str()));
    }
    return out.str();
}

inline void ExpectSound(const BaModelData& md) {
    EXPECT_EQ(ReferenceFault(md), "");
    ASSERT_EQ(TakeMessages(), std::vector<std::string>{}) << "messages pending before the check";
    std::stringstream v1;
    EXPECT_TRUE(md.writeV1(v1));
    // What the v1 layout has no record for is named, as the format allows.
    EXPECT_EQ(TakeMessagesButLeftOut(), std::vector<std::string>{}) << "v1 written";
    BaModelData back1;
    EXPECT_TRUE(back1.read(v1, BtStr(".")));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{}) << "v1 read back";
    EXPECT_EQ(back1.numBodies(), md.numBodies());

    ScratchDir dir;
    const std::string path = dir.file("model.mdl");
    md.saveV2(path.c_str());
    // A scaled frame (some rigs hold one) keeps only its rotation in a v2.00 description,
    // with a warning; lights, lighting models and muscles have no record there, with one.
    std::vector<std::string> saved = TakeMessagesButLeftOut();
    saved.erase(std::remove_if(saved.begin(), saved.end(),
                               [](const std::string& m) {
                                   return m.find("is not a rotation: its scale or shear is dropped.") !=
                                          std::string::npos;
                               }),
                saved.end());
    EXPECT_EQ(saved, std::vector<std::string>{}) << "v2 save";
    BaModelData back2;
    EXPECT_TRUE(back2.load(path.c_str()));
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{}) << "v2 read back";
}

}  // namespace mdedit
