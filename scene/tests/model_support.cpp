// A text summary of a scene model for the scene model tests.
#include "scene/tests/model_support.h"

#include <cmath>
#include <sstream>

namespace scenetest {

// A line per body and per material, enough to tell two loads apart.
std::string modelSummary(const BagModel& m) {
    std::ostringstream out;
    // "slots" is the size of the body table, empty slots included, and "count" is bodyCount, so
    // two tables that grew differently show apart even with the same bodies.
    out << "slots " << m.bodies.count << " count " << m.bodyCount << " combine " << m.combineVertexNormals << "\n";
    for (int i = 0; i < m.bodies.count; ++i) {
        const BagBody* b = m.bodies.data[i];
        // Empty slots print nothing, but each body line starts with its slot index, so gaps in the
        // ids show.
        if (!b) continue;
        out << i << " " << b->bodyName.c_str() << " parent " << b->parentId() << " children " << b->children.count
            << " elements " << b->usedElementCount << " bones " << b->bones.count << " vertices " << b->vertices.count
            << " origin " << b->base.m[3][0] << " " << b->base.m[3][1] << " " << b->base.m[3][2] << "\n";
        for (int v = 0; v < b->vertices.count; ++v) {
            const BagVertex* x = b->vertices.data[v];
            // Normals are printed in thousandths, rounded. For example, 0.70710677 prints as 707,
            // so two loads whose normals differ only in their last bits still summarise alike.
            out << "  " << x->x << " " << x->y << " " << x->z << " n " << std::round(x->normal.x * 1000) << " "
                << std::round(x->normal.y * 1000) << " " << std::round(x->normal.z * 1000) << " effects "
                << x->effects.count << "\n";
        }
    }
    for (int i = 0; i < m.materials.count; ++i) {
        const BagMaterial* mat = m.materials.data[i];
        // Materials are numbered from 1. An empty slot prints "-" and zeros, and the mat check in
        // the texture loop keeps it from being read.
        out << "material " << i + 1 << " " << (mat ? mat->name.c_str() : "-") << " id " << (mat ? mat->id : 0)
            << " textures " << (mat ? mat->textureEntries.count : 0) << "\n";
        for (int t = 0; mat && t < mat->textureEntries.count; ++t) {
            const BagTextureEntry& e = mat->textureEntries.data[t];
            out << "  texture " << e.name.c_str() << " kind " << e.kind << " unit " << e.unit << " alpha "
                << e.alphaOverrideImage.c_str() << "\n";
        }
    }
    return out.str();
}

}  // namespace scenetest
