// Changing a body's motion from another motion, with the correspondence checks.
#include "mapping/change_body_motion.h"

#include <algorithm>
#include <set>

#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/motion.h"
#include "mapping/pose_delta.h"
#include "mapping/pose_solver.h"
#include "toolkit/message_list.h"

namespace {

// A linear scan of the filter for one DOF code.
bool filterHolds(const BtArray<int>& filter, int code) {
    for (int i = 0; i < filter.count; ++i)
        if (filter.data[i] == code) return true;
    return false;
}

bool filterHoldsAllCodes(const BtArray<int>& filter) {
    // True only when every code from BaDofCodeTx to BaDofCodeRz appears in the filter.
    for (int code = BaDofCodeTx; code <= BaDofCodeRz; ++code)
        if (!filterHolds(filter, code)) return false;
    return true;
}

int dofCode(const BaUnlockedTransform& t) {
    // Translations map to their axis and rotations to 3 plus the axis, so a z rotation gives 5.
    return t.isRotation() ? 3 + t.axis : t.axis;
}

void collectUsage(BaSysVarUsageMap& usage, const BaGenericBody& body, const BaMapping& mapping,
                  const BaHeldSysVars* held, bool recursive, const BtArray<int>& filter) {
    const BaBodyMapLookup mapOf(mapping);
    BaForEachBodyInTree(body, recursive, [&](const BaGenericBody& b) {
        const BaUnlockedBodyMap* map = mapOf(b.id());
        if (!map) return;
        for (int i = 0; i < map->count; ++i) {
            const BaUnlockedTransform* t = map->data[i];
            // A simple DOF with variable 0 has nothing to record and is skipped before the filter
            // is consulted.
            if (t->isSimple() && t->simpleSysVarId() == 0) continue;
            if (!filterHolds(filter, dofCode(*t))) continue;
            BaReadOnlyTransformWrapper view(t, held);
            int id = 0;
            // When the wrapper reports a single variable, that variable gets one use with
            // coefficient 1, tagged with the DOF's order code and the body's id.
            if (view.getSimpleSysVarId(id)) {
                usage[id].push_back({id, t->orderCode(), 1.0f, b.id()});
                continue;
            }
            // Held terms fold into the constant, so only the unheld terms are uses.
            if (const BaSysVarComb* comb = t->sysVarComb()) {
                for (int k = 0; k < comb->termCount(); ++k) {
                    int termId = comb->sysVarIds.data[k];
                    if (BaIsHeld(held, termId)) continue;
                    usage[termId].push_back({termId, t->orderCode(), comb->coefficients.data[k], b.id()});
                }
            }
        }
    });
}

const char* articleAndAxis(int axis) {
    // Fills the "a%s" in the messages, so the x axis reads "an x" and the others "a y" or "a z".
    return axis == 0 ? "n x" : (axis == 1 ? " y" : " z");
}

}  // namespace

void BaAddSysVarPair(BaSysVarSources& sources, BaSysVarDestinations& destinations, int sourceId, int destinationId) {
    // Sources and destinations stay parallel: the destination list at index k belongs to source k.
    // Growing destinations to k + 1 gives the new source a list that receives its one destination
    // id.
    int k = sources.count;
    sources.append(sourceId);
    destinations.setCount(k + 1);
    destinations.data[k].append(destinationId);
}

bool BaCheckChildCounts(const BaGenericBody& sourceBody, const BaGenericBody& destinationBody, bool recursive) {
    // Without descendants there are no child counts to compare.
    if (!recursive) return true;
    bool ok = true;
    BaWalkBodyPairs(sourceBody, destinationBody, [&](const BaGenericBody& s, const BaGenericBody& d) {
        if (s.childCount() == d.childCount()) return BaWalkDescend;
        BtError("The number of children (%d) of body %s does not match the number of children (%d) of body %s.",
                s.childCount(), s.name().isNull() ? "" : s.name().c_str(), d.childCount(),
                d.name().isNull() ? "" : d.name().c_str());
        ok = false;
        // Stopping at the first mismatch reports a single error.
        return BaWalkStop;
    });
    return ok;
}

