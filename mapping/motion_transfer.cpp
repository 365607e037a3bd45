// Motion conversion between mappings, transfer between models, and resampling.
#include "mapping/motion_transfer.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "mapping/anim_mapping.h"
#include "mapping/body_walk.h"
#include "mapping/frame.h"
#include "mapping/held_sys_vars.h"
#include "mapping/motion.h"
#include "mapping/pose_math.h"
#include "mapping/sys_var_limits.h"
#include "mapping/unlocked_body_map.h"
#include "modeldata/localize_geometry.h"
#include "modeldata/model_data.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"

namespace {

// These operations decide on going on by what they posted themselves, so an error an
// earlier step left on the list neither stops nor fails them.
bool errorPostedSince(const BtMessage* mark) {
    return BtGlobalMessages.head() != mark && BtHasError(BtGlobalMessages);
}

// Appends a heap frame the motion takes over; a frame whose id lies below the last one is
// inserted in id order instead. Frames produced in id order cost no copy.
void adoptInOrder(BaMotion& out, BaFrame* frame) {
    if (out.frames.count == 0) out.numSysVars = frame->count;
    if (out.frames.count == 0 || frame->frameId >= out.frames.data[out.frames.count - 1]->frameId) {
        out.frames.append(frame);  // a fresh frame: adoptFrame's look-up is not needed
        return;
    }
    out.insertFrame(*frame);
    delete frame;
}

// The frame's timecode, fraction word and tags go to the frame made from it.
void copyFrameExtras(BaFrame& to, const BaFrame& from) {
    to.masterTimecode = from.masterTimecode;
    to.masterFraction = from.masterFraction;
    to.tags = from.tags;
}

// The take's properties (its frame rate, timecode rate and whatever its file carried) go
// with its frames: they mean the same in the output, whose frames keep their times. With a
// rate factor the frame rate is that of the output's frames. A property the output already
// holds with another value stays, and the input's is named.
void carryTakeProperties(BaMotion& out, const BaMotion& in, double rateFactor = 1.0) {
    const BtStr frameRateKey("FRAME_RATE");
    for (const auto& [key, value] : in.properties) {
        BtStr carried = value;
        float rate = 0.0f;
        if (rateFactor != 1.0 && key == frameRateKey && in.getFrameRate(&rate)) {
            BaMotion rated;
            rated.setFrameRate(static_cast<float>(static_cast<double>(rate) * rateFactor));
            carried = rated.getProperty(frameRateKey);
        }
        const auto there = out.properties.find(key);
        if (there == out.properties.end())
            out.properties[key] = carried;
        else if (there->second != carried)
            BtWarning("The output motion keeps its %s \"%s\"; the input's \"%s\" is left out.", key.c_str(),
                      there->second.c_str(), carried.c_str());
    }
}

// f(id) for every variable id above 0 the chain names, DOF by DOF in chain order.
template <class F>
void forEachChainSysVar(const BaUnlockedTransformList& chain, F&& f) {
    for (int i = 0; i < chain.count; ++i) {
        const BaUnlockedTransform* t = chain.data[i];
        if (t->isSimple()) {
            int id = t->simpleSysVarId();
            if (id > 0) f(id);
        } else if (const BaSysVarComb* comb = t->sysVarComb()) {
            for (int k = 0; k < comb->sysVarIds.count; ++k)
                if (comb->sysVarIds.data[k] > 0) f(comb->sysVarIds.data[k]);
        }
    }
}

// For every variable id, whether its value ever differs from its value in the first frame,
// found in one pass over the frames. Index 0 is unused.
std::vector<char> changingSysVars(const BaMotion& motion) {
    int n = 0;
    for (int i = 0; i < motion.frames.count; ++i) n = std::max(n, motion.frames.data[i]->count);
    std::vector<char> changed(static_cast<size_t>(n) + 1, 0);
    if (motion.frames.count == 0) return changed;
    const BaFrame& first = *motion.frames.data[0];
    for (int i = 0; i < motion.frames.count; ++i) {
        const BaFrame& f = *motion.frames.data[i];
        for (int id = 1; id <= n; ++id)
            if (!(BaFrameSysVarValue(f, id) == BaFrameSysVarValue(first, id))) changed[static_cast<size_t>(id)] = 1;
    }
    return changed;
}

bool bodyHasMotion(int bodyId, const BaMapping& mapping, const std::vector<char>& changed) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    if (!map) return false;
    bool moves = false;
    forEachChainSysVar(*map, [&](int id) {
        if (static_cast<size_t>(id) < changed.size() && changed[static_cast<size_t>(id)]) moves = true;
    });
    return moves;
}

