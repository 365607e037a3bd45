// AMC header life cycle, copying and editing; the effective units of a motion.
#include "asfamc/amc_header.h"

#include <cmath>

#include "toolkit/rotation.h"

// Builds the effective units from the skeleton's units and the header's own units through the
// constructor that takes both unit sets.
BaAMCEffectiveUnits::BaAMCEffectiveUnits(const BaASFSkeleton& skeleton, const BaAMCHeader& header)
    : BaAMCEffectiveUnits(skeleton.units, header.units) {}

BaAMCRotateOffset::BaAMCRotateOffset(const BaAMCRotateOffset& o) : angles(o.angles), name(o.name) {
    // The order array comes from the member initializer, not from the source. Only the source's
    // first three entries are copied, and positions past its count read 0: a source order {3,1} of
    // count 2 gives {3,1,0}.
    for (int i = 0; i < 3; ++i) order.data[i] = i < o.order.count ? o.order.data[i] : 0;
}

BaAMCRotateOffset& BaAMCRotateOffset::operator=(const BaAMCRotateOffset& o) {
    // Through a copy: `o` may be this offset.
    const BaAMCRotateOffset copy(o);
    angles = copy.angles;
    name = copy.name;
    // The copy always holds exactly three entries, so this order is resized to three before they
    // are written, whatever length it had been edited to.
    order.setCount(3);
    for (int i = 0; i < 3; ++i) order.data[i] = copy.order.data[i];
    return *this;
}

bool BaAMCRotateOffset::operator==(const BaAMCRotateOffset& o) const {
    // Angles are compared exactly, so a NaN angle makes an offset unequal to itself. Order lengths
    // are checked before any entry is read.
    if (!(angles.x == o.angles.x && angles.y == o.angles.y && angles.z == o.angles.z && name == o.name)) return false;
    if (order.count != o.order.count) return false;
    for (int i = 0; i < order.count; ++i)
        if (order.data[i] != o.order.data[i]) return false;
    return true;
}

// Only the three units are set here; every other field keeps its member default.
BaAMCHeader::BaAMCHeader(const BaASFUnit& mass, const BaASFUnit& length, const BaASFUnit& angle) {
    units.mass = mass;
    units.length = length;
    units.angle = angle;
}

// The members are default-initialized first, so when copyFrom deletes this header's constants it
// finds empty lists.
BaAMCHeader::BaAMCHeader(const BaAMCHeader& other) {
    copyFrom(other);
}

BaAMCHeader& BaAMCHeader::operator=(const BaAMCHeader& other) {
    // The self-check is needed because copyFrom deletes this header's constants before cloning the
    // other's; on self-assignment it would clone objects it had just deleted.
    if (this != &other) copyFrom(other);
    return *this;
}

BaAMCHeader::~BaAMCHeader() {
    clear();
    // clear leaves the tag alone, so the destructor zeroes it here. A destroyed header then no
    // longer carries kLiveTag.
    tag = 0;
}

// Restores the same values as the member initializers; the owned constants and overrides are
// deleted through their helpers.
void BaAMCHeader::clear() {
    comments.setNull();
    version = 1.1f;
    name.setNull();
    documentation.setNull();
    asfPath.setNull();
    asfReferenceText.setNull();
    samplesPerSecond = -1.0f;
    sampleOffset = 0;
    startFrameUnknown = true;
    startFrame = 0;
    endFrame = 0;
    endFrameUnknown = true;
    frameRate = 0;
    units = BaASFUnits();
    effectiveUnits.reset();
    dataFormat = FullySpecified;
    timecodeSpecs.clear();
    asfSkeleton.reset();
    referenceSkeleton.reset();
    baseDirectory.setNull();
    scales.clear();
    asfScales.clear();
    translateOffsets.clear();
    rotateOffsets.clear();
    deleteConstants();
    deleteConstantOverrides();
}

