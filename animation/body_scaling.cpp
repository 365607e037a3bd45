// Body scaling records and the set's table operations, copies, comparison and combining.
#include "animation/body_scaling.h"

#include <ostream>

#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/svd.h"

// A new record starts with ids 0, no child ids, the identity as rotation and zero scaling and
// correction. Until scaling is set, toCoordSystem of such a record gives a zero linear part, which
// maps every point onto the origin.
BaBodyScaling::BaBodyScaling() : rotation(BtMatrix3x3::identity) {}

void BaBodyScaling::setRotation(const BtMatrix3x3& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation.m[r][c] = m.m[r][c];
}

// The nine values go into the matrix storage in the order given. Only V and the singular values
// are read. U is never used, so whatever rotation m applies after scaling is not kept.
void BaBodyScaling::setFromMatrix(const float m[9]) {
    BtFloatMatrix a(3, 3);
    for (int i = 0; i < 9; ++i) a.values.data[i] = m[i];
    BtSingularValueDecomp d;
    d.compute(a, false, false, true);
    // The rows of the rotation are the right singular vectors, the columns of V.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation.m[r][c] = d.V.at(c, r);
    // The factors are stored in the order the decomposition returns them, with nothing reordered
    // here. scaling.x belongs to the first row of rotation, and so on.
    scaling = BtPoint(d.s.data[0], d.s.data[1], d.s.data[2]);
}

// The inverse comes from setInverse rather than a transpose. Worked example: with the identity
// rotation and scaling (2, 3, 1), out has the linear part diag(2, 3, 1) and no translation,
// because every factor starts from the identity.
void BaBodyScaling::toCoordSystem(BtCoordSystem& out) const {
    BtCoordSystem r = BtCoordSystem::identity;
    r.setRotation(rotation);
    BtCoordSystem inverse;
    inverse.setInverse(r);
    BtCoordSystem s = BtCoordSystem::identity;
    s.m[0][0] = scaling.x;
    s.m[1][1] = scaling.y;
    s.m[2][2] = scaling.z;
    BtCoordSystem is;
    is.setProduct(inverse, s);
    out.setProduct(is, r);
}

// Floats are compared exactly. Child ids are compared in order, so two records whose child lists
// differ only in order are unequal.
bool BaBodyScaling::operator==(const BaBodyScaling& o) const {
    if (bodyId != o.bodyId || weightedBodyId != o.weightedBodyId) return false;
    if (childBodyIds.count != o.childBodyIds.count) return false;
    for (int i = 0; i < childBodyIds.count; ++i)
        if (childBodyIds.data[i] != o.childBodyIds.data[i]) return false;
    return rotation == o.rotation && scaling.x == o.scaling.x && scaling.y == o.scaling.y && scaling.z == o.scaling.z &&
           otoCorrection.x == o.otoCorrection.x && otoCorrection.y == o.otoCorrection.y &&
           otoCorrection.z == o.otoCorrection.z;
}

// Each child id is followed by two spaces. The dump ends with "<---" and no newline, so the caller
// ends the line.
std::ostream& operator<<(std::ostream& os, const BaBodyScaling& s) {
    os << ">--- body scaling for body id = " << s.bodyId << "\n";
    os << "  weighted body id = " << s.weightedBodyId << "\n";
    os << "  rotation matrix  = ";
    BtPrintMatrix3x3(s.rotation, os);
    os << "\n";
    os << "  scaling vector   = " << s.scaling << "\n";
    os << "  oto correction   = " << s.otoCorrection << "\n";
    os << "  child bodies     = [  ";
    for (int i = 0; i < s.childBodyIds.count; ++i) os << s.childBodyIds.data[i] << "  ";
    os << "]\n<---";
    return os;
}

// ---------------------------------------------------------------------------------------

BaBodyScalingSet::BaBodyScalingSet(const BaBodyScalingSet& other) {
    *this = other;
}

// clear deletes every record still in the table.
BaBodyScalingSet::~BaBodyScalingSet() {
    clear();
}

bool BaBodyScalingSet::hasScaling(int id) const {
    return id >= 0 && id < bodyScalings.count && bodyScalings.data[id] != nullptr;
}

BaBodyScaling* BaBodyScalingSet::scaling(int id) const {
    // Callers ask hasScaling first; an id outside the table still reads nothing.
    if (id < 0 || id >= bodyScalings.count) return nullptr;
    return bodyScalings.data[id];
}

// The scan starts at the table's last slot and ignores trailing null slots. Example: slots 0 and 3
// filled in a table of 6 gives 3.
int BaBodyScalingSet::maxBodyId() const {
    // Slot 0 is not a body of its own here: a set whose only scaling is body 0 answers 0.
    for (int id = bodyScalings.count - 1; id >= 1; --id)
        if (bodyScalings.data[id] != nullptr) return id;
    return 0;
}

// The table never shrinks here, and existing slots keep their pointers.
void BaBodyScalingSet::growTable(int n) {
    if (n > bodyScalings.count) bodyScalings.setCount(n, nullptr);
}