bool BaPairBodies(std::map<int, int>& pairs, const BaGenericBody& destinationBody, const BaGenericBody& sourceBody,
                  bool recursive) {
    bool ok = true;
    BaWalkBodyPairs(destinationBody, sourceBody, [&](const BaGenericBody& d, const BaGenericBody& s) {
        // Keyed by source id; emplace keeps the first pairing if a source id recurs. The pair is
        // stored before the child-count check, so a pair whose counts differ is still in the map
        // when false is returned.
        pairs.emplace(s.id(), d.id());
        if (!recursive) return BaWalkSkipChildren;
        if (d.childCount() != s.childCount()) {
            ok = false;
            return BaWalkStop;
        }
        return BaWalkDescend;
    });
    return ok;
}

void BaCollectSysVarUsage(BaSysVarUsageMap& usage, const BaGenericBody& body, const BaAnimMapping& mapping,
                          bool recursive, const BtArray<int>& filter) {
    collectUsage(usage, body, mapping, &mapping.held, recursive, filter);
}

void BaCollectSysVarUsage(BaSysVarUsageLists& usage, const BaGenericBody& body, const BaAnimMapping& mapping,
                          bool recursive, const BtArray<int>& filter) {
    BaSysVarUsageMap collected;
    collectUsage(collected, body, mapping, &mapping.held, recursive, filter);
    // Appends to the lists already in usage without clearing them.
    for (const auto& [id, uses] : collected) {
        BtList<BaSysVarUsage>& list = usage[id];
        for (const BaSysVarUsage& u : uses) list.append(u);
    }
}

bool BaMatchSysVarsByUsage(BaSysVarSources& sources, BaSysVarDestinations& destinations,
                           const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                           const BaGenericBody& sourceBody, const BaAnimMapping& sourceMapping, bool recursive,
                           const BtArray<int>& filter) {
    // No source variable counts as held: the source is read as it is.
    BaSysVarUsageMap sourceUsage, destinationUsage;
    collectUsage(sourceUsage, sourceBody, sourceMapping, nullptr, recursive, filter);
    collectUsage(destinationUsage, destinationBody, destinationMapping, &destinationMapping.held, recursive, filter);
    std::map<int, int> pairs;
    // Failing to pair the bodies fails the whole match; BaChangeBodyMotion then falls back to
    // matching by position.
    if (!BaPairBodies(pairs, destinationBody, sourceBody, recursive)) return false;

    // Destination variables by (body id, order code), so each usage finds its candidates
    // without scanning every destination usage.
    std::map<std::pair<int, int>, std::vector<std::pair<int, float>>> byBodyAndCode;
    for (const auto& [id, uses] : destinationUsage)
        for (const BaSysVarUsage& u : uses) byBodyAndCode[{u.bodyId, u.orderCode}].push_back({id, u.coefficient});

    std::set<int> used;
    std::vector<std::set<int>> ambiguous;
    // Source ids come in ascending order from the std::map. Once a source takes a destination
    // variable, used keeps that variable from later sources.
    for (const auto& [sourceId, uses] : sourceUsage) {
        std::set<int> singles;
        ambiguous.clear();
        for (const BaSysVarUsage& u : uses) {
            auto pair = pairs.find(u.bodyId);
            if (pair == pairs.end()) continue;  // a body without a partner matches nothing
            auto found = byBodyAndCode.find({pair->second, u.orderCode});
            if (found == byBodyAndCode.end()) continue;
            std::set<int> candidates;
            for (const auto& [id, coefficient] : found->second)
                if (coefficient == u.coefficient && !used.count(id)) candidates.insert(id);
            if (candidates.size() == 1)
                singles.insert(*candidates.begin());
            else if (candidates.size() > 1)
                ambiguous.push_back(std::move(candidates));
        }
        // Each ambiguous candidate set must contain exactly one of the unique picks. With picks
        // {7}, an ambiguous {7, 9} is accepted. An ambiguous {8, 9} (no pick) or {7, 9} with picks
        // {7, 9} (two picks) fails the whole match.
        for (const std::set<int>& set : ambiguous) {
            int shared = 0;
            for (int id : set) shared += singles.count(id) ? 1 : 0;
            if (shared != 1) return false;
        }
        // A source variable with no unique candidate is left unpaired, which does not fail the
        // match.
        if (singles.empty()) continue;
        used.insert(singles.begin(), singles.end());
        sources.append(sourceId);
        // Adds the destination list for the source just appended, keeping both arrays the same
        // length.
        destinations.setCount(sources.count);
        for (int id : singles) destinations.data[sources.count - 1].append(id);
    }
    return true;
}