// Message texts write numbers the same whatever the process locale.
std::ostringstream messageStream() {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    return s;
}

// The bodies of a model by name, the first in id order for a name that several bear (as
// BaModelData::findBody answers), so that pairing every body costs no search per body.
class BodiesByName {
public:
    explicit BodiesByName(const BaModelData& model) {
        for (int id = 0; id < model.bodies.count; ++id)
            // A body without a name answers to none, as findBody sees it.
            if (const BaBody* b = model.bodies.data[id]; b && !b->name().isNull())
                m_bodies.emplace(b->name().c_str(), b);
    }
    const BaBody* find(const BtStr& name) const {
        auto it = m_bodies.find(name.c_str());
        return it == m_bodies.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string, const BaBody*> m_bodies;
};

const BaBody* rootBody(const BaModelData& model) {
    return model.bodies.count > 0 ? model.bodies.data[0] : nullptr;
}

// The scratch tables of a transfer: made once and refilled frame by frame, so that a frame
// allocates nothing beyond its output.
struct TransferScratch {
    BaBodyGlobalTable sourceGlobals;
    std::vector<std::pair<const BaBody*, BtCoordSystem>> pending;
};

// The transfer of one target body; G receives the body's global coordinate system at the
// target frame. False when the transfer is to stop.
bool transferBody(float scale, BaFrame& targetFrame, const BaBodyGlobalTable& sourceGlobals,
                  const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, const BaBody& body,
                  const BtCoordSystem& parentGlobal, bool matchRestPoses, BaSolveOptions options, float tolerance,
                  BtCoordSystem& global) {
    int b = body.id();
    bool inTable = b >= 0 && static_cast<size_t>(b) < context.targetMaps.size();
    const BaBody* source = inTable && static_cast<size_t>(b) < context.sourceBodies.size()
                               ? context.sourceBodies[static_cast<size_t>(b)]
                               : nullptr;
    const BaReadOnlyBodyMapWrapper view =
        inTable ? context.targetMaps[static_cast<size_t>(b)]->view() : BaReadOnlyBodyMapWrapper(nullptr, nullptr);

    // B's base times the parent's global. The reference body (id 0) is placed nowhere: it
    // contributes nothing to a global frame (as in the tables of the source's globals), so
    // its motion is carried as it is, and the bodies below it start from the identity.
    const bool reference = b == 0;
    BtCoordSystem placed;
    if (reference)
        placed = BtCoordSystem::identity;
    else
        placed.setProduct(body.baseFrame(), parentGlobal);

    const BtCoordSystem* sourceGlobal = source ? sourceGlobals.find(source->id()) : nullptr;
    if (sourceGlobal && view.map) {
        BtCoordSystem desired = *sourceGlobal;
        for (int c = 0; c < 3; ++c) desired.m[3][c] *= scale;
        if (matchRestPoses) {
            const BtCoordSystem* sr = sourceRest.find(source->id());
            const BtCoordSystem* tr = context.targetRest.find(b);
            if (sr && tr) {
                // K turns the target's rest orientation into the source's; its inverse
                // takes the source's pose back into the target's rest frame. Rests whose
                // bases carry a scale are inverted whole: a rigid inverse would keep the
                // scale on the wrong side.
                BtCoordSystem trInverse, k, kInverse;
                BaInvertBodyGlobal(trInverse, *tr);
                k.setProduct(*sr, trInverse);
                k.setOrigin(BtPoint(0.0f, 0.0f, 0.0f));
                BaInvertBodyGlobal(kInverse, k);
                desired.setProduct(kInverse, desired);
            }
        }
        BtCoordSystem placedInverse, local;
        // A base with a scale makes the placement scaled: its rigid inverse would leave the
        // scale in the local frame and move the solved origin by it.
        BaInvertBodyGlobal(placedInverse, placed);
        local.setProduct(desired, placedInverse);
        bool accurate = BaSetBodyCoordSystem(tolerance, local, targetFrame, view, nullptr, options);
        // Without the check the solver accepts every body, also chains it cannot solve exactly.
        if (!accurate && options.checkAccuracy) {
            BtError("Couldn't accurately set the position of body %s", body.name().c_str());
            if (options.failOnInaccuracy) return false;
            BtGlobalMessages.head()->setWarning();
        }
    }

    if (reference) {
        global = BtCoordSystem::identity;
    } else if (view.map) {
        BtCoordSystem motion;
        BaBodyMapCoordSystem(motion, targetFrame, view);
        global.setProduct(motion, placed);
    } else {
        global = placed;
    }
    return true;
}

// BaTransferBodyTree without recursion, on a stack kept by the caller: depth first with
// children in child order, ending at the first error posted, as the recursive form ends
// after the child that left one.
void transferTree(TransferScratch& scratch, float scale, BaFrame& targetFrame, const BaBodyGlobalTable& sourceGlobals,
                  const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, const BaBody* targetBody,
                  const BtCoordSystem& parentGlobal, bool matchRestPoses, BaSolveOptions options, float tolerance) {
    if (!targetBody) return;
    const BtMessage* mark = BtGlobalMessages.head();
    auto& pending = scratch.pending;
    pending.clear();
    pending.emplace_back(targetBody, parentGlobal);
    BtCoordSystem global;
    for (int visits = 0; !pending.empty() && visits < BaMaxBodyWalkSteps; ++visits) {
        auto [body, parent] = pending.back();
        pending.pop_back();
        if (!transferBody(scale, targetFrame, sourceGlobals, sourceRest, context, *body, parent, matchRestPoses,
                          options, tolerance, global))
            return;
        if (errorPostedSince(mark)) return;
        for (int i = body->childCount() - 1; i >= 0; --i)
            if (const BaBody* c = static_cast<const BaBody*>(body->child(i))) pending.emplace_back(c, global);
    }
}

void transferFrame(TransferScratch& scratch, float scale, BaFrame& targetFrame, const BaModelData& sourceModel,
                   const BaAnimMapping& sourceMapping, const BaFrame& sourceFrame, const BaModelData& targetModel,
                   const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, bool matchRestPoses,
                   BaSolveOptions options, float tolerance) {
    // The mapping's own by-id index serves as the table of source body maps.
    scratch.sourceGlobals.reset(sourceModel.bodies.count);
    scratch.sourceGlobals.addPosedTree(rootBody(sourceModel), sourceMapping.followedBodyMapIndex(), sourceFrame);
    transferTree(scratch, scale, targetFrame, scratch.sourceGlobals, sourceRest, context, rootBody(targetModel),
                 BtCoordSystem::identity, matchRestPoses, options, tolerance);
}

// Step 1 of the transfer: false after the first validation error (warnings let it go on).
bool validateTransfer(float scale, const BaModelData& sourceModel, const BaAnimMapping& sourceMapping,
                      const BaMotion& sourceMotion, const BaModelData& targetModel, const BaAnimMapping& targetMapping,
                      bool matchRestPoses, bool onlyBodiesWithMotion, float tolerance, bool missingBodiesAreWarnings,
                      const std::vector<char>& changed) {
    const BodiesByName targets(targetModel);
    const BaBodyMapLookup targetMapOf(targetMapping);
    for (BtListIterator<BaUnlockedBodyMap*> it(sourceMapping.bodyMaps); it; ++it) {
        int id = (*it)->bodyId;
        if (id < 0 || id >= sourceModel.bodies.count) {
            BtError("The source dof specifies a body id (%d) that doesn't exist in the source model.", id);
            return false;
        }
        const BaBody* source = sourceModel.bodies.data[id];
        if (!source) continue;
        const char* name = source->name().c_str();
        bool moves = onlyBodiesWithMotion && !sourceMotion.isEmpty() && bodyHasMotion(id, sourceMapping, changed);
        const BaBody* target = targets.find(source->name());
        if (!target) {
            if (onlyBodiesWithMotion && !moves) continue;
            BtStr text = BtStr("Body ") + name +
                         (onlyBodiesWithMotion ? " has motion in the source " : " exists in the source ") +
                         "but does not exist in the target.";
            if (missingBodiesAreWarnings) {
                BtWarning(text);
                continue;
            }
            BtError(text);
            return false;
        }
        if (!targetMapOf(target->id())) {
            if (!onlyBodiesWithMotion) {
                BtError(BtStr("Body ") + name + " is mapped in the source but is not mapped in the target.");
                return false;
            }
            if (moves) {
                BtError(BtStr("Body ") + name + " has motion in the source but is not mapped in the target.");
                return false;
            }
        }
        if (matchRestPoses) {
            BtPoint s, t;
            BaBodyBaseGlobalOrigin(s, *source);
            s *= scale;
            BaBodyBaseGlobalOrigin(t, *target);
            BtPoint d = s;
            d -= t;
            // Not within the tolerance, NaN included: an unknown origin does not match.
            if (!(d.length() <= tolerance)) {
                std::ostringstream text = messageStream();
                text << "The source body has a global position of " << s
                     << ", but the target body has a global position of " << t << "\n";
                BtError(BtStr(text.str().c_str()));
                BtError(BtStr("The origin of body ") + name +
                        " is not in the same position in the source and target models.");
                return false;
            }
        }
    }
    // A body map beyond the target's body table would index past the transfer's tables.
    for (BtListIterator<BaUnlockedBodyMap*> it(targetMapping.bodyMaps); it; ++it) {
        int id = (*it)->bodyId;
        if (id < 0 || id >= targetModel.bodies.count) {
            BtError("The target dof specifies a body id (%d) that doesn't exist in the target model.", id);
            return false;
        }
    }
    return true;
}

// One output DOF that takes the values of one input DOF: their places in the two chains.
struct CarriedDof {
    int inPos;
    int outPos;
    bool rotation;
};

// The place of each carried DOF in the turns of its chain: the k-th rotation is 2k + 1, a
// translation met after k rotations 2k. Two chains give the same pose from the same values
// when every carried DOF has the same place in both: rotations in the same order, and each
// translation on the same side of each rotation (translations alone commute).
std::vector<int> turnPlaces(const std::vector<CarriedDof>& carried, bool byInput) {
    std::vector<size_t> order(carried.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return byInput ? carried[a].inPos < carried[b].inPos : carried[a].outPos < carried[b].outPos;
    });
    std::vector<int> places(carried.size());
    int rotations = 0;
    for (size_t k : order) places[k] = carried[k].rotation ? 2 * rotations++ + 1 : 2 * rotations;
    return places;
}

