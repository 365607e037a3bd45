// Vertex effects of the model data (morph, bulge, flex, flex2 and blend) with their v1
// record data, and the number output that every v1 element record shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "toolkit/point.h"
#include "toolkit/str.h"

// The abstract vertex effect. A vertex owns its effects and deletes them through slot 1.
class Ba_VertexEffect {
public:
    static constexpr uint64_t kLiveTag = 0x821714;

    enum Kind { Morph = 0, Bulge = 1, Flex = 2, Flex2 = 3, Blend = 4 };

    uint64_t tag = 0;  // kLiveTag once a kind's constructor has run, 0 after destruction
    int kind;

    virtual ~Ba_VertexEffect();

    // Skinned vertices carry one or two small effects each, by the hundred thousand: effects
    // of up to kPooledSize bytes (flex, flex2) take slots of their size in large blocks
    // instead of paying the general allocator's per-block overhead; larger kinds use the
    // global allocator. The sized delete receives the dynamic type's size through the virtual
    // destructor.
    static constexpr std::size_t kPooledSize = 32;
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // The effect's data in a v1 vertex entry (after its code). Failures are posted on the
    // global message list; false when an error was posted.
    virtual bool read(std::istream& in) = 0;
    virtual bool write(std::ostream& out) const = 0;
    // A new effect of the same kind and values; the caller owns it.
    virtual Ba_VertexEffect* clone() const = 0;

protected:
    explicit Ba_VertexEffect(int k) : kind(k) {}
    Ba_VertexEffect(const Ba_VertexEffect& other) : kind(other.kind) {}
    Ba_VertexEffect& operator=(const Ba_VertexEffect& other) {
        kind = other.kind;
        return *this;
    }
};

// Morph (v1 code 1). The fields are read, kept and written without interpretation.
class BaVertexMorphL1V2Effect : public Ba_VertexEffect {
public:
    BtPoint op;
    int vn = 0;
    float lv = 0.0f;
    float uv = 0.0f;

    BaVertexMorphL1V2Effect();
    BaVertexMorphL1V2Effect(const BaVertexMorphL1V2Effect& other);
    BaVertexMorphL1V2Effect& operator=(const BaVertexMorphL1V2Effect& other) = default;
    ~BaVertexMorphL1V2Effect() override;

    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    Ba_VertexEffect* clone() const override;
};

// Bulge (v1 code 0). The fields are read, kept and written without interpretation.
class BaVertexBulgeEffect : public Ba_VertexEffect {
public:
    BtPoint bo;
    BtPoint bc;
    float br = 0.0f;
    int vn = 0;
    float fv = 0.0f;

    BaVertexBulgeEffect();
    BaVertexBulgeEffect(const BaVertexBulgeEffect& other);
    BaVertexBulgeEffect& operator=(const BaVertexBulgeEffect& other) = default;
    ~BaVertexBulgeEffect() override;

    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    Ba_VertexEffect* clone() const override;
};

// A skin weight of the vertex (v1 code 2).
class BaVertexFlexEffect : public Ba_VertexEffect {
public:
    float weight = 0.0f;

    explicit BaVertexFlexEffect(float w = 0.0f);
    BaVertexFlexEffect(const BaVertexFlexEffect& other);
    BaVertexFlexEffect& operator=(const BaVertexFlexEffect& other) = default;
    ~BaVertexFlexEffect() override;

    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    Ba_VertexEffect* clone() const override;
};

// Skin weight towards a second body (v1 code 3).
class BaVertexFlex2Effect : public Ba_VertexEffect {
public:
    float weight = 0.0f;
    int bodyId = 0;  // the second body

    BaVertexFlex2Effect(float w = 0.0f, int body = 0);
    BaVertexFlex2Effect(const BaVertexFlex2Effect& other);
    BaVertexFlex2Effect& operator=(const BaVertexFlex2Effect& other) = default;
    ~BaVertexFlex2Effect() override;

    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    Ba_VertexEffect* clone() const override;
};

// Blend shape offset driven by a slider. It comes only from the v2.0 description and has
// no v1 form: read and write do nothing.
class BaVertexBlendEffect : public Ba_VertexEffect {
public:
    BtPoint offset;
    BtStr sliderGroup;
    BtStr sliderName;

    BaVertexBlendEffect();
    BaVertexBlendEffect(const BtPoint& off, const BtStr& group, const BtStr& name);
    BaVertexBlendEffect(const BaVertexBlendEffect& other);  // shares the two strings
    BaVertexBlendEffect& operator=(const BaVertexBlendEffect& other) = default;
    ~BaVertexBlendEffect() override;

    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    Ba_VertexEffect* clone() const override;
};

// The code that stands before an effect in a v1 vertex entry (morph and bulge swap their
// numbers between memory and file); -1 for a kind that has none.
int BaVertexEffectV1Code(int kind);

// Number output of the v1 records, as `out << value` would print it with the stream's
// current notation, precision and width, but without the locale machinery and only in forms
// the v1 reader reads back: integers always in decimal, hexadecimal floats as decimals, a
// precision above 60 as 60, and a width padded only with a white-space fill.
void BaWriteStreamInt(std::ostream& out, int value);
void BaWriteStreamFloat(std::ostream& out, float value);