void BaMatchSysVarsByPosition(BaSysVarSources& sources, BaSysVarDestinations& destinations,
                              const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                              const BaGenericBody& sourceBody, const BaAnimMapping& sourceMapping, bool recursive,
                              const BtArray<int>& filterArg) {
    // The filter is read through the walk, which appends to the sources: it may be them.
    const BtDArray<int> filter(filterArg);
    const BaBodyMapLookup destinationMapOf(destinationMapping), sourceMapOf(sourceMapping);
    BaWalkBodyPairs(destinationBody, sourceBody, [&](const BaGenericBody& d, const BaGenericBody& s) {
        const char* dName = d.name().isNull() ? "" : d.name().c_str();
        const char* sName = s.name().isNull() ? "" : s.name().c_str();
        const BaUnlockedBodyMap* dMap = destinationMapOf(d.id());
        const BaUnlockedBodyMap* sMap = sourceMapOf(s.id());
        // Errors are logged and only this pair's subtree is skipped; other pairs go on. The caller
        // learns of the errors through its message scope.
        if (!dMap && sMap) {
            BtError("Destination body '%s' has no transformations, but the source body '%s' does.", dName, sName);
            return BaWalkSkipChildren;
        }
        if (dMap && !sMap) {
            BtError("Source body '%s' has no transformations, but the destination body '%s' does.", sName, dName);
            return BaWalkSkipChildren;
        }
        if (dMap && sMap) {
            for (int i = 0; i < dMap->count; ++i) {
                const BaUnlockedTransform* D = dMap->data[i];
                // DOFs are paired by position in the two chains; a position past the end of the
                // source chain gets null.
                const BaUnlockedTransform* S = i < sMap->count ? sMap->data[i] : nullptr;
                bool rotation = S ? S->isRotation() : D->isRotation();
                // Source DOFs that are not a simple variable, such as combinations or variable 0,
                // are passed over without a check.
                if (S && !(S->isSimple() && S->simpleSysVarId() > 0)) continue;
                BaReadOnlyTransformWrapper dView(D, &destinationMapping.held);
                int dId = D->simpleSysVarId();
                // A shorter source chain has nothing to pair at this position.
                bool matches = S && D->type == S->type && D->axis == S->axis && !(dId > 0 && dView.isHeld(dId));
                // A different type or axis, or a held destination variable, stops this pair with
                // an error, and its children are not walked.
                if (!matches) {
                    if (rotation)
                        BtError(
                            "The transformation order for the source body '%s' and the destination body '%s' do "
                            "not match.",
                            sName, dName);
                    else
                        BtError(
                            "The transformation order for source body '%s' and destination body '%s' do not "
                            "match.",
                            sName, dName);
                    return BaWalkSkipChildren;
                }
                // The filter is consulted only after the order check, so a mismatch is reported
                // even for codes the filter leaves out.
                if (!filterHolds(filter, dofCode(*S))) continue;
                // Destination variable 0 leaves nothing to receive the value.
                if (dId == 0) {
                    BtError(rotation ? "The destination body '%s' does not have a%s rotation."
                                     : "The destination body '%s' does not have a%s translation.",
                            dName, articleAndAxis(D->axis));
                    return BaWalkSkipChildren;
                }
                BaAddSysVarPair(sources, destinations, S->simpleSysVarId(), dId);
            }
        }
        if (!recursive) return BaWalkSkipChildren;
        if (s.childCount() != d.childCount()) {
            BtError("Source body '%s' and destination body '%s' have a different number of children.", sName, dName);
            return BaWalkSkipChildren;
        }
        return BaWalkDescend;
    });
}

