// OBJ materials into model materials: the import target that maps "usemtl" names to model
// material ids, the conversion of an MTL material, map file names, and the warning about
// names the library lacked.
#pragma once

#include <unordered_map>
#include <vector>

#include "modeldata/material.h"
#include "toolkit/flat_name_map.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_obj_file.h"

// The material look-ups of one import, indexed: an import asks for a material per name and
// per element run, and a linear search through the library and the model for each would
// make a large library quadratic. Built once at the start of an import over the library
// and the model as they are then (both lists are public and change between imports), and
// kept in step with the materials the import itself adds through its target. Each look-up
// answers what the linear search answers: the first material of that name (or id).
class BaWFMaterialLookup {
public:
    BaWFMaterialLookup(const BaModelData& model, const BaWFMaterialLib& library);

    // Whether this index answers for that model and library (the model alone when the
    // library is null).
    bool serves(const BaModelData* model, const BaWFMaterialLib* library = nullptr) const {
        return model == m_model && (!library || library == m_library);
    }
    // As library.find(name).
    const BaWFMaterial* libraryMaterial(const BtStr& name) const;
    // As model.findMaterial(name) and model.findMaterial(id).
    BaMaterial* modelMaterial(const BtStr& name) const;
    BaMaterial* modelMaterial(int id) const;
    // As model.unusedMaterialId().
    int unusedMaterialId();
    // Notes a material just appended to the model.
    void added(BaMaterial* material);
    // True the first time a name the model had is asked for in this import: its library
    // definition is then compared with the model's, once.
    bool firstReuseOf(const BtStr& name);

private:
    const BaModelData* m_model;
    const BaWFMaterialLib* m_library;
    BtFlatNameMap<const BaWFMaterial*> m_libraryByName;  // the first of a name stays
    BtFlatNameMap<BaMaterial*> m_modelByName;
    std::unordered_map<int, BaMaterial*> m_modelById;
    BtFlatNameMap<char> m_reusedNames;
    int m_unusedFrom = 1;  // no id below it is free; ids are only added during an import
};

// Where imported materials go: every material created is added to the model and, as a
// MATERIAL record, to the description. With a lookup that serves the model and the
// library asked, names are found through it.
struct BaWFImportTarget {
    BaModelData* model = nullptr;
    BaMDModel* description = nullptr;
    BaWFMaterialLookup* lookup = nullptr;

    // Id of "default_material", created (gray defaults, smallest unused id) when the model
    // has none; *created is set to true only when it was created.
    int defaultMaterialId(bool* created = nullptr);
    // Model material id for an OBJ material name: the model's material of that name, else
    // the library's material converted under the smallest unused id, else the default
    // material (a name a non-empty library lacks is noted for BaWFReportMissingMaterials).
    // *created is cleared first and set when a material was created. A name the model has
    // that the library defines otherwise (BaWFSameMaterialDefinition) keeps the model's
    // material, with BaWFWarnMaterialRedefined naming the library (once per import through
    // an indexed look-up, at each call without one). A created material whose image names
    // a model description cannot write is named (BaWFWarnUnwritableTextureNames).
    int materialId(const BaWFObjFile& file, const BtStr& name, bool* created = nullptr);
    int materialId(const BaWFMaterialLib& library, const BtStr& name, bool* created = nullptr);
};

// Fills `out` (fresh) from an MTL material: id, name, the set colours, alpha and
// shininess (as they are; drawing clamps shininess itself) and at most one texture: the
// texture map as a 2D decal with the alpha map as its alpha image, else the reflection map
// as a 2D environment map. Map names are resolved against baseDir.
void BaWFMaterialToMaterial(BaMaterial& out, const BaWFMaterial& in, int id, const BtStr& baseDir);

// One warning for each image name of the material's textures that a model description
// cannot write as it stands (a texture image name holding white space, or either name
// when its line would not read back): the model cannot be saved as one until it changes.
void BaWFWarnUnwritableTextureNames(const BaMaterial& material);

// Whether two materials say the same: their attributes (BaMaterial::operator== on each in
// the description's form, one attribute of each kind in a fixed order) and their textures
// (type, unit, image name and alpha-override image, in order). Ids and names aside.
bool BaWFSameMaterialDefinition(const BaMaterial& a, const BaMaterial& b);

// BaWFSameMaterialDefinition of the model's material and the library's, converted as
// BaWFMaterialToMaterial converts it (map names against baseDir), without its warning.
bool BaWFSameAsLibraryMaterial(const BaMaterial& existing, const BaWFMaterial& in, const BtStr& baseDir);

// The warning that a material reused by name is defined otherwise in `file` (null: a
// library read from no file), whose definition is not used.
void BaWFWarnMaterialRedefined(const BtStr& material, const BtStr& file);

// A map file name: "\" taken as the separator in a name without "/", environment
// variables expanded, and a relative result made absolute against baseDir (when not null).
// A name on a drive or network share of another machine ("C:\tex\a.png") is taken by its
// own name (BaWFPortableFileName).
BtStr BaWFResolveMapPath(const BtStr& mapName, const BtStr& baseDir);

// The names a library was asked for and did not hold, each once, in order of first use.
// The list lives for the whole process and spans imports: it is emptied only when
// BaWFReportMissingMaterials issues its warning (or by BaWFResetMissingMaterials).
extern BtList<BtStr> BaWFMissingMaterialNames;
// Empties BaWFMissingMaterialNames.
void BaWFResetMissingMaterials();
// A copy of the names of BaWFMissingMaterialNames, in order.
std::vector<BtStr> BaWFMissingMaterials();
// Posts one warning naming every name of BaWFMissingMaterialNames and empties the list,
// unless the warning is suppressed, the library is empty or was not read from a file, or
// nothing is missing; the names then stay for a later import to report.
void BaWFReportMissingMaterials(const BaWFMaterialLib& library, BtMessageList& list = BtGlobalMessages);
// Silences BaWFReportMissingMaterials.
void BaWFSuppressMissingMaterialWarning(bool on);
