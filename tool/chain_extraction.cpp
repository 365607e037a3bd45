#include "tool/chain_extraction.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "modeldata/material.h"
#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_edit.h"
#include "modeldata/model_data_walk.h"
#include "tool/operation_flow.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

void CollectChainIdPairs(std::vector<std::pair<int, int>>& idMap, BaBody* body, int& nextId) {
    // Pre-order without recursion: a chain may be a million bodies deep.
    std::vector<BaBody*> order;
    bamd::collectSubtree(body, order);
    // nextId may be a number inside idMap itself, which the growth below moves: it is read
    // and advanced before.
    int next = nextId;
    nextId += static_cast<int>(order.size());
    idMap.reserve(idMap.size() + order.size());
    for (BaBody* b : order) idMap.emplace_back(b->id(), next++);
}

void BuildChainIdMap(std::map<int, int>& idMap, BaModelData& data, int offset, BaBody* body, int& nextId) {
    if (!body) return;
    std::vector<BaBody*> order;
    bamd::collectSubtree(body, order);
    // The moves are worked out on the side and made at the end in one pass: one
    // changeBodyId per body would walk the whole model for each body. Slots and ids that
    // this call changed, over the table as it stands.
    std::unordered_map<int, BaBody*> slots;
    std::unordered_map<const BaBody*, int> ids;
    auto idOf = [&](const BaBody* b) {
        auto it = ids.find(b);
        return it == ids.end() ? b->id() : it->second;
    };
    auto holder = [&](int id) -> BaBody* {
        auto it = slots.find(id);
        if (it != slots.end()) return it->second;
        return id >= 0 && id < data.bodies.count ? data.bodies.data[id] : nullptr;
    };
    auto move = [&](BaBody* b, int from, int to) {
        slots[from] = nullptr;
        slots[to] = b;
        ids[b] = to;
    };
    // The map's new entries and the next id are kept aside and given to the caller only
    // once the model took the new ids: a refused renumbering (an id beyond the table's
    // limit) leaves the map, the next id and the model as they were, in step.
    int next = nextId;
    std::vector<std::pair<int, int>> entries;
    entries.reserve(order.size());
    for (BaBody* b : order) {
        const int cur = idOf(b);
        const int target = next++;
        if (cur == target) {
            entries.emplace_back(cur, cur);
            continue;
        }
        if (BaBody* other = holder(target)) move(other, target, target + offset);
        entries.emplace_back(cur > offset ? cur - offset : cur, target);
        move(b, cur, target);
    }
    BaBodyIdPairs pairs;
    pairs.reserve(ids.size());
    for (const auto& [b, id] : ids)
        if (b->id() != id) pairs.emplace_back(b->id(), id);
    if (!pairs.empty() && !BaChangeBodyIds(data, pairs)) return;
    for (const auto& [from, to] : entries) idMap.emplace(from, to);
    nextId = next;
}

namespace {

// The body maps of bodies that the output model does not hold leave the mapping.
void KeepMapsOfPresentBodies(BaMapping& mapping, const BaModelData& model) {
    mapping.removeBodyMapsIf([&](int id) { return id < 0 || id >= model.bodies.count || !model.bodies.data[id]; });
}

// The names of the model's materials by the id a load gives them: their place, from 1,
// among the materials the description lists (a material texture index map names that id).
std::vector<BtStr> MaterialNamesById(const BaModelData& model) {
    std::vector<BtStr> names;
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it)
        if (*it) names.push_back((*it)->name);
    return names;
}

// The output holds only the chain's materials, so the ids a load gives them are not the
// input's: each material texture index map goes to its material's id in the output, and a
// map of a material the output does not hold leaves the mapping, as the body maps of the
// bodies it does not hold do.
void CarryTextureIndexMaps(BaMapping& mapping, const std::vector<BtStr>& inputNames, const BaModelData& out) {
    const std::vector<BtStr> outputNames = MaterialNamesById(out);
    std::unordered_map<std::string, int> outputIds;
    for (size_t i = 0; i < outputNames.size(); ++i)
        outputIds.emplace(outputNames[i].isNull() ? std::string() : std::string(outputNames[i].c_str()),
                          static_cast<int>(i) + 1);
    BtList<BaMaterialTextureIndexMap> kept;
    for (BtListIterator<BaMaterialTextureIndexMap> it(mapping.materialTextureIndexMaps); it; ++it) {
        const int id = it->materialId;
        if (id < 1 || static_cast<size_t>(id) > inputNames.size()) continue;
        const BtStr& name = inputNames[static_cast<size_t>(id) - 1];
        auto found = outputIds.find(name.isNull() ? std::string() : std::string(name.c_str()));
        if (found == outputIds.end()) continue;
        BaMaterialTextureIndexMap entry = *it;
        entry.materialId = found->second;
        kept.append(entry);
    }
    mapping.materialTextureIndexMaps = kept;
}

}  // namespace

