// BaAMCHeader: everything of an AMC motion before its samples (version, rates, frame
// range, units, data format, timecode streams, skeleton link and embedded
// reference, scales, offsets, :asf-scale sections, constants), the records of its lists,
// and its editing operations. The text is read and written in amc_header_io.cpp.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>
#include <memory>
#include <vector>

#include "asfamc/amc_asf_scale.h"
#include "asfamc/amc_constants.h"
#include "asfamc/asf_skeleton.h"
#include "units/asf_unit.h"
#include "toolkit/array.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/str.h"
#include "toolkit/str_util.h"

// One timecode stream of the header: its name, rate and drop-frame flag.
struct BaAMCTimecodeSpec {
    BtStr name;
    bool rateUnknown = true;
    float rate = 0;
    bool dropFrameUnknown = true;  // "--" after the rate
    bool dropFrame = false;        // "df" after the rate
    std::vector<BtStr> bones;

    bool operator==(const BaAMCTimecodeSpec& o) const = default;
};

// A :translate-offset line; a null name is the global offset.
struct BaAMCTranslateOffset {
    BtPoint offset;
    BtStr name;

    bool operator==(const BaAMCTranslateOffset& o) const {
        return offset.x == o.offset.x && offset.y == o.offset.y && offset.z == o.offset.z && name == o.name;
    }
};

// A :rotate-offset line: angles about x, y and z, applied in `order` (three axis numbers).
struct BaAMCRotateOffset {
    BtPoint angles;
    BtStr name;
    BtArray<int> order{3, 0};

    BaAMCRotateOffset() {
        order.data[0] = 1;
        order.data[1] = 2;
        order.data[2] = 3;
    }
    // A copy takes exactly three entries of `order`, as many as it always holds: entries
    // added by hand are left behind, and missing ones read 0.
    BaAMCRotateOffset(const BaAMCRotateOffset& o);
    BaAMCRotateOffset& operator=(const BaAMCRotateOffset& o);
    bool operator==(const BaAMCRotateOffset& o) const;
};

// What setInfo and getInfo exchange.
struct BaAMCInfo {
    BtStr documentation;
    bool startFrameUnknown = true;
    float startFrame = 0;
    bool endFrameUnknown = true;
    float endFrame = 0;
    float frameRate = 0;
};

class BaAMCHeader {
public:
    enum DataFormat : int32_t { FullySpecified = 0, FullySpecifiedByChannel = 1 };
    static constexpr uint64_t kLiveTag = 0x91ac23;

    // The parts in which two headers can differ, in the order differences() lists them
    // (amc_header_compare.cpp). A "neutral" code says that the only difference in that
    // list is an entry that changes nothing (factor 1, zero offset or angles) on one side.
    enum Difference : int32_t {
        DiffComments = 0,
        DiffVersion,
        DiffName,
        DiffDocumentation,
        DiffASFPath,
        DiffASFReferenceText,
        DiffSamplesPerSecond,
        DiffSampleOffset,
        DiffFrameRange,
        DiffUnits,
        DiffDataFormat,
        DiffTimecodeSpecs,
        DiffASFSkeleton,        // present on one side only; contents are not compared
        DiffReferenceSkeleton,  // likewise
        DiffBaseDirectory,
        DiffASFScales,
        DiffTranslateOffsets,
        DiffNeutralTranslateOffsets,
        DiffRotateOffsets,
        DiffNeutralRotateOffsets,
        DiffScales,
        DiffNeutralScales,
        DiffConstants,
        DiffConstantOverrides,
    };

    BaAMCHeader(const BaASFUnit& mass = BaASFUnit(), const BaASFUnit& length = BaASFUnit(),
                const BaASFUnit& angle = BaASFUnit());
    BaAMCHeader(const BaAMCHeader& other);
    BaAMCHeader& operator=(const BaAMCHeader& other);
    ~BaAMCHeader();

    // Every field back to its default; the liveness tag stays.
    void clear();

    // Skeletons: the set forms keep a copy.
    void deleteASFSkeleton() { asfSkeleton.reset(); }
    void deleteReferenceSkeleton() { referenceSkeleton.reset(); }
    void setASFSkeleton(const BaASFSkeleton& s) { asfSkeleton = std::make_unique<BaASFSkeleton>(s); }
    void setReferenceSkeleton(const BaASFSkeleton& s) { referenceSkeleton = std::make_unique<BaASFSkeleton>(s); }

    void setInfo(const BaAMCInfo& info);
    void getInfo(BaAMCInfo& info) const;

    // Timecode streams by name; *index gets the position or -1.
    BaAMCTimecodeSpec* findTimecodeSpec(const BtStr& name, int* index = nullptr);
    const BaAMCTimecodeSpec* findTimecodeSpec(const BtStr& name, int* index = nullptr) const;
    void removeTimecodeSpec(const BtStr& name);

    // :scale entries; the null name is the global scale.
    BaAMCNamedScale* findScale(const BtStr& name);
    bool removeScale(const BtStr& name);
    // True when the header changed (never below version 2.1).
    bool setGlobalScale(float factor);

