// Saving a scene model: the conversion into a v2.00 model description (the file form), the
// conversion into v1 model data (the form the data layer edits), the file entry that writes
// the description through the file replacer, and the export of the body tree.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/body_table.h"
#include "modeldata/bone.h"
#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/md_vertex_sets.h"
#include "modeldata/md_write_check.h"
#include "modeldata/model_data.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "scene/model.h"
#include "scene/flat_table.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"

namespace {

const char* const kGlobalParent = "GLOBAL";
const char* const kRootName = "ReferenceSystemZero";

// The top-level body that no body scale list names (the OBJ group import's body for stray
// elements): its scale, as an inner body's, is kept nowhere.
const char* const kStrayElementBody = "stray_element_body";

// The warning of a save or conversion that leaves the bodies' own scales out (the model
// files and the model data have no place for a scale; a baked one would be applied twice
// when the scale list is applied again): every body whose own scale is not 1, with its
// scale, and where else the scale is kept. Empty when every scale is 1.
std::string scalesLeftOutText(const BagModel& model) {
    std::string list;
    int n = 0;
    for (int id = 1; id < model.bodies.count; ++id) {
        const BagBody* b = model.bodies.data[id];
        if (!b || b->bodyScale == 1.0f) continue;
        char number[32];
        const auto written = std::to_chars(number, number + sizeof number, b->bodyScale);
        const bool listed = b->parentBody && b->parentBody->bodyId == 0 && !(b->bodyName == kStrayElementBody);
        list += n++ ? ", \"" : "\"";
        list += b->bodyName.isNull() ? "" : b->bodyName.c_str();
        list += "\" ";
        list.append(number, written.ptr);
        list += listed ? " (a body scale list keeps it)" : " (kept nowhere)";
    }
    if (n == 0) return std::string();
    return "The output holds no body scales: " + std::to_string(n) + " bodies are written at scale 1: " + list + ".";
}

void warnScalesLeftOut(const std::string& text) {
    if (!text.empty()) BtWarning(BtStr(text.c_str()));
}

// Numbers for 64-bit keys (vertex addresses, texture pairs), in the order they are first
// given, through a flat table: no allocation per key, so that numbering the vertices and
// texture pairs of million-vertex bodies stays linear and light.
class KeyNumbers {
public:
    explicit KeyNumbers(size_t expected = 0) { m_index.reserve(expected); }

    // The key's number, or `next` when the key is new (and then `added` is set).
    int numberOf(std::uint64_t key, int next, bool& added) {
        const size_t before = m_index.size();
        const int number = m_index.insert(key, next);
        added = m_index.size() != before;
        return number;
    }

private:
    BagFlatTable<std::uint64_t, int> m_index;
};

// Vertex pointer to its 0-based index in the body's vertex array, in a table sized once per
// body. A pointer listed twice keeps its first index; a vertex an element holds outside the
// array (none after a commit) is numbered after the others.
class VertexNumbers {
public:
    explicit VertexNumbers(const BagBody& body) : m_index(static_cast<size_t>(body.vertices.count)) {
        m_order.reserve(static_cast<size_t>(body.vertices.count));
        for (int i = 0; i < body.vertices.count; ++i)
            if (body.vertices.data[i]) index(body.vertices.data[i]);
    }

    int index(const BagVertex* v) {
        bool added;
        const int n = m_index.numberOf(reinterpret_cast<std::uintptr_t>(v), static_cast<int>(m_order.size()), added);
        if (added) m_order.push_back(v);
        return n;
    }

    const std::vector<const BagVertex*>& order() const { return m_order; }

private:
    KeyNumbers m_index;
    std::vector<const BagVertex*> m_order;
};

// Texture coordinate pairs numbered from 1 in order of first appearance; equal pairs (both
// values equal as floats) share a number. NaN equals nothing, so each NaN pair is new.
class TexCoordNumbers {
public:
    int number(float u, float v) {
        if (std::isnan(u) || std::isnan(v)) return add(u, v);
        bool added;
        const int n = m_index.numberOf(key(u, v), static_cast<int>(m_pairs.size()) + 1, added);
        if (added) m_pairs.emplace_back(u, v);
        return n;
    }
    const std::vector<std::pair<float, float>>& pairs() const { return m_pairs; }

private:
    static std::uint64_t bits(float f) {
        if (f == 0.0f) f = 0.0f;  // -0 equals 0
        std::uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    }
    static std::uint64_t key(float u, float v) { return (bits(u) << 32) | bits(v); }
    int add(float u, float v) {
        m_pairs.emplace_back(u, v);
        return static_cast<int>(m_pairs.size());
    }