// Pairs the output chain o with the input chain i for the conversion: each simple output DOF
// on a variable takes the input DOF of the same family and axis (the n-th of that axis in
// each chain, when a chain names one twice), so that a value stays on the axis it turns or
// moves along, wherever a chain's canonical order put a locked DOF. False when an output DOF
// has no such input DOF on a variable, or when the carried DOFs turn in another order in the
// two chains: the values then cannot carry the pose.
bool pairChains(const BaUnlockedBodyMap& i, const BaUnlockedBodyMap& o, const BaAnimMapping& inMapping,
                const BaAnimMapping& outMapping, std::vector<std::vector<int>>& sources) {
    if (o.count < i.count) return false;
    auto keyOf = [](const BaUnlockedTransform& t) { return std::make_pair(t.isRotation(), t.axis); };
    std::map<std::pair<bool, int>, std::vector<int>> inputsOnAxis;
    for (int p = 0; p < i.count; ++p)
        if (i.data[p]) inputsOnAxis[keyOf(*i.data[p])].push_back(p);
    std::map<std::pair<bool, int>, size_t> seen;
    std::vector<CarriedDof> carried;
    std::vector<std::pair<int, int>> feeds;  // (output id, input id)
    for (int p = 0; p < o.count; ++p) {
        if (!o.data[p]) continue;
        const auto key = keyOf(*o.data[p]);
        const size_t nth = seen[key]++;
        BaReadOnlyTransformWrapper ov(o.data[p], &outMapping.held);
        int oType = ov.effectiveType();
        if (oType != BaRotationType && oType != BaTranslationType) continue;  // combinations take nothing
        int outId = o.data[p]->simpleSysVarId();
        if (outId < 1) continue;
        const auto found = inputsOnAxis.find(key);
        if (found == inputsOnAxis.end() || nth >= found->second.size()) return false;
        const int q = found->second[nth];
        BaReadOnlyTransformWrapper iv(i.data[q], &inMapping.held);
        int inId = i.data[q]->simpleSysVarId();
        if (iv.effectiveType() != oType || inId == 0) return false;
        carried.push_back({q, p, oType == BaRotationType});
        feeds.emplace_back(outId, inId);
    }
    if (turnPlaces(carried, true) != turnPlaces(carried, false)) return false;
    // Variables beyond the output mapping's count have no place in its frames.
    for (const auto& [outId, inId] : feeds)
        if (static_cast<size_t>(outId) <= sources.size()) sources[static_cast<size_t>(outId - 1)].push_back(inId);
    return true;
}

