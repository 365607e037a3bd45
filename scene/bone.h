// Scene bones: a prism of its own vertices and side polygons between two end points, kept
// as index and vertex arrays to draw in one call, with the colour, override material and
// per-face materials that the body's drawing hands it.
#pragma once

#include <memory>

#include "scene/body_element.h"
#include "toolkit/optional.h"

class BagPolygon;
struct BaBone;

// The ring radius of every bone's prism.
constexpr float BagBoneRadius = 0.15f;

// The prism's faces as flat triangles: each face's corners with the face normal.
struct BagBoneMeshArrays {
    int triangleCount = 0;
    BtArray<int> indices;       // 3 per triangle
    BtDArray<float> positions;  // 3 per corner
    BtDArray<float> normals;    // 3 per corner

    // Corners of every polygon in order; a fan of triangles (f, f+k-1, f+k) per polygon of
    // three or more corners.
    void build(BagPolygon* const* polygons, int count);
};

class BagBone : public Bag_BodyElement {
public:
    std::unique_ptr<BagVertex[]> vertices;  // owned prism corners: start ring, then end ring
    int cornerCount = 0;
    BtArray<BagPolygon*> polygons;            // owned: start cap, end cap, then the sides
    BagMaterial* overrideMaterial = nullptr;  // the body's override; not owned
    BtOptional<int> colour;                   // 0x00BBGGRR from the body's colour override
    int sides = 4;
    BtPoint start;
    BtPoint end;
    // minimum x, y, z, then maximum x, y, z, valid after a rebuild
    float bounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    const BtArray<BagMaterial*>* faceMaterials = nullptr;  // not owned
    BagBoneMeshArrays arrays;

    BagBone() : Bag_BodyElement(Bone) {}
    BagBone(const BtPoint& s, const BtPoint& e) : Bag_BodyElement(Bone), start(s), end(e) {}
    // Material, sides, end points and face materials, then a geometry of its own.
    BagBone(const BagBone& other);
    BagBone(BagBone&& other) noexcept;
    BagBone& operator=(const BagBone& other);
    ~BagBone() override;

    // Deletes the polygons and corners and drops the override material.
    void clearGeometry();
    // The prism of the end points, the side count (3 at least) and BagBoneRadius.
    void rebuildGeometry();
    void setEnds(const BaBone& bone);
    // Bounds of the prism for another radius and side count, in the order minimum x,
    // maximum x, minimum y, maximum y, minimum z, maximum z; the bone is not changed.
    void boundsFor(float* xmin, float* xmax, float* ymin, float* ymax, float* zmin, float* zmax, float radius,
                   int sideCount) const;
    // In the bone's colour when set, else in `material` when given, else face by face with
    // the face materials when given, else in the bone's own material.
    void draw(const BtArray<BagMaterial*>* faces, BagMaterial* materialToUse);
    void drawWireframe(const BtArray<BagMaterial*>* faces, BagMaterial* materialToUse);
    // Each polygon flat in its face material, or the bone's own beyond the list.
    void drawFaces(const BtArray<BagMaterial*>* faces);
    void replaceFlex2BodyId(int oldId, int newId);

    float minX() const override { return bounds[0]; }
    float maxX() const override { return bounds[3]; }
    float minY() const override { return bounds[1]; }
    float maxY() const override { return bounds[4]; }
    float minZ() const override { return bounds[2]; }
    float maxZ() const override { return bounds[5]; }
    bool hasVertexEffects() const override { return false; }
    void drawSmooth() override { drawFlat(); }
    void drawFlat() override { draw(faceMaterials, overrideMaterial); }
    void drawOutline() override { drawWireframe(faceMaterials, overrideMaterial); }
    void reverse() override {}

private:
    void drawArrays() const;
    // The corners the owned block holds: cornerCount is public, and a walk over the corners
    // reads no further than the block when a caller raises it.
    int m_corners = 0;
};
