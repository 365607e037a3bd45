// Loading a scene model: the file entry and its version switch, the build from a model
// description, the preparation for editing and drawing, and merging v1 model data into a
// loaded model. Nothing here touches GL: display lists and GL textures wait for drawing.

#include "scene/model.h"

#include <strings.h>

#include <string_view>
#include <unordered_set>
#include <vector>

#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/image_names.h"
#include "modeldata/line.h"
#include "modeldata/material.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "scene/slider_group.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/file.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// Bodies and vertex sets are found by name once per record: a hash of the first (lowest
// id, respectively first record) holder of each name keeps the build linear.
using NameIndex = BtFlatNameMap<int>;

std::string_view key(const BtStr& s) {
    return std::string_view(s.c_str(), static_cast<std::size_t>(s.length()));
}

bool isRootName(const BtStr& name) {
    return !name.isNull() && strcasecmp(name.c_str(), "GLOBAL") == 0;
}

BtStr trimmed(const BtStr& s) {
    BtStr t = s;
    if (t.isNull()) return t;
    t.trimLeft();
    t.trimRight();
    return t;
}

}  // namespace

// Each body name with the lowest id holding it, and per id whether it is that lowest
// holder. The body build keeps it as it goes; the geometry build makes it anew from the
// table only where the reference body's name met another body's, the one case in which
// the build's index (which keeps the first holder of the reference body's names) can
// differ from the table's.
struct BagModel::BodyNameIndex {
    NameIndex byName;
    std::vector<char> lowest;  // by body id
    bool fromTable = false;    // made again from the table before use

    void mark(int id, bool on) {
        if (static_cast<std::size_t>(id) >= lowest.size()) lowest.resize(static_cast<std::size_t>(id) + 1, 0);
        lowest[static_cast<std::size_t>(id)] = on;
    }
    bool isLowest(int id) const {
        return id >= 0 && static_cast<std::size_t>(id) < lowest.size() && lowest[static_cast<std::size_t>(id)];
    }
};

