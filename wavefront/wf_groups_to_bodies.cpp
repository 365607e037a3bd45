// OBJ groups to bodies.
#include "wavefront/wf_groups_to_bodies.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/localize_geometry.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_import_freeform.h"
#include "wavefront/wf_import_material.h"

namespace {

const BaBody* bodyAt(const BaModelData& model, int id) {
    return id >= 0 && id < model.bodies.count ? model.bodies.data[id] : nullptr;
}

// Identity, or with transformToBody the inverse of the body's global frame.
void receivingFrame(BtCoordSystem& frame, const BaGenericBody* body, bool transformToBody) {
    frame = BtCoordSystem::identity;
    if (!transformToBody || !body) return;
    BtCoordSystem global;
    BaWFBodyGlobalFrame(global, body);
    BaInvertBodyGlobal(frame, global);
}

// A unit scale that is not a finite number would make every imported coordinate NaN or
// infinite: such an import is refused before anything is added.
bool usableScale(float unitScale) {
    if (std::isfinite(unitScale)) return true;
    BtError("Unable to import OBJ elements with the unit scale %g: it is not a finite number.", double(unitScale));
    return false;
}

void markUsed(BtArray<bool>* used, int i) {
    if (used && i >= 0 && i < used->count) used->data[i] = true;
}

// The listed faces, surfaces and curves into the context's body; the number of faces.
int importListed(BaModelData& model, const BaWFElementContext& context, const BaWFObjFile& file,
                 std::span<const int> faces, std::span<const int> surfaces, std::span<const int> curves,
                 bool removeDuplicatePositions, bool reportRemovals) {
    for (int i : faces)
        BaWFImportFace(model, context, file, file.elementView(i), removeDuplicatePositions, reportRemovals);
    for (int j : surfaces) BaWFImportSurface(model, context, file, file.surfaces[std::size_t(j)]);
    for (int j : curves) BaWFImportCurve(model, context, file, file.bsplineCurves[std::size_t(j)]);
    return int(faces.size());
}

void reportLines(int lines) {
    if (lines > 0)
        BtWarning("%d line element%s of the OBJ file %s not imported: lines are not taken into bodies.", lines,
                  lines == 1 ? "" : "s", lines == 1 ? "was" : "were");
}

// The elements of `group` (all when null): faces in document order, lines counted.
struct Selection {
    std::vector<int> faces, surfaces, curves;
    int lines = 0;
};

void select(Selection& out, const BaWFObjFile& file, const BaWFGroup* group) {
    // Group lists are interned: the membership test is made once per list.
    int lastList = -1;
    bool lastIn = false;
    const int n = file.elementCount();
    for (int i = 0; i < n; ++i) {
        const int list = file.elementGroupListId(i);
        if (list != lastList) {
            lastList = list;
            lastIn = !group || BaWFGroupListContains(file.elementView(i).groups, group);
        }
        if (!lastIn) continue;
        if (file.elementView(i).kind == 1)
            ++out.lines;
        else
            out.faces.push_back(i);
    }
    for (std::size_t j = 0; j < file.surfaces.size(); ++j)
        if (!group || BaWFGroupListContains(file.surfaces[j].surface.groups, group)) out.surfaces.push_back(int(j));
    for (std::size_t j = 0; j < file.bsplineCurves.size(); ++j)
        if (!group || BaWFGroupListContains(file.bsplineCurves[j].curve.groups, group)) out.curves.push_back(int(j));
}

int importSelection(BaModelData& model, BaWFBodyGeometryBuilder& builder, const BaWFObjFile& file, int bodyId,
                    const Selection& selection, bool transformToBody, float unitScale, bool removeDuplicatePositions,
                    bool reportRemovals) {
    BtCoordSystem frame;
    receivingFrame(frame, bodyAt(model, bodyId), transformToBody);
    const BaWFElementContext context{&builder, transformToBody, unitScale, &frame};
    return importListed(model, context, file, selection.faces, selection.surfaces, selection.curves,
                        removeDuplicatePositions, reportRemovals);
}

// ---- the core's steps

// The bodies whose (first) geometry names a vertex set the description lacks: their
// builders would add nothing. Found in one pass over the description, as a search per
// receiving body would cost a model of many bodies the whole list for each.
class UnreceivingBodies {
public:
    explicit UnreceivingBodies(const BaMDModel& description) {
        std::unordered_set<std::string> sets;
        for (int i = 0; i < description.vertexSets.count; ++i) {
            const BaMDVertices* v = description.vertexSets.data[i];
            if (v && !v->name.isNull()) sets.insert(text(v->name));
        }
        std::unordered_set<std::string> seen;
        for (int i = 0; i < description.geometries.count; ++i) {
            const BaMDGeometry* g = description.geometries.data[i];
            if (!g || g->body.isNull() || !seen.insert(text(g->body)).second) continue;
            if (!g->vertices.isNull() && !sets.count(text(g->vertices))) m_missing.emplace(text(g->body), g->vertices);
        }
    }
    // False, with the error the body's builder would give, when the body takes nothing.
    bool takes(const BtStr& body) const {
        if (m_missing.empty()) return true;
        const auto it = m_missing.find(text(body));
        if (it == m_missing.end()) return true;
        BtError("The geometry of body '%s' names the vertex set '%s', which does not exist; nothing is added to it.",
                body.c_str(), it->second.c_str());
        return false;
    }

private:
    static std::string text(const BtStr& s) { return std::string(s.c_str(), std::size_t(s.length())); }
    std::unordered_map<std::string, BtStr> m_missing;
};

std::string rewriteName(const BtStr& name, const BtStr& replacePrefix, const BtStr& withPrefix,
                        const BtStr& replaceSuffix, const BtStr& withSuffix) {
    std::string n(name.c_str(), std::size_t(name.length()));
    const std::string rp(replacePrefix.c_str(), std::size_t(replacePrefix.length()));
    const std::string rs(replaceSuffix.c_str(), std::size_t(replaceSuffix.length()));
    if (rp.empty())
        n = withPrefix.c_str() + n;
    else if (n.starts_with(rp))
        n = withPrefix.c_str() + n.substr(rp.size());
    if (rs.empty())
        n += withSuffix.c_str();
    else if (n.ends_with(rs))
        n = n.substr(0, n.size() - rs.size()) + withSuffix.c_str();
    return n;
}

// Makes sure the skin has its materials (or the default one) before the first face. The
// note that the skin specifies no materials is posted only when it names none, and its
// detail only when the default was created here: a skin whose named materials the model
// has already does specify them, and an existing default was not created.
void importMaterials(BaModelData& model, BaMDModel& description, const BaWFObjFile& file, const BtMessage* mark,
                     BaWFMaterialLookup& lookup) {
    BaWFImportTarget target{&model, &description, &lookup};
    if (file.library.count() == 0) {
        target.defaultMaterialId();
        return;
    }
    if (file.materialNames.empty()) {
        bool created = false;
        target.defaultMaterialId(&created);
        // A warning this import posted (and only such) takes the note as a detail.
        const BtMessage* head = BtGlobalMessages.head();
        if (head && head != mark && head->isWarning())
            BtAppendMessageDetail(BtGlobalMessages, "Skin file does not specify any materials to be used.");
        else
            BtWarning("Skin file does not specify any materials to be used.");
        if (created)
            BtAppendMessageDetail(BtGlobalMessages,
                                  "Default material 'default_material' created for use with all elements.");
        return;
    }
    bool defaultAsked = false;
    for (const BtStr& name : file.materialNames) {
        if (lookup.libraryMaterial(name)) {
            target.materialId(file.library, name);
        } else if (!defaultAsked) {
            defaultAsked = true;
            target.defaultMaterialId();
        }
    }
}

// Which groups each element goes to, worked out once per interned group list: the groups
// of the list that map to a body, in document order, the first of them for each body.
class GroupBuckets {
public:
    GroupBuckets(const BaWFObjFile& file, const std::vector<int>& bodyOfGroup) : m_body(bodyOfGroup) {
        const BaWFGroupList& groups = file.groups();
        for (std::size_t k = 0; k < groups.size(); ++k) m_index.emplace(groups[k], int(k));
        const std::size_t G = groups.size();
        faceStart.assign(G + 1, 0);
        surfaces.resize(G);
        curves.resize(G);

        // Two passes: count per group, then place, so that all buckets share one array.
        const int n = file.elementCount();
        for (int i = 0; i < n; ++i) {
            const BaWFElementView view = file.elementView(i);
            if (view.kind == 1) {
                ++lines;
                continue;
            }
            const std::vector<int>& t = targetsOfList(file.elementGroupListId(i), view.groups);
            if (t.empty()) strayFaces.push_back(i);
            for (int k : t) ++faceStart[std::size_t(k) + 1];
        }
        for (std::size_t k = 0; k < G; ++k) faceStart[k + 1] += faceStart[k];
        faces.resize(std::size_t(faceStart[G]));
        std::vector<int> next(faceStart.begin(), faceStart.end() - 1);
        for (int i = 0; i < n; ++i) {
            const int list = file.elementGroupListId(i);
            if (file.elementView(i).kind == 1) continue;
            for (int k : m_listTargets[std::size_t(list)]) faces[std::size_t(next[std::size_t(k)]++)] = i;
        }

        std::vector<int> t;
        for (std::size_t j = 0; j < file.surfaces.size(); ++j) {
            targets(file.surfaces[j].surface.groups, t);
            if (t.empty()) straySurfaces.push_back(int(j));
            for (int k : t) surfaces[std::size_t(k)].push_back(int(j));
        }
        for (std::size_t j = 0; j < file.bsplineCurves.size(); ++j) {
            targets(file.bsplineCurves[j].curve.groups, t);
            if (t.empty()) strayCurves.push_back(int(j));
            for (int k : t) curves[std::size_t(k)].push_back(int(j));
        }
    }

