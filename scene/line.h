// Scene lines: a polyline over vertices shared with the rest of the body, with a line width
// in pixels.
#pragma once

#include "scene/body_element.h"

class BagLine : public Bag_BodyElement {
public:
    BagVertexRing vertices;  // the body's vertices, not owned
    int width = 1;

    BagLine() : Bag_BodyElement(Line) {}
    // Material and vertex pointers; the copy starts with width 1.
    BagLine(const BagLine& other, int kind = Line) : Bag_BodyElement(other, kind), vertices(other.vertices) {}
    BagLine& operator=(const BagLine&) = delete;
    ~BagLine() override = default;

    int vertexCount() const { return vertices.count(); }
    void setVertices(const BtArray<BagVertex*>& list) { vertices.assign(list.data, list.count); }
    void replaceFlex2BodyId(int oldId, int newId) {
        BagReplaceFlex2BodyIds(vertices.data(), vertexCount(), oldId, newId);
    }

    float minX() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 0); }
    float maxX() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 0); }
    float minY() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 1); }
    float maxY() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 1); }
    float minZ() const override { return BagMinOfVertices(vertices.data(), vertexCount(), 2); }
    float maxZ() const override { return BagMaxOfVertices(vertices.data(), vertexCount(), 2); }
    bool hasVertexEffects() const override { return BagAnyVertexHasEffects(vertices.data(), vertexCount()); }
    // Sets the line width, then the strip with vertex normals.
    void drawSmooth() override;
    // The strip alone; the width is left as it is.
    void drawFlat() override;
    void drawOutline() override { BagDrawVertexOutline(vertices.data(), vertexCount()); }
    void reverse() override { vertices.reverse(); }
};