// The name of a DOF in a warning: "rx", or its kind and axis codes when they name none.
std::string dofText(const BaUnlockedTransform& t) {
    const BtStr name = BaDofName(t.dofIndex());
    if (!name.isNull()) return name.c_str();
    return "the DOF of kind " + std::to_string(t.type) + " on axis " + std::to_string(t.axis);
}

// Whether the input DOF holds values of its own: a combination, or a simple DOF on a variable.
bool carriesValues(const BaUnlockedTransform* t) {
    return t && t->isUnlocked();
}

// Appends to items what of the input body map i the conversion leaves out, paired with the
// output body map o: the values of i that reach no variable of the output. Each DOF is paired
// as pairChains pairs it (the n-th of its family and axis in each chain).
void conversionLosses(const BaUnlockedBodyMap& i, const BaUnlockedBodyMap& o, const BaAnimMapping& outMapping,
                      int numOut, std::vector<std::string>& items) {
    auto keyOf = [](const BaUnlockedTransform& t) { return std::make_pair(t.isRotation(), t.axis); };
    std::map<std::pair<bool, int>, std::vector<int>> inputsOnAxis;
    for (int q = 0; q < i.count; ++q)
        if (i.data[q]) inputsOnAxis[keyOf(*i.data[q])].push_back(q);
    std::vector<char> paired(static_cast<size_t>(std::max(i.count, 0)), 0);
    std::map<std::pair<bool, int>, size_t> seen;
    for (int p = 0; p < o.count; ++p) {
        if (!o.data[p]) continue;
        const auto key = keyOf(*o.data[p]);
        const size_t nth = seen[key]++;
        const auto found = inputsOnAxis.find(key);
        if (found == inputsOnAxis.end() || nth >= found->second.size()) continue;
        const int q = found->second[nth];
        paired[static_cast<size_t>(q)] = 1;
        if (!carriesValues(i.data[q])) continue;
        const std::string name = dofText(*o.data[p]);
        const int type = BaReadOnlyTransformWrapper(o.data[p], &outMapping.held).effectiveType();
        if (type != BaRotationType && type != BaTranslationType) {
            items.push_back(name + (o.data[p]->isSimple() ? " (held)" : " (a combination)"));
            continue;
        }
        const int outId = o.data[p]->simpleSysVarId();
        if (outId < 1)
            items.push_back(name + " (locked)");
        else if (outId > numOut)
            items.push_back(name + " (variable " + std::to_string(outId) + ", beyond the output's " +
                            std::to_string(numOut) + ")");
    }
    // Input DOFs for which the output chain has no DOF of their family and axis at all.
    for (int q = 0; q < i.count; ++q)
        if (!paired[static_cast<size_t>(q)] && carriesValues(i.data[q]))
            items.push_back(dofText(*i.data[q]) + " (locked)");
    const char* const axes[] = {"x", "y", "z"};
    const int scales[] = {i.scaleXSysVarId, i.scaleYSysVarId, i.scaleZSysVarId};
    for (int a = 0; a < 3; ++a)
        if (scales[a] >= 1) items.push_back(std::string("scale ") + axes[a]);
    // Attribute values live in variables, which the conversion does not carry, or in the
    // frame's tags, which it copies: those are lost only where the output reads the
    // attribute from a variable instead.
    for (int a = 0; a < i.attributes.count; ++a) {
        const BaBodyMapAttribute& attribute = i.attributes.data[a];
        bool lost = attribute.sysVarId >= 1;
        if (!lost && attribute.isNumeric()) {
            const BaBodyMapAttribute* there = const_cast<BaUnlockedBodyMap&>(o).findAttribute(attribute.name);
            lost = there && there->sysVarId >= 1;
        }
        if (lost)
            items.push_back(std::string("attribute \"") + (attribute.name.isNull() ? "" : attribute.name.c_str()) +
                            "\"");
    }
}

