// Field-by-field comparison of two AMC headers: which parts differ, and whether the only
// differences are list entries that change nothing.
#include "asfamc/amc_header.h"

namespace {

using Diff = BaAMCHeader::Difference;

// Two units match only when factor, multiply flag and code are all equal; the factor is compared
// exactly, with no tolerance.
bool sameUnit(const BaASFUnit& a, const BaASFUnit& b) {
    return a.factor == b.factor && a.multiply == b.multiply && a.code == b.code;
}

// The units differ as soon as any one of mass, length or angle does.
bool sameUnits(const BaASFUnits& a, const BaASFUnits& b) {
    return sameUnit(a.mass, b.mass) && sameUnit(a.length, b.length) && sameUnit(a.angle, b.angle);
}

bool sameFrameRange(const BaAMCHeader& a, const BaAMCHeader& b) {
    // The stored numbers count even when they are marked unknown: such headers still
    // hold different values.
    return a.frameRate == b.frameRate && a.endFrameUnknown == b.endFrameUnknown && a.startFrame == b.startFrame &&
           a.startFrameUnknown == b.startFrameUnknown && a.endFrame == b.endFrame;
}

bool sameTimecodeSpec(const BaAMCTimecodeSpec& a, const BaAMCTimecodeSpec& b) {
    // The rate is compared even when unknown, like the frame range.
    if (a.name != b.name || a.rateUnknown != b.rateUnknown || a.rate != b.rate ||
        a.dropFrameUnknown != b.dropFrameUnknown || a.dropFrame != b.dropFrame || a.bones.size() != b.bones.size())
        return false;
    // Bones are compared position by position, so the same bones in another order make the specs
    // differ.
    for (size_t i = 0; i < a.bones.size(); ++i)
        if (a.bones[i] != b.bones[i]) return false;
    return true;
}

// Pairs entries by position after a size check, so the same entries in another order count as a
// difference. It works for any container with size, begin and end, given a comparison that takes
// one element from each side.
template <class List, class Same>
bool sameSequence(const List& a, const List& b, Same same) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!same(*i, *j)) return false;
    return true;
}

// Per entry kind: the values that make two entries of one name differ, and neutrality.
struct ScaleEntryRule {
    // Two entries with one name match only when their factors are exactly equal. A factor of
    // exactly 1.0 is neutral, since scaling by it changes nothing.
    static bool same(const BaAMCNamedScale& a, const BaAMCNamedScale& b) { return a.factor == b.factor; }
    static bool neutral(const BaAMCNamedScale& a) { return a.factor == 1.0f; }
};

struct TranslateEntryRule {
    static bool same(const BaAMCTranslateOffset& a, const BaAMCTranslateOffset& b) {
        return a.offset.x == b.offset.x && a.offset.y == b.offset.y && a.offset.z == b.offset.z;
    }
    // An offset is neutral only when all three components are exactly zero.
    static bool neutral(const BaAMCTranslateOffset& a) {
        return a.offset.x == 0.0f && a.offset.y == 0.0f && a.offset.z == 0.0f;
    }
};

struct RotateEntryRule {
    // The order counts too: the same angles in another order are another rotation, and
    // such headers write different files.
    static bool same(const BaAMCRotateOffset& a, const BaAMCRotateOffset& b) {
        if (!(a.angles.x == b.angles.x && a.angles.y == b.angles.y && a.angles.z == b.angles.z)) return false;
        if (a.order.count != b.order.count) return false;
        for (int i = 0; i < a.order.count; ++i)
            if (a.order.data[i] != b.order.data[i]) return false;
        return true;
    }
    // Neutrality ignores the order: zero angles rotate nothing, whatever the order.
    static bool neutral(const BaAMCRotateOffset& a) {
        return a.angles.x == 0.0f && a.angles.y == 0.0f && a.angles.z == 0.0f;
    }
};

// One direction of the named-list rule: each entry of `from` against the first entry of
// `to` with its name.
template <class Rule, class T>
void compareNamedList(const std::list<T>& from, const std::list<T>& to, bool& real, bool& neutral) {
    // Each entry of `from` falls into one of three cases. It may match by name and be equal, which
    // sets nothing. It may match and differ, which counts as real. Otherwise it is unmatched,
    // which counts as real unless the entry is neutral. Example: from {scale arm 1.0} against an
    // empty `to` leaves real false and sets neutral.
    for (const T& a : from) {
        const T* match = nullptr;
        // Only the first entry of `to` with that name is seen, so later duplicates in `to` are
        // never compared from this side.
        for (const T& b : to)
            if (b.name == a.name) {
                match = &b;
                break;
            }
        if (match) {
            if (!Rule::same(a, *match)) real = true;
        } else if (Rule::neutral(a)) {
            neutral = true;
        } else {
            real = true;
        }
    }
}

