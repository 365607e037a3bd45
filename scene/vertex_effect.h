// Vertex effects of the scene model: the abstract scene effect and its five kinds (morph
// and bulge carried unchanged, flex and flex2 skin weights, blend shapes driven by a slider).
#pragma once

#include "modeldata/vertex_effect.h"
#include "toolkit/array.h"
#include "toolkit/point.h"

class BagVertex;
class BagSliderGroup;
class BtCoordSystem;

// Read and write do nothing for the scene kinds: scene effects reach files only through
// BagVertex::storeTo. The liveness tag is the model-data effect's.
class Bag_VertexEffect : public Ba_VertexEffect {
public:
    bool read(std::istream& in) override;
    bool write(std::ostream& out) const override;
    // A new effect of the same kind with the same values; the caller owns it.
    Bag_VertexEffect* clone() const override = 0;
    // Changes the vertex position; only the flex kind moves it.
    virtual void apply(BagVertex& vertex, const BtCoordSystem& frame) = 0;

protected:
    explicit Bag_VertexEffect(int k) : Ba_VertexEffect(k) { tag = kLiveTag; }
    Bag_VertexEffect(const Bag_VertexEffect& other) : Ba_VertexEffect(other) { tag = kLiveTag; }
};

// Carried through from the model data; the scene model neither evaluates nor writes it.
class BagVertexMorphL1V2Effect : public Bag_VertexEffect {
public:
    BtPoint op;
    int vn = 0;
    float lv = 0.0f;
    float uv = 0.0f;

    BagVertexMorphL1V2Effect() : Bag_VertexEffect(Morph) {}
    explicit BagVertexMorphL1V2Effect(const BaVertexMorphL1V2Effect& e)
        : Bag_VertexEffect(Morph), op(e.op), vn(e.vn), lv(e.lv), uv(e.uv) {}
    BagVertexMorphL1V2Effect(const BagVertexMorphL1V2Effect&) = default;

    Bag_VertexEffect* clone() const override;
    void apply(BagVertex& vertex, const BtCoordSystem& frame) override;
};

// Carried through from the model data; the scene model neither evaluates nor writes it.
class BagVertexBulgeEffect : public Bag_VertexEffect {
public:
    BtPoint bo;
    BtPoint bc;
    float br = 0.0f;
    int vn = 0;
    float fv = 0.0f;

    BagVertexBulgeEffect() : Bag_VertexEffect(Bulge) {}
    explicit BagVertexBulgeEffect(const BaVertexBulgeEffect& e)
        : Bag_VertexEffect(Bulge), bo(e.bo), bc(e.bc), br(e.br), vn(e.vn), fv(e.fv) {}
    BagVertexBulgeEffect(const BagVertexBulgeEffect&) = default;

    Bag_VertexEffect* clone() const override;
    void apply(BagVertex& vertex, const BtCoordSystem& frame) override;
};

// Skin weight towards the flex body that the caller names for the vertex's body.
class BagVertexFlexEffect : public Bag_VertexEffect {
public:
    float weight;

    explicit BagVertexFlexEffect(float w) : Bag_VertexEffect(Flex), weight(w) {}
    BagVertexFlexEffect(const BagVertexFlexEffect&) = default;

    Bag_VertexEffect* clone() const override;
    // position := w q + (1 - w) p, q being p in the frame's axes relative to its origin.
    void apply(BagVertex& vertex, const BtCoordSystem& frame) override;
};

// Skin weight towards another body, named by id.
class BagVertexFlex2Effect : public Bag_VertexEffect {
public:
    float weight;
    int body;

    BagVertexFlex2Effect(float w, int b) : Bag_VertexEffect(Flex2), weight(w), body(b) {}
    BagVertexFlex2Effect(const BagVertexFlex2Effect&) = default;

    Bag_VertexEffect* clone() const override;
    void apply(BagVertex& vertex, const BtCoordSystem& frame) override;
};

// Blend shape: the vertex moves by offset × the value of one slider (the body evaluates it).
class BagVertexBlendEffect : public Bag_VertexEffect {
public:
    BtPoint offset;
    int sliderIndex = -1;             // -1 when the slider was not found
    BagSliderGroup* group = nullptr;  // not owned; null when the group was not found

    // The slider is found by name in the first group, in the given order, of the effect's
    // group name.
    BagVertexBlendEffect(const BaVertexBlendEffect& e, const BtArray<BagSliderGroup*>& groups);
    BagVertexBlendEffect(const BagVertexBlendEffect&) = default;

    Bag_VertexEffect* clone() const override;
    void apply(BagVertex& vertex, const BtCoordSystem& frame) override;
};