// Whether an input body map that the output does not map holds any value.
bool holdsValues(const BaUnlockedBodyMap& i) {
    for (int q = 0; q < i.count; ++q)
        if (carriesValues(i.data[q])) return true;
    if (i.scaleXSysVarId >= 1 || i.scaleYSysVarId >= 1 || i.scaleZSysVarId >= 1) return true;
    for (int a = 0; a < i.attributes.count; ++a)
        if (i.attributes.data[a].sysVarId >= 1) return true;
    return false;
}

// One warning naming, body by body, every value of the input that the conversion leaves
// out: a DOF the output locks or drives by a combination or a held variable, a DOF on a
// variable beyond the output's count, scale and attribute variables, and a body the output
// does not map. Nothing when every value has its place.
void warnConversionLosses(const BaAnimMapping& inMapping, const BaAnimMapping& outMapping, int numOut) {
    std::string text;
    auto addBody = [&text](int bodyId, const std::vector<std::string>& items, const char* whole) {
        if (items.empty() && !whole) return;
        text += text.empty() ? " body " : "; body ";
        text += std::to_string(bodyId);
        if (whole) text += whole;
        for (size_t k = 0; k < items.size(); ++k) text += (k == 0 ? " " : ", ") + items[k];
    };
    const BaBodyMapLookup inMapOf(inMapping);
    const BaBodyMapLookup outMapOf(outMapping);
    std::vector<std::string> items;
    for (BtListIterator<BaUnlockedBodyMap*> it(outMapping.bodyMaps); it; ++it) {
        if (!*it) continue;
        const BaUnlockedBodyMap* i = inMapOf((*it)->bodyId);
        if (!i) continue;
        items.clear();
        conversionLosses(*i, **it, outMapping, numOut, items);
        addBody(int((*it)->bodyId), items, nullptr);
    }
    items.clear();
    for (BtListIterator<BaUnlockedBodyMap*> it(inMapping.bodyMaps); it; ++it)
        if (*it && inMapOf((*it)->bodyId) == *it && !outMapOf((*it)->bodyId) && holdsValues(**it))
            addBody(int((*it)->bodyId), items, " (not mapped)");
    if (!text.empty())
        BtWarning(BtStr(
            ("Values of the motion that the output mapping has no place for are left out:" + text + ".").c_str()));
}

}  // namespace

