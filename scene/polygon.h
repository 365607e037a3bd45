// Scene polygons: BagPolygon, a ring of vertices shared with the rest of its body and one
// face normal, built from model polygons (flexible ones included) or from vertex lists.
#pragma once

#include "scene/body_element.h"

struct BaFlexiblePolygon;
class BaPolygon;

class BagPolygon : public Bag_VertexListElement {
public:
    BtPoint normal;  // unit length, or (0, 0, 0) for a degenerate ring
    // Textured polygons turn towards the viewer when set; held in the element's header.
    using Bag_BodyElement::billboard;

    BagPolygon() : Bag_VertexListElement(Polygon) {}
    // Material, vertex pointers, normal and billboard, under the given kind.
    BagPolygon(const BagPolygon& other, int kind = Polygon);
    BagPolygon(BagPolygon&& other) noexcept;
    BagPolygon& operator=(const BagPolygon& other);
    ~BagPolygon() override = default;

    // Vertices shared through the body's set (BagCompareSharedVertices order), then the
    // normal. Material and billboard are left as they are.
    void buildFrom(const BaPolygon& polygon, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);
    // The same over flexible vertices: a vertex of negative mode gains a flex effect of
    // weight 1 before it is shared, so the result is a plain polygon with skin weights.
    void buildFromFlexible(const BaFlexiblePolygon& polygon, BtSortedSet& shared,
                           const BtArray<BagSliderGroup*>& groups);
    void setVertices(const BtArray<BagVertex*>& list) { setVertices(list.data, list.count); }
    // Virtual: a kind with one entry per vertex beside the ring keeps it in step.
    virtual void setVertices(BagVertex* const* list, int count);
    // Newell's normal of the ring; (0, 0, 0) without area or without vertices.
    void computeNormal();
    void setBillboard(int value) { billboard = value; }

    void drawSmooth() override;
    void drawFlat() override;
    // The ring in the other order, with the normal of the reversed ring (the old one
    // turned round).
    void reverse() override;
};

// The polygon drawing shared with the flexible kind.
void BagDrawPolygonSmooth(BagVertex* const* vertices, int count);
void BagDrawPolygonFlat(BagVertex* const* vertices, int count, const BtPoint& normal);
