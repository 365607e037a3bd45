/*
 * Builds the objects the animated-model tests share: a six-body model, a mapping of simple DOFs
 * onto system variables, slider groups and motions filled with repeatable values. addBody creates
 * each body under an already-created parent that it finds by id, so makeModel must create parents
 * before their children. makeBodyMap pairs DOFs with variables by position, and makeMapping hands
 * the finished maps to adoptBodyMap before it counts the variables. Both makeMotion forms fill
 * frames with the same formula, which depends only on frame number and variable index.
 */
#include "animmodel/tests/anim_support.h"

#include <cmath>

#include "scene/slider_group.h"

namespace animtest {

namespace {

// The base starts as identity from setDiagonal(1), is turned by angle about local Z, and then
// takes offset as its origin.
BagBody* addBody(BagModel& m, int parent, int id, const char* name, const BtPoint& offset, float angle,
                 float scale = 1.0f) {
    BagBody* b = m.createBody(m.body(parent), id);
    b->bodyName = name;
    b->base.setDiagonal(1.0f);
    b->base.rotateLocalZ(angle);
    b->base.setOrigin(offset);
    b->bodyScale = scale;
    return b;
}

}  // namespace

std::unique_ptr<BagModel> makeModel() {
    auto m = std::make_unique<BagModel>();
    // reset leaves body 0 in place, and the pelvis and static roots hang on it, which gives ids
    // 0–6 in all.
    m->reset();
    addBody(*m, 0, kPelvis, "pelvis", BtPoint(0, 10, 0), 0.0f);
    addBody(*m, kPelvis, kSpine, "spine", BtPoint(0, 5, 0), 0.3f);
    addBody(*m, kSpine, kHead, "head", BtPoint(1, 4, 0), -0.2f);
    addBody(*m, kSpine, kScaled, "scaled", BtPoint(2, 1, 0), 0.1f, 2.0f);
    addBody(*m, 0, kStatic, "static", BtPoint(5, 0, 0), 0.5f);
    addBody(*m, kStatic, kProp, "prop", BtPoint(0, 0, 3), 0.0f);
    return m;
}

BaUnlockedBodyMap* makeBodyMap(int bodyId, std::initializer_list<int> dofs, std::initializer_list<int> vars) {
    auto* map = new BaUnlockedBodyMap();
    map->bodyId = bodyId;
    auto v = vars.begin();
    // vars advances in step with dofs without a bounds check, so vars must hold at least as many
    // entries as dofs.
    for (int dof : dofs) map->appendTransform(dof, *v++);
    return map;
}

std::unique_ptr<BaAnimMapping> makeMapping() {
    BaMapping m;
    m.adoptBodyMap(makeBodyMap(kPelvis, {1, 2, 3, 6, 5, 4}, {1, 2, 3, 6, 5, 4}));
    m.adoptBodyMap(makeBodyMap(kSpine, {4}, {7}));
    m.adoptBodyMap(makeBodyMap(kHead, {5}, {8}));
    m.adoptBodyMap(makeBodyMap(kScaled, {3}, {9}));
    m.adoptBodyMap(makeBodyMap(kProp, {6}, {10}));
    // countSysVars runs after every body map has been adopted, so the count covers all five maps.
    m.countSysVars();
    return std::make_unique<BaAnimMapping>(m);
}

BagSliderGroup* addSliderGroup(BagModel& model, const char* name, std::initializer_list<const char*> sliders) {
    auto* g = new BagSliderGroup();
    g->name = name;
    // Ids run on from the model's current group count: the first group gets 1 and the second gets
    // 2.
    g->id = model.sliderGroups.count + 1;
    BtDArray<BagSlider> list;
    for (const char* s : sliders) {
        BagSlider slider;
        // Each slider's index is its position, taken before the append, so the sliders get 0, 1, 2
        // and so on.
        slider.index = list.count;
        slider.name = s;
        list.append(slider);
    }
    g->setSliders(list);
    model.sliderGroups.append(g);
    return g;
}

std::unique_ptr<BaMotion> makeMotion(std::initializer_list<int> frameIds, int numVars) {
    auto motion = std::make_unique<BaMotion>();
    motion->numSysVars = numVars;
    for (int id : frameIds) {
        auto* f = new BaFrame(id, numVars);
        // For example, id 1 with v 0 gives 0.1·sin(0.7)·20 ≈ 1.29, and id 1 with v 3 gives
        // 0.1·sin(4.6) ≈ −0.099; the first three indices are scaled by 20.
        for (int v = 0; v < numVars; ++v) f->data[v] = 0.1f * std::sin(0.7f * id + 1.3f * v) * (v < 3 ? 20.0f : 1.0f);
        motion->adoptFrame(f);
    }
    return motion;
}

std::unique_ptr<BaMotion> makeMotion(int n, int numVars) {
    auto motion = std::make_unique<BaMotion>();
    motion->numSysVars = numVars;
    // Frames are numbered from 1, so makeMotion(3) holds the same data as makeMotion({1, 2, 3}).
    for (int id = 1; id <= n; ++id) {
        auto* f = new BaFrame(id, numVars);
        for (int v = 0; v < numVars; ++v) f->data[v] = 0.1f * std::sin(0.7f * id + 1.3f * v) * (v < 3 ? 20.0f : 1.0f);
        motion->adoptFrame(f);
    }
    return motion;
}

}  // namespace animtest