// The range is checked before the duplicate test, so hasScaling only ever sees an id that can be
// indexed after growth. recordCount is left alone.
bool BaBodyScalingSet::add(const BaBodyScaling& s) {
    if (s.bodyId < 0 || s.bodyId > BaMaxBodyId) {
        BtError("Body id %d is outside the supported range 0 to %d.", s.bodyId, BaMaxBodyId);
        return false;
    }
    if (hasScaling(s.bodyId)) {
        BtError("There is already a body scaling for body %d.", s.bodyId);
        return false;
    }
    growTable(s.bodyId + 1);
    bodyScalings.data[s.bodyId] = new BaBodyScaling(s);
    return true;
}

// Deleting a null slot does nothing, so empty slots need no test.
void BaBodyScalingSet::clear() {
    for (int i = 0; i < bodyScalings.count; ++i) delete bodyScalings.data[i];
    bodyScalings.setCount(0);
    includes.clear();
}

// The table keeps its length, so a set emptied this way still differs in table length from a fresh
// one.
void BaBodyScalingSet::removeScaling(int bodyId) {
    if (!hasScaling(bodyId)) return;
    delete bodyScalings.data[bodyId];
    bodyScalings.data[bodyId] = nullptr;
}

// The table grows before any slot is touched, because growing may move the array. Example: oldId 2
// and newId 7 in a 3-slot table gives 8 slots, with slot 7 holding the record (now numbered 7) and
// slot 2 null.
void BaBodyScalingSet::changeBodyId(int oldId, int newId) {
    if (oldId == newId || !hasScaling(oldId) || newId < 0 || newId > BaMaxBodyId) return;
    growTable(newId + 1);
    delete bodyScalings.data[newId];
    bodyScalings.data[newId] = bodyScalings.data[oldId];
    bodyScalings.data[oldId] = nullptr;
    bodyScalings.data[newId]->bodyId = newId;
}

void BaBodyScalingSet::addInclude(const BtStr& fileName, int bodyIdOffset) {
    includes.push_back(BaBodyScalingInclude{fileName, bodyIdOffset});
}

// The guard is required: without it, clear would delete the records about to be copied. The copy
// keeps other's table length, trailing nulls included, and copies each record fresh.
BaBodyScalingSet& BaBodyScalingSet::operator=(const BaBodyScalingSet& other) {
    if (this == &other) return *this;
    clear();
    recordCount = other.recordCount;
    bodyScalings.setCount(other.bodyScalings.count, nullptr);
    for (int i = 0; i < other.bodyScalings.count; ++i)
        if (other.bodyScalings.data[i]) bodyScalings.data[i] = new BaBodyScaling(*other.bodyScalings.data[i]);
    includes = other.includes;
    return *this;
}

// Table lengths must match, so sets differing only in trailing null slots compare unequal.
bool BaBodyScalingSet::operator==(const BaBodyScalingSet& o) const {
    if (recordCount != o.recordCount || bodyScalings.count != o.bodyScalings.count) return false;
    for (int i = 0; i < bodyScalings.count; ++i) {
        const BaBodyScaling* a = bodyScalings.data[i];
        const BaBodyScaling* b = o.bodyScalings.data[i];
        if ((a == nullptr) != (b == nullptr)) return false;
        if (a && *a != *b) return false;
    }
    return includes == o.includes;
}

bool BaBodyScalingSet::combine(const BaBodyScalingSet& a, const BaBodyScalingSet& b, int bodyIdOffset) {
    // Example: a has scalings for bodies 1 to 4, so the offset is 4. A scaling of b in slot 0 then
    // lands on 4, which a already holds, and the combine is refused.
    if (bodyIdOffset < 0) bodyIdOffset = a.maxBodyId();
    // Every shifted id is checked before anything changes, so that a refused combine
    // leaves this set (which may be a or b) as it was.
    int added = 0;
    // Starting from a's last slot keeps result's table at least as long as a's.
    int largest = a.bodyScalings.count - 1;
    for (int id = 0; id < b.bodyScalings.count; ++id) {
        if (!b.bodyScalings.data[id]) continue;
        // The sum is done in 64 bits so that a large offset cannot wrap around to a small id. The
        // offset is never negative here, so shifted is never below 0.
        long long shifted = static_cast<long long>(id) + bodyIdOffset;
        if (shifted > BaMaxBodyId) {
            BtError("Body id %lld is outside the supported range 0 to %d.", shifted, BaMaxBodyId);
            return false;
        }
        if (a.hasScaling(static_cast<int>(shifted))) {
            BtError("Combining would result in two scalings for body %d", static_cast<int>(shifted));
            return false;
        }
        if (shifted > largest) largest = static_cast<int>(shifted);
        ++added;
    }
    // The result is built in a copy and assigned at the end, because this set may be a or b
    // itself.
    BaBodyScalingSet result(a);
    result.growTable(largest + 1);
    for (int id = 0; id < b.bodyScalings.count; ++id) {
        if (!b.bodyScalings.data[id]) continue;
        BaBodyScaling* copy = new BaBodyScaling(*b.bodyScalings.data[id]);
        copy->bodyId = id + bodyIdOffset;
        result.bodyScalings.data[copy->bodyId] = copy;
    }
    // added counts b's scalings, not b.recordCount. Only a's INCLUDE entries come along, through
    // the copy; b's are not carried over.
    result.recordCount = a.recordCount + added;
    *this = result;
    return true;
}