    KeyNumbers m_index;
    std::vector<std::pair<float, float>> m_pairs;
};

// A name as the description holds it: blanks made "_", and a name never given (a body made
// in code) the empty name, as the name checks before writing count it.
BtStr savedName(const BtStr& name) {
    return name.isNull() ? BtStr("") : BaMDRecordName(name);
}

// Every BODY, MATERIAL and SLIDER_GROUP record of the description as its writer takes it.
bool headRecordsWritable(const BaMDModel& head) {
    for (int i = 0; i < head.bodies.count; ++i)
        if (head.bodies.data[i] && !BaMDCheckRecord(*head.bodies.data[i])) return false;
    for (int i = 0; i < head.materials.count; ++i)
        if (head.materials.data[i] && !BaMDCheckRecord(*head.materials.data[i])) return false;
    for (int i = 0; i < head.sliderGroups.count; ++i)
        if (head.sliderGroups.data[i] && !BaMDCheckRecord(*head.sliderGroups.data[i])) return false;
    return true;
}

bool isRootStandard(const BagBody& root) {
    return root.bodyName == kRootName && root.base == BtCoordSystem::identity;
}

bool hasContent(const BagBody& b) {
    return b.usedElementCount > 0 || b.bones.count > 0;
}

// Number of line elements of a body.
// The elements of the kind on every body of the model.
int elementCount(const BtDArray<BagBody*>& bodies, int kind) {
    int n = 0;
    for (int i = 0; i < bodies.count; ++i) {
        const BagBody* b = bodies.data[i];
        if (!b) continue;
        for (int k = 0; k < b->usedElementCount; ++k)
            if (b->elements.data[k] && b->elements.data[k]->kind == kind) ++n;
    }
    return n;
}

// The morph and bulge effects of every body's vertices and the billboard flags of its
// polygons: the description has no record for them (its VERTICES carry flex, flex2 and blend
// effects, its polygons no flag), while model data keeps them.
void countV1EffectsAndFlags(const BagModel& model, BaMDLeftOut& counts) {
    model.visitVertexEffects([&counts](const BagBody&, const Bag_VertexEffect& fx) {
        counts.morphEffects += fx.kind == Ba_VertexEffect::Morph;
        counts.bulgeEffects += fx.kind == Ba_VertexEffect::Bulge;
        return true;
    });
    const BtDArray<BagBody*>& bodies = model.bodies;
    for (int i = 0; i < bodies.count; ++i) {
        const BagBody* b = bodies.data[i];
        if (!b) continue;
        for (int k = 0; k < b->usedElementCount; ++k) {
            const Bag_BodyElement* e = b->elements.data[k];
            if (e && (e->kind == Bag_BodyElement::Polygon || e->kind == Bag_BodyElement::TexturedPolygon))
                counts.billboardFlags += static_cast<const BagPolygon*>(e)->billboard != 0;
        }
    }
}

// The bodies a walk has met. Each body is its model's table entry at its id, so a flag per
// id does what a set of pointers would, without an allocation and a cache miss per body; a
// body found elsewhere (none should be) is kept in a set.
class BagVisitedBodies {
public:
    explicit BagVisitedBodies(const BagModel& model)
        : m_bodies(model.bodies), m_flags(static_cast<std::size_t>(model.bodies.count), 0) {}
    // True the first time a body is given.
    bool firstVisit(const BagBody* b) {
        const int id = b->bodyId;
        if (id >= 0 && id < m_bodies.count && m_bodies.data[id] == b) {
            char& flag = m_flags[static_cast<std::size_t>(id)];
            if (flag) return false;
            flag = 1;
            return true;
        }
        return m_others.insert(b).second;
    }

private:
    const BtDArray<BagBody*>& m_bodies;
    std::vector<char> m_flags;
    std::unordered_set<const BagBody*> m_others;
};

// The body and its subtree in depth-first pre-order (the body first), each visited once.
void preorder(const BagModel& model, BagBody* root, std::vector<BagBody*>& out) {
    std::vector<BagBody*> stack{root};
    BagVisitedBodies seen(model);
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (!seen.firstVisit(b)) continue;
        out.push_back(b);
        for (int i = b->children.count - 1; i >= 0; --i)
            if (b->children.data[i]) stack.push_back(b->children.data[i]);
    }
}

// The bodies below the reference body in that order, the reference body first.
void preorder(const BagModel& model, std::vector<BagBody*>& out) {
    if (BagBody* root = model.body(0)) preorder(model, root, out);
}

// False, with the error posted, when a body's base frame has no BODY record (a number that
// is not finite): checked before the first record is added, so that a refused conversion
// adds nothing.
bool framesWritable(const std::vector<BagBody*>& order) {
    for (const BagBody* b : order) {
        BaMDCoordinateSystem scratch;
        if (!BaMDBodyFrameRecord(b->base, BaMDRecordName(b->bodyName), scratch)) return false;
    }
    return true;
}

}  // namespace

