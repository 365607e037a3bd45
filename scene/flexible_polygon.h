// Flexible scene polygons: the vertex that keeps a flexible model vertex's mode, and the
// abstract polygon kind over such vertices. The scene builds flexible model polygons as
// plain polygons with skin weights (BagPolygon::buildFromFlexible); this kind is for
// derived classes that want the mode kept.
#pragma once

#include "scene/body_element.h"
#include "scene/vertex.h"

class BaFlexibleVertex;
class BaFlexiblePolygon;

class BagFlexibleVertex : public BagVertex {
public:
    int mode = 0;

    BagFlexibleVertex() = default;
    BagFlexibleVertex(const BaFlexibleVertex& vertex, const BtArray<BagSliderGroup*>& groups);
};

class BagFlexiblePolygon : public Bag_BodyElement {
public:
    BagVertexRing vertices;  // BagFlexibleVertex objects of the body, not owned
    BtPoint normal;

    BagFlexiblePolygon() : Bag_BodyElement(FlexiblePolygon) {}
    BagFlexiblePolygon(const BagFlexiblePolygon& other) = default;
    ~BagFlexiblePolygon() override = default;

    int vertexCount() const { return vertices.count(); }

    // Each vertex made a BagFlexibleVertex with the model vertex's mode and shared through
    // the body's set; then Newell's normal.
    void buildFrom(const BaFlexiblePolygon& polygon, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);
    void replaceFlex2BodyId(int oldId, int newId);

    float minX() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 0); }
    float maxX() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 0); }
    float minY() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 1); }
    float maxY() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 1); }
    float minZ() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 2); }
    float maxZ() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 2); }
    void drawSmooth() override;
    void drawFlat() override;
    void drawOutline() override { BagDrawVertexOutline(vertices.data(), vertexCount()); }
};