// Runs the rule in both directions so that entries present only in `b` are judged too; matched
// pairs are checked twice with the same outcome. Both codes can be appended. Example: a {arm 2}, b
// {arm 2, leg 1}: arm matches both ways, and leg is unmatched but neutral, so only neutralCode is
// added.
template <class Rule, class T>
void appendNamedListCodes(BtDArray<Diff>& out, const std::list<T>& a, const std::list<T>& b, Diff realCode,
                          Diff neutralCode) {
    bool real = false, neutral = false;
    compareNamedList<Rule>(a, b, real, neutral);
    compareNamedList<Rule>(b, a, real, neutral);
    if (real) out.append(realCode);
    if (neutral) out.append(neutralCode);
}

bool sameConstant(const BaAMCConstant& a, const BaAMCConstant& b) {
    // Constants match only when name and bone are equal, compared exactly.
    if (a.name != b.name || a.bone != b.bone) return false;
    // Kind and value count as well: headers whose constants differ there write
    // different files.
    if (a.isFloat() != b.isFloat() || a.isString() != b.isString()) return false;
    // The kinds agree by now, so both sides are cast to the same subclass. A constant that is
    // neither float nor string matches on name and bone alone.
    if (a.isFloat())
        return static_cast<const BaAMCFloatConstant&>(a).value == static_cast<const BaAMCFloatConstant&>(b).value;
    if (a.isString())
        return static_cast<const BaAMCStrConstant&>(a).value == static_cast<const BaAMCStrConstant&>(b).value;
    return true;
}

bool sameConstants(const std::vector<BaAMCConstant*>& a, const std::vector<BaAMCConstant*>& b) {
    // Compared in order; a null pointer matches only another null pointer, which keeps
    // sameConstant from dereferencing null.
    return sameSequence(a, b, [](const BaAMCConstant* x, const BaAMCConstant* y) {
        if (!x || !y) return x == y;
        return sameConstant(*x, *y);
    });
}

}  // namespace

// Fills `out` with one code per differing part, in the fixed order of the calls below. A header
// compared with itself gives an empty list without any comparison.
void BaAMCHeader::differences(BtDArray<Difference>& out, const BaAMCHeader& other) const {
    out.clear();
    if (&other == this) return;
    const BaAMCHeader& o = other;
    auto mark = [&out](bool differ, Diff code) {
        if (differ) out.append(code);
    };
    mark(comments != o.comments, DiffComments);
    mark(!(version == o.version), DiffVersion);
    mark(name != o.name, DiffName);
    mark(documentation != o.documentation, DiffDocumentation);
    mark(asfPath != o.asfPath, DiffASFPath);
    mark(asfReferenceText != o.asfReferenceText, DiffASFReferenceText);
    mark(!(samplesPerSecond == o.samplesPerSecond), DiffSamplesPerSecond);
    mark(sampleOffset != o.sampleOffset, DiffSampleOffset);
    mark(!sameFrameRange(*this, o), DiffFrameRange);
    mark(!sameUnits(units, o.units), DiffUnits);
    mark(dataFormat != o.dataFormat, DiffDataFormat);
    mark(!sameSequence(timecodeSpecs, o.timecodeSpecs, sameTimecodeSpec), DiffTimecodeSpecs);
    // Skeletons count only by presence: two headers that both hold one show no difference here,
    // whatever the skeletons contain.
    mark(bool(asfSkeleton) != bool(o.asfSkeleton), DiffASFSkeleton);
    mark(bool(referenceSkeleton) != bool(o.referenceSkeleton), DiffReferenceSkeleton);
    mark(baseDirectory != o.baseDirectory, DiffBaseDirectory);
    mark(!(asfScales == o.asfScales), DiffASFScales);
    // Each named list appends its real code, its neutral code, both or neither.
    appendNamedListCodes<TranslateEntryRule>(out, translateOffsets, o.translateOffsets, DiffTranslateOffsets,
                                             DiffNeutralTranslateOffsets);
    appendNamedListCodes<RotateEntryRule>(out, rotateOffsets, o.rotateOffsets, DiffRotateOffsets,
                                          DiffNeutralRotateOffsets);
    appendNamedListCodes<ScaleEntryRule>(out, scales, o.scales, DiffScales, DiffNeutralScales);
    mark(!sameConstants(constants, o.constants), DiffConstants);
    mark(!sameConstants(constantOverrides, o.constantOverrides), DiffConstantOverrides);
}

// Equal only when no code at all is reported, neutral ones included.
bool BaAMCHeader::equals(const BaAMCHeader& other) const {
    BtDArray<Difference> codes;
    differences(codes, other);
    return codes.count == 0;
}

// Only the three neutral codes are allowed, so headers that differ just by an entry such as a
// scale of 1.0 on one side are equivalent but not equal.
bool BaAMCHeader::equivalent(const BaAMCHeader& other) const {
    BtDArray<Difference> codes;
    differences(codes, other);
    for (int i = 0; i < codes.count; ++i) {
        Difference d = codes.data[i];
        if (d != DiffNeutralTranslateOffsets && d != DiffNeutralRotateOffsets && d != DiffNeutralScales) return false;
    }
    return true;
}

void BaAMCHeader::allDifferences(BtArray<Difference>& out) {
    // Appends to `out` without clearing it: every code whose value lies from DiffComments through
    // DiffConstantOverrides, stepping the underlying integer by one.
    for (int code = DiffComments; code <= DiffConstantOverrides; ++code) out.append(static_cast<Difference>(code));
}
