// The :asf-scale records of an AMC header: scale operations (uniform and per-axis factors,
// scaling along a direction), the per-bone record BaAMCASFScale, the named factor
// BaAMCNamedScale and the section BaAMCASFScaleSet, with their neutrality tests.
#pragma once

#include <vector>

#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BaAMCASFScale {
public:
    class ScaleOperation {
    public:
        virtual ~ScaleOperation() = default;
        virtual bool isUniformFactor() const { return false; }
        virtual bool isNonUniformFactor() const { return false; }
        virtual bool isDirection() const { return false; }
        virtual ScaleOperation* clone() const = 0;
        // Exact comparison: a NaN differs from everything, itself included.
        virtual bool differs(const ScaleOperation& other) const = 0;
    };

    class UniformFactor : public ScaleOperation {
    public:
        explicit UniformFactor(float f = 1.0f) : factor(f) {}
        bool isUniformFactor() const override { return true; }
        ScaleOperation* clone() const override { return new UniformFactor(*this); }
        bool differs(const ScaleOperation& other) const override;
        float factor;
    };

    class NonUniformFactor : public ScaleOperation {
    public:
        NonUniformFactor(float px = 1, float py = 1, float pz = 1) : x(px), y(py), z(pz) {}
        bool isNonUniformFactor() const override { return true; }
        ScaleOperation* clone() const override { return new NonUniformFactor(*this); }
        bool differs(const ScaleOperation& other) const override;
        float x, y, z;
    };

    // Scaling by the vector's length along its direction.
    class Direction : public ScaleOperation {
    public:
        Direction(float px = 0, float py = 0, float pz = 1) : x(px), y(py), z(pz) {}
        bool isDirection() const override { return true; }
        ScaleOperation* clone() const override { return new Direction(*this); }
        bool differs(const ScaleOperation& other) const override;
        float x, y, z;
    };

    enum Compensation : int32_t { CompensateNone = 0, CompensateParent = 1, CompensateChild = 2, CompensateBoth = 3 };

    // Who owns an operation, and what ends one held by a caller (a pointer taken from
    // `operations`): the record owns its operations. A copy, or a copy assigned, gets clones;
    // a move hands the operations themselves to the new record, so a record that moves inside
    // its section's vector (the vector growing, another record removed, sections folded)
    // keeps every operation at its address. An operation ends when removeOperation,
    // removeOperations or clearOperations takes it out, when a copy is assigned to its record,
    // and when its record is destroyed (removed from its section, its section removed or
    // cleared, the header cleared or read again).
    BaAMCASFScale() = default;
    BaAMCASFScale(const BaAMCASFScale& other);
    BaAMCASFScale& operator=(const BaAMCASFScale& other);
    // noexcept, so that a growing vector moves its records rather than cloning them.
    BaAMCASFScale(BaAMCASFScale&& other) noexcept;
    BaAMCASFScale& operator=(BaAMCASFScale&& other) noexcept;
    ~BaAMCASFScale() { clearOperations(); }

    // Takes `op` out of the list and deletes it; the caller's pointer becomes null. A
    // pointer that is not in the list is neither deleted nor nulled: the list does not own
    // it, and whoever does can still free it.
    void removeOperation(ScaleOperation*& op);
    // removeOperation for each element in order. `ops` ends holding only the elements that
    // were not in the list, in order (an element deleted through an earlier one is dropped).
    void removeOperations(std::vector<ScaleOperation*>& ops);
    void clearOperations();

    // Applies the operations to `matrix` in order, past an empty (null) entry. A direction
    // of (0, 0, 0), which the reader refuses, leaves the matrix as it is.
    void combinedMatrix(BtMatrix3x3& matrix) const;
    // Not neutral: compensating the parent, or a combined matrix away from the identity.
    bool hasEffect() const;

    // Same name, compensation and operations, position by position.
    bool operator==(const BaAMCASFScale& other) const;
    bool operator!=(const BaAMCASFScale& other) const { return !(*this == other); }

    BtStr name;
    Compensation compensation = CompensateNone;
    std::vector<ScaleOperation*> operations;  // owned
};

// A factor with an optional name: a :scale entry, and the head of an :asf-scale section.
struct BaAMCNamedScale {
    float factor = 1.0f;
    BtStr name;

    bool operator==(const BaAMCNamedScale& o) const { return factor == o.factor && name == o.name; }
};

// One :asf-scale section: the global factor, the optional name and the per-bone records.
struct BaAMCASFScaleSet : BaAMCNamedScale {
    std::vector<BaAMCASFScale> scales;

    // The record is a place in scales, held by value: it lasts until a record is added to
    // or removed from this section (remove, a read, a section removed into it), or the
    // section is assigned or ends.
    BaAMCASFScale* find(const BtStr& boneName);
    const BaAMCASFScale* find(const BtStr& boneName) const;
    // Removes the first record of that bone; false when there is none.
    bool remove(const BtStr& boneName);
    // Not neutral: a factor other than exactly 1, or a record with an effect.
    bool hasEffect() const;

    bool operator==(const BaAMCASFScaleSet& o) const { return BaAMCNamedScale::operator==(o) && scales == o.scales; }
};
