// ASF scale sections to body scalings.
#include "asfamc/asf_scale_to_scalings.h"

#include "asfamc/asf_to_model.h"
#include "toolkit/message_list.h"

namespace {

// The first section holding a record of that name, and the record.
const BaAMCASFScale* findRecord(const std::vector<BaAMCASFScaleSet>& scales, const BtStr& name,
                                const BaAMCASFScaleSet** section) {
    for (const BaAMCASFScaleSet& s : scales)
        if (const BaAMCASFScale* r = s.find(name)) {
            *section = &s;
            return r;
        }
    *section = nullptr;
    return nullptr;
}

BtPoint originOf(const BaBodyObj& body) {
    const BtCoordSystem& f = body.baseFrame();
    return BtPoint(f.m[3][0], f.m[3][1], f.m[3][2]);
}

BtPoint rowTimes(const BtPoint& v, const BtMatrix3x3& m) {
    return BtPoint(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                   v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                   v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

bool compensates(int c, BaAMCASFScale::Compensation which) {
    return c == which || c == BaAMCASFScale::CompensateBoth;
}

// The walk: one scaling added to `out` for every body below body 0. A body that `out`
// already holds a scaling for keeps it (the add posts its error) and the walk goes on.
void addScalings(BaBodyScalingSet& out, const std::vector<BaAMCASFScaleSet>& scales, const BaModelData& model) {
    if (scales.empty() || model.bodies.count == 0 || !model.bodies.data[0]) return;
    struct Visit {
        const BaBodyObj* body;
        BtPoint offset;
        BtMatrix3x3 incoming;
    };
    const BaBodyObj* zero = model.bodies.data[0];
    std::vector<Visit> stack;
    for (int i = zero->childCount() - 1; i >= 0; --i)
        if (const BaBodyObj* c = zero->child(i)) stack.push_back(Visit{c, originOf(*c), BtMatrix3x3::identity});
    // A body reached twice (children lists that loop) is visited once.
    std::vector<char> seen(static_cast<size_t>(model.bodies.count), 0);
    while (!stack.empty()) {
        const Visit v = stack.back();
        stack.pop_back();
        const int id = v.body->id();
        if (id >= 0 && id < model.bodies.count) {
            if (seen[static_cast<size_t>(id)]) continue;
            seen[static_cast<size_t>(id)] = 1;
        }

        // The incoming matrix in the body's own axes: B = R·P·Rᵀ.
        BtMatrix3x3 r, rt, rp, b;
        v.body->baseFrame().getRotation(&r);
        rt.setTranspose(r);
        rp.setProduct(r, v.incoming);
        b.setProduct(rp, rt);
        const BaAMCASFScaleSet* section = nullptr;
        const BaAMCASFScale* record = findRecord(scales, v.body->name(), &section);
        if (record) record->combinedMatrix(b);

        BaBodyScaling scaling;
        scaling.bodyId = id;
        scaling.setFromMatrix(&b.m[0][0]);
        scaling.otoCorrection = v.offset;
        out.add(scaling);

        for (int i = v.body->childCount() - 1; i >= 0; --i) {
            const BaBodyObj* c = v.body->child(i);
            if (!c) continue;
            bool compensated = false;
            if (record) {
                const BaAMCASFScale* childRecord = section->find(c->name());
                compensated = compensates(record->compensation, BaAMCASFScale::CompensateChild) ||
                              (childRecord && compensates(childRecord->compensation, BaAMCASFScale::CompensateParent));
            }
            stack.push_back(Visit{c, rowTimes(originOf(*c), b), compensated ? v.incoming : b});
        }
    }
}

}  // namespace

void BaASFScaleModelToBodyScalings(BaBodyScalingSet& out, const std::vector<BaAMCASFScaleSet>& scales,
                                   const BaModelData& model) {
    out = BaBodyScalingSet();
    addScalings(out, scales, model);
}

void BaASFScaleToBodyScalings(BaBodyScalingSet& out, const std::vector<BaAMCASFScaleSet>& scales,
                              const BaASFSkeleton& skeleton) {
    if (scales.empty()) {
        out = BaBodyScalingSet();
        return;
    }
    // With sections, the scalings the caller already had stay: a body that has one gets no
    // second, with an error, and the others are added.
    BaModelData model;
    if (!BaASFSkeletonToModel(model, skeleton)) return;  // its errors stay on the list
    addScalings(out, scales, model);
}

void BaASFScaleToBodyScalings(BaBodyScalingSet& out, const BtList<BaAMCASFScaleSet>& scales,
                              const BaASFSkeleton& skeleton) {
    std::vector<BaAMCASFScaleSet> sections;
    sections.reserve(static_cast<size_t>(scales.count));
    for (BtListIterator<BaAMCASFScaleSet> it(scales); it; ++it) sections.push_back(*it);
    BaASFScaleToBodyScalings(out, sections, skeleton);
}