BaTransferContext BaTransferContext::build(const BaModelData& targetModel, const BaModelData& sourceModel,
                                           const BaAnimMapping& targetMapping) {
    BaTransferContext context;
    build(context, targetModel, sourceModel, targetMapping);
    return context;
}

void BaTransferContext::build(BaTransferContext& context, const BaModelData& targetModel,
                              const BaModelData& sourceModel, const BaAnimMapping& targetMapping) {
    auto& targetRest = context.targetRest;
    auto& sourceBodies = context.sourceBodies;
    auto& targetMaps = context.targetMaps;
    size_t n = static_cast<size_t>(targetModel.bodies.count);
    targetRest.reset(targetModel.bodies.count);
    sourceBodies.assign(n, nullptr);
    const BodiesByName sources(sourceModel);
    for (size_t id = 0; id < n; ++id)
        if (const BaBody* b = targetModel.bodies.data[id]) sourceBodies[id] = const_cast<BaBody*>(sources.find(b->name()));
    targetMaps.assign(n, BtWrapperPtr<BaWritableBodyMapWrapper>());
    // The held set of a mapping the transfer only reads: the entries give it in the
    // writable form callers take them in, and the transfer itself never writes through it.
    BaHeldSysVars* held = const_cast<BaHeldSysVars*>(&targetMapping.held);
    for (BtListIterator<BaUnlockedBodyMap*> it(targetMapping.bodyMaps); it; ++it) {
        int id = (*it)->bodyId;
        if (id >= 0 && static_cast<size_t>(id) < n)
            targetMaps[static_cast<size_t>(id)] = BaWritableBodyMapWrapper{*it, held};
    }
    targetRest.addRestTree(rootBody(targetModel));
}

