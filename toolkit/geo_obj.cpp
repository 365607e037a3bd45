// Geometric objects: placement of their triangle strips.
#include "toolkit/geo_obj.h"

// The copy is taken first, so only its points change; each point is transformed in place, being
// both the output and the input.
BtArray<BtTMeshData> Bt_GeoObj::transformedMeshes() const {
    BtArray<BtTMeshData> out(meshes());
    for (int i = 0; i < out.count; ++i) {
        BtDArray<BtPoint>& pts = out.data[i].points;
        for (int j = 0; j < pts.count; ++j) BtTransformPoint(&pts.data[j], pts.data[j], placement);
    }
    return out;
}