bool BagModel::read(const char* pathArg) {
    // The path may be text this model holds (a body's or texture's name), which the build
    // below replaces.
    const BtStr pathCopy(pathArg);
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (watch.posted()) return false;
    if (!in) {
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    BtStr dir = BtFileDirName(path);
    if (dir.isNull()) dir = ".";
    bool ok = read(in, dir, BtStr(path));
    // A compressed file whose decompressor failed reports it only when closed.
    if (!in.close()) ok = false;
    if (!ok || watch.posted()) {
        BtError("Unable to read \"%s\".", path);
        clear();
        return false;
    }
    return true;
}

// A failed read from a stream leaves the model as it was, unless the build itself had
// started (it clears before it builds, and clears again when it fails); only the path form
// clears after any failure.
bool BagModel::read(std::istream& in, const BtStr& dir, const BtStr& pathKey) {
    BaMDErrorWatch watch;
    float version = 0.0f;
    if (!BaReadModelFileHeader(in, &version) || watch.posted()) {
        BtError("File is not a valid %s.", BagModelFileIdentifier.c_str());
        return false;
    }
    if (version < 2.0f) {
        BaModelData data;
        data.fileVersion = version;
        if (!data.readV1(in) || watch.posted()) return false;
        // Relative texture names are the file's, as a description's are, before the
        // materials look for their images.
        BaFindV1ImagesFromFolder(data, dir);
        return loadConsumingModelData(data);
    }
    BaMDModel description;
    // The description is discarded after the build: its records may go as they are used.
    return description.read(in, dir, true, pathKey) && !watch.posted() && loadConsumingDescription(description);
}

namespace {

// The description of model data; false when the conversion posted an error.
bool describeModelData(const BaModelData& data, BaMDModel& description) {
    BaMDErrorWatch watch;
    description.setFromModelData(data, true);
    return !watch.posted();
}

}  // namespace

// A conversion that fails builds nothing, so the model stays as it was.
bool BagModel::loadModelData(const BaModelData& data) {
    BaMDModel description;
    if (!describeModelData(data, description) || !loadModelDescription(description)) return false;
    // The description has no record for these; a save reports them as left out.
    const BaMDUnusedCoordinates unused = m_notLoaded.unused;
    m_notLoaded = BaMDLeftOutOf(data);
    m_notLoaded.unused = unused;
    return true;
}

bool BagModel::loadModelDescription(const BaMDModel& description) {
    BagRenderRebuildContext context;
    return build(description, context);
}

bool BagModel::loadConsumingDescription(BaMDModel& description) {
    m_consumable = &description;
    const bool ok = loadModelDescription(description);
    m_consumable = nullptr;
    return ok;
}

bool BagModel::loadConsumingModelData(BaModelData& data) {
    BaMDModel description;
    if (!describeModelData(data, description)) return false;
    const BaMDLeftOut notLoaded = BaMDLeftOutOf(data);
    data.clear();
    if (!loadConsumingDescription(description)) return false;
    const BaMDUnusedCoordinates unused = m_notLoaded.unused;
    m_notLoaded = notLoaded;
    m_notLoaded.unused = unused;
    return true;
}

bool BagModel::buildMaterials(const BaMDModel& description) {
    const int n = description.materials.count;
    materials.setCount(n);
    for (int j = 1; j <= n; ++j) {
        const BaMDMaterial* record = description.materials.data[j - 1];
        if (!record) continue;
        BaMDErrorWatch watch;
        materials.data[j - 1] = new BagMaterial(*record, j);
        if (watch.posted()) return false;
    }
    return true;
}

bool BagModel::buildBodies(const BaMDModel& description, BodyNameIndex& names) {
    // Every id is checked before it sizes the table.
    const int maxId = description.maxBodyId();
    if (maxId > BagMaxBodyId) {
        BtError("Body id %d is outside the supported range 0 to %d.", maxId, BagMaxBodyId);
        return false;
    }
    bodies.setCount(maxId + 1);
    NameIndex& byName = names.byName;
    byName.clear();
    byName.reserve(static_cast<std::size_t>(description.bodies.count) + 1);
    byName.insert(key(bodies.data[0]->bodyName), 0);
    names.lowest.assign(static_cast<std::size_t>(maxId) + 1, 0);
    names.mark(0, true);
    names.fromTable = false;
    int running = 1;
    int largest = 0;
    bool rootDescribed = false;
    for (int r = 0; r < description.bodies.count; ++r) {
        const BaMDBody* record = description.bodies.data[r];
        if (!record) continue;
        if (record->id.isSet()) running = record->id.get();
        const int id = running;
        if (id < 0 || id > BagMaxBodyId) {
            BtError("Body id %d is outside the supported range 0 to %d.", id, BagMaxBodyId);
            return false;
        }
        BtStr name = trimmed(record->name);
        int parentId;
        if (isRootName(record->parentName)) {
            parentId = 0;
        } else {
            const int* parent = byName.find(key(trimmed(record->parentName)));
            if (!parent) {
                BtError("Body \"%s\" specifies an undefined parent body \"%s\".", BtBriefQuote(name).c_str(),
                        BtBriefQuote(record->parentName).c_str());
                return false;
            }
            parentId = *parent;
        }
        BtCoordSystem base;
        record->getCoordSystem(base);
        if (id == 0) {
            // How a root body that carries geometry is saved: it describes the reference body.
            BagBody* root = bodies.data[0];
            if (!isRootName(record->parentName) || rootDescribed) {
                BtError("Multiple bodies have id %d.", id);
                return false;
            }
            byName.erase(key(root->bodyName));
            root->bodyName = name;
            root->base = base;
            root->drawMatrix = base;
            root->updateGlobal();
            const bool added = byName.insert(key(root->bodyName), 0).second;
            names.mark(0, added);
            if (!added) names.fromTable = true;
            rootDescribed = true;
            running = 1;
            continue;
        }
        if (id < bodies.count && bodies.data[id]) {
            BtError("Multiple bodies have id %d.", id);
            return false;
        }
        BagBody* b = new BagBody();
        b->bodyId = id;
        b->storedParentId = parentId;
        b->bodyName = name;
        b->owner = this;
        b->axisMaterials = &axisMaterials;
        b->base = base;
        b->drawMatrix = base;
        b->updateGlobal();
        if (id >= bodies.count) bodies.setCount(id + 11 > BagMaxBodyId + 1 ? BagMaxBodyId + 1 : id + 11);
        bodies.data[id] = b;
        ++bodyCount;
        if (id > largest) largest = id;
        // The name map keeps the lowest id of each name, as a search of the table would.
        auto [lowest, added] = byName.insert(key(b->bodyName), id);
        if (added) {
            names.mark(id, true);
        } else {
            if (*lowest == 0) names.fromTable = true;
            if (id < *lowest) {
                names.mark(*lowest, false);
                names.mark(id, true);
                *lowest = id;
            }
        }
        running = id + 1;
    }
    bodies.setCount(largest + 1);
    return true;
}

bool BagModel::linkBodies() {
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        BagBody* parent = body(b->storedParentId);
        if (!parent || parent == b) {
            BtError("Body \"%s\" specifies an undefined parent body.", BtBriefQuote(b->bodyName).c_str());
            return false;
        }
        linkUnder(b, parent);
    }
    return true;
}

