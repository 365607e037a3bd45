// The checks after reading a model description: geometries against their bodies and
// vertex sets, blend effects against their slider groups.
#include <string_view>
#include <unordered_map>

#include "modeldata/md_model.h"
#include "modeldata/md_reader_support.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

using namespace bamd_reader;

// The vertex indices of every material group of the geometry against its vertex set
// (null when none has its name).
static bool checkReferences(const BaMDGeometry& geometry, const BaMDVertices* set, BtMessageList& list) {
    // Only material groups that are live (not deleted, with data) are checked; the first failing
    // one ends the check with its error posted.
    for (BtDLListNode* n = geometry.materialGroups.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        const BaMDMaterialGroup* group = static_cast<const BaMDMaterialGroup*>(n->data);
        if (!set) {
            // A geometry that names no vertex set has nothing to check against: no group of it is
            // checked and the check passes.
            if (geometry.vertices.isNull()) break;
            BtAddError(list, "GEOMETRY for body \"%s\" specifies a VERTICES set (%s) that does not exist.",
                       BtBriefQuote(geometry.body).c_str(), BtBriefQuote(geometry.vertices).c_str());
            return false;
        }
        // Each group judges its own indices against the number of coordinates of the set; its
        // messages go to the list before this one.
        if (!group->checkVertexIndices(set->coordinates.count, list)) {
            BtAddError(list, "Invlalid vertex in GEOMETRY for body %s.", BtBriefQuote(geometry.body).c_str());
            return false;
        }
    }
    return true;
}

// Each geometry's body must exist, unless bodies are external, and its material groups must index
// within its vertex set; the first failure posts its error and returns false.
bool BaMDModel::checkGeometries(BtMessageList& list) const {
    // Geometries mostly follow their bodies in order: each body is first looked for just
    // after the last one found, and the name index is built only when that fails.
    int nextBody = 0;
    NameIndex bodyNames;
    bool indexed = false;
    auto bodyExists = [&](const BtStr& name) {
        if (name.isNull()) return false;
        // Only the two bodies at nextBody and just after are tried. For example, with bodies A, B,
        // C and geometries for A then C, A is found at 0 (nextBody becomes 1), and C is found at 2
        // in the window 1..2.
        for (int i = nextBody; i < bodies.count && i <= nextBody + 1; ++i) {
            if (bodies.data[i] && !bodies.data[i]->name.isNull() && bodies.data[i]->name == name) {
                nextBody = i + 1;
                return true;
            }
        }
        // The index is built at most once, on the first miss of the window, and is then used for
        // every later miss; nextBody is not moved by an index hit.
        if (!indexed) {
            bodyNames.reserve(static_cast<std::size_t>(bodies.count));
            for (int i = 0; i < bodies.count; ++i)
                if (bodies.data[i]) bodyNames.add(bodies.data[i]->name);
            indexed = true;
        }
        return bodyNames.contains(name);
    };
    // The first vertex set of each name; a null name matches a geometry without VERTICES.
    BtFlatNameMap<const BaMDVertices*> sets;
    sets.reserve(static_cast<std::size_t>(vertexSets.count));
    const BaMDVertices* unnamedSet = nullptr;
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        if (!set) continue;
        if (set->name.isNull()) {
            if (!unnamedSet) unnamedSet = set;
        } else {
            sets.insert(std::string_view(set->name.c_str()), set);
        }
    }

    // The prefetch only warms the lookup; it changes no result.
    constexpr int kAhead = 8;
    for (int g = 0; g < geometries.count; ++g) {
        // The set index slot of a geometry a few places on is asked for early.
        if (g + kAhead < geometries.count)
            if (const BaMDGeometry* later = geometries.data[g + kAhead]; later && !later->vertices.isNull())
                sets.prefetch(std::string_view(later->vertices.c_str()));
        const BaMDGeometry* geometry = geometries.data[g];
        if (!geometry) continue;
        // With external bodies the body name is not checked at all, so a null body passes too.
        if (!bodiesExternal && !bodyExists(geometry->body)) {
            if (geometry->body.isNull())
                BtAddError(list, "A GEOMETRY section specifies no body name.");
            else
                BtAddError(list, "A GEOMETRY section specifies an undefined body name (%s).",
                           BtBriefQuote(geometry->body).c_str());
            return false;
        }
        const BaMDVertices* set = nullptr;
        // A geometry without VERTICES takes the first set without a name; when there is none, set
        // stays null and checkReferences passes it.
        if (geometry->vertices.isNull()) {
            set = unnamedSet;
        } else {
            if (const BaMDVertices* const* found = sets.find(std::string_view(geometry->vertices.c_str()))) set = *found;
        }
        // A named set that is not found leaves set null, which checkReferences reports as a
        // missing VERTICES set.
        if (!checkReferences(*geometry, set, list)) return false;
    }
    return true;
}

// The same check for one geometry, with a linear search for the first set whose name equals its
// VERTICES name.
bool BaMDGeometry::checkVertexReferences(const BtDArray<BaMDVertices*>& vertexSets, BtMessageList& list) const {
    const BaMDVertices* set = nullptr;
    for (int i = 0; i < vertexSets.count && !set; ++i)
        if (vertexSets.data[i] && vertexSets.data[i]->name == vertices) set = vertexSets.data[i];
    return checkReferences(*this, set, list);
}

bool BaMDModel::checkBlendSliders() const {
    // The keys view the groups' own names, so the map is valid only while sliderGroups is
    // unchanged; emplace keeps the first group of a repeated name.
    std::unordered_map<std::string_view, const BaMDSliderGroup*> groups;
    for (int i = 0; i < sliderGroups.count; ++i) {
        const BaMDSliderGroup* group = sliderGroups.data[i];
        if (group && !group->name.isNull()) groups.emplace(std::string_view(group->name.c_str()), group);
    }
    for (int i = 0; i < vertexSets.count; ++i) {
        const BaMDVertices* set = vertexSets.data[i];
        if (!set) continue;
        for (BtDLListNode* n = set->effects.blendEffects.head; n; n = n->next) {
            if (n->deleted || !n->data) continue;
            const BaMDBlendVEffects* blend = static_cast<const BaMDBlendVEffects*>(n->data);
            // A blend without a slider group is looked up as not found and fails with the same
            // message.
            auto it =
                blend->sliderGroup.isNull() ? groups.end() : groups.find(std::string_view(blend->sliderGroup.c_str()));
            if (it == groups.end()) {
                postError(BtStr("Invalid slider group '") + BtBriefQuote(blend->sliderGroup) +
                          "' used in the blend effects.");
                return false;
            }
            // The slider must be in the group found; only the first bad blend is reported.
            if (it->second->findSlider(blend->sliderName) == -1) {
                postError(BtStr("Invalid slider name '") + BtBriefQuote(blend->sliderName) +
                          "' used in the blend effects.");
                return false;
            }
        }
    }
    return true;
}
