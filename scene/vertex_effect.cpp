// Vertex effects of the scene model.
#include "scene/vertex_effect.h"

#include "scene/slider_group.h"
#include "scene/vertex.h"
#include "toolkit/matrix.h"

// The base reads and writes nothing and reports success.
bool Bag_VertexEffect::read(std::istream&) {
    return true;
}
bool Bag_VertexEffect::write(std::ostream&) const {
    return true;
}

Bag_VertexEffect* BagVertexMorphL1V2Effect::clone() const {
    return new BagVertexMorphL1V2Effect(*this);
}
// The vertex keeps the position applyEffects gave it.
void BagVertexMorphL1V2Effect::apply(BagVertex&, const BtCoordSystem&) {}

Bag_VertexEffect* BagVertexBulgeEffect::clone() const {
    return new BagVertexBulgeEffect(*this);
}
void BagVertexBulgeEffect::apply(BagVertex&, const BtCoordSystem&) {}

Bag_VertexEffect* BagVertexFlexEffect::clone() const {
    return new BagVertexFlexEffect(*this);
}

// Moves the vertex towards its image in frame: the offset from the origin in m[3] is dotted with
// rows 0 to 2, then blended by weight. With identity rows, origin (1, 0, 0), x = 3 and weight
// 0.25: dx = 2, qx = 2, x = 0.25·2 + 0.75·3 = 2.75.
void BagVertexFlexEffect::apply(BagVertex& vertex, const BtCoordSystem& frame) {
    const float(*m)[4] = frame.m;
    const float dx = vertex.x - m[3][0];
    const float dy = vertex.y - m[3][1];
    const float dz = vertex.z - m[3][2];
    const float qx = dx * m[0][0] + dy * m[0][1] + dz * m[0][2];
    const float qy = dx * m[1][0] + dy * m[1][1] + dz * m[1][2];
    const float qz = dx * m[2][0] + dy * m[2][1] + dz * m[2][2];
    // Weight 1 gives the transformed point alone; weight 0 leaves the vertex as it was.
    const float keep = 1.0f - weight;
    vertex.x = weight * qx + keep * vertex.x;
    vertex.y = weight * qy + keep * vertex.y;
    vertex.z = weight * qz + keep * vertex.z;
}

Bag_VertexEffect* BagVertexFlex2Effect::clone() const {
    return new BagVertexFlex2Effect(*this);
}
void BagVertexFlex2Effect::apply(BagVertex&, const BtCoordSystem&) {}

// Only the first group with the effect's group name is taken; with no match, group and sliderIndex
// keep their declared values, which storeTo checks before writing.
BagVertexBlendEffect::BagVertexBlendEffect(const BaVertexBlendEffect& e, const BtArray<BagSliderGroup*>& groups)
    : Bag_VertexEffect(Blend), offset(e.offset) {
    for (int i = 0; i < groups.count; ++i) {
        BagSliderGroup* g = groups.data[i];
        if (g && g->name == e.sliderGroup) {
            group = g;
            sliderIndex = g->findSlider(e.sliderName);
            break;
        }
    }
}

Bag_VertexEffect* BagVertexBlendEffect::clone() const {
    return new BagVertexBlendEffect(*this);
}
void BagVertexBlendEffect::apply(BagVertex&, const BtCoordSystem&) {}
