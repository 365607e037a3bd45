// Helpers of the skin import tests (the triangle also used by the skeleton-to-model tests):
// a triangle polygon of model data, and a model-file skin of such triangles.
#pragma once

#include <string>
#include <vector>

#include "modeldata/material.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "toolkit/point.h"

inline BaPolygon skinTestTriangle(const BtPoint& a, const BtPoint& b, const BtPoint& c, int materialId) {
    BaPolygon p;
    p.materialId = materialId;
    p.vertices.setCount(3);
    p.vertices.data[0].setPoint(a);
    p.vertices.data[1].setPoint(b);
    p.vertices.data[2].setPoint(c);
    p.numVertices = 3;
    return p;
}

// A model-file skin saved at `path`: the bodies root and "arm", and on the arm a triangle from
// `corner` (one unit along x, one along y) in each material, in order; its materials written in
// the file, or (external) left to the default library. False when the save failed.
inline bool saveModelFileSkin(const std::string& path, const std::vector<BaMaterial>& materials, const BtPoint& corner,
                              bool external = false) {
    BaModelData skin;
    skin.addRootBody();
    skin.addBody(1, 0, "arm", BtCoordSystem::identity);
    for (const BaMaterial& m : materials) {
        skin.addMaterial(m);
        skin.addPolygon(1, skinTestTriangle(corner, corner + BtPoint(1, 0, 0), corner + BtPoint(0, 1, 0), m.id));
    }
    BaMDModel description;
    description.setFromModelData(skin, false);
    description.materialsExternal = external;
    return description.save(path.c_str());
}
