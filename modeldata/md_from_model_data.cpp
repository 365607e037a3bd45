// Model data to model description: the whole conversion (setFromModelData), one body with
// its materials (addBodyOf), the BODY records of the body tree and the MATERIAL records.
#include <memory>
#include <string>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/list.h"
#include "toolkit/message_list.h"

namespace {

const char* const kGlobalParent = "GLOBAL";
const char* const kRootName = "ReferenceSystemZero";

// Sets the welding switch for one conversion and puts it back to 1 however it ends.
class WeldScope {
public:
    explicit WeldScope(int weld) { BaMDWeldVertices = weld; }
    ~WeldScope() { BaMDWeldVertices = 1; }
    WeldScope(const WeldScope&) = delete;
    WeldScope& operator=(const WeldScope&) = delete;
};

// False, with the error posted, for a frame that has no record.
bool makeBodyRecord(const BaBody& body, const BtStr& parentName, BaMDBody& record) {
    record.name = BaMDRecordName(body.name());
    record.id = body.id();
    BtCoordSystem frame;
    body.baseCoordSystem(frame);
    record.parentName = parentName;
    return BaMDBodyFrameRecord(frame, record.name, record.coordSystem);
}

const BaBody* bodyAt(const BaModelData& md, int id) {
    return id >= 0 && id < md.bodies.count ? md.bodies.data[id] : nullptr;
}

bool hasContent(const BaBody& body) {
    return body.hasGeometry() || body.numBones() > 0;
}

// The bodies that get BODY records, parents before children: every present body whose id
// is not 0 and whose parent id is 0, in table order, each followed depth first by its
// descendants (what addBodyTree gives, without recursion). A body is visited once, so
// children lists that loop end the walk.
struct BodyTree {
    std::vector<const BaBody*> bodies;
    std::vector<char> visited;  // by id
};

void walkBodyTree(const BaModelData& md, BodyTree& tree) {
    const int n = md.bodies.count;
    tree.visited.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
    auto mark = [&](const BaBody* b) {
        int id = b->id();
        if (id < 0 || id >= n || md.bodies.data[id] != b || tree.visited[static_cast<size_t>(id)]) return false;
        tree.visited[static_cast<size_t>(id)] = 1;
        return true;
    };
    std::vector<const BaBody*> stack;
    for (int i = 1; i < n; ++i) {
        const BaBody* top = md.bodies.data[i];
        if (!top || top->id() == 0 || top->parentId() != 0) continue;
        stack.push_back(top);
        while (!stack.empty()) {
            const BaBody* b = stack.back();
            stack.pop_back();
            if (!mark(b)) continue;
            tree.bodies.push_back(b);
            // Children pushed last-first so that they come out in child order.
            for (int c = b->childCount() - 1; c >= 0; --c) {
                const auto* child = static_cast<const BaBody*>(b->child(c));
                if (child) stack.push_back(child);
            }
        }
    }
}

// The root gets a BODY record (id 0, parent "GLOBAL") when it carries geometry or bones,
// whose GEOMETRY would otherwise name a body the file does not define, and when its name
// or frame differ from those the reader gives a root without record, which would be lost.
const BaBody* rootWithRecord(const BaModelData& md) {
    const BaBody* root = bodyAt(md, 0);
    if (!root) return nullptr;
    BtCoordSystem frame;
    root->baseCoordSystem(frame);
    bool standard = root->name() == kRootName && frame == BtCoordSystem::identity;
    return hasContent(*root) || !standard ? root : nullptr;
}

// The checks that keep the written file readable and complete; false after posting an
// error.
bool checkBodies(const BaModelData& md, const BodyTree& tree, const BaBody* root) {
    BtFlatNameMap<bool> names;
    names.reserve(tree.bodies.size() + 1);
    auto addName = [&](const BaBody& b) {
        BtStr name = BaMDRecordName(b.name());
        if (BaMDIsReservedBodyName(name)) {
            BtError("Body name \"%s\" is reserved for the root of the body tree.", kGlobalParent);
            return false;
        }
        if (!names.insert(std::string_view(name.c_str()), true).second) {
            BtError("Multiple bodies have name \"%s\".", name.c_str());
            return false;
        }
        return true;
    };
    // Without a record of its own the root is found by its standard name when the file is
    // read, so no other body may take that name.
    if (root) {
        if (!addName(*root)) return false;
    } else {
        names.insert(kRootName, true);
    }
    // The slot of a name a few bodies ahead is asked for early (the name as the body holds
    // it: the record's name is almost always the same).
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < tree.bodies.size(); ++i) {
        if (i + kAhead < tree.bodies.size()) names.prefetch(std::string_view(tree.bodies[i + kAhead]->name().c_str()));
        if (!addName(*tree.bodies[i])) return false;
    }
    // Geometry of a body that hangs below no child of the root has no BODY record to
    // belong to.
    for (int i = 1; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b || tree.visited[static_cast<size_t>(i)] || !hasContent(*b)) continue;
        BtError("Body \"%s\" (id %d) has geometry but is not connected to the root body.", b->name().c_str(), b->id());
        return false;
    }
    return true;
}