bool BagModel::checkSavedNames() const {
    BtFlatNameMap<bool> names;
    std::vector<BagBody*> order;
    preorder(*this, order);
    names.reserve(order.size() + 1);
    const BagBody* root = body(0);
    if (root && isRootStandard(*root) && !hasContent(*root)) names.insert(kRootName, true);
    for (const BagBody* b : order) {
        if (b == root && isRootStandard(*root) && !hasContent(*root)) continue;
        const BtStr name = BaMDRecordName(b->bodyName);
        if (BaMDIsReservedBodyName(name)) {
            BtError("Body name \"%s\" is reserved for the root of the body tree.", name.c_str());
            return false;
        }
        if (!names.insert(std::string_view(name.c_str() ? name.c_str() : ""), true).second) {
            BtError("Multiple bodies have name \"%s\".", name.c_str() ? name.c_str() : "");
            return false;
        }
    }
    names.clear();
    for (int i = 0; i < materials.count; ++i) {
        const BagMaterial* m = materials.data[i];
        if (!m) continue;
        const BtStr name = BaMDRecordName(m->name);
        if (!names.insert(std::string_view(name.c_str() ? name.c_str() : ""), true).second) {
            BtError("Multiple materials have name \"%s\".", name.c_str() ? name.c_str() : "");
            return false;
        }
    }
    return true;
}

bool BagModel::checkSliderNames() const {
    // The reader binds a BLEND to the first group of its name and keeps one slider of each
    // name: a repeated name would give its blend shapes to another slider, or lose one.
    // A file may hold two groups of one name (its blends all go to the first), so a repeated
    // group name is refused only when a blend shape is bound to a later group of the name.
    BtFlatNameMap<bool> groups;
    BtFlatNameMap<bool> names;
    std::unordered_set<const BagSliderGroup*> shadowed;
    auto text = [](const BtStr& s) { return std::string_view(s.c_str(), static_cast<size_t>(s.length())); };
    for (int i = 0; i < sliderGroups.count; ++i) {
        const BagSliderGroup* g = sliderGroups.data[i];
        if (!g) continue;
        if (!groups.insert(text(g->name), true).second) shadowed.insert(g);
        names.clear();
        for (int k = 0; k < g->sliders.count; ++k) {
            const BtStr& slider = g->sliders.data[k].name;
            if (!names.insert(text(slider), true).second) {
                BtError("Slider group \"%s\" has more than one slider named \"%s\".", g->name.c_str(), slider.c_str());
                return false;
            }
        }
    }
    if (shadowed.empty()) return true;
    return visitVertexEffects([&shadowed](const BagBody&, const Bag_VertexEffect& fx) {
        if (fx.kind != Ba_VertexEffect::Blend) return true;
        const BagSliderGroup* g = static_cast<const BagVertexBlendEffect&>(fx).group;
        if (!shadowed.count(g)) return true;
        BtError("Multiple slider groups have name \"%s\".", g->name.c_str());
        return false;
    });
}

int BagModel::lineCount() const {
    return elementCount(bodies, Bag_BodyElement::Line);
}

void BagModel::warnLostLines() const {
    warnLinesLeftOut(lineCount());
}

void BagModel::warnLinesLeftOut(int n) {
    BaMDWarnLinesLeftOut(n);
}

BaMDLeftOut BagModel::leftOutOfDescription() const {
    BaMDLeftOut counts = m_notLoaded;
    for (BtListIterator<BagLight*> it(lights); it; ++it) counts.lights += *it != nullptr;
    for (BtListIterator<BaLightingModel*> it(lightingModels); it; ++it) counts.lightingModels += *it != nullptr;
    for (BtListIterator<BaMuscle*> it(muscles); it; ++it) counts.muscles += *it != nullptr;
    countV1EffectsAndFlags(*this, counts);
    return counts;
}

bool BagModel::save(const char* given) {
    const char* path = given ? given : "";
    // The check's own messages say why the path cannot be written.
    if (!BtCheckWritable(path, BtGlobalMessages)) return false;
    if (!checkSavedNames() || !checkSliderNames() || !checkFlex2References()) return false;
    BtFileReplacer out;
    if (!out.open(path, BtGlobalMessages)) {
        BtError("Unable to save file \"%s\".", path);
        return false;
    }
    // Relative texture names read from a file are written relative to the new file (a bare
    // file name lies in the working directory).
    const BtStr outputDir = BtFileDirName(path).isNull() ? BtStr(".") : BtFileDirName(path);
    bool ok = writeStream(out.stream(), outputDir);
    if (ok) ok = out.commit();
    if (!ok) {
        out.discard();
        BtError("Unable to save file \"%s\".", path);
        return false;
    }
    // Only a written file has lost anything.
    warnLinesLeftOut(m_linesLeftOut);
    BaMDWarnLeftOut(leftOutOfDescription());
    warnScalesLeftOut(scalesLeftOutText(*this));
    return true;
}

