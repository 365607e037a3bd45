// Scene lines: a polyline over vertices shared with the rest of the body, with a line width
// in pixels.
#pragma once

#include "scene/body_element.h"

class BagLine : public Bag_VertexListElement {
public:
    int width = 1;

    BagLine() : Bag_VertexListElement(Line) {}
    // Material and vertex pointers; the copy starts with width 1.
    BagLine(const BagLine& other, int kind = Line) : Bag_VertexListElement(other, kind) {}
    BagLine& operator=(const BagLine&) = delete;
    ~BagLine() override = default;

    void setVertices(const BtArray<BagVertex*>& list) { vertices.assign(list.data, list.count); }

    // Sets the line width, then the strip with vertex normals.
    void drawSmooth() override;
    // The strip alone; the width is left as it is.
    void drawFlat() override;
    void reverse() override { vertices.reverse(); }
};
