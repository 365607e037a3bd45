#include "tool/axis_alignment.h"

#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation/anim_data.h"
#include "animation/anim_record.h"
#include "mapping/anim_mapping.h"
#include "mapping/body_global_table.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "tool/operation_flow.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"
#include "toolkit/str_util.h"

namespace {

void TurnOffset(BtPoint& p, const BtCoordSystem& m) {
    const BtPoint q = p;
    p.x = q.x * m.m[0][0] + q.y * m.m[1][0] + q.z * m.m[2][0];
    p.y = q.x * m.m[0][1] + q.y * m.m[1][1] + q.z * m.m[2][1];
    p.z = q.x * m.m[0][2] + q.y * m.m[1][2] + q.z * m.m[2][2];
}

const BtCoordSystem* CorrectionOf(const std::vector<const BtCoordSystem*>& inverses, int bodyId) {
    if (bodyId < 0 || static_cast<size_t>(bodyId) >= inverses.size()) return nullptr;
    return inverses[static_cast<size_t>(bodyId)];
}

}  // namespace

void ApplyMatrixVisitor::visit(BaVertex& vertex) {
    vertex.transform(*matrix);
    for (int i = 0; i < vertex.effects.count; ++i) {
        Ba_VertexEffect* effect = vertex.effects.data[i];
        if (!effect) continue;
        switch (effect->kind) {
            case Ba_VertexEffect::Morph:
                TurnOffset(static_cast<BaVertexMorphL1V2Effect*>(effect)->op, *matrix);
                break;
            case Ba_VertexEffect::Bulge:
                TurnOffset(static_cast<BaVertexBulgeEffect*>(effect)->bo, *matrix);
                TurnOffset(static_cast<BaVertexBulgeEffect*>(effect)->bc, *matrix);
                break;
            case Ba_VertexEffect::Blend:
                TurnOffset(static_cast<BaVertexBlendEffect*>(effect)->offset, *matrix);
                break;
            default:
                break;  // skin weights carry no direction
        }
    }
}

BtMatrix3x3 NearestSignedPermutation(const BtMatrix3x3& r) {
    BtMatrix3x3 p;
    p.setDiagonal(0.0f);
    bool rowTaken[3] = {false, false, false};
    bool colTaken[3] = {false, false, false};
    for (int step = 0; step < 3; ++step) {
        float best = -1.0f;
        int bestRow = -1, bestCol = -1;
        for (int row = 0; row < 3; ++row) {
            if (rowTaken[row]) continue;
            for (int col = 0; col < 3; ++col) {
                if (colTaken[col]) continue;
                const float a = std::fabs(r.m[row][col]);
                if (a > best) {
                    best = a;
                    bestRow = row;
                    bestCol = col;
                }
            }
        }
        // Only entries that are not numbers are never taken; what is left then stays 0.
        if (bestRow < 0) break;
        p.m[bestRow][bestCol] = r.m[bestRow][bestCol] < 0.0f ? -1.0f : 1.0f;
        rowTaken[bestRow] = true;
        colTaken[bestCol] = true;
    }
    return p;
}

BtCoordSystem AxisCorrection(const BtCoordSystem& global) {
    BtCoordSystem inverse;
    inverse.setRigidInverse(global);
    BtMatrix3x3 r;
    inverse.getRotation(&r);
    BtCoordSystem k;
    k.setRotationAndOrigin(NearestSignedPermutation(r), BtPoint(0.0f, 0.0f, 0.0f));
    return k;
}

bool AxisCorrectionUsable(const BtCoordSystem& global) {
    for (const auto& row : global.m)
        for (float v : row)
            if (!std::isfinite(v)) return false;
    BtMatrix3x3 r;
    global.getRotation(&r);
    const float det = r.determinant();
    return std::isfinite(det) && std::fabs(det) > 1e-6f;
}

std::vector<BtCoordSystem> ComputeAxisCorrections(const BaModelData& model, const BaMapping& mapping,
                                                  const BaFrame& frame) {
    std::vector<BtCoordSystem> corrections;
    ComputeAxisCorrections(model, mapping, frame, corrections);
    return corrections;
}