bool BaChangeBodyMotion(const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                        BaMotion& destinationMotion, const BaGenericBody& sourceBody,
                        const BaAnimMapping& sourceMapping, const BaMotion& sourceMotion, int destinationFirstId,
                        int destinationLastId, int sourceFirstId, bool withDescendants, const BaMotion* baseMotion,
                        int mode, const BtArray<int>* dofFilter) {
    // When source and destination are the same motion, the call is repeated with a copy of the
    // source.
    if (&sourceMotion == &destinationMotion) {
        // Frames written would be read again as source frames where the ranges overlap.
        const BaMotion source(sourceMotion);
        return BaChangeBodyMotion(destinationBody, destinationMapping, destinationMotion, sourceBody, sourceMapping,
                                  source, destinationFirstId, destinationLastId, sourceFirstId, withDescendants,
                                  baseMotion, mode, dofFilter);
    }
    BaSysVarSources sources;
    BaSysVarDestinations destinations;
    // Only the checks' own errors stop the change: one an earlier operation left on the list
    // says nothing about these bodies.
    const BtMessageScope checks;
    // Without a filter, only child counts are checked and whole poses are copied below. With one,
    // variables are matched by usage first, and by position when usage matching fails.
    if (!dofFilter) {
        BaCheckChildCounts(sourceBody, destinationBody, withDescendants);
    } else if (!BaMatchSysVarsByUsage(sources, destinations, destinationBody, destinationMapping, sourceBody,
                                      sourceMapping, withDescendants, *dofFilter)) {
        sources.clear();
        destinations.clear();
        BaMatchSysVarsByPosition(sources, destinations, destinationBody, destinationMapping, sourceBody, sourceMapping,
                                 withDescendants, *dofFilter);
    } else if (sources.count == 0 && filterHoldsAllCodes(*dofFilter)) {
        dofFilter = nullptr;  // nothing matched by variable: copy the poses instead
    }
    // Any error raised since checks was created abandons the change before a frame is written.
    if (checks.newError()) {
        const BtStr& name = destinationBody.name();
        BtError("Unable to change the motion of body '%s'%s.", name.isNull() ? "" : name.c_str(),
                withDescendants ? " and descendants" : "");
        return false;
    }

    // One scratch frame sized to the destination's variables, reused for every written frame when
    // there is a base motion.
    BaFrame scratch(1, destinationMotion.numSysVars);
    int d = destinationMotion.lowerBound(destinationFirstId);
    // lowerBound gives the first frame at or after the id. When that frame's id is not exactly the
    // first id, d moves to the end and no frame is written; the same holds for s below.
    if (d < destinationMotion.numFrames() && destinationMotion.frame(d)->frameId != destinationFirstId)
        d = destinationMotion.numFrames();
    int s = sourceMotion.lowerBound(sourceFirstId);
    if (s < sourceMotion.numFrames() && sourceMotion.frame(s)->frameId != sourceFirstId) s = sourceMotion.numFrames();
    // long long because the difference of two ints can exceed int, as with first ids 2000000000
    // and -2000000000.
    const long long shift = static_cast<long long>(destinationFirstId) - sourceFirstId;

    // Both frame lists are merged by id. With shift 10, source frame 5 targets 15: a destination
    // frame 12 advances d, while a destination frame 20 advances s.
    while (d < destinationMotion.numFrames() && s < sourceMotion.numFrames()) {
        BaFrame& D = *destinationMotion.frame(d);
        const BaFrame& S = *sourceMotion.frame(s);
        if (D.frameId > destinationLastId) break;
        long long target = S.frameId + shift;
        if (target != D.frameId) {
            if (D.frameId < target)
                ++d;
            else
                ++s;
            continue;
        }
        const BaFrame* base = baseMotion ? baseMotion->findFrame(D.frameId) : nullptr;
        // With a base motion, only destination frames whose id also has a base frame are written;
        // the others are passed over.
        if (!baseMotion || base) {
            // With a base, the values land in scratch, and BaAddBodyPoseTree combines them with
            // the base frame into D. Without one, they go straight into D.
            BaFrame& W = baseMotion ? scratch : D;
            if (!dofFilter) {
                BaCopyBodyPose(sourceBody, sourceMapping, S, destinationBody, destinationMapping, W, withDescendants);
            } else {
                for (int k = 0; k < sources.count; ++k) {
                    // Each matched source variable's value is copied to every destination variable
                    // paired with it.
                    float v = BaFrameSysVarValue(S, sources.data[k]);
                    const BtDArray<int>& to = destinations.data[k];
                    for (int j = 0; j < to.count; ++j) BaFrameSetSysVarValue(W, to.data[j], v);
                }
            }
            if (base) BaAddBodyPoseTree(D, destinationBody, destinationMapping, scratch, *base, mode, withDescendants);
        }
        ++d;
        ++s;
    }
    // True even when no frame ids matched and nothing was written.
    return true;
}