bool BagModel::write(std::ostream& out) {
    // Skin weights towards missing bodies are refused as in writeModelDescription. The text
    // goes out body by body, so every body's parts are checked before the first byte: a
    // refused model leaves nothing in the caller's stream (a file save discards instead).
    if (!checkSavedNames() || !checkSliderNames() || !checkFlex2References() || !checkPartsWritable() ||
        !writeStream(out, BtStr())) {
        // A refused model fails the stream as well as saying why.
        out.setstate(std::ios_base::failbit);
        return false;
    }
    warnLinesLeftOut(m_linesLeftOut);
    BaMDWarnLeftOut(leftOutOfDescription());
    warnScalesLeftOut(scalesLeftOutText(*this));
    return true;
}

bool BagModel::writeStream(std::ostream& out, const BtStr& outputDir) {
    // Written in three passes over the bodies (records, vertex sets, geometry), each body's
    // records made and freed in turn: the file's layout puts every vertex set before every
    // geometry, and a whole description beside a million-vertex scene model would double
    // the memory a save takes.
    m_linesLeftOut = 0;
    BaMDModel head;
    fillDescriptionHead(head, false);
    std::vector<BagBody*> order;
    saveOrder(order);
    const GroupIndex groupIndex = sliderGroupIndex();
    for (BagBody* b : order)
        if (!writeOneBodyDescription(head, *b, kBodyRecord, groupIndex)) return false;
    // The head's records are checked as their writers will check them before its first
    // byte: a record refused halfway through would leave part of the text in the stream.
    if (!headRecordsWritable(head)) return false;
    // Each part is checked by its writer; a refused one leaves the save to discard what was
    // written so far.
    bool ok = head.write(out, outputDir);
    // One description holds each body's part in turn (emptied after writing it): a new one
    // per body would make its header texts again each time.
    BaMDModel part;
    for (int parts : {kVertexRecord, kGeometryRecord}) {
        for (size_t i = 0; ok && i < order.size(); ++i) {
            writeOneBodyDescription(part, *order[i], parts, groupIndex);
            ok = part.writeVerticesAndGeometry(out);
            part.clear();
        }
    }
    out.flush();
    return ok && out;
}

bool BagModel::checkPartsWritable() {
    // The checks writeStream's parts get, one body at a time, without writing.
    std::vector<BagBody*> order;
    saveOrder(order);
    const GroupIndex groupIndex = sliderGroupIndex();
    BaMDModel part;
    for (BagBody* b : order) {
        writeOneBodyDescription(part, *b, kVertexRecord | kGeometryRecord, groupIndex);
        if (!part.checkWritable(false)) return false;
        part.clear();
    }
    return true;
}

void BagModel::fillDescriptionHead(BaMDModel& out, bool bodiesOnly) const {
    out.combineVertexNormals = combineVertexNormals;
    // The units the model was read with: the numbers were never converted.
    out.lengthUnits = lengthUnits;
    out.lengthScale = lengthScale;
    out.angleUnits = angleUnits;
    out.angleScale = angleScale;
    if (bodiesOnly) return;
    for (int i = 0; i < materials.count; ++i) {
        const BagMaterial* m = materials.data[i];
        if (!m) continue;
        BaMDMaterial record;
        m->storeTo(record);
        record.name = savedName(record.name);
        out.addMaterial(record);
    }
    for (int i = 0; i < sliderGroups.count; ++i) {
        if (!sliderGroups.data[i]) continue;
        BaMDSliderGroup record;
        sliderGroups.data[i]->storeTo(record);
        out.addSliderGroup(record);
    }
}

void BagModel::saveOrder(std::vector<BagBody*>& out) const {
    BagBody* root = body(0);
    if (!root) return;
    // The reference body gets a record of its own when the file would otherwise lose its
    // geometry, name or frame; the load reads it back as the reference body.
    const bool rootRecord = hasContent(*root) || !isRootStandard(*root);
    preorder(*this, out);
    if (!rootRecord && !out.empty()) out.erase(out.begin());
}

BagModel::GroupIndex BagModel::sliderGroupIndex() const {
    GroupIndex index;
    for (int i = 0; i < sliderGroups.count; ++i) index.emplace(sliderGroups.data[i], i);
    return index;
}

bool BagModel::writeModelDescription(BaMDModel& out, bool bodiesOnly) {
    if (!checkSavedNames()) return false;
    // A skin weight towards a body the model does not hold has no name to be written under:
    // left out, it would give its weight back to the vertex's own body on reading.
    if (!bodiesOnly && (!checkSliderNames() || !checkFlex2References())) return false;
    std::vector<BagBody*> order;
    saveOrder(order);
    if (!framesWritable(order)) return false;
    fillDescriptionHead(out, bodiesOnly);
    const GroupIndex groupIndex = sliderGroupIndex();
    const int parts = bodiesOnly ? kBodyRecord : kBodyRecord | kVertexRecord | kGeometryRecord;
    for (BagBody* b : order)
        if (!writeOneBodyDescription(out, *b, parts, groupIndex)) return false;
    return true;
}

