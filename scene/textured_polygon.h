// Textured scene polygons: a BagPolygon with one texture coordinate pair per vertex, the
// transparent-texel flag that batching keys on, and the billboard turn towards the viewer.
#pragma once

#include <memory>

#include "scene/polygon.h"

class BaTextureCoords;
class BaTexturedPolygon;

class BagTexturedPolygon : public BagPolygon {
public:
    std::unique_ptr<BagTexCoord[]> textureCoords;  // one per vertex; null before they are set
    bool hasTransparentTexels = false;             // computed by the body from its textures

    BagTexturedPolygon() : BagPolygon() { kind = TexturedPolygon; }
    // The polygon part of any polygon, without coordinates: the body sets them next.
    explicit BagTexturedPolygon(const BagPolygon& polygon) : BagPolygon(polygon, TexturedPolygon) {}
    // A whole copy, coordinates included.
    BagTexturedPolygon(const BagTexturedPolygon& other);
    BagTexturedPolygon& operator=(const BagTexturedPolygon&) = delete;
    ~BagTexturedPolygon() override = default;

    // BagPolygon::buildFrom, billboard from the model polygon's S flag, its coordinates.
    void buildFrom(const BaTexturedPolygon& polygon, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);
    // One pair per vertex from the first entries; vertices beyond the list get (0, 0).
    void setTextureCoords(const BtArray<BaTextureCoords>& list);
    void setTextureCoords(const BagTexCoord* list, int count);
    // The new ring keeps the pairs of its first positions; positions beyond get (0, 0).
    using BagPolygon::setVertices;
    void setVertices(BagVertex* const* list, int count) override;
    // The number of pairs held (the vertex count when they are in step).
    int textureCoordCount() const { return textureCoords ? coordsHeld() : 0; }

    // With billboard set, turned about its local y axis to face the viewer. Without
    // coordinates the polygon is drawn untextured.
    void drawSmooth() override;
    void drawFlat() override;
    void drawUntextured() override { BagPolygon::drawSmooth(); }
    void reverse() override;

    // A ring changed through the public `vertices` leaves the pairs of another length: they
    // are brought to one per vertex before anything walks both.
    void keepCoordsInStep();

private:
    int coordsHeld() const { return m_kept.held(textureCoords, vertexCount()); }
    void noteCoords(int count) { m_kept.note(textureCoords, count); }

    BagTexCoordsKept m_kept;
};

// Turns the current modelview so that a polygon with this centre keeps its local y axis and
// faces the viewer, its centre staying in place in eye space. The caller pushed the matrix.
void BagApplyBillboardTurn(const BtPoint& centre);