void BaConvertMotion(BaMotion& out, const BaMotion& in, const BaAnimMapping& inMapping,
                     const BaAnimMapping& outMapping) {
    if (&out == &in) {
        // Converted frames land among the ones still to be read: convert a copy instead.
        const BaMotion source(in);
        BaConvertMotion(out, source, inMapping, outMapping);
        return;
    }
    const BtMessage* mark = BtGlobalMessages.head();
    int numOut = outMapping.numSysVars > 0 ? outMapping.numSysVars : 0;
    std::vector<std::vector<int>> sources(static_cast<size_t>(numOut));

    const BaBodyMapLookup inMapOf(inMapping);
    for (BtListIterator<BaUnlockedBodyMap*> it(outMapping.bodyMaps); it; ++it) {
        const BaUnlockedBodyMap& o = **it;
        const BaUnlockedBodyMap* i = inMapOf(o.bodyId);
        if (!i) {
            BtError("Could not find mapping for body id %d.", int(o.bodyId));
            break;
        }
        if (!pairChains(*i, o, inMapping, outMapping, sources)) {
            BtError("The body maps for body %d do not match.", int(i->bodyId));
            break;
        }
    }
    if (errorPostedSince(mark)) {
        BtError("Body mappings are incompatible.");
        BtError("Unable to convert motion.");
        return;
    }

    BtDArray<BaVar> values;
    values.setCount(numOut);
    for (int j = 0; j < numOut; ++j) values.data[j] = 0.0f;
    for (int f = 0; f < in.frames.count; ++f) {
        const BaFrame& frame = *in.frames.data[f];
        for (int j = 0; j < numOut; ++j) {
            const std::vector<int>& ids = sources[static_cast<size_t>(j)];
            if (ids.empty()) continue;
            float sum = 0.0f;
            for (int id : ids) sum += BaFrameSysVarValue(frame, id);
            values.data[j] = ids.size() == 1 ? sum : sum / static_cast<float>(ids.size());
        }
        auto* made = new BaFrame(frame.frameId, values);
        copyFrameExtras(*made, frame);
        adoptInOrder(out, made);
    }
    carryTakeProperties(out, in);
    // Only converted frames have lost anything.
    if (in.frames.count > 0) warnConversionLosses(inMapping, outMapping, numOut);
}

void BaTransferMotion(float scale, BaMotion& out, const BaModelData& sourceModel, const BaAnimMapping& sourceMapping,
                      const BaMotion& sourceMotion, const BaModelData& targetModel, const BaAnimMapping& targetMapping,
                      bool matchRestPoses, bool onlyBodiesWithMotion, BaSolveOptions options, float tolerance,
                      bool missingBodiesAreWarnings) {
    if (&out == &sourceMotion) {
        // Frames made land among the ones still to be read: transfer from a copy instead.
        const BaMotion source(sourceMotion);
        const std::unordered_set<const BaFrame*> ownFrames(out.frames.data, out.frames.data + out.frames.count);
        const BtMessage* mark = BtGlobalMessages.head();
        BaTransferMotion(scale, out, sourceModel, sourceMapping, source, targetModel, targetMapping, matchRestPoses,
                         onlyBodiesWithMotion, options, tolerance, missingBodiesAreWarnings);
        if (errorPostedSince(mark)) {
            // A transfer that stops part-way leaves the frames made so far in a motion of the
            // caller's; in the source itself they would leave it neither source nor result, so
            // they go again. The source's own frames were only looked at and keep their places.
            int kept = 0;
            for (int i = 0; i < out.frames.count; ++i) {
                BaFrame* f = out.frames.data[i];
                if (ownFrames.count(f))
                    out.frames.data[kept++] = f;
                else
                    delete f;
            }
            out.frames.setCount(kept);
        }
        return;
    }
    const BtMessage* mark = BtGlobalMessages.head();
    // Whether each variable ever changes, from one pass over the frames.
    std::vector<char> changed;
    if (onlyBodiesWithMotion) changed = changingSysVars(sourceMotion);
    if (!validateTransfer(scale, sourceModel, sourceMapping, sourceMotion, targetModel, targetMapping, matchRestPoses,
                          onlyBodiesWithMotion, tolerance, missingBodiesAreWarnings, changed) ||
        errorPostedSince(mark))
        return;

    BaBodyGlobalTable sourceRest;
    sourceRest.reset(sourceModel.bodies.count);
    sourceRest.addRestTree(rootBody(sourceModel));
    BaTransferContext context = BaTransferContext::build(targetModel, sourceModel, targetMapping);

    if (onlyBodiesWithMotion) {
        // Still leaves are not solved, so their values stay 0.
        for (size_t id = 0; id < context.targetMaps.size(); ++id) {
            const BaBody* target = targetModel.bodies.data[id];
            const BaBody* source = context.sourceBodies[id];
            if (target && context.targetMaps[id]->map && target->childCount() == 0 && source &&
                !bodyHasMotion(source->id(), sourceMapping, changed))
                context.targetMaps[id] = BtWrapperPtr<BaWritableBodyMapWrapper>();
        }
    }

    carryTakeProperties(out, sourceMotion);
    TransferScratch scratch;
    for (int f = 0; f < sourceMotion.frames.count; ++f) {
        const BaFrame& frame = *sourceMotion.frames.data[f];
        auto* made = new BaFrame(frame.frameId, targetMapping.numSysVars > 0 ? targetMapping.numSysVars : 0);
        transferFrame(scratch, scale, *made, sourceModel, sourceMapping, frame, targetModel, sourceRest, context,
                      matchRestPoses, options, tolerance);
        if (errorPostedSince(mark)) {
            delete made;
            BtError("Could not convert frame %d", frame.frameId);
            return;
        }
        copyFrameExtras(*made, frame);
        adoptInOrder(out, made);
    }
}

