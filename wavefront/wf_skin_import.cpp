// Skin import entry points.
#include "wavefront/wf_skin_import.h"

#include <algorithm>
#include <set>
#include <vector>

#include "modeldata/bone_material.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_model.h"
#include "modeldata/md_sections.h"
#include "wavefront/wf_groups_to_bodies.h"
#include "wavefront/wf_import_material.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_obj_file.h"

namespace {

// Where the element vectors of a model ended before an import: what lies beyond is new.
struct GeometryMark {
    std::size_t polygons, texturedPolygons, meshes, texturedMeshes, lines;
};

GeometryMark markOf(const BaModelData& model) {
    return {model.polygons.size(), model.texturedPolygons.size(), model.tMeshes.size(), model.texturedTMeshes.size(),
            model.lines.size()};
}

// The vertices of the elements added since the mark, which OBJ skins deliver in global
// coordinates, into their bodies' frames (the inverse of each body's global frame, a
// scaled or sheared frame undone as well). Lines (sampled OBJ curves) move with the faces.
// The root's frame counts as the identity, as in BaModelData::localizeGeometry.
void localizeSince(BaModelData& model, const GeometryMark& mark) {
    std::vector<int> order;
    BaBodiesBelowRoot(model, order);
    if (order.empty()) return;
    const std::size_t n = std::size_t(model.bodies.count);
    std::vector<BtCoordSystem> global(n, BtCoordSystem::identity);
    std::vector<BtCoordSystem> local(n, BtCoordSystem::identity);
    std::vector<char> below(n, 0);
    for (int id : order) {
        const BaBody* b = model.bodies.data[id];
        const std::size_t i = std::size_t(id);
        const int p = b->parentId();
        global[i].setProduct(b->baseFrame(), p == 0 ? BtCoordSystem::identity : global[std::size_t(p)]);
        BaInvertBodyGlobal(local[i], global[i]);
        below[i] = 1;
    }
    auto move = [&](auto& elements, std::size_t from) {
        for (std::size_t k = from; k < elements.size(); ++k) {
            auto* e = elements[k];
            if (!e || e->bodyId < 0 || std::size_t(e->bodyId) >= n || !below[std::size_t(e->bodyId)]) continue;
            const BtCoordSystem& frame = local[std::size_t(e->bodyId)];
            for (int v = 0; v < e->vertices.count; ++v) e->vertices.data[v].transform(frame);
        }
    };
    move(model.polygons, mark.polygons);
    move(model.texturedPolygons, mark.texturedPolygons);
    move(model.tMeshes, mark.meshes);
    move(model.texturedTMeshes, mark.texturedMeshes);
    move(model.lines, mark.lines);
}

// The skin's file: the path with its variables expanded, unless the path as written names
// a file. Skeletons and animation files hand over the names they read already expanded and
// joined to their own folder, and a "$" of that folder ("shots$SHOT/") is part of its
// name: expanded once more it would lead to another folder.
BtStr expandedPath(const BtStr& path) {
    if (path.isNull() || !path.find('$') || BtFileExists(path.c_str())) return path;
    BtStr expanded = path;
    expanded.expandEnv();
    return expanded;
}

// Every error the step posted since the mark becomes a warning: a failed skin never fails
// the caller.
void demoteSince(const BtMessage* mark) {
    for (BtMessage* m = BtGlobalMessages.head(); m && m != mark; m = m->older()) m->setWarning();
}

// The step's own errors become warnings, followed by the skin's failure.
void skinFailed(const BtStr& path, const BtMessage* mark) {
    demoteSince(mark);
    BtStr text = "Unable to import skin file '";
    text.append(path.c_str());
    text.append("' into model.");
    BtWarning(text);
}

void importObjSkin(BaModelData& model, const BaSkinFileParams& skin, const BtStr& path, BtPath* materialLib,
                   bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody) {
    const BtMessage* mark = BtGlobalMessages.head();
    BaMDErrorWatch watch;
    BaWFObjFile file;
    file.read(path.c_str(), BtGlobalMessages);
    if (!watch.posted())
        BaWFImportGroupsAsBodies(model, file, skin.link, skin.replacePrefix, skin.withPrefix, skin.unitScale,
                                 skin.replaceSuffix, skin.withSuffix, false, removeDuplicatePositions, reportRemovals,
                                 alwaysCreateStrayBody);
    if (watch.posted()) {
        skinFailed(path, mark);
        return;
    }
    if (materialLib) *materialLib = file.library.file;
}

BtStr defaultMaterialName() {
    return BtStr("default_material");
}

// The materials of a description that keeps them outside the file, from the default
// library: each used name the library has (unless the model has it already), the others
// renamed to the default material, which is added once.
void resolveExternalMaterials(BaModelData& model, BaMDModel& description, BtPath* materialLib) {
    BaWFMaterialLib library;
    const BtStr libraryName = BaWFDefaultMaterialLibrary();
    if (!libraryName.isNull() && BtFileExists(libraryName.c_str())) {
        BaMDErrorWatch watch;
        const BtMessage* mark = BtGlobalMessages.head();
        const bool ok = BaWFReadMtl(library, libraryName.c_str(), BtGlobalMessages);
        if (!ok || watch.posted()) {
            demoteSince(mark);
            library.clear();
        }
        if (materialLib) *materialLib = library.file;
    }
    BtList<BtStr> names;
    description.collectUsedMaterialNames(names);
    // A description may use many materials from a large library: names are found through
    // an index, and the largest id is followed as materials are added, not searched again.
    BaWFMaterialLookup lookup(model, library);
    int maxId = model.maxMaterialId();
    std::set<BtStr> added;
    auto add = [&](const BaMaterial& material) {
        if (BaMaterial* stored = model.addMaterial(material)) {
            lookup.added(stored);
            added.insert(stored->name);
            maxId = std::max(maxId, stored->id);
            BaWFWarnUnwritableTextureNames(*stored);
        }
    };
    // A name the model had before this skin keeps the model's material; a library that
    // defines it otherwise is named.
    auto reused = [&](const BtStr& name, const BaWFMaterial& found) {
        const BaMaterial* existing = lookup.modelMaterial(name);
        if (!existing) return false;
        if (!added.count(name) && !BaWFSameAsLibraryMaterial(*existing, found, BtStr()))
            BaWFWarnMaterialRedefined(name, library.file.name);
        return true;
    };
    bool needDefault = false;
    for (BtListIterator<BtStr> it(names); !it.atEnd(); ++it) {
        const BtStr& name = *it;
        if (const BaWFMaterial* found = lookup.libraryMaterial(name)) {
            if (reused(name, *found)) continue;
            BaMaterial material;
            BaWFMaterialToMaterial(material, *found, maxId + 1, BtStr());
            add(material);
        } else {
            description.renameMaterial(name, defaultMaterialName().c_str());
            needDefault = true;
        }
    }
    if (!needDefault) return;
    if (lookup.modelMaterial(defaultMaterialName())) {
        if (const BaWFMaterial* found = lookup.libraryMaterial(defaultMaterialName()))
            reused(defaultMaterialName(), *found);
        return;
    }
    if (const BaWFMaterial* found = lookup.libraryMaterial(defaultMaterialName())) {
        BaMaterial material;
        BaWFMaterialToMaterial(material, *found, maxId + 1, BtStr());
        add(material);
    } else {
        model.addDefaultMaterial(maxId + 1);
    }
}

// The description's materials whose names the model has already (and keeps): each defined
// otherwise in the file is named. The bone material is never taken from a skin.
void warnRedefinedMaterials(const BaModelData& model, const BaMDModel& description, const BtStr& path) {
    if (description.materials.count == 0) return;
    const BaWFMaterialLib none;
    const BaWFMaterialLookup lookup(model, none);
    const BtStr boneMaterial = BaBoneMaterialName();
    for (int i = 0; i < description.materials.count; ++i) {
        const BaMDMaterial* record = description.materials.data[i];
        if (!record || record->name.isNull() || record->name == boneMaterial) continue;
        const BaMaterial* existing = lookup.modelMaterial(record->name);
        if (existing && !BaWFSameMaterialDefinition(*existing, record->toMaterial()))
            BaWFWarnMaterialRedefined(record->name, path);
    }
}

void importModelFileSkin(BaModelData& model, const BtStr& path, BtPath* materialLib) {
    const BtMessage* mark = BtGlobalMessages.head();
    BaMDErrorWatch watch;
    BaMDModel description;
    description.load(path.c_str(), true);
    if (watch.posted()) {
        // The loader's messages say it all.
        demoteSince(mark);
        return;
    }
    if (description.materialsExternal) {
        resolveExternalMaterials(model, description, materialLib);
    } else {
        warnRedefinedMaterials(model, description, path);
        // Names the model has stay the model's: the description's faces find their
        // materials by name, the model's first, so a second material of a name would only be
        // an unused copy.
        description.addMaterialsTo(model, false, true);
    }
    description.convertGeometryTo(model, true);
    if (watch.posted()) skinFailed(path, mark);
}

// One skin whose path is expanded already; true when it left an error of its own (which
// the import never does: the stop rule of the list is kept all the same). Told inside the
// scope, where the head of the list is the step's own.
bool importExpanded(BaModelData& model, const BaSkinFileParams& skin, const BtStr& path, bool isModelFile,
                    BtPath* materialLib, bool removeDuplicatePositions, bool reportRemovals,
                    bool alwaysCreateStrayBody) {
    BaSkinMessageScope scope;
    BaMDErrorWatch watch;
    if (isModelFile)
        importModelFileSkin(model, path, materialLib);
    else
        importObjSkin(model, skin, path, materialLib, removeDuplicatePositions, reportRemovals, alwaysCreateStrayBody);
    return watch.posted();
}

}  // namespace