// A deep copy. Both skeletons, the effective units and every constant are duplicated, so the two
// headers share no owned object; the lists are copied by value.
void BaAMCHeader::copyFrom(const BaAMCHeader& o) {
    comments = o.comments;
    version = o.version;
    name = o.name;
    documentation = o.documentation;
    asfPath = o.asfPath;
    asfReferenceText = o.asfReferenceText;
    samplesPerSecond = o.samplesPerSecond;
    sampleOffset = o.sampleOffset;
    startFrameUnknown = o.startFrameUnknown;
    startFrame = o.startFrame;
    endFrame = o.endFrame;
    endFrameUnknown = o.endFrameUnknown;
    frameRate = o.frameRate;
    units = o.units;
    dataFormat = o.dataFormat;
    timecodeSpecs = o.timecodeSpecs;
    asfSkeleton.reset(o.asfSkeleton ? new BaASFSkeleton(*o.asfSkeleton) : nullptr);
    referenceSkeleton.reset(o.referenceSkeleton ? new BaASFSkeleton(*o.referenceSkeleton) : nullptr);
    baseDirectory = o.baseDirectory;
    effectiveUnits.reset(o.effectiveUnits ? new BaAMCEffectiveUnits(*o.effectiveUnits) : nullptr);
    scales = o.scales;
    asfScales = o.asfScales;
    translateOffsets = o.translateOffsets;
    rotateOffsets = o.rotateOffsets;
    // This header's existing constants go first, so the lists end with just the clones of `o`'s
    // entries.
    deleteConstants();
    deleteConstantOverrides();
    constants.reserve(o.constants.size());
    for (const BaAMCConstant* c : o.constants) constants.push_back(c->clone());
    constantOverrides.reserve(o.constantOverrides.size());
    for (const BaAMCConstant* c : o.constantOverrides) constantOverrides.push_back(c->clone());
}

void BaAMCHeader::setInfo(const BaAMCInfo& info) {
    documentation = info.documentation;
    // If both ends are unknown, the frame rate is zeroed along with both frames.
    if (info.startFrameUnknown && info.endFrameUnknown) {
        startFrameUnknown = endFrameUnknown = true;
        startFrame = endFrame = frameRate = 0;
    } else if (info.startFrameUnknown) {
        startFrameUnknown = true;
        endFrameUnknown = false;
        endFrame = info.endFrame;
        frameRate = info.frameRate;
    } else {
        startFrameUnknown = false;
        startFrame = info.startFrame;
        endFrameUnknown = info.endFrameUnknown;
        // A known start with an unknown end keeps the old endFrame. For example, info {start 10
        // known, end unknown, rate 30} sets startFrame 10 and frameRate 30 and leaves endFrame as
        // it was.
        if (!info.endFrameUnknown) endFrame = info.endFrame;
        frameRate = info.frameRate;
    }
}

// Unknown frames are reported as 0 and a negative frame rate is clamped to 0, so the stored
// default of -1 never reaches `info`.
void BaAMCHeader::getInfo(BaAMCInfo& info) const {
    info.documentation = documentation;
    info.startFrameUnknown = startFrameUnknown;
    info.startFrame = startFrameUnknown ? 0 : startFrame;
    info.endFrameUnknown = endFrameUnknown;
    info.endFrame = endFrameUnknown ? 0 : endFrame;
    info.frameRate = frameRate < 0 ? 0 : frameRate;
}

namespace {

// Returns the first element whose name matches, or nullptr; with std::list the pointer stays valid
// while other elements change.
template <class List>
auto findNamed(List& list, const BtStr& name) -> decltype(&list.front()) {
    for (auto& e : list)
        if (e.name == name) return &e;
    return nullptr;
}

// Removes only the first match; later duplicates of the name stay.
template <class List>
bool removeNamed(List& list, const BtStr& name) {
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->name == name) {
            list.erase(it);
            return true;
        }
    return false;
}

// An absolute tolerance: 1.00005 counts as 1, but 1.0002 does not.
bool near1e4(float a, float b) {
    return std::fabs(a - b) <= 1e-4f;
}

const BtPoint kZero(0, 0, 0);

// Three axis numbers (1 x, 2 y, 3 z), each once: a rotation order the Euler conversions take.
bool threeAxes(const BtArray<int>& order) {
    // Orders shorter than three or without storage are rejected. `seen` is indexed by axis number
    // 1 to 3, so {1,3,2} passes while {1,1,3} and {0,2,3} fail. Entries past the third are not
    // looked at.
    if (order.count < 3 || !order.data) return false;
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) {
        const int a = order.data[i];
        if (a < 1 || a > 3 || seen[a]) return false;
        seen[a] = true;
    }
    return true;
}

}  // namespace

// The index counts positions in list order, and the first stream with the name wins.
BaAMCTimecodeSpec* BaAMCHeader::findTimecodeSpec(const BtStr& n, int* index) {
    int i = 0;
    for (BaAMCTimecodeSpec& t : timecodeSpecs) {
        if (t.name == n) {
            if (index) *index = i;
            return &t;
        }
        ++i;
    }
    if (index) *index = -1;
    return nullptr;
}

const BaAMCTimecodeSpec* BaAMCHeader::findTimecodeSpec(const BtStr& n, int* index) const {
    // The non-const search changes nothing, so casting away const here only reuses it.
    return const_cast<BaAMCHeader*>(this)->findTimecodeSpec(n, index);
}

