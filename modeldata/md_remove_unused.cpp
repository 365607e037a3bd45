// Deleting the MATERIAL records that no material group of any geometry names.
#include <set>

#include "modeldata/md_model.h"

void BaMDModel::removeUnusedMaterials() {
    BtList<BtStr> used;
    collectUsedMaterialNames(used);
    removeMaterialsNotIn(used);
}

void BaMDModel::removeMaterialsNotIn(const BtList<BtStr>& names) {
    // One ordered set instead of a search of the list per material keeps this n log n;
    // names compare exactly, so a group naming "Skin" does not keep "skin".
    std::set<BtStr> keep;
    for (BtListIterator<BtStr> it(names); !it.atEnd(); ++it) keep.insert(*it);

    // Survivors move forward in their order; empty slots close up with the deleted ones.
    int kept = 0;
    for (int i = 0; i < materials.count; ++i) {
        BaMDMaterial* material = materials.data[i];
        if (material == nullptr) continue;
        if (keep.count(material->name) == 0) {
            delete material;
            continue;
        }
        materials.data[kept++] = material;
    }
    materials.setCount(kept);
}