bool BagModel::buildGeometry(const BaMDModel& description, BodyNameIndex& names) {
    // Geometry records mostly follow their vertex sets and bodies in order: each look-up
    // first tries the entry after the last one found, taken when it holds the name and is
    // the entry the index gives for it (the first set, the lowest body id of the name), so
    // that the index is probed only out of order.
    NameIndex setByName;
    setByName.reserve(static_cast<std::size_t>(description.vertexSets.count));
    std::vector<char> firstSetOfName(static_cast<size_t>(description.vertexSets.count), 0);
    int firstUnnamed = -1;
    for (int i = 0; i < description.vertexSets.count; ++i) {
        const BaMDVertices* v = description.vertexSets.data[i];
        if (!v) continue;
        if (v->name.isNull()) {
            if (firstUnnamed < 0) firstUnnamed = i;
        } else {
            firstSetOfName[static_cast<size_t>(i)] = setByName.insert(key(v->name), i).second;
        }
    }
    if (names.fromTable) {
        names.byName.clear();
        names.byName.reserve(static_cast<std::size_t>(bodyCount) + 1);
        names.lowest.assign(static_cast<size_t>(bodies.count), 0);
        for (int i = 0; i < bodies.count; ++i)
            if (bodies.data[i]) names.mark(i, names.byName.insert(key(bodies.data[i]->bodyName), i).second);
        names.fromTable = false;
    }
    const NameIndex& bodyByName = names.byName;
    int nextSet = 0;
    auto setOf = [&](const BaMDGeometry* geometry) {
        if (geometry->vertices.isNull()) return firstUnnamed;
        const std::string_view name = key(geometry->vertices);
        int set = -1;
        if (nextSet < description.vertexSets.count && firstSetOfName[static_cast<size_t>(nextSet)] &&
            description.vertexSets.data[nextSet] && key(description.vertexSets.data[nextSet]->name) == name) {
            set = nextSet;
        } else if (const int* found = setByName.find(name)) {
            set = *found;
        }
        if (set >= 0) nextSet = set + 1;
        return set;
    };
    int nextBody = 0;
    auto ownerOf = [&](const BaMDGeometry* geometry) {
        const std::string_view name = key(geometry->body);
        int owner = -1;
        if (nextBody < bodies.count && names.isLowest(nextBody) && bodies.data[nextBody] &&
            key(bodies.data[nextBody]->bodyName) == name) {
            owner = nextBody;
        } else if (const int* found = bodyByName.find(name)) {
            owner = *found;
        }
        if (owner >= 0) nextBody = owner + 1;
        return owner;
    };
    // A description the model may consume gives back each record once built, so that the
    // description and the scene model do not both reach their full size.
    BaMDModel* consumed = m_consumable == &description ? m_consumable : nullptr;
    std::vector<int> lastUse;
    if (consumed) {
        lastUse.assign(static_cast<size_t>(description.vertexSets.count), -1);
        for (int g = 0; g < description.geometries.count; ++g) {
            const BaMDGeometry* geometry = description.geometries.data[g];
            if (!geometry) continue;
            const int set = setOf(geometry);
            if (set >= 0) lastUse[static_cast<size_t>(set)] = g;
        }
        nextSet = 0;
    }
    for (int g = 0; g < description.geometries.count; ++g) {
        const BaMDGeometry* geometry = description.geometries.data[g];
        if (!geometry) continue;
        const int owner = geometry->body.isNull() ? -1 : ownerOf(geometry);
        if (owner < 0) {
            BtError("A GEOMETRY section specifies an undefined body name (%s).", BtBriefQuote(geometry->body).c_str());
            return false;
        }
        const int set = setOf(geometry);
        const BaMDVertices* source = set >= 0 ? description.vertexSets.data[set] : nullptr;
        BaMDErrorWatch watch;
        bool ok =
            bodies.data[owner]->buildFromDescription(geometry->materialGroups, source, geometry->textureCoordinates,
                                                     bodies, materials, sliderGroups, &bodyByName);
        if (!ok || watch.posted()) return false;
        if (!consumed) continue;
        delete consumed->geometries.data[g];
        consumed->geometries.data[g] = nullptr;
        if (set >= 0 && lastUse[static_cast<size_t>(set)] == g) {
            // No later geometry takes this set, and the index keeps its own copies of the
            // names: the record can go.
            delete consumed->vertexSets.data[set];
            consumed->vertexSets.data[set] = nullptr;
        }
    }
    return true;
}