void BaAMCHeader::removeTimecodeSpec(const BtStr& n) {
    // Only the first stream of that name is removed.
    removeNamed(timecodeSpecs, n);
}

BaAMCNamedScale* BaAMCHeader::findScale(const BtStr& n) {
    return findNamed(scales, n);
}
bool BaAMCHeader::removeScale(const BtStr& n) {
    return removeNamed(scales, n);
}

bool BaAMCHeader::setGlobalScale(float factor) {
    if (version < 2.1f) return false;
    BaAMCNamedScale* g = findScale(BtStr());
    if (!g) {
        // A new entry is compared with 1 exactly, unlike the tolerance used below: 1.00005 with no
        // global entry adds one.
        if (factor == 1.0f) return false;
        scales.push_back({factor, BtStr()});
        return true;
    }
    // A factor near 1 removes the global entry. If the entry is itself near 1, it stays and the
    // answer is false.
    if (near1e4(factor, 1.0f)) {
        if (near1e4(g->factor, 1.0f)) return false;
        removeScale(BtStr());
        return true;
    }
    if (near1e4(g->factor, factor)) return false;
    g->factor = factor;
    return true;
}

BaAMCTranslateOffset* BaAMCHeader::findTranslateOffset(const BtStr& n) {
    return findNamed(translateOffsets, n);
}
BaAMCRotateOffset* BaAMCHeader::findRotateOffset(const BtStr& n) {
    return findNamed(rotateOffsets, n);
}
bool BaAMCHeader::removeTranslateOffset(const BtStr& n) {
    return removeNamed(translateOffsets, n);
}
bool BaAMCHeader::removeRotateOffset(const BtStr& n) {
    return removeNamed(rotateOffsets, n);
}

bool BaAMCHeader::setGlobalTranslateOffset(const BtPoint& offset) {
    if (version < 2.1f) return false;
    // The offset is stored in the motion's length unit, which must be known.
    if (!effectiveUnits || effectiveUnits->length.code == 0) {
        BtError("The global translate offset needs the motion's effective length unit.");
        return false;
    }
    const BaASFUnit& u = effectiveUnits->length;
    // Each inch value is turned into the effective length unit before any comparison, so closeness
    // is judged in stored units.
    BtPoint v(u.fromInches(offset.x), u.fromInches(offset.y), u.fromInches(offset.z));
    BaAMCTranslateOffset* g = findTranslateOffset(BtStr());
    if (g) {
        if (v.isClose(kZero)) {
            // A near-zero entry stays, and the answer is false: the header is unchanged, as
            // the rotate offset and the scale setters leave theirs.
            if (g->offset.isClose(kZero)) return false;
            removeTranslateOffset(BtStr());
            return true;
        }
        if (g->offset.isClose(v)) return false;
        g->offset = v;
        return true;
    }
    if (v.isClose(kZero)) return false;
    BaAMCTranslateOffset e;
    e.offset = v;
    translateOffsets.push_back(e);
    return true;
}

bool BaAMCHeader::setGlobalRotateOffset(const BtPoint& angles, const BtArray<int>& order) {
    if (version < 2.1f) return false;
    if (!effectiveUnits || effectiveUnits->angle.code == 0) {
        BtError("The global rotate offset needs the motion's effective angle unit.");
        return false;
    }
    if (!threeAxes(order)) {
        BtError("The global rotate offset needs a rotation order of three axes.");
        return false;
    }
    const BaASFUnit& u = effectiveUnits->angle;
    // c is the unit's factor, or its reciprocal when the unit divides. Angles are divided by c,
    // and for code 1 they are then multiplied by 57.295776, degrees per radian. With multiply,
    // factor 2 and code 1, an angle of 1 becomes 0.5 × 57.295776 ≈ 28.65.
    float c = u.multiply ? u.factor : 1.0f / u.factor;
    auto convert = [&](const BtPoint& a) {
        BtPoint r(a.x / c, a.y / c, a.z / c);
        if (u.code == 1) r = r * 57.295776f;
        return r;
    };
    BaAMCRotateOffset* g = findRotateOffset(BtStr());
    if (g) {
        // The zero test uses the given angles, before any conversion.
        if (angles.isClose(kZero)) {
            if (g->angles.isClose(kZero)) return false;
            removeRotateOffset(BtStr());
            return true;
        }
        // Orders are compared entry by entry over the given order's length.
        bool same = g->order.count == order.count;
        for (int i = 0; same && i < order.count; ++i) same = g->order.data[i] == order.data[i];
        BtPoint v;
        if (same) {
            v = convert(angles);
        } else if (!threeAxes(g->order)) {
            // An entry whose order was edited into no rotation order cannot have the rotation
            // re-expressed in it: it takes the given order, as a new entry would.
            v = convert(angles);
            BtArray<int> given(3, 0);
            for (int i = 0; i < 3; ++i) given.data[i] = order.data[i];
            g->angles = v;
            g->order = given;
            return true;
        } else {
            // The same rotation re-expressed in the entry's own order.
            int from[3] = {order.data[2], order.data[1], order.data[0]};
            int to[3] = {g->order.data[2], g->order.data[1], g->order.data[0]};
            float a[3] = {angles.x, angles.y, angles.z};
            BtMatrix3x3 m;
            BtEulerToMatrix3x3(&m, a, from);
            float e[3];
            BtMatrix3x3ToEuler(e, to, m);
            v = convert(BtPoint(e[0], e[1], e[2]));
        }
        // Closeness is judged after conversion into stored units.
        if (g->angles.isClose(v)) return false;
        g->angles = v;
        return true;
    }
    if (angles.isClose(kZero)) return false;
    BaAMCRotateOffset e;
    e.angles = convert(angles);
    // The default constructor's {1,2,3} is overwritten by the given order, which threeAxes has
    // already checked.
    for (int i = 0; i < 3; ++i) e.order.data[i] = order.data[i];
    rotateOffsets.push_back(e);
    return true;
}

