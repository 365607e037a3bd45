// Scale operations, per-bone scale records and :asf-scale sections.
#include "asfamc/amc_asf_scale.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

using Op = BaAMCASFScale::ScaleOperation;

bool BaAMCASFScale::UniformFactor::differs(const Op& other) const {
    if (!other.isUniformFactor()) return true;
    return !(factor == static_cast<const UniformFactor&>(other).factor);
}

bool BaAMCASFScale::NonUniformFactor::differs(const Op& other) const {
    if (!other.isNonUniformFactor()) return true;
    const auto& o = static_cast<const NonUniformFactor&>(other);
    return !(x == o.x && y == o.y && z == o.z);
}

bool BaAMCASFScale::Direction::differs(const Op& other) const {
    if (!other.isDirection()) return true;
    const auto& o = static_cast<const Direction&>(other);
    return !(x == o.x && y == o.y && z == o.z);
}

BaAMCASFScale::BaAMCASFScale(const BaAMCASFScale& other) : name(other.name), compensation(other.compensation) {
    operations.reserve(other.operations.size());
    for (const Op* op : other.operations) operations.push_back(op ? op->clone() : nullptr);
}

BaAMCASFScale& BaAMCASFScale::operator=(const BaAMCASFScale& other) {
    if (this == &other) return *this;
    clearOperations();
    name = other.name;
    compensation = other.compensation;
    operations.reserve(other.operations.size());
    for (const Op* op : other.operations) operations.push_back(op ? op->clone() : nullptr);
    return *this;
}

BaAMCASFScale::BaAMCASFScale(BaAMCASFScale&& other) noexcept
    : name(std::move(other.name)), compensation(other.compensation), operations(std::move(other.operations)) {
    other.operations.clear();
}

BaAMCASFScale& BaAMCASFScale::operator=(BaAMCASFScale&& other) noexcept {
    if (this == &other) return *this;
    // Taken before this record's own operations are deleted.
    std::vector<ScaleOperation*> taken = std::move(other.operations);
    other.operations.clear();
    BtStr takenName = std::move(other.name);
    compensation = other.compensation;
    clearOperations();
    operations = std::move(taken);
    name = std::move(takenName);
    return *this;
}

void BaAMCASFScale::removeOperation(ScaleOperation*& op) {
    // The pointer is taken first: `op` may be an element of the list itself, which the
    // removal shifts. Such an element is not nulled afterwards, since another element
    // may then stand in its place.
    ScaleOperation* target = op;
    const bool inList = std::less_equal<const void*>()(operations.data(), &op) &&
                        std::less<const void*>()(&op, operations.data() + operations.size());
    auto it = std::remove(operations.begin(), operations.end(), target);
    bool found = it != operations.end();
    operations.erase(it, operations.end());
    // An operation the list did not hold stays with the caller, pointer and all: deleting
    // it would free what the list never owned.
    if (!found) return;
    delete target;
    if (!inList) op = nullptr;
}

void BaAMCASFScale::removeOperations(std::vector<ScaleOperation*>& ops) {
    // Copied first: `ops` may be this record's own list, which every removal shortens.
    const std::vector<ScaleOperation*> targets(ops);
    std::vector<ScaleOperation*> kept;
    std::set<const ScaleOperation*> deleted;
    for (ScaleOperation* op : targets) {
        if (deleted.count(op)) continue;  // given twice: freed by its first occurrence
        ScaleOperation* taken = op;
        removeOperation(taken);
        if (taken)
            kept.push_back(op);
        else
            deleted.insert(op);
    }
    ops = std::move(kept);
}

void BaAMCASFScale::clearOperations() {
    // The list may hold one operation twice (filled by hand): each is deleted once. The
    // vector is taken first, so that nothing reads it while its operations are freed.
    std::vector<Op*> taken = std::move(operations);
    operations.clear();
    std::sort(taken.begin(), taken.end(), std::less<Op*>());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
    for (Op* op : taken) delete op;
}

void BaAMCASFScale::combinedMatrix(BtMatrix3x3& matrix) const {
    for (const Op* op : operations) {
        if (!op) continue;  // an empty entry, left by hand, scales nothing
        if (op->isUniformFactor()) {
            float f = static_cast<const UniformFactor*>(op)->factor;
            matrix.scaleGlobal(f, f, f);
        } else if (op->isNonUniformFactor()) {
            const auto* n = static_cast<const NonUniformFactor*>(op);
            matrix.scaleGlobal(n->x, n->y, n->z);
        } else {
            const auto* d = static_cast<const Direction*>(op);
            if (d->x == 0 && d->y == 0 && d->z == 0) continue;  // no direction to scale along
            matrix.scaleAlong(BtPoint(d->x, d->y, d->z));
        }
    }
}

bool BaAMCASFScale::hasEffect() const {
    if (compensation == CompensateParent || compensation == CompensateBoth) return true;
    BtMatrix3x3 m = BtMatrix3x3::identity;
    combinedMatrix(m);
    return !m.isNear(BtMatrix3x3::identity);
}

bool BaAMCASFScale::operator==(const BaAMCASFScale& other) const {
    if (!(name == other.name) || compensation != other.compensation || operations.size() != other.operations.size())
        return false;
    for (size_t i = 0; i < operations.size(); ++i)
        if (!operations[i] || !other.operations[i]) {
            if (operations[i] != other.operations[i]) return false;  // an empty entry equals only an empty one
        } else if (operations[i]->differs(*other.operations[i])) {
            return false;
        }
    return true;
}

BaAMCASFScale* BaAMCASFScaleSet::find(const BtStr& boneName) {
    for (BaAMCASFScale& s : scales)
        if (s.name == boneName) return &s;
    return nullptr;
}

const BaAMCASFScale* BaAMCASFScaleSet::find(const BtStr& boneName) const {
    return const_cast<BaAMCASFScaleSet*>(this)->find(boneName);
}

bool BaAMCASFScaleSet::remove(const BtStr& boneName) {
    BaAMCASFScale* s = find(boneName);
    if (!s) return false;
    scales.erase(scales.begin() + (s - scales.data()));
    return true;
}

bool BaAMCASFScaleSet::hasEffect() const {
    if (!(factor == 1.0f)) return true;
    for (const BaAMCASFScale& s : scales)
        if (s.hasEffect()) return true;
    return false;
}