void BaTransferFrame(float scale, BaFrame& targetFrame, const BaModelData& sourceModel,
                     const BaAnimMapping& sourceMapping, const BaFrame& sourceFrame, const BaModelData& targetModel,
                     const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, bool matchRestPoses,
                     BaSolveOptions options, float tolerance) {
    TransferScratch scratch;
    transferFrame(scratch, scale, targetFrame, sourceModel, sourceMapping, sourceFrame, targetModel, sourceRest,
                  context, matchRestPoses, options, tolerance);
}

void BaTransferBodyTree(float scale, BaFrame& targetFrame, const BaBodyGlobalTable& sourceGlobals,
                        const BaBodyGlobalTable& sourceRest, const BaTransferContext& context, const BaBody* targetBody,
                        const BtCoordSystem& parentGlobal, bool matchRestPoses, BaSolveOptions options,
                        float tolerance) {
    TransferScratch scratch;
    transferTree(scratch, scale, targetFrame, sourceGlobals, sourceRest, context, targetBody, parentGlobal,
                 matchRestPoses, options, tolerance);
}

bool BaBodyHasMotion(int bodyId, const BaMapping& mapping, const BaMotion& motion) {
    const BaUnlockedBodyMap* map = mapping.bodyMap(bodyId);
    if (!map || motion.frames.count == 0) return false;
    std::vector<int> ids;
    forEachChainSysVar(*map, [&](int id) { ids.push_back(id); });
    const BaFrame& first = *motion.frames.data[0];
    for (int f = 0; f < motion.frames.count; ++f) {
        const BaFrame& frame = *motion.frames.data[f];
        for (int id : ids)
            if (!(BaFrameSysVarValue(frame, id) == BaFrameSysVarValue(first, id))) return true;
    }
    return false;
}

void BaResampleMotion(BaMotion& out, const BaMotion& in, float outRate, float inRate) {
    float ratio = inRate / outRate;
    if (!(std::isfinite(inRate) && inRate > 0.0f && std::isfinite(outRate) && outRate > 0.0f && std::isfinite(ratio) &&
          ratio > 0.0f)) {
        BtError("Cannot resample the motion: the frame rates must be positive and finite.");
        return;
    }
    if (in.frames.count == 0) return;
    if (&out == &in) {
        // Copies land among the frames still to be read: resample from a copy instead.
        const BaMotion source(in);
        BaResampleMotion(out, source, outRate, inRate);
        return;
    }
    int lastId = in.frames.data[in.frames.count - 1]->frameId;
    // Output ids run up to about lastId / ratio.
    if ((static_cast<double>(lastId) + 0.5) / ratio > static_cast<double>(BaMaxFrameCount) + 1.0) {
        BtError("Cannot resample the motion: it would have more than %d frames.", BaMaxFrameCount);
        return;
    }
    // The output's frames come at outRate where the input's came at inRate.
    carryTakeProperties(out, in, static_cast<double>(outRate) / static_cast<double>(inRate));
    int at = 0;  // the input ids only grow with n, so one cursor finds every frame
    for (int n = 1; n <= BaMaxFrameCount; ++n) {
        // The product in double: in single precision a take numbered from its timecode at a
        // high rate (ids past 2^23) would lose the half frames, and its output would stutter.
        double x = static_cast<double>(n) * static_cast<double>(ratio) + 0.5;
        if (x >= static_cast<double>(lastId) + 1.0) break;
        int id = static_cast<int>(x);
        if (id < 1) continue;
        while (at < in.frames.count && in.frames.data[at]->frameId < id) ++at;
        if (at == in.frames.count) break;
        if (in.frames.data[at]->frameId != id) continue;
        auto* copy = new BaFrame(*in.frames.data[at]);
        copy->frameId = n;
        adoptInOrder(out, copy);
    }
}
