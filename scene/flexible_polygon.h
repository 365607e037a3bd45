// Flexible scene polygons: the vertex that keeps a flexible model vertex's mode, and the
// abstract polygon kind over such vertices. The scene builds flexible model polygons as
// plain polygons with skin weights (BagPolygon::buildFromFlexible); this kind is for
// derived classes that want the mode kept.
#pragma once

#include "scene/body_element.h"
#include "scene/vertex.h"

class BaFlexibleVertex;
struct BaFlexiblePolygon;

class BagFlexibleVertex : public BagVertex {
public:
    int mode = 0;

    BagFlexibleVertex() = default;
    BagFlexibleVertex(const BaFlexibleVertex& vertex, const BtArray<BagSliderGroup*>& groups);
};

class BagFlexiblePolygon : public Bag_VertexListElement {
public:
    BtPoint normal;  // the vertices are BagFlexibleVertex objects of the body

    BagFlexiblePolygon() : Bag_VertexListElement(FlexiblePolygon) {}
    BagFlexiblePolygon(const BagFlexiblePolygon& other)
        : Bag_VertexListElement(other, FlexiblePolygon), normal(other.normal) {}
    ~BagFlexiblePolygon() override = default;

    // Each vertex made a BagFlexibleVertex with the model vertex's mode and shared through
    // the body's set; then Newell's normal.
    void buildFrom(const BaFlexiblePolygon& polygon, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);

    void drawSmooth() override;
    void drawFlat() override;
};
