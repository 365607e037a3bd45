// Scene triangle strips: BagTMesh, a generalized strip of shared vertices whose swap flags
// choose which retained vertex each new one replaces, with one triangle normal per strip
// vertex, and its textured form BagTexturedTMesh.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "modeldata/md_vertex_sets.h"
#include "scene/body_element.h"

class BaTextureCoords;
class BagPolygon;
class BagTexturedPolygon;
struct BaTMesh;
struct BaTexturedTMesh;

class BagTMesh : public Bag_VertexListElement {
public:
    std::unique_ptr<int[]> swapFlags;    // one per vertex; those of vertices 0 and 1 unused
    int hasSwaps = 0;                    // 1 when any flag is set
    std::unique_ptr<BtPoint[]> normals;  // normal i of the triangle closed by vertex i; 0, 1 repeat 2

    explicit BagTMesh(int k = TMesh) : Bag_VertexListElement(k) {}
    // Material, vertices, flags and normals, under the given kind.
    BagTMesh(const BagTMesh& other, int kind = TMesh);
    BagTMesh& operator=(const BagTMesh&) = delete;
    ~BagTMesh() override = default;

    // Vertices shared through the body's set, the model's flags, then the normals.
    void buildFrom(const BaTMesh& mesh, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);
    // Flags missing at the end of the list count as 0. Virtual: a kind with one entry per
    // vertex beside the strip keeps it in step.
    virtual void setVertices(const BtArray<BagVertex*>& list, const BtArray<int>& flags);
    void computeNormals();
    // One polygon per triangle of the sequence, vertices (A, B, vertex i), normal i and the
    // mesh's material; nothing for fewer than three vertices.
    void toTriangles(BtArray<BagPolygon>& out) const;

    // The triangle sequence: f(i, a, b) for each vertex i from 2 on, a and b the strip
    // positions of the two retained vertices, so that triangle i is (a, b, i).
    template <class F>
    void forEachTriangle(F f) const {
        // Flags missing for a strip grown through its public ring count as 0.
        BaMDStripWalk walk(swapFlags.get(), swapFlags ? std::min(flagsHeld(), vertexCount()) : 0, vertexCount());
        int a, b, c;
        while (walk.next(&a, &b, &c)) f(c, a, b);
    }

    // A plain strip; with swap flags its triangle sequence as separate triangles.
    void drawSmooth() override {
        keepArraysInStep();
        draw(false, nullptr);
    }
    void drawFlat() override {
        keepArraysInStep();
        draw(true, nullptr);
    }
    void drawOutline() override { drawFlat(); }
    // The same triangles, each wound the other way, with the normals of the reversed strip
    // (the old ones turned round). The order and flags are those that walk the triangles
    // backwards: for a plain strip of odd count the reversed order, for 4 vertices (3, 1,
    // 2, 0) without a flag, for 6 and more (n-2, n-1, n-3, n-4, ..., 0) with a flag at
    // position 2, which the description writers store as the first triangle and one plain
    // strip.
    void reverse() override;

    // A strip changed through the public `vertices` leaves flags and normals of another
    // length: the flags are brought to one per vertex (new ones 0) and the normals
    // recomputed before anything walks them beside the vertices.
    void keepArraysInStep();
    // The lengths of `swapFlags` and `normals` (0 when null), for readers that cannot bring
    // a strip in step and must not walk past them.
    int swapFlagCount() const { return swapFlags ? flagsHeld() : 0; }
    int normalArrayCount() const { return normals ? normalsHeld() : 0; }

protected:
    // reverse(), giving for each new position the old position of its vertex.
    void reverseStrip(std::vector<int>& order);
    // Strip normals (flat) or vertex normals, and the coordinates when given.
    void draw(bool flat, const BagTexCoord* coords) const;
    void setFlags(const int* flags, int count);

    // The length of `normals`: a recomputation for the same vertex count writes into the
    // same array, which the body's shadow faces point into.
    int normalCount = 0;
    int flagCount = 0;  // the length of `swapFlags` when it is flagBlock
    // A block a caller put into the public `swapFlags` holds one flag per vertex, as the
    // field says.
    const int* flagBlock = nullptr;
    int flagsHeld() const { return swapFlags.get() == flagBlock ? flagCount : vertexCount(); }
    // Likewise a block a caller put into the public `normals` holds one normal per vertex.
    const BtPoint* normalBlock = nullptr;
    int normalsHeld() const { return normals.get() == normalBlock ? normalCount : vertexCount(); }
    // Normals out of step with the ring: what computeNormals would give is taken instead.
    bool normalsInStep() const { return normals && normalsHeld() == vertexCount(); }
};

class BagTexturedTMesh : public BagTMesh {
public:
    std::unique_ptr<BagTexCoord[]> textureCoords;  // one per vertex; null before they are set
    int transparentTriangles = 0;                  // set by the body from its textures

    BagTexturedTMesh() : BagTMesh(TexturedTMesh) {}
    // The mesh part of any mesh, without coordinates: the body sets them next.
    explicit BagTexturedTMesh(const BagTMesh& mesh) : BagTMesh(mesh, TexturedTMesh) {}
    ~BagTexturedTMesh() override = default;

    void buildFrom(const BaTexturedTMesh& mesh, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups);
    // One pair per vertex from the first entries; vertices beyond the list get (0, 0).
    void setTextureCoords(const BtArray<BaTextureCoords>& list);
    void setTextureCoords(const BagTexCoord* list, int count);
    // The new strip keeps the pairs of its first positions; positions beyond get (0, 0).
    void setVertices(const BtArray<BagVertex*>& list, const BtArray<int>& flags) override;
    // The number of pairs held (the vertex count when they are in step).
    int textureCoordCount() const { return textureCoords ? coordsHeld() : 0; }
    // One new textured polygon per triangle (the caller owns them), with the coordinates of
    // the same strip positions.
    void toTriangles(BtArray<BagTexturedPolygon*>& out) const;
    // The mesh's plain triangles stay available beside it.
    using BagTMesh::toTriangles;

    // Without coordinates the strip is drawn untextured.
    void drawSmooth() override {
        keepArraysInStep();
        keepCoordsInStep();
        draw(false, textureCoords.get());
    }
    void drawFlat() override {
        keepArraysInStep();
        keepCoordsInStep();
        draw(true, textureCoords.get());
    }
    void drawUntextured() override { BagTMesh::drawSmooth(); }
    void reverse() override;

    // A strip changed through the public `vertices` leaves the pairs of another length: they
    // are brought to one per vertex before anything walks both.
    void keepCoordsInStep();

private:
    int coordsHeld() const { return m_kept.held(textureCoords, vertexCount()); }
    void noteCoords(int count) { m_kept.note(textureCoords, count); }

    BagTexCoordsKept m_kept;
};