bool ComputeAxisCorrections(const BaModelData& model, const BaMapping& mapping, const BaFrame& frame,
                            std::vector<BtCoordSystem>& corrections) {
    const int n = model.bodies.count;
    corrections.assign(n > 0 ? static_cast<size_t>(n) : 0, BtCoordSystem::identity);
    if (n == 0 || !model.bodies.data[0]) return true;
    // The global frames from one walk down the tree, each from its parent's, instead of a
    // walk up to the root per body: a deep chain stays linear. The walk starts below the
    // reference body, so that its children start from the identity.
    BaBodyGlobalTable globals;
    globals.reset(n);
    const BaBody* root = model.bodies.data[0];
    const BtDArray<BaUnlockedBodyMap*>& index = mapping.followedBodyMapIndex();
    for (int i = 0; i < root->childCount(); ++i)
        globals.addPosedTree(static_cast<const BaBody*>(root->child(i)), index, frame);
    for (int id = 1; id < n; ++id) {
        if (!model.bodies.data[id]) continue;
        const BtCoordSystem* global = globals.find(id);
        if (!global) continue;
        // A frame that overflowed or collapsed has no nearest axes: a permutation taken from
        // it would have empty rows and flatten the body's geometry.
        if (!AxisCorrectionUsable(*global)) {
            BtError("The global frame of body \"%s\" in the motion's frame is not finite or not invertible.",
                    BtBriefQuote(model.bodies.data[id]->name()).c_str());
            return false;
        }
        corrections[static_cast<size_t>(id)] = AxisCorrection(*global);
    }
    return true;
}

void ApplyAxisCorrections(BaModelData& model, const std::vector<BtCoordSystem>& corrections) {
    const int n = model.bodies.count;
    // Kinv per body id, null where nothing changes (the root, unknown ids).
    std::vector<BtCoordSystem> inverseStore(corrections.size());
    std::vector<const BtCoordSystem*> inverses(corrections.size(), nullptr);
    for (int id = 1; id < n && static_cast<size_t>(id) < corrections.size(); ++id) {
        if (!model.bodies.data[id]) continue;
        inverseStore[static_cast<size_t>(id)].setRigidInverse(corrections[static_cast<size_t>(id)]);
        inverses[static_cast<size_t>(id)] = &inverseStore[static_cast<size_t>(id)];
    }

    // Base frames: K·B for the body, then ·Kinv of the parent. Both factors are taken from
    // the unchanged tables, so the order of the bodies does not matter.
    for (int id = 1; id < n; ++id) {
        BaBody* body = model.bodies.data[id];
        if (!body) continue;
        BtCoordSystem base = body->baseFrame();
        if (static_cast<size_t>(id) < corrections.size()) base.setProduct(corrections[static_cast<size_t>(id)], base);
        if (const BtCoordSystem* parentInverse = CorrectionOf(inverses, body->parentId()))
            base.setProduct(base, *parentInverse);
        body->setBaseCoordSystem(base);
    }

    // Geometry: one pass over every element kind.
    std::vector<ApplyMatrixVisitor> visitorStore;
    visitorStore.reserve(inverses.size());
    std::vector<BaVertexVisitor*> visitors(inverses.size(), nullptr);
    for (size_t id = 0; id < inverses.size(); ++id) {
        if (!inverses[id]) continue;
        visitorStore.emplace_back(inverses[id]);
        visitors[id] = &visitorStore.back();
    }
    BaVisitVerticesByBody(model, visitors);
    // Flexible polygons and lines are outside the visiting walk but belong to the body
    // all the same; left alone they would stay behind in the turned frame.
    auto turnList = [&](auto& elements) {
        for (auto* e : elements) {
            if (!e) continue;
            const BtCoordSystem* m = CorrectionOf(inverses, e->bodyId);
            if (!m) continue;
            ApplyMatrixVisitor visitor(m);
            for (int i = 0; i < e->vertices.count; ++i) visitor.visit(e->vertices.data[i]);
        }
    };
    turnList(model.flexiblePolygons);
    turnList(model.lines);
    for (BaBone* bone : model.bones) {
        if (!bone) continue;
        const BtCoordSystem* m = CorrectionOf(inverses, bone->bodyId);
        if (!m) continue;
        bone->start *= *m;
        bone->end *= *m;
    }
}