void BagModel::writeBodyDescription(BaMDModel& out, BagBody* b, bool bodiesOnly, bool recursive) {
    if (!b) return;  // no body, no records
    std::vector<BagBody*> order;
    if (recursive)
        preorder(*this, b, order);  // an explicit stack: body trees from files may be deep
    else
        order.push_back(b);
    if (!framesWritable(order)) return;
    const GroupIndex groupIndex = sliderGroupIndex();
    const int parts = bodiesOnly ? kBodyRecord : kBodyRecord | kVertexRecord | kGeometryRecord;
    for (BagBody* body : order) writeOneBodyDescription(out, *body, parts, groupIndex);
}

bool BagModel::writeOneBodyDescription(BaMDModel& out, BagBody& b, int parts, const GroupIndex& groupIndex) {
    const BtStr name = savedName(b.bodyName);
    BaMDBody record;
    record.name = name;
    record.id = b.bodyId;
    if ((parts & kBodyRecord) && !BaMDBodyFrameRecord(b.base, name, record.coordSystem)) return false;
    const BagBody* parent = b.parentBody;
    if (b.bodyId == 0 || !parent || parent->bodyId == 0)
        record.parentName = kGlobalParent;
    else
        record.parentName = savedName(parent->bodyName);
    if (parts & kBodyRecord) out.addBody(record);
    if (!(parts & (kVertexRecord | kGeometryRecord))) return true;

    b.resetEffectVertices();
    VertexNumbers numbers(b);
    // Without the geometry part the elements are walked for the numbering alone.
    const bool lists = (parts & kGeometryRecord) != 0;

    // Material groups first (the elements may hold vertices outside the array, which the
    // numbering then appends before the VERTICES record is made).
    BtArray<BagMaterial*> used;
    if (lists) b.collectMaterials(used);
    std::vector<BaMDMaterialGroup> groups(static_cast<size_t>(used.count));
    std::unordered_map<const BagMaterial*, int> groupOf;
    for (int i = 0; i < used.count; ++i) {
        groupOf.emplace(used.data[i], i);
        groups[static_cast<size_t>(i)].material = used.data[i] ? savedName(used.data[i]->name) : BtStr();
    }
    BaMDMaterialGroup scratch;  // the numbering pass's stand-in, never filled
    auto groupFor = [&](const BagMaterial* m) -> BaMDMaterialGroup* {
        if (!lists) return &scratch;
        auto it = groupOf.find(m);
        return it == groupOf.end() ? nullptr : &groups[static_cast<size_t>(it->second)];
    };
    for (int i = 0; i < b.bones.count; ++i) {
        const BagBone& bone = b.bones.data[i];
        if (BaMDMaterialGroup* g = groupFor(bone.material); g && lists) g->bones.append(BaMDBone{bone.start, bone.end});
    }
    TexCoordNumbers coords;
    std::vector<int> ints;
    std::vector<BaMDTVertexIndex> pairs;
    std::vector<int> positions, starts;
    for (int i = 0; i < b.usedElementCount; ++i) {
        const Bag_BodyElement* e = b.elements.data[i];
        if (!e) continue;
        // Pairs and flags are read by vertex count below.
        BagKeepElementInStep(*b.elements.data[i]);
        BaMDMaterialGroup* g = groupFor(e->material);
        if (!g) continue;
        int n = 0;
        BagVertex* const* vs = BagElementVertexPointers(*e, n);
        switch (e->kind) {
            case Bag_BodyElement::Polygon: {
                ints.resize(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k) ints[static_cast<size_t>(k)] = numbers.index(vs[k]) + 1;
                if (lists) g->polygons.append(ints.data(), n);
                break;
            }
            case Bag_BodyElement::TexturedPolygon: {
                const BagTexCoord* c = static_cast<const BagTexturedPolygon*>(e)->textureCoords.get();
                pairs.resize(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k) {
                    const int v = numbers.index(vs[k]) + 1;
                    if (lists)
                        pairs[static_cast<size_t>(k)] =
                            BaMDTVertexIndex(v, c ? coords.number(c[k].u, c[k].v) : coords.number(0.0f, 0.0f));
                }
                if (lists) g->texturedPolygons.append(pairs.data(), n);
                break;
            }
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh: {
                const auto* m = static_cast<const BagTMesh*>(e);
                const BagTexCoord* c = e->kind == Bag_BodyElement::TexturedTMesh
                                           ? static_cast<const BagTexturedTMesh*>(e)->textureCoords.get()
                                           : nullptr;
                // The file's strips have no swap flags: a strip with swaps is written as the
                // plain strips that walk the same triangles.
                BaMDUnswapStrip(m->swapFlags.get(), m->swapFlags ? n : 0, n, positions, starts);
                for (size_t s = 0; s + 1 < starts.size(); ++s) {
                    const int from = starts[s], to = starts[s + 1];
                    if (e->kind == Bag_BodyElement::TMesh) {
                        ints.clear();
                        for (int p = from; p < to; ++p)
                            ints.push_back(numbers.index(vs[positions[static_cast<size_t>(p)]]) + 1);
                        if (lists) g->triangleStrips.append(ints.data(), static_cast<int>(ints.size()));
                    } else {
                        pairs.clear();
                        for (int p = from; p < to; ++p) {
                            const int k = positions[static_cast<size_t>(p)];
                            const int v = numbers.index(vs[k]) + 1;
                            if (lists)
                                pairs.emplace_back(v, c ? coords.number(c[k].u, c[k].v) : coords.number(0.0f, 0.0f));
                        }
                        if (lists) g->texturedTriangleStrips.append(pairs.data(), static_cast<int>(pairs.size()));
                    }
                }
                break;
            }
            default:
                // Flexible polygons and lines have no place in the file's groups.
                if (lists && e->kind == Bag_BodyElement::Line) ++m_linesLeftOut;
                break;
        }
    }

    const std::vector<const BagVertex*>& order = numbers.order();
    const bool hasVertices = !order.empty();
    if (parts & kVertexRecord) addVertexSet(out, b, name, order, groupIndex);
    if (!lists) return true;
    // The record is made in place, and only with a group to hold.
    auto holds = [](const BaMDMaterialGroup& g) { return g.bones.count > 0 || g.hasIndexedElements(); };
    if (std::none_of(groups.begin(), groups.end(), holds)) return true;
    BaMDGeometry* geometry = out.addGeometry(BaMDGeometry());
    geometry->body = name;
    if (hasVertices) geometry->vertices = BaMDVerticesName(name);
    const auto& pairList = coords.pairs();
    geometry->textureCoordinates.setCount(static_cast<int>(pairList.size()));
    for (size_t i = 0; i < pairList.size(); ++i)
        geometry->textureCoordinates.data[i] = BaTextureCoords(pairList[i].first, pairList[i].second);
    for (BaMDMaterialGroup& g : groups)
        if (holds(g)) geometry->addMaterialGroup(g);
    return true;
}