int RunExtractChain(const ExtractChainArgs& args) {
    CheckOutputsDiffer("omdl", args.omdl, "odof", args.odof);
    BaModelData& in = NewForTheRun<BaModelData>();
    in.load(args.imdl);
    EndRunOnError();

    BaMapping mapping;
    if (args.idof) {
        BaMappingLoad(mapping, BtStr(args.idof), true);
        EndRunOnError();
    }

    BaBody* start = in.findBody(args.bodyName);
    if (!start) {
        // Built as plain text: a "%" in the name is printed as it stands.
        BtError(BtStr("There is no body named \"") + args.bodyName + "\" in the input model.");
        EndRunOnError();
    }

    BaModelData& out = NewForTheRun<BaModelData>();
    in.extractChain(out, start->id(), args.globalize);
    EndRunOnError();
    // The chain's numbers are in the input's units and its normals were combined by the
    // input's rule: the new model takes both, or it would be read in other units.
    out.combineVertexNormals = in.combineVertexNormals;
    out.lengthUnits = in.lengthUnits;
    out.lengthScale = in.lengthScale;
    out.angleUnits = in.angleUnits;
    out.angleScale = in.angleScale;
    // The chain takes none of the input's lights, lighting models and muscles, and the
    // description has no record for them: the save reports them as left out.
    BaMDLeftOut leftOut = BaMDLeftOutOf(in);
    const std::vector<BtStr> inputMaterials = MaterialNamesById(in);
    // The flexible polygons, morph and bulge effects and billboard flags of the chain moved
    // with it (its save reports them); those left in the input were never part of the output.
    leftOut.flexiblePolygons = 0;
    leftOut.morphEffects = 0;
    leftOut.bulgeEffects = 0;
    leftOut.billboardFlags = 0;
    // The input has given what it had to give: it goes before the save builds its text.
    in.clear();

    // The output mapping stays to the end of the run with the models.
    BaMapping& outMapping = NewForTheRun<BaMapping>();
    outMapping = mapping;
    mapping.clear();
    if (args.idof) {
        KeepMapsOfPresentBodies(outMapping, out);
        CarryTextureIndexMaps(outMapping, inputMaterials, out);
    }

    if (args.renumberBodies && out.bodies.count > 0 && out.bodies.data[0]) {
        BaBodyIdPairs idMap;
        int nextId = 1;
        const BaBody* root = out.bodies.data[0];
        for (int i = 0; i < root->childCount(); ++i)
            CollectChainIdPairs(idMap, static_cast<BaBody*>(root->child(i)), nextId);
        BaSortBodyIdPairs(idMap);
        BaChangeBodyIds(out, idMap);
        EndRunOnError();
        // Each map goes straight to the new id of its own body, so that maps that trade
        // places (5 -> 1 while 1 -> 2) both end where their bodies went.
        if (args.idof) outMapping.changeBodyIds(idMap);
    }

    if (args.idof && args.renumberSysVars) outMapping.compactSysVars();

    // Both outputs are checked, written and only then renamed together, so that a
    // failure at any step leaves both old files as they were.
    if (args.odof) outMapping.removeLockedBodyMaps();
    CheckBothOutputsWritable(args.omdl, args.odof);
    if (args.odof) {
        BaMappingCheckWritable(outMapping);
        EndRunOnError();
    }
    BtJointCommit outputs;
    // The description is left to the end of the run with the models.
    if (out.saveV2(args.omdl, NewForTheRun<BaMDModel>())) BaMDWarnLeftOut(leftOut);
    EndRunOnError(outputs);

    if (args.odof) {
        BaMappingSave(outMapping, args.odof);
        EndRunOnError(outputs);
    }
    outputs.commit();
    EndRunOnError(outputs);
    return 0;
}