namespace {

// "the z rotation of body hand, now about its y axis, on variable 10": a degree of freedom
// named as the model's body and the mapping's axis and variables give it.
BtStr DescribeReversedDof(const BaUnlockedTransform& dof, const BaBody& body, int newAxis) {
    static const char* const kAxes[3] = {"x", "y", "z"};
    const int oldAxis = dof.axis >= 0 && dof.axis <= 2 ? dof.axis : 0;
    const bool rotation = dof.isRotation();
    BtStr text = BtStr("the ") + kAxes[oldAxis] + (rotation ? " rotation" : " translation") + " of body " +
                 body.name() + (rotation ? ", now about its " : ", now along its ") + kAxes[newAxis] + " axis";
    const BtDArray<int> ids = dof.sysVarIds();
    if (ids.count == 0) return text + ", on a constant";
    text = text + (ids.count == 1 ? ", on variable " : ", on variables ");
    for (int i = 0; i < ids.count; ++i) {
        if (i > 0) text = text + (i + 1 == ids.count ? " and " : ", ");
        text.appendFormat("%d", ids.data[i]);
    }
    return text;
}

}  // namespace

bool RemapMappingAxes(BaMapping& mapping, const BaModelData& model, const std::vector<BtCoordSystem>& corrections) {
    std::vector<BtStr> reversed;
    return RemapMappingAxes(mapping, model, corrections, reversed);
}

bool RemapMappingAxes(BaMapping& mapping, const BaModelData& model, const std::vector<BtCoordSystem>& corrections,
                      std::vector<BtStr>& reversed) {
    reversed.clear();
    std::vector<BtStr> found;
    // The new axes are all found and checked before any is stored: a refused mapping
    // stays as it was.
    std::vector<std::pair<BaUnlockedTransform*, int>> newAxes;
    std::unordered_map<int, int> signs;
    const int n = model.bodies.count;
    for (int id = 1; id < n; ++id) {
        if (!model.bodies.data[id] || static_cast<size_t>(id) >= corrections.size()) continue;
        BaUnlockedBodyMap* map = mapping.bodyMap(id);
        if (!map) continue;
        const BtCoordSystem& k = corrections[static_cast<size_t>(id)];
        for (int t = 0; t < map->count; ++t) {
            BaUnlockedTransform* dof = map->data[t];
            if (!dof) continue;
            const int a = dof->axis >= 0 && dof->axis <= 2 ? dof->axis : 0;
            int axis = 0;
            bool flipped = false;
            for (int row = 0; row < 3; ++row) {
                if (k.m[row][a] != 0.0f) {
                    axis = row;
                    flipped = k.m[row][a] < 0.0f;
                    break;
                }
            }
            newAxes.emplace_back(dof, axis);
            // A locked one moves nothing whichever way it points.
            if (flipped && dof->isUnlocked()) found.push_back(DescribeReversedDof(*dof, *model.bodies.data[id], axis));
            const BtDArray<int> ids = dof->sysVarIds();
            for (int i = 0; i < ids.count; ++i) {
                const int sign = flipped ? -1 : 1;
                auto [it, fresh] = signs.emplace(ids.data[i], sign);
                if (fresh || it->second == sign) continue;
                BtError("Unable to create equivalent mapping.\n");
                BtStr text;
                text.format("Variable %d is used by multiple transforms in a way that will not work with the new axes.",
                            ids.data[i]);
                BtError(text);
                return false;
            }
        }
    }
    for (const auto& [dof, axis] : newAxes) dof->axis = axis;
    reversed = std::move(found);
    return true;
}