bool checkMaterials(const BaModelData& md) {
    BtFlatNameMap<bool> names;
    for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it) {
        const BaMaterial* m = *it;
        if (!m) continue;
        if (!names.insert(std::string_view(m->name.c_str()), true).second) {
            // The file names materials by name: a second one of the same name would be
            // refused when read, and its elements would take the first one's material.
            BtError("Multiple materials have name \"%s\".", m->name.c_str());
            return false;
        }
    }
    return true;
}

// False at the first body whose record could not be made (its error posted).
bool addTree(BaMDModel& model, const BodyTree& tree) {
    const BaMDErrorWatch watch;
    for (const BaBody* b : tree.bodies) {
        model.addBody(*b);
        if (watch.posted()) return false;
    }
    return true;
}

}  // namespace

void BaMDModel::addBodiesOf(const BaModelData& md) {
    BodyTree tree;
    walkBodyTree(md, tree);
    addTree(*this, tree);
}

void BaMDModel::addMaterialsOf(const BaModelData& md) {
    for (BtListIterator<BaMaterial*> it(md.materials); !it.atEnd(); ++it)
        if (*it) addMaterial(**it);
}

void BaMDModel::setFromModelData(const BaModelData& md, bool weld) {
    // The description becomes md's: records of an earlier fill would stand beside the new
    // ones under the same names.
    clear();
    combineVertexNormals = md.combineVertexNormals;
    WeldScope scope(weld ? 1 : 0);
    // The records are made from the bodies' lists, which follow the element vectors: an
    // element pushed into a vector by hand is written, and an entry the vectors no longer
    // hold is never read.
    bamd::syncBodyLists(md);

    for (int i = 0; i < sliderGroups.count; ++i) delete sliderGroups.data[i];
    sliderGroups.clear();
    for (BtListIterator<BaMDSliderGroup*> it(md.sliderGroups); !it.atEnd(); ++it)
        if (*it) addSliderGroup(**it);

    lengthUnits = md.lengthUnits;
    lengthScale = md.lengthScale;
    angleUnits = md.angleUnits;
    angleScale = md.angleScale;

    BodyTree tree;
    walkBodyTree(md, tree);
    const BaBody* root = rootWithRecord(md);
    if (!checkBodies(md, tree, root) || !checkMaterials(md)) return;

    // The bodies that the file will define, by id: flex weights may only name these.
    std::vector<char> named(tree.visited);
    if (!named.empty()) named[0] = 1;  // the reader always has the root

    if (root) {
        BaMDBody record;
        if (!makeBodyRecord(*root, BtStr(kGlobalParent), record)) return;
        addBody(record);
    }
    if (!addTree(*this, tree)) return;
    addMaterialsOf(md);

    // One collector serves each body's VERTICES and GEOMETRY record in turn, so that only
    // one body's welding tables exist at a time, in storage taken once. The GEOMETRY records wait
    // until every VERTICES record is in, which keeps the order of the records: all vertex
    // sets, then all geometries, both in body-table order.
    BaMDMaterialNames materials(md);
    std::vector<std::unique_ptr<BaMDGeometry>> pending;
    BaMDVertexCollector collector;
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaBody* b = md.bodies.data[i];
        if (!b || !hasContent(*b)) continue;
        const bool geometry = b->hasGeometry();
        if (geometry) {
            collector.collect(*b);
            if (!BaMDAddVertices(*this, md, *b, collector, &named)) return;
        }
        pending.emplace_back(BaMDMakeGeometry(*b, geometry ? &collector : nullptr, materials, true));
        if (!pending.back()) return;
    }
    for (std::unique_ptr<BaMDGeometry>& g : pending) geometries.append(g.release());
}

void BaMDModel::addBodyOf(const BaModelData& md, int bodyId, int weld) {
    // As setFromModelData, but for one body: each kind only when its vector moved since the
    // lists were last in step, so that describing a model body by body stays linear.
    bamd::syncMovedBodyLists(md);
    const BaBody* b = bodyAt(md, bodyId);
    if (!b) {
        BtError("Body id %d names no body of the model.", bodyId);
        return;
    }

    BtStr parentName = kGlobalParent;
    if (b->id() != 0 && b->parentId() != 0) {
        const BaBody* parent = b->parent();
        if (!parent) parent = bodyAt(md, b->parentId());
        if (!parent) {
            BtError("Body \"%s\" has a parent id (%d) that names no body.", b->name().c_str(), b->parentId());
            return;
        }
        parentName = BaMDRecordName(parent->name());
    }
    BaMDBody record;
    if (!makeBodyRecord(*b, parentName, record)) return;
    addBody(record);

    BtList<BaMaterial*> used;
    md.collectBodyMaterials(used, b->id());
    for (BtListIterator<BaMaterial*> it(used); !it.atEnd(); ++it)
        if (*it && !findMaterial((*it)->name)) addMaterial(**it);

    WeldScope scope(weld);
    // The model data is only read meanwhile: the collector may point into its vertices.
    std::unique_ptr<BaMDVertexCollector> collector;
    if (b->hasGeometry()) {
        collector = std::make_unique<BaMDVertexCollector>();
        collector->collect(*b);
        if (!BaMDAddVertices(*this, md, *b, *collector)) return;
    }
    BaMDMaterialNames materials(md);
    BaMDAddGeometry(*this, *b, collector.get(), materials);
}