bool BagModel::build(const BaMDModel& description, BagRenderRebuildContext& context) {
    if (description.bodiesExternal) {
        BtError("A skin file cannot be loaded as a model.");
        return false;
    }
    clear();
    reset();
    // The model holds a vertex only where an element uses it: the other coordinates, with
    // their skin weights and blend vectors, are named when the model is written. Counted
    // before the build, which may consume the description.
    m_notLoaded.unused = BaMDUnusedCoordinatesOf(description);
    combineVertexNormals = description.combineVertexNormals;
    lengthUnits = description.lengthUnits;
    lengthScale = description.lengthScale;
    angleUnits = description.angleUnits;
    angleScale = description.angleScale;
    BodyNameIndex names;
    bool ok = buildMaterials(description) && buildBodies(description, names) && linkBodies();
    if (ok) {
        sliderGroups.setCount(description.sliderGroups.count);
        int n = 0;
        for (int i = 0; i < description.sliderGroups.count; ++i) {
            if (!description.sliderGroups.data[i]) continue;
            BagSliderGroup* group = new BagSliderGroup();
            group->set(*description.sliderGroups.data[i]);
            group->id = n + 1;
            sliderGroups.data[n++] = group;
        }
        sliderGroups.setCount(n);
        // Blend records naming a slider the group lacks are then found missing by bisection.
        BagSliderGroup::LookupScope lookups(sliderGroups);
        ok = buildGeometry(description, names);
    }
    if (!ok) {
        clear();
        return false;
    }
    if (editingOnly) {
        prepareForEditing();
        empty = false;
        return true;
    }
    {
        // Batches formed by the steps before the combined normals would be formed again:
        // this context only notes the bodies and is dropped.
        BagRenderRebuildContext shapes;
        shapes.setDeferred(true);
        // The classification below is the one that counts (textured transparency is known
        // by then), so the rebuild leaves it out.
        rebuildShapes(shapes, false);
    }
    // The rest of the rebuild, the bounds, the classification and the batches, body by
    // body: a large body's elements and vertices are still in the cache from one step to
    // the next, where whole-model passes would fetch them from memory each time.
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        if (i > 0) {
            b->normalizeVertexNormals();
            b->storeEffectVertexRest();
        }
        b->axisMaterials = &axisMaterials;
        b->summarizeElements(context, i > 0);
    }
    bodies.data[0]->updateSubtreeTransparencyFlags();
    empty = false;
    return true;
}

void BagModel::prepareForEditing() {
    trimBodyTable();
    trimMaterials();
    for (int i = 0; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        b->trimElements();
        if (i > 0) b->commitVertexSet();
        // The dominant material only picks drawing colours: not looked for here.
        b->axisMaterials = &axisMaterials;
    }
}

void BagModel::trimMaterials() {
    int n = materials.count;
    while (n > 0 && !materials.data[n - 1]) --n;
    materials.setCount(n);
}

void BagModel::rebuild() {
    BagRenderRebuildContext context;
    rebuild(context);
}

void BagModel::rebuild(BagRenderRebuildContext& context) {
    rebuild(context, true);
}

void BagModel::rebuild(BagRenderRebuildContext& context, bool classify) {
    rebuildShapes(context, classify);
    normalizeVertexNormals();
    attachAxisMaterials();
    updateTexturedTransparency();
}

void BagModel::rebuildShapes(BagRenderRebuildContext& context, bool classify) {
    trimBodyTable();
    trimMaterials();
    for (int i = 0; i < bodies.count; ++i)
        if (bodies.data[i]) bodies.data[i]->trimElements();
    int withVertices = 0;
    for (int i = 1; i < bodies.count; ++i) {
        BagBody* b = bodies.data[i];
        if (!b) continue;
        b->commitVertexSet();
        bool oneMaterial;
        b->accumulateVertexNormals(oneMaterial);
        b->sortElementsByMaterial(oneMaterial);
        // The pass lists follow the element order, so they are formed again before batching.
        if (classify) b->classifyElements(context);
        b->buildRenderElements(context);
        if (b->vertices.count > 0) ++withVertices;
    }
    if (combineVertexNormals && withVertices > 1) combineVertexNormalsAcrossBodies();
}