void WarnReversedAxes(const std::vector<BtStr>& reversed) {
    if (reversed.empty()) return;
    BtStr text;
    text.format("The output mapping turns or moves %d degrees of freedom the other way for the same values (a "
                "pose of the input motion matches the input only where they are 0): ",
                static_cast<int>(reversed.size()));
    for (size_t i = 0; i < reversed.size(); ++i) text = text + (i > 0 ? "; " : "") + reversed[i];
    text = text + ".";
    // Built as plain text: a "%" in a body name is printed as it stands.
    BtWarning(text);
}

bool AlignBodyFrames(BaModelData& model, BaMapping& mapping, const BaMotion& motion) {
    std::vector<BtStr> reversed;
    return AlignBodyFrames(model, mapping, motion, reversed);
}

bool AlignBodyFrames(BaModelData& model, BaMapping& mapping, const BaMotion& motion, std::vector<BtStr>& reversed) {
    reversed.clear();
    // No frame at all is refused with the same text as several frames.
    if (motion.numFrames() != 1) {
        BtError("Motion contains more than one frame.");
        return false;
    }
    if (mapping.numSysVars > motion.numSysVars) {
        BtError("The mapping has more system variables than the motion.");
        return false;
    }
    std::vector<BtCoordSystem> corrections;
    if (!ComputeAxisCorrections(model, mapping, *motion.frame(0), corrections)) return false;
    // The mapping first: it reads of the model only which bodies exist, and a mapping it
    // refuses leaves the model unturned as well.
    if (!RemapMappingAxes(mapping, model, corrections, reversed)) return false;
    ApplyAxisCorrections(model, corrections);
    return true;
}

int RunAutoGs(const AutoGsArgs& args) {
    CheckOutputsDiffer("omdl", args.omdl, "odof", args.odof);
    BaAnimData composition;
    composition.setModelFile(args.imdl);
    composition.setMappingFile(args.idof);
    composition.setMotionFile(args.ibmo);
    // The run takes the loaded data over and lets the record go, which leaves them alone.
    // The model is left to the end of the process: freeing it element by element would
    // cost a good part of the run.
    BaModelData* model = nullptr;
    BaAnimMapping* mapping = nullptr;
    BaMotion* motion = nullptr;
    {
        BaAnimRecord record;
        record.load(composition, true, true, nullptr, nullptr);
        EndRunOnError();
        model = static_cast<BaModelData*>(KeepToProcessEnd(record.modelData));
        mapping = record.mapping;
        motion = record.motion;
    }
    if (!model || !mapping || !motion) {
        // A composition path that names nothing loads nothing, without an error of its own.
        BtError("The model, the mapping and the motion are all needed.");
        delete mapping;
        delete motion;
        EndRunOnError();
    }

    std::unique_ptr<BaAnimMapping> aligned;
    std::vector<BtStr> reversed;
    {
        // Only the aligned mapping and the model are needed after this: the loaded mapping,
        // the working copy and the motion go before the save builds its text.
        BaMapping working(*mapping);
        AlignBodyFrames(*model, working, *motion, reversed);
        aligned = std::make_unique<BaAnimMapping>(working);
    }
    delete mapping;
    delete motion;
    // The checks and the remapping end the run here, before anything is written.
    EndRunOnError();

    // Both outputs are checked, written and only then renamed together, so that a
    // failure at any step leaves both old files as they were.
    CheckBothOutputsWritable(args.omdl, args.odof);
    if (args.odof) {
        BaMappingCheckWritable(*aligned);
        EndRunOnError();
    }
    BtJointCommit outputs;
    // The mapping is written first and freed: the model's text, built next, is the largest
    // the run holds, and it does not need the mapping beside it.
    if (args.odof) {
        BaMappingSave(*aligned, args.odof);
        EndRunOnError(outputs);
    }
    aligned.reset();
    model->saveV2(args.omdl, NewForTheRun<BaMDModel>());
    EndRunOnError(outputs);
    outputs.commit();
    EndRunOnError(outputs);
    // Named once the mapping that holds them is written.
    if (args.odof) {
        WarnReversedAxes(reversed);
        EndRunOnError();
    }
    return 0;
}