    std::span<const int> facesOf(int k) const {
        return std::span<const int>(faces.data() + faceStart[std::size_t(k)],
                                    std::size_t(faceStart[std::size_t(k) + 1] - faceStart[std::size_t(k)]));
    }

    std::vector<int> faceStart, faces;
    std::vector<std::vector<int>> surfaces, curves;
    std::vector<int> strayFaces, straySurfaces, strayCurves;
    int lines = 0;

private:
    void targets(const BaWFGroupList& list, std::vector<int>& out) const {
        out.clear();
        for (const BaWFGroup* g : list) {
            auto it = m_index.find(g);
            if (it != m_index.end() && m_body[std::size_t(it->second)] >= 0) out.push_back(it->second);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        std::vector<int> kept;
        for (int k : out) {
            const int body = m_body[std::size_t(k)];
            bool seen = false;
            for (int q : kept) seen = seen || m_body[std::size_t(q)] == body;
            if (!seen) kept.push_back(k);
        }
        out.swap(kept);
    }

    const std::vector<int>& targetsOfList(int list, const BaWFGroupList& groups) {
        if (std::size_t(list) >= m_listTargets.size()) {
            m_listTargets.resize(std::max(std::size_t(list) + 1, m_listTargets.size() * 2));
            m_listDone.resize(m_listTargets.size(), 0);
        }
        if (!m_listDone[std::size_t(list)]) {
            targets(groups, m_listTargets[std::size_t(list)]);
            m_listDone[std::size_t(list)] = 1;
        }
        return m_listTargets[std::size_t(list)];
    }

    const std::vector<int>& m_body;
    std::unordered_map<const BaWFGroup*, int> m_index;
    std::vector<std::vector<int>> m_listTargets;
    std::vector<char> m_listDone;
};

// The report of what "stray_element_body" received: ungrouped and grouped counts and the
// names of the groups, each once, in order of first appearance.
class StrayReport {
public:
    // Counts one element and notes its group names; true when it counted as ungrouped.
    bool classify(const BaWFGroupList& groups) {
        bool ungrouped = false;
        for (const BaWFGroup* g : groups) {
            if (g->name == "[ungrouped]")
                ungrouped = true;
            else if (m_seen.insert(g->name).second)
                m_names.push_back(g->name);
        }
        count(ungrouped);
        return ungrouped;
    }
    // Counts one more element of a list already classified.
    void count(bool ungrouped) { ++(ungrouped ? m_ungrouped : m_grouped); }