bool BagModel::mergeModelData(const BaModelData& data) {
    // A merge that fails leaves the loaded model as it was: every id is checked before
    // anything changes, and the materials made before one that fails are taken out again.
    const int m = maxMaterialId();
    std::vector<long long> newIds;
    std::unordered_set<long long> seen;
    for (BtListIterator<BaMaterial*> it(data.materials); it; ++it) {
        const BaMaterial* source = *it;
        if (!source) continue;
        const long long id = static_cast<long long>(m) + source->id;
        if (source->id < 1 || id > BagMaxMaterialId) {
            BtError("Material id %d is outside the supported range 1 to %d.", source->id, BagMaxMaterialId - m);
            return false;
        }
        if ((id <= materials.count && materials.data[id - 1]) ||
            !seen.insert(id).second) {
            BtError("Multiple materials have id %d.", source->id);
            return false;
        }
        newIds.push_back(id);
    }
    // Every element's body is checked before any element is added.
    auto bodyOf = [&](int id) -> BagBody* {
        BagBody* b = body(id);
        if (!b) BtError("An element specifies an undefined body id (%d).", id);
        return b;
    };
    auto check = [&](const auto& list) {
        for (const auto* e : list)
            if (e && !bodyOf(e->bodyId)) return false;
        return true;
    };
    if (!check(data.polygons) || !check(data.texturedPolygons) || !check(data.flexiblePolygons) ||
        !check(data.tMeshes) || !check(data.texturedTMeshes))
        return false;
    const int oldMaterialCount = materials.count;
    std::size_t made = 0;
    for (BtListIterator<BaMaterial*> it(data.materials); it; ++it) {
        const BaMaterial* source = *it;
        if (!source) continue;
        const long long id = newIds[made];
        if (id > materials.count) materials.setCount(static_cast<int>(id));
        BaMDErrorWatch watch;
        BagMaterial* material = new BagMaterial(*source);
        material->id = static_cast<int>(id);
        materials.data[id - 1] = material;
        ++made;
        if (watch.posted()) {
            for (std::size_t k = 0; k < made; ++k) {
                delete materials.data[newIds[k] - 1];
                materials.data[newIds[k] - 1] = nullptr;
            }
            materials.setCount(oldMaterialCount);
            return false;
        }
    }
    combineVertexNormals = data.combineVertexNormals;
    auto materialOf = [&](int own) { return material(static_cast<int>(static_cast<long long>(m) + own)); };
    // The groups may have been edited through their fields since they were built: their
    // indexes are rebuilt once here, so that each blend effect's miss costs a bisection.
    {
        BagSliderGroup::LookupScope lookups(sliderGroups);
        for (const BaPolygon* e : data.polygons)
            if (e) body(e->bodyId)->createPolygon(*e, materialOf(e->materialId), sliderGroups);
        for (const BaTexturedPolygon* e : data.texturedPolygons)
            if (e) body(e->bodyId)->createTexturedPolygon(*e, materialOf(e->materialId), sliderGroups);
        for (const BaFlexiblePolygon* e : data.flexiblePolygons)
            if (e) body(e->bodyId)->createPolygonFromFlexible(*e, materialOf(e->materialId), sliderGroups);
        for (const BaTMesh* e : data.tMeshes)
            if (e) body(e->bodyId)->createTMesh(*e, materialOf(e->materialId), sliderGroups);
        for (const BaTexturedTMesh* e : data.texturedTMeshes)
            if (e) body(e->bodyId)->createTexturedTMesh(*e, materialOf(e->materialId), sliderGroups);
    }
    rebuild();
    refreshBodies();
    updateTransparency();
    empty = false;
    // The bones, lines, lights, lighting models and muscles of the data are not merged.
    BaMDLeftOut notMerged = BaMDLeftOutOf(data);
    notMerged.flexiblePolygons = 0;  // merged as polygons
    notMerged.morphEffects = 0;      // merged with their vertices
    notMerged.bulgeEffects = 0;
    // A textured polygon keeps its S flag as its billboard; a plain polygon is built without it.
    notMerged.billboardFlags = 0;
    for (const BaPolygon* p : data.polygons) notMerged.billboardFlags += p && p->sFlag != 0;
    int lines = 0, bones = 0;
    for (const BaLine* l : data.lines) lines += l != nullptr;
    for (const BaBone* b : data.bones) bones += b != nullptr;
    BaMDWarnKindLeftOut("bones", bones);
    BaMDWarnLinesLeftOut(lines);
    BaMDWarnLeftOut(notMerged);
    return true;
}