void BagModel::addVertexSet(BaMDModel& out, const BagBody& b, const BtStr& name,
                            const std::vector<const BagVertex*>& order, const GroupIndex& groupIndex) const {
    // Made in place in the description: a record filled beside it and copied in would
    // allocate every list twice.
    if (order.empty()) return;
    BaMDVertices* vertexSet = out.addVertices(BaMDVertices());
    vertexSet->name = BaMDVerticesName(name);
    vertexSet->coordinates.setCount(static_cast<int>(order.size()));
    for (size_t i = 0; i < order.size(); ++i) vertexSet->coordinates.data[i] = *order[i];

    // Skin weights per reference body, in order of first reference; blend offsets per
    // slider group and slider. A body's vertices mostly weigh towards the same few bodies:
    // the last one found is tried before the index.
    std::unordered_map<int, BaMDFlexVEffects*> flexOf;
    int lastRef = -1;
    BaMDFlexVEffects* lastFlex = nullptr;
    std::map<std::pair<int, int>, BtDArray<BaMDBlendVEffects::Vector>> blends;
    for (size_t i = 0; i < order.size(); ++i) {
        const BagVertex* v = order[i];
        for (int k = 0; k < v->effects.count; ++k) {
            const Bag_VertexEffect* fx = v->effects.data[k];
            const BagBody* ref = nullptr;
            float w = 0.0f;
            if (fx->kind == Ba_VertexEffect::Flex) {
                ref = b.parentBody;
                w = static_cast<const BagVertexFlexEffect*>(fx)->weight;
            } else if (fx->kind == Ba_VertexEffect::Flex2) {
                const auto* f2 = static_cast<const BagVertexFlex2Effect*>(fx);
                ref = body(f2->body);
                w = f2->weight;
            } else if (fx->kind == Ba_VertexEffect::Blend) {
                const auto* bl = static_cast<const BagVertexBlendEffect*>(fx);
                auto git = groupIndex.find(bl->group);
                // An effect outside the model's slider groups would name a missing group.
                if (!bl->group || git == groupIndex.end() || bl->sliderIndex < 0 ||
                    bl->sliderIndex >= bl->group->sliders.count)
                    continue;
                BaMDBlendVEffects::Vector vec;
                vec.offset = bl->offset;
                vec.vertex = static_cast<int>(i) + 1;
                blends[{git->second, bl->sliderIndex}].append(vec);
                continue;
            }
            if (!ref) continue;
            if (ref->bodyId != lastRef) {
                BaMDFlexVEffects*& flex = flexOf[ref->bodyId];
                if (!flex) {
                    flex = vertexSet->effects.addFlex(BaMDFlexVEffects());
                    flex->body = savedName(ref->bodyName);
                }
                lastRef = ref->bodyId;
                lastFlex = flex;
            }
            BaMDFlexVEffects::Weight entry;
            entry.weight = w;
            entry.vertex = static_cast<int>(i) + 1;
            lastFlex->weights.append(entry);
        }
    }
    for (auto& [key, vectors] : blends) {
        const BagSliderGroup* group = sliderGroups.data[key.first];
        BaMDBlendVEffects* blend = vertexSet->effects.addBlend(BaMDBlendVEffects());
        blend->sliderGroup = group->name;
        blend->sliderName = group->sliders.data[key.second].name;
        blend->vectors = vectors;
    }
}