    void post() const {
        if (m_ungrouped > 0) {
            BtStr text;
            text.format("Added %d ungrouped elements to body '", m_ungrouped);
            text.append(BaWFStrayBodyName);
            text.append("'.");
            BtWarning(text);
        }
        if (m_names.empty()) return;
        BtStr text;
        text.format("Added %d elements from group(s) ", m_grouped);
        // Twenty-one names at most; the mark says when some were left out.
        const std::size_t shown = std::min<std::size_t>(m_names.size(), 21);
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) text.append(", ");
            text.append(m_names[i].c_str());
        }
        if (m_names.size() > shown) text.append(" [TRUNCATED]");
        text.append(" to body '");
        text.append(BaWFStrayBodyName);
        text.append("'.");
        BtWarning(text);
    }

private:
    int m_ungrouped = 0;
    int m_grouped = 0;
    std::set<BtStr> m_seen;
    std::vector<BtStr> m_names;
};

void importStray(BaModelData& model, BaMDModel& description, const BaWFObjFile& file, const GroupBuckets& buckets,
                 BaWFMaterialLookup& lookup, bool transformToBody, float unitScale, bool removeDuplicatePositions,
                 bool reportRemovals) {
    BaBody* stray = model.findBody(BaWFStrayBodyName);
    if (!stray) {
        stray = model.addBody(model.bodies.count, 0, BaWFStrayBodyName, BtCoordSystem::identity);
        if (!stray) return;  // the model's own error says why
        description.addBody(*stray);
    }
    BtCoordSystem frame;
    receivingFrame(frame, stray, transformToBody);
    BaWFBodyGeometryBuilder builder(stray->name(), description);
    builder.materialLookup = &lookup;
    const BaWFElementContext context{&builder, transformToBody, unitScale, &frame};
    StrayReport report;
    // The classification of a group list is the same for all its elements: worked out at
    // the list's first element, counted from then on.
    std::vector<signed char> listKind;  // 0 not seen, 1 grouped, 2 ungrouped
    for (int i : buckets.strayFaces) {
        const BaWFElementView view = file.elementView(i);
        BaWFImportFace(model, context, file, view, removeDuplicatePositions, reportRemovals);
        const std::size_t list = std::size_t(file.elementGroupListId(i));
        if (list >= listKind.size()) listKind.resize(std::max(list + 1, listKind.size() * 2), 0);
        if (listKind[list] == 0)
            listKind[list] = report.classify(view.groups) ? 2 : 1;
        else
            report.count(listKind[list] == 2);
    }
    for (int j : buckets.straySurfaces) {
        BaWFImportSurface(model, context, file, file.surfaces[std::size_t(j)]);
        report.classify(file.surfaces[std::size_t(j)].surface.groups);
    }
    for (int j : buckets.strayCurves) {
        BaWFImportCurve(model, context, file, file.bsplineCurves[std::size_t(j)]);
        report.classify(file.bsplineCurves[std::size_t(j)].curve.groups);
    }
    report.post();
    builder.flush();
}