BaAMCASFScaleSet* BaAMCHeader::findASFScaleSet(const BtStr& n) {
    return findNamed(asfScales, n);
}

const BaAMCASFScaleSet* BaAMCHeader::findASFScaleSet(const BtStr& n) const {
    return const_cast<BaAMCHeader*>(this)->findASFScaleSet(n);
}

// Returns the first section whose records include the bone.
BaAMCASFScaleSet* BaAMCHeader::findASFScaleSetOf(const BtStr& boneName) {
    for (BaAMCASFScaleSet& s : asfScales)
        if (s.find(boneName)) return &s;
    return nullptr;
}

// Counts records whether or not they change anything; hasEffectiveASFScales below asks each
// section whether it has an effect.
bool BaAMCHeader::hasASFScaleEntries() const {
    for (const BaAMCASFScaleSet& s : asfScales)
        if (!s.scales.empty()) return true;
    return false;
}

bool BaAMCHeader::hasEffectiveASFScales() const {
    for (const BaAMCASFScaleSet& s : asfScales)
        if (s.hasEffect()) return true;
    return false;
}

bool BaAMCHeader::removeASFScaleSet(const BtStr& name) {
    // A copy of the name: it may be the section's own, which adding the unnamed section moves.
    const BtStr n = name;
    BaAMCASFScaleSet* s = findASFScaleSet(n);
    if (!s) return false;
    if (!s->scales.empty()) {
        // The unnamed section with records is kept and only its factor returns to 1. An empty
        // section, named or not, falls through and is removed.
        if (n.isNull()) {
            s->factor = 1.0f;
            return true;
        }
        // The records move with their operations, so an operation held from one stays.
        std::vector<BaAMCASFScale> moved = std::move(s->scales);
        // Clearing after the move leaves the emptied vector in a known empty state before the
        // section is erased.
        s->scales.clear();
        // The unnamed section is created on demand. Appending to a std::list leaves `s` and the
        // other elements in place.
        if (!defaultASFScaleSet()) asfScales.push_back(BaAMCASFScaleSet());
        BaAMCASFScaleSet* u = defaultASFScaleSet();
        for (BaAMCASFScale& r : moved) u->scales.push_back(std::move(r));
    }
    // The name copy made above is still intact here even if the section's own name has gone.
    removeNamed(asfScales, n);
    return true;
}

void BaAMCHeader::rename(const BtAffixRule& rule) {
    // Timecode bones and record names are always renamed. Null names (the global entries and the
    // unnamed section) are left null.
    for (BaAMCTimecodeSpec& t : timecodeSpecs)
        for (BtStr& b : t.bones) b = rule.apply(b);
    for (BaAMCNamedScale& s : scales)
        if (!s.name.isNull()) s.name = rule.apply(s.name);
    for (BaAMCASFScaleSet& set : asfScales) {
        if (!set.name.isNull()) set.name = rule.apply(set.name);
        for (BaAMCASFScale& r : set.scales) r.name = rule.apply(r.name);
    }
    for (BaAMCTranslateOffset& t : translateOffsets)
        if (!t.name.isNull()) t.name = rule.apply(t.name);
    for (BaAMCRotateOffset& r : rotateOffsets)
        if (!r.name.isNull()) r.name = rule.apply(r.name);
}
