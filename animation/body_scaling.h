// Body scalings: how one body of a model is stretched (BaBodyScaling), and the scalings of
// one scaling file indexed by body id with its INCLUDE entries (BaBodyScalingSet). The
// scaling file itself is read and written by the members declared here and defined in
// animation/scaling_file.cpp.
#pragma once

#include <iosfwd>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BaBodyScaling {
public:
    int bodyId = 0;
    int weightedBodyId = 0;  // kept and written, not interpreted here
    // Held by value, not through an owned pointer: the defaulted copy and assignment then
    // give every copy its own ids with no hand-written copy or delete (the set copies its
    // records with new BaBodyScaling(s), the scene copies ids into an inverse scaling that
    // may be the given one itself), and the array can never be missing. A BtDArray<int> is
    // a BtArray<int>, so &childBodyIds serves a caller that holds a BtArray<int>*.
    BtDArray<int> childBodyIds;
    // Its rows are the axes along which the scale factors act; identity in a new record.
    BtMatrix3x3 rotation;
    BtPoint scaling{0.0f, 0.0f, 0.0f};
    BtPoint otoCorrection{0.0f, 0.0f, 0.0f};  // origin-to-origin correction

    BaBodyScaling();
    BaBodyScaling(const BaBodyScaling& other) = default;
    BaBodyScaling& operator=(const BaBodyScaling& other) = default;

    // Copies the nine elements of m, row by row; nothing else changes.
    void setRotation(const BtMatrix3x3& m);
    // m (row-major 3x3) = U·diag(s)·Vᵀ: rotation becomes Vᵀ and scaling s, in the order the
    // decomposition gives them. Ids, child ids and correction stay.
    void setFromMatrix(const float m[9]);
    // R⁻¹·S·R: a point taken into the frame of the rotation's rows, scaled along them and
    // taken back.
    void toCoordSystem(BtCoordSystem& out) const;

    bool operator==(const BaBodyScaling& other) const;
    bool operator!=(const BaBodyScaling& other) const { return !(*this == other); }
};

// The readable dump of one scaling.
std::ostream& operator<<(std::ostream& os, const BaBodyScaling& scaling);

// An INCLUDE entry of a scaling file; the name has its environment variables expanded.
struct BaBodyScalingInclude {
    BtStr fileName;
    int bodyIdOffset = 0;

    bool operator==(const BaBodyScalingInclude& o) const {
        return fileName == o.fileName && bodyIdOffset == o.bodyIdOffset;
    }
};

// The identifier line of scaling files.
extern const char* const BaBodyScalingFileId;
// Included scaling files nest at most this deep.
constexpr int BaMaxBodyScalingIncludeDepth = 64;
// The files one load of a body scaling file may open through its includes, itself included.
constexpr int BaMaxBodyScalingIncludeLoads = 10000;

class BaBodyScalingSet {
public:
    // Slot i holds the scaling of body i or null; owned. One slot more than the highest
    // body id ever added. The table is also called the set's scalings; the field keeps the
    // one name that the scaling file code, the scene and the tools use.
    BtDArray<BaBodyScaling*> bodyScalings;
    // The number of scaling records the set was read or combined from.
    int recordCount = 0;
    std::vector<BaBodyScalingInclude> includes;

    BaBodyScalingSet() = default;
    BaBodyScalingSet(const BaBodyScalingSet& other);
    BaBodyScalingSet& operator=(const BaBodyScalingSet& other);
    ~BaBodyScalingSet();

    // Whether body id has a scaling; false for an id outside the table.
    bool hasScaling(int id) const;
    // The scaling of body id, owned by the set; null when it has none (also for an id
    // outside the table).
    BaBodyScaling* scaling(int id) const;
    // The highest body id of 1 or more with a scaling; 0 when there is none.
    int maxBodyId() const;

    // Stores a copy under its body id. Refused with an error (false) when the id already
    // holds a scaling or lies outside 0 to the largest model body id.
    bool add(const BaBodyScaling& scaling);
    // Every scaling and INCLUDE entry deleted, the table emptied; recordCount stays.
    void clear();
    // Nothing happens for an id without a scaling.
    void removeScaling(int bodyId);
    // Moves the scaling of oldId to newId (deleting one that stood there) and renumbers it.
    // Nothing happens when the ids are equal, oldId has no scaling or newId is outside the
    // supported range.
    void changeBodyId(int oldId, int newId);
    void addInclude(const BtStr& fileName, int bodyIdOffset);
    void clearIncludes() { includes.clear(); }

    bool operator==(const BaBodyScalingSet& other) const;
    bool operator!=(const BaBodyScalingSet& other) const { return !(*this == other); }

    // This set becomes a's scalings followed by b's with their body ids shifted by offset
    // (a negative offset: a's highest body id). Every id is checked first: on an error
    // this set stays as it was and false is returned.
    bool combine(const BaBodyScalingSet& a, const BaBodyScalingSet& b, int bodyIdOffset);

    // The scaling file (animation/scaling_file.cpp). Errors on the global list; each
    // returns false when it posted one.
    bool read(std::istream& in, bool processIncludes);
    // Loads and combines the included files; on an error the set stays as it was.
    bool processIncludes();
    bool load(const char* path, bool processIncludes);
    // Refuses a number that is not finite and an include name that would not read back
    // before writing anything: an error posted and the stream failed.
    bool write(std::ostream& out) const;
    // Through a replacement of the file: on a failure the target stays as it was.
    bool save(const char* path) const;

private:
    // Grows the table to at least n slots, new slots null.
    void growTable(int n);
};