// The forms on one kind of model: a scratch partner that holds only what the import needs.
// On model data, a description that starts empty collects the new geometry, which alone is
// then added to the model: the model's own geometry and materials are never converted.
template <class Fn>
auto onModelData(BaModelData& model, Fn fn) {
    BaMDModel scratch;
    auto result = fn(model, scratch);
    scratch.convertGeometryTo(model, true);
    return result;
}

template <class Fn>
auto onDescription(BaMDModel& description, Fn fn) {
    BaModelData scratch;
    description.convertHeaderTo(scratch);
    return fn(scratch, description);
}

}  // namespace

// ---- the helpers

bool BaWFGroupListContains(const BaWFGroupList& list, const BaWFGroup* group) {
    return std::find(list.begin(), list.end(), group) != list.end();
}

BtStr BaModelDataBodyName(const BaModelData& model, int id) {
    const BaBody* body = bodyAt(model, id);
    return body ? body->name() : BtStr();
}

void BaWFBodyGlobalFrame(BtCoordSystem& out, const BaGenericBody* body) {
    // Worked out in a local and stored at the end: the output may be a frame of the chain.
    BtCoordSystem global = BtCoordSystem::identity;
    // The reference body (id 0) contributes nothing, as in every other global frame of the
    // library (the pose math, the geometry's localizing and globalizing, the skin import):
    // a frame of its own there would carry the import into other coordinates than those
    // that bring it back.
    if (body && body->id() != 0) {
        body->baseCoordSystem(global);
        // A linked tree ends at the root; the bound ends a hand-made loop all the same.
        long steps = 0;
        for (const BaGenericBody* p = body->parent(); p && p->id() != 0 && steps <= BaMaxBodyId;
             p = p->parent(), ++steps) {
            BtCoordSystem frame;
            p->baseCoordSystem(frame);
            global.postMultiply(frame);
        }
    }
    out = global;
}

// ---- the core