// ---------------------------------------------------------------- v1 model data

void BagModel::writeModelData(BaModelData& out) {
    writeModelData(out, false);
}

void BagModel::writeConsumingModelData(BaModelData& out) {
    writeModelData(out, true);
    clear();
}

void BagModel::writeModelData(BaModelData& out, bool consume) {
    out.combineVertexNormals = combineVertexNormals;
    out.lengthUnits = lengthUnits;
    out.lengthScale = lengthScale;
    out.angleUnits = angleUnits;
    out.angleScale = angleScale;
    // The reference body keeps its name and frame: the data's root written with the standard
    // ones would move every body by the reference body's frame, and its geometry would be
    // written under another name.
    if (const BagBody* root = body(0)) {
        BaBody record;
        root->toBodyObj(record);
        record.setParentId(-1);
        out.addBody(record);
    } else {
        out.addRootBody();
    }
    for (int i = 0; i < materials.count; ++i) {
        if (!materials.data[i]) continue;
        BaMaterial m;
        materials.data[i]->storeTo(m);
        out.addMaterial(m);
    }
    for (BtListIterator<BagLight*> it(lights); it; ++it)
        if (*it) out.addLight(**it);
    for (BtListIterator<BaLightingModel*> it(lightingModels); it; ++it)
        if (*it) out.addLightingModel(**it);
    // The data holds muscles as the model does.
    for (BtListIterator<BaMuscle*> it(muscles); it; ++it)
        if (*it) out.muscles.push_back(new BaMuscle(**it));
    // The slider groups go along: without them the blend effects would name missing groups.
    for (int i = 0; i < sliderGroups.count; ++i) {
        if (!sliderGroups.data[i]) continue;
        auto* g = new BaMDSliderGroup();
        sliderGroups.data[i]->storeTo(*g);
        out.sliderGroups.append(g);
    }
    // Named once the data is written: what the model was loaded without, and the line and
    // flexible polygon elements, which the data's elements are not made from. Counted
    // first, as a consuming write lets each body go.
    BaMDLeftOut leftOut = m_notLoaded;
    leftOut.flexiblePolygons += elementCount(bodies, Bag_BodyElement::FlexiblePolygon);
    const int lines = lineCount();
    const std::string scales = scalesLeftOutText(*this);
    if (BagBody* root = body(0)) {
        // The reference body's own geometry goes to the data's root body.
        writeOneBodyData(out, *root);
        writeBodyData(out, root, consume);
    }
    BaMDWarnLinesLeftOut(lines);
    BaMDWarnLeftOut(leftOut);
    warnScalesLeftOut(scales);
}

void BagModel::writeBodyData(BaModelData& out, BagBody* p) {
    writeBodyData(out, p, false);
}

void BagModel::writeBodyData(BaModelData& out, BagBody* p, bool consume) {
    if (!p) return;  // no body, no children to write
    std::vector<BagBody*> order;
    preorder(*this, p, order);
    order.erase(order.begin());  // the body itself
    // When consuming: each body's children not yet deleted, by id. A body's geometry goes
    // once written, the body itself once its whole subtree is (its children read its id
    // until then).
    std::vector<int> waiting;
    std::vector<char> written;
    auto waitingOf = [&](const BagBody* b) -> int* {
        const int id = b->bodyId;
        return b != p && id >= 0 && id < bodies.count && bodies.data[id] == b ? &waiting[static_cast<size_t>(id)]
                                                                              : nullptr;
    };
    if (consume) {
        waiting.assign(static_cast<size_t>(bodies.count), 0);
        written.assign(static_cast<size_t>(bodies.count), 0);
        for (BagBody* b : order)
            if (int* w = b->parentBody ? waitingOf(b->parentBody) : nullptr) ++*w;
    }
    for (BagBody* b : order) {
        BaBody record;
        b->toBodyObj(record);
        out.addBody(record);
        writeOneBodyData(out, *b);
        if (!consume) continue;
        b->releaseGeometry();
        if (int* w = waitingOf(b)) written[static_cast<size_t>(w - waiting.data())] = 1;
        for (BagBody* x = b; x;) {
            const int* w = waitingOf(x);
            if (!w || *w > 0 || !written[static_cast<size_t>(w - waiting.data())]) break;
            BagBody* parent = x->parentBody;
            bodies.data[x->bodyId] = nullptr;
            --bodyCount;
            delete x;
            int* up = parent ? waitingOf(parent) : nullptr;
            x = up && --*up == 0 ? parent : nullptr;
        }
    }
}