bool BaSkinFileIsModelFile(const BtStr& path) {
    if (path.isNull()) return false;
    BtMessageList probe;
    float version = 0.0f;
    return BaMDReadFileVersion(path.c_str(), &version, probe);
}

void BaWFImportSkin(BaModelData& model, const BaSkinFileParams& skin, BtPath* materialLib,
                    bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody) {
    const BtStr path = expandedPath(skin.path);
    importExpanded(model, skin, path, BaSkinFileIsModelFile(path), materialLib, removeDuplicatePositions,
                   reportRemovals, alwaysCreateStrayBody);
}

void BaWFImportSkin(BaModelData& model, const BtStr& path, const BtStr& link, const BtStr& replacePrefix,
                    const BtStr& withPrefix, const BtStr& replaceSuffix, float unitScale, const BtStr& withSuffix,
                    BtPath* materialLib, bool removeDuplicatePositions, bool reportRemovals) {
    BaSkinFileParams skin;
    skin.path = path;
    skin.link = link;
    // The filter texts are never null.
    if (!replacePrefix.isNull()) skin.replacePrefix = replacePrefix;
    if (!withPrefix.isNull()) skin.withPrefix = withPrefix;
    if (!replaceSuffix.isNull()) skin.replaceSuffix = replaceSuffix;
    if (!withSuffix.isNull()) skin.withSuffix = withSuffix;
    skin.unitScale = unitScale;

    const BtStr expanded = expandedPath(path);
    const bool isModelFile = BaSkinFileIsModelFile(expanded);
    const GeometryMark mark = markOf(model);
    const bool failed =
        importExpanded(model, skin, expanded, isModelFile, materialLib, removeDuplicatePositions, reportRemovals, true);
    if (!failed && !isModelFile) localizeSince(model, mark);
}