void BaWFImportGroupsAsBodies(BaModelData& model, BaMDModel& description, const BaWFObjFile& file,
                              const BtStr& linkIn, const BtStr& replacePrefixIn, const BtStr& withPrefixIn,
                              float unitScale, const BtStr& replaceSuffixIn, const BtStr& withSuffixIn,
                              bool transformToBody, bool removeDuplicatePositions, bool reportRemovals,
                              bool alwaysCreateStrayBody) {
    // Copies: a text given may be a name the model holds, which the import changes.
    const BtStr link = linkIn, replacePrefix = replacePrefixIn, withPrefix = withPrefixIn,
                replaceSuffix = replaceSuffixIn, withSuffix = withSuffixIn;
    if (!usableScale(unitScale)) return;
    const BtMessage* mark = BtGlobalMessages.head();
    std::set<BtStr> names;
    if (link.isNull()) {
        model.collectBodyNames(names);
    } else {
        const BaBody* linked = model.findBody(link.c_str());
        if (!linked) {
            BtStr text = "The skin specifies link \"";
            text.append(link.c_str());
            text.append("\" that has no corresponding body name in the model.");
            BtWarning(text);
            return;
        }
        BaCollectBodyNames(linked, names);
    }

    // Eligible bodies by name, the first in id order as findBody finds them.
    std::map<std::string, int> bodyIds;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaBody* b = model.bodies.data[i];
        if (b && names.count(b->name())) bodyIds.emplace(std::string(b->name().c_str()), i);
    }
    const BaWFGroupList& groups = file.groups();
    std::vector<int> bodyOfGroup(groups.size(), -1);
    for (std::size_t k = 0; k < groups.size(); ++k) {
        auto it = bodyIds.find(rewriteName(groups[k]->name, replacePrefix, withPrefix, replaceSuffix, withSuffix));
        if (it != bodyIds.end()) bodyOfGroup[k] = it->second;
    }

    const GroupBuckets buckets(file, bodyOfGroup);
    auto receives = [&](std::size_t k) {
        return bodyOfGroup[k] >= 0 &&
               (!buckets.facesOf(int(k)).empty() || !buckets.surfaces[k].empty() || !buckets.curves[k].empty());
    };
    const bool strays = !buckets.strayFaces.empty() || !buckets.straySurfaces.empty() || !buckets.strayCurves.empty();

    // Every receiving body is checked before anything is added: a body that cannot take
    // geometry refuses the whole import, which leaves model and description as they were.
    const UnreceivingBodies unreceiving(description);
    bool refused = false;
    for (std::size_t k = 0; k < groups.size(); ++k)
        if (receives(k) && !unreceiving.takes(BaModelDataBodyName(model, bodyOfGroup[k]))) refused = true;
    if ((strays || alwaysCreateStrayBody) && !unreceiving.takes(BtStr(BaWFStrayBodyName))) refused = true;
    if (refused) return;

    // Built after the bodies are known and before the first material is asked for; the
    // model's materials change from here on only through this import.
    BaWFMaterialLookup lookup(model, file.library);
    importMaterials(model, description, file, mark, lookup);

    for (std::size_t k = 0; k < groups.size(); ++k) {
        const int bodyId = bodyOfGroup[k];
        const std::span<const int> faces = buckets.facesOf(int(k));
        if (!receives(k)) continue;
        BaWFBodyGeometryBuilder builder(BaModelDataBodyName(model, bodyId), description);
        builder.materialLookup = &lookup;
        BtCoordSystem frame;
        receivingFrame(frame, bodyAt(model, bodyId), transformToBody);
        const BaWFElementContext context{&builder, transformToBody, unitScale, &frame};
        importListed(model, context, file, faces, buckets.surfaces[k], buckets.curves[k], removeDuplicatePositions,
                     reportRemovals);
        builder.flush();
    }

    if (strays || alwaysCreateStrayBody)
        importStray(model, description, file, buckets, lookup, transformToBody, unitScale, removeDuplicatePositions,
                    reportRemovals);
    reportLines(buckets.lines);
    BaWFReportMissingMaterials(file.library);
}

void BaWFImportGroupsAsBodies(BaModelData& model, const BaWFObjFile& file, const BtStr& link,
                              const BtStr& replacePrefix, const BtStr& withPrefix, float unitScale,
                              const BtStr& replaceSuffix, const BtStr& withSuffix, bool transformToBody,
                              bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody) {
    onModelData(model, [&](BaModelData& m, BaMDModel& d) {
        BaWFImportGroupsAsBodies(m, d, file, link, replacePrefix, withPrefix, unitScale, replaceSuffix, withSuffix,
                                 transformToBody, removeDuplicatePositions, reportRemovals, alwaysCreateStrayBody);
        return 0;
    });
}