void BagModel::writeOneBodyData(BaModelData& out, BagBody& b) {
    b.resetEffectVertices();
    const int own = b.bodyId;
    const int flexBody = b.parentBody ? b.parentBody->bodyId : -1;
    BtDArray<BagSliderGroup*> groups;
    auto store = [&](BtDArray<BaVertex>& to, BagVertex* const* vs, int n) {
        to.setCount(n);
        BagStoreVertices(to, vs, own, own, flexBody, flexBody, nullptr, groups);
    };
    for (int i = 0; i < b.usedElementCount; ++i) {
        const Bag_BodyElement* e = b.elements.data[i];
        if (!e) continue;
        // Pairs and flags are read by vertex count below.
        BagKeepElementInStep(*b.elements.data[i]);
        const int materialId = e->material ? e->material->id : 0;
        int n = 0;
        BagVertex* const* vs = BagElementVertexPointers(*e, n);
        switch (e->kind) {
            case Bag_BodyElement::Polygon: {
                BaPolygon p;
                p.bodyId = own;
                p.materialId = materialId;
                p.sFlag = static_cast<const BagPolygon*>(e)->billboard;
                p.numVertices = n;
                store(p.vertices, vs, n);
                // The stored polygon takes the vertices over: no copy of their effects.
                out.addPolygonTakingVertices(own, p);
                break;
            }
            case Bag_BodyElement::TexturedPolygon: {
                const auto* src = static_cast<const BagTexturedPolygon*>(e);
                BaTexturedPolygon p;
                p.bodyId = own;
                p.materialId = materialId;
                p.sFlag = src->billboard;
                p.numVertices = n;
                store(p.vertices, vs, n);
                p.textureCoords.setCount(n);
                for (int k = 0; k < n; ++k)
                    p.textureCoords.data[k] = src->textureCoords
                                                  ? BaTextureCoords(src->textureCoords[k].u, src->textureCoords[k].v)
                                                  : BaTextureCoords();
                out.addTexturedPolygon(own, p);
                break;
            }
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh: {
                const auto* src = static_cast<const BagTMesh*>(e);
                auto fill = [&](BaTMesh& m) {
                    m.bodyId = own;
                    m.materialId = materialId;
                    store(m.vertices, vs, n);
                    m.swapFlags.setCount(n);
                    for (int k = 0; k < n; ++k) m.swapFlags.data[k] = src->swapFlags ? src->swapFlags[k] : 0;
                };
                if (e->kind == Bag_BodyElement::TMesh) {
                    BaTMesh m;
                    fill(m);
                    out.addTMesh(own, m);
                } else {
                    const BagTexCoord* c = static_cast<const BagTexturedTMesh*>(e)->textureCoords.get();
                    BaTexturedTMesh m;
                    fill(m);
                    BtDArray<BaTextureCoords> pairs;
                    pairs.setCount(n);
                    for (int k = 0; k < n; ++k) pairs.data[k] = c ? BaTextureCoords(c[k].u, c[k].v) : BaTextureCoords();
                    m.setTextureCoords(pairs);
                    out.addTexturedTMesh(own, m);
                }
                break;
            }
            default:
                break;
        }
    }
    for (int i = 0; i < b.bones.count; ++i) {
        const BagBone& bone = b.bones.data[i];
        BaBone record;
        record.bodyId = own;
        record.materialId = bone.material ? bone.material->id : 0;
        record.start = bone.start;
        record.end = bone.end;
        out.addBone(record);
    }
}

void BagModel::exportBodyTable(BaBodyObjTable& out) const {
    BtDArray<BaBodyObj*> table;
    table.setCount(bodies.count, nullptr);
    for (int i = 0; i < bodies.count; ++i) {
        if (!bodies.data[i]) continue;
        table.data[i] = new BaBodyObj();
        bodies.data[i]->toBodyObj(*table.data[i]);
    }
    out.assign(table);
    for (int i = 0; i < table.count; ++i) delete table.data[i];
}