    BaAMCTranslateOffset* findTranslateOffset(const BtStr& name);
    BaAMCRotateOffset* findRotateOffset(const BtStr& name);
    bool removeTranslateOffset(const BtStr& name);
    bool removeRotateOffset(const BtStr& name);
    // The global offsets, given in inches and radians and stored in the effective units.
    // Without effective units, or without a length (angle) unit code, an error is posted
    // on the global list and nothing changes. True when the header changed.
    bool setGlobalTranslateOffset(const BtPoint& offset);
    bool setGlobalRotateOffset(const BtPoint& angles, const BtArray<int>& order);

    // :asf-scale sections.
    BaAMCASFScaleSet* findASFScaleSet(const BtStr& name);
    const BaAMCASFScaleSet* findASFScaleSet(const BtStr& name) const;
    BaAMCASFScaleSet* defaultASFScaleSet() { return findASFScaleSet(BtStr()); }
    BaAMCASFScaleSet* findASFScaleSetOf(const BtStr& boneName);
    bool hasASFScaleEntries() const;
    bool hasEffectiveASFScales() const;
    // A named section's records move, with their operations, to the unnamed one; the
    // unnamed section with records only gets its factor back to 1.
    bool removeASFScaleSet(const BtStr& name);

    // Renames timecode bones, named scales and offsets, section and record names.
    void rename(const BtAffixRule& rule);

    // Constant lists (amc_header_constants.cpp).
    BaAMCConstant* findConstant(const BtStr& name, const BtStr& bone);
    const BaAMCConstant* findConstant(const BtStr& name, const BtStr& bone) const;
    void removeConstant(const BtStr& name, const BtStr& bone);
    void removeConstantAndType(const BtStr& name, const BtStr& bone);
    void mergeConstants(const std::vector<BaAMCConstant*>& source, bool replace);
    void removeConstantOverrides(const BtStr& name, const BtStr& bone);
    void removeBoneConstants(const BtStr& bone);
    void replaceBoneConstants(const std::vector<BaAMCConstant*>& source, const BtStr& bone);
    void constantBones(std::vector<BtStr>& out) const;
    void constantOverrideBones(std::vector<BtStr>& out) const;
    // "float", "boolean", "int" or "string"; the null string for a missing constant.
    BtStr constantType(const BtStr& name, const BtStr& bone) const;
    BtStr declaredConstantType(const BtStr& name, const BtStr& bone) const;
    void deleteConstants();
    void deleteConstantOverrides();
    // True when a type declaration fails (its message posted on the global list).
    bool checkConstantTypes() const;

    // Comparison (amc_header_compare.cpp). differences empties `out`, then appends each
    // part that differs once, in ascending code order; a header compared with itself has
    // none. Numbers are compared exactly (a NaN differs from itself).
    void differences(BtDArray<Difference>& out, const BaAMCHeader& other) const;
    bool equals(const BaAMCHeader& other) const;
    // Equal, or differing only in neutral list entries.
    bool equivalent(const BaAMCHeader& other) const;
    // Appends every code, in order, to what `out` holds.
    static void allDifferences(BtArray<Difference>& out);

    // Text (amc_header_io.cpp). read clears the header first; failures are errors on the
    // global list. write reports stream failures on `messages`.
    void read(std::istream& in, const BtStr& directory, bool skipReferences);
    void write(std::ostream& out, BtMessageList& messages) const;
    // Reads the :asf skeleton and the embedded reference (amc_reference.cpp).
    void loadReferences();

    uint64_t tag = kLiveTag;
    BtStr comments;
    float version = 1.1f;
    BtStr name;
    BtStr documentation;
    BtStr asfPath;
    BtStr asfReferenceText;
    float samplesPerSecond = -1.0f;
    int sampleOffset = 0;
    bool startFrameUnknown = true;
    float startFrame = 0;
    float endFrame = 0;
    bool endFrameUnknown = true;
    float frameRate = 0;
    BaASFUnits units;
    std::unique_ptr<BaAMCEffectiveUnits> effectiveUnits;
    DataFormat dataFormat = FullySpecified;
    // The lists keep each element in a cell of its own, so that a pointer a find hands out
    // stays valid while other elements are added or removed.
    std::list<BaAMCTimecodeSpec> timecodeSpecs;
    std::unique_ptr<BaASFSkeleton> asfSkeleton;
    std::unique_ptr<BaASFSkeleton> referenceSkeleton;
    BtStr baseDirectory;
    std::list<BaAMCNamedScale> scales;
    std::list<BaAMCASFScaleSet> asfScales;
    std::list<BaAMCTranslateOffset> translateOffsets;
    std::list<BaAMCRotateOffset> rotateOffsets;
    std::vector<BaAMCConstant*> constants;          // owned
    std::vector<BaAMCConstant*> constantOverrides;  // owned

private:
    void copyFrom(const BaAMCHeader& other);
};

// A type declaration's name: a first "." neither first nor last, followed by "type".
bool BaAMCIsTypeDeclaration(const BtStr& name);