void BaWFImportSkins(BaModelData& model, const BtDArray<BaSkinFileParams>& skins, BtDArray<BtPath>* materialLibs,
                     bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody) {
    const int n = skins.count;
    std::vector<BtStr> paths(std::size_t(n > 0 ? n : 0));
    std::vector<char> isModelFile(paths.size(), 0);
    for (int i = 0; i < n; ++i) {
        paths[std::size_t(i)] = expandedPath(skins.data[i].path);
        isModelFile[std::size_t(i)] = BaSkinFileIsModelFile(paths[std::size_t(i)]);
    }
    // OBJ skins first, in global coordinates; model files hold body-local geometry and
    // come after the localization.
    auto pass = [&](bool modelFiles) {
        for (int i = 0; i < n; ++i) {
            if (bool(isModelFile[std::size_t(i)]) != modelFiles) continue;
            BtPath* library = materialLibs && i < materialLibs->count ? &materialLibs->data[i] : nullptr;
            if (importExpanded(model, skins.data[i], paths[std::size_t(i)], modelFiles, library,
                               removeDuplicatePositions, reportRemovals, alwaysCreateStrayBody))
                return false;
        }
        return true;
    };
    const GeometryMark mark = markOf(model);
    if (!pass(false)) return;
    localizeSince(model, mark);
    pass(true);
}