void BaWFImportGroupsAsBodies(BaMDModel& description, const BaWFObjFile& file, const BtStr& link,
                              const BtStr& replacePrefix, const BtStr& withPrefix, float unitScale,
                              const BtStr& replaceSuffix, const BtStr& withSuffix, bool transformToBody,
                              bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody) {
    onDescription(description, [&](BaModelData& m, BaMDModel& d) {
        BaWFImportGroupsAsBodies(m, d, file, link, replacePrefix, withPrefix, unitScale, replaceSuffix, withSuffix,
                                 transformToBody, removeDuplicatePositions, reportRemovals, alwaysCreateStrayBody);
        return 0;
    });
}

// ---- one body

int BaWFImportBodyElements(BaModelData& model, BaWFBodyGeometryBuilder& builder, const BaWFObjFile& file, int bodyId,
                           const BaWFGroup* group, bool transformToBody, float unitScale, BtArray<bool>* facesUsed,
                           BtArray<bool>* surfacesUsed, BtArray<bool>* curvesUsed, bool removeDuplicatePositions,
                           bool reportRemovals) {
    if (!usableScale(unitScale)) return 0;
    // A builder that adds nothing imports nothing: no face counted, none marked used (so
    // that a caller's stray pass still finds them).
    if (!builder.usable()) return 0;
    Selection selection;
    select(selection, file, group);
    for (int i : selection.faces) markUsed(facesUsed, i);
    for (int j : selection.surfaces) markUsed(surfacesUsed, j);
    for (int j : selection.curves) markUsed(curvesUsed, j);
    return importSelection(model, builder, file, bodyId, selection, transformToBody, unitScale,
                           removeDuplicatePositions, reportRemovals);
}

int BaWFImportGroupToBody(BaModelData& model, BaMDModel& description, const BaWFObjFile& file, int bodyId,
                          const BaWFGroup* group, float unitScale, bool transformToBody, bool removeDuplicatePositions,
                          bool reportRemovals) {
    if (!usableScale(unitScale)) return 0;
    const BaBody* body = bodyAt(model, bodyId);
    if (!body) {
        BtError("The model has no body with id %d to import OBJ elements into.", bodyId);
        return 0;
    }
    Selection selection;
    select(selection, file, group);
    BaWFBodyGeometryBuilder builder(body->name(), description);
    // A body that takes nothing: its builder's error is the import's last word, not buried
    // under notes about what would have been imported.
    if (!builder.usable()) return 0;
    BaWFMaterialLookup lookup(model, file.library);
    builder.materialLookup = &lookup;
    const int faces = importSelection(model, builder, file, bodyId, selection, transformToBody, unitScale,
                                      removeDuplicatePositions, reportRemovals);
    builder.flush();
    reportLines(selection.lines);
    BaWFReportMissingMaterials(file.library);
    return faces;
}

int BaWFImportGroupToBody(BaMDModel& description, const BaWFObjFile& file, int bodyId, const BaWFGroup* group,
                          float unitScale, bool transformToBody, bool removeDuplicatePositions, bool reportRemovals) {
    return onDescription(description, [&](BaModelData& m, BaMDModel& d) {
        return BaWFImportGroupToBody(m, d, file, bodyId, group, unitScale, transformToBody, removeDuplicatePositions,
                                     reportRemovals);
    });
}

int BaWFImportGroupToBody(BaModelData& model, const BaWFObjFile& file, int bodyId, const BaWFGroup* group,
                          float unitScale, bool transformToBody, bool removeDuplicatePositions, bool reportRemovals) {
    return onModelData(model, [&](BaModelData& m, BaMDModel& d) {
        return BaWFImportGroupToBody(m, d, file, bodyId, group, unitScale, transformToBody, removeDuplicatePositions,
                                     reportRemovals);
    });
}

void BaWFImportObjToBody(BaModelData& model, BaMDModel& description, int bodyId, const BaWFObjFile& file,
                         bool removeDuplicatePositions, float unitScale, bool reportRemovals) {
    BaWFImportGroupToBody(model, description, file, bodyId, nullptr, unitScale, false, removeDuplicatePositions,
                          reportRemovals);
}

void BaWFImportObjToBody(BaMDModel& description, int bodyId, const BaWFObjFile& file, bool removeDuplicatePositions,
                         float unitScale, bool reportRemovals) {
    BaWFImportGroupToBody(description, file, bodyId, nullptr, unitScale, false, removeDuplicatePositions,
                          reportRemovals);
}

void BaWFImportObjToBody(BaModelData& model, int bodyId, const BaWFObjFile& file, bool removeDuplicatePositions,
                         float unitScale, bool reportRemovals) {
    BaWFImportGroupToBody(model, file, bodyId, nullptr, unitScale, false, removeDuplicatePositions, reportRemovals);
}
