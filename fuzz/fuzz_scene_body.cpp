// Builds scene bodies from an arbitrary model description: every geometry of the description
// read from the bytes becomes a body over its vertex set (index lists checked by the build),
// which is then welded, given normals, trimmed and batched.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "modeldata/md_geometry.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertices.h"
#include "scene/body.h"
#include "scene/material.h"
#include "toolkit/message_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    const std::string text(reinterpret_cast<const char*>(data), size);
    BaMDModel model;
    {
        std::istringstream in(text);
        model.readWithHeader(in, BtStr("/fuzz"), false);
    }
    BtGlobalMessages.clear();
    BagMaterial material;
    material.name = "m";
    BtArray<BagMaterial*> materials;
    materials.append(&material);
    for (int g = 0; g < model.geometries.count; ++g) {
        const BaMDGeometry* geometry = model.geometries.data[g];
        if (!geometry) continue;
        const BaMDVertices* set = geometry->vertices.isNull() ? nullptr : model.findVertices(geometry->vertices);
        BagBody body;
        body.bodyName = geometry->body;
        BtArray<BagBody*> bodies;
        bodies.append(&body);
        if (!body.buildFromDescription(geometry->materialGroups, set, geometry->textureCoordinates, bodies, materials,
                                       {})) {
            BtGlobalMessages.clear();
            continue;
        }
        body.commitVertexSet();
        body.recomputeNormals();
        body.classifyElements();
        body.weldCoincidentVertices();
        body.removeUnusedVertices();
        body.updateTexturedTransparency();
        BagRenderRebuildContext context;
        body.groupElementsByMaterial(context);
        body.computeBounds();
    }
    BtGlobalMessages.clear();
    return 0;
}
