// Scene triangle strips: building, the normals of the triangle sequence, the split into
// triangles, drawing and reversal.
#include "scene/triangle_strip.h"

#include <GL/gl.h>

#include <utility>

#include "modeldata/material.h"
#include "modeldata/tmesh.h"
#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/vertex.h"
#include "toolkit/polygon_geometry.h"

BagTMesh::BagTMesh(const BagTMesh& other, int k) : Bag_VertexListElement(other, k), hasSwaps(other.hasSwaps) {
    const int n = vertexCount();
    if (other.swapFlags && n > 0) {
        swapFlags.reset(new int[n]);
        flagCount = n;
        flagBlock = swapFlags.get();
        const int held = other.flagsHeld();
        for (int i = 0; i < n; ++i) swapFlags[i] = i < held ? other.swapFlags[i] : 0;
    }
    // Normals out of step with a ring grown or shrunk through the public `vertices` are
    // worked out again, as the original does before it draws: the copy draws what it draws.
    if (other.normalsInStep() && n > 0) {
        normals.reset(new BtPoint[n]);
        normalCount = n;
        normalBlock = normals.get();
        for (int i = 0; i < n; ++i) normals[i] = other.normals[i];
    } else if (other.normals) {
        computeNormals();
    }
}

void BagTMesh::setFlags(const int* flags, int count) {
    const int n = vertexCount();
    // Made before the old block goes: the flags given may be this strip's own.
    std::unique_ptr<int[]> made(n > 0 ? new int[n] : nullptr);
    hasSwaps = 0;
    for (int i = 0; i < n; ++i) {
        made[i] = i < count ? flags[i] : 0;
        if (made[i] != 0) hasSwaps = 1;
    }
    swapFlags = std::move(made);
    flagCount = swapFlags ? n : 0;
    flagBlock = swapFlags.get();
}

void BagTMesh::keepArraysInStep() {
    const int n = vertexCount();
    if (swapFlags && (flagsHeld() != n || swapFlags.get() != flagBlock)) setFlags(swapFlags.get(), flagsHeld());
    if (!normals) return;
    if (normals.get() != normalBlock) {
        // A block put in by hand holds one normal per vertex: it is taken as it is.
        normalBlock = normals.get();
        normalCount = n;
    }
    if (normalCount != n) computeNormals();
}

void BagTMesh::buildFrom(const BaTMesh& mesh, BtSortedSet& shared, const BtArray<BagSliderGroup*>& groups) {
    BagVertexSharer sharer(shared, groups);
    const int n = mesh.vertices.count;
    vertices.resize(n);
    for (int i = 0; i < n; ++i) vertices[i] = sharer.share(mesh.vertices.data[i]);
    setFlags(mesh.swapFlags.data, mesh.swapFlags.count);
    computeNormals();
}

void BagTMesh::setVertices(const BtArray<BagVertex*>& list, const BtArray<int>& flags) {
    vertices.assign(list.data, list.count);
    setFlags(flags.data, flags.count);
    computeNormals();
}

void BagTMesh::computeNormals() {
    const int n = vertexCount();
    // Recomputed in place when the count stays: the shadow data built from the strip keeps
    // pointers to these normals while the body recomputes them frame by frame.
    if (!normals || normalsHeld() != n) normals.reset(n > 0 ? new BtPoint[n] : nullptr);
    normalBlock = normals.get();
    normalCount = normals ? n : 0;
    for (int i = 0; i < normalCount; ++i) normals[i] = BtPoint(0.0f, 0.0f, 0.0f);
    BagVertex* const* v = vertices.data();
    forEachTriangle([&](int i, int a, int b) { BtTriangleNormal(&normals[i], *v[a], *v[b], *v[i]); });
    if (n >= 3) normals[0] = normals[1] = normals[2];
}

void BagTMesh::toTriangles(BtArray<BagPolygon>& out) const {
    BagVertex* const* v = vertices.data();
    // Out of step with the ring, each normal is the one a recomputation gives.
    const bool inStep = normalsInStep();
    forEachTriangle([&](int i, int a, int b) {
        BagVertex* corners[3] = {v[a], v[b], v[i]};
        BagPolygon triangle;
        triangle.vertices.assign(corners, 3);
        if (inStep)
            triangle.normal = normals[i];
        else if (normals)
            BtTriangleNormal(&triangle.normal, *v[a], *v[b], *v[i]);
        triangle.material = material;
        out.append(triangle);
    });
}

void BagTMesh::draw(bool flat, const BagTexCoord* coords) const {
    const int n = vertexCount();
    BagVertex* const* v = vertices.data();
    // A mesh whose vertices were set without computeNormals draws with vertex normals.
    if (!normals || normalsHeld() < n) flat = false;
    auto corner = [&](int k, const BtPoint& normal) {
        glNormal3fv(&normal.x);
        if (coords) glTexCoord2fv(&coords[k].u);
        glVertex3fv(&v[k]->x);
    };
    if (!hasSwaps) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < n; ++i) corner(i, flat ? normals[i] : v[i]->normal);
        glEnd();
        return;
    }
    // A strip of GL cannot follow the swaps: the sequence goes as separate triangles.
    glBegin(GL_TRIANGLES);
    forEachTriangle([&](int i, int a, int b) {
        corner(a, flat ? normals[i] : v[a]->normal);
        corner(b, flat ? normals[i] : v[b]->normal);
        corner(i, flat ? normals[i] : v[i]->normal);
    });
    glEnd();
}

void BagTMesh::reverse() {
    keepArraysInStep();
    const int n = vertexCount();
    vertices.reverse();
    if (swapFlags)
        for (int i = 0; i < n / 2; ++i) std::swap(swapFlags[i], swapFlags[n - 1 - i]);
    if (normals)
        for (int i = 0; i < n; ++i) normals[i] = -normals[i];
}

// ---------------------------------------------------------------- textured

void BagTexturedTMesh::buildFrom(const BaTexturedTMesh& mesh, BtSortedSet& shared,
                                 const BtArray<BagSliderGroup*>& groups) {
    BagTMesh::buildFrom(mesh, shared, groups);
    const int n = vertexCount();
    textureCoords.reset();
    noteCoords(0);
    if (!mesh.coords || n <= 0) return;
    textureCoords.reset(new BagTexCoord[n]);
    noteCoords(n);
    // Vertices beyond the pairs the mesh holds get (0, 0).
    for (int i = 0; i < n; ++i) {
        const BaTextureCoords pair = mesh.texCoord(i);
        textureCoords[i] = {pair.u, pair.v};
    }
}

void BagTexturedTMesh::setTextureCoords(const BtArray<BaTextureCoords>& list) {
    textureCoords = BagCopyTexCoords(vertexCount(), list);
    noteCoords(vertexCount());
}

void BagTexturedTMesh::setTextureCoords(const BagTexCoord* list, int count) {
    m_kept.set(textureCoords, vertexCount(), list, count);
}

void BagTexturedTMesh::setVertices(const BtArray<BagVertex*>& list, const BtArray<int>& flags) {
    BagTMesh::setVertices(list, flags);
    keepCoordsInStep();
}

void BagTexturedTMesh::keepCoordsInStep() { m_kept.keepInStep(textureCoords, vertexCount()); }

void BagTexturedTMesh::toTriangles(BtArray<BagTexturedPolygon*>& out) const {
    BagVertex* const* v = vertices.data();
    const bool inStep = normalsInStep();
    forEachTriangle([&](int i, int a, int b) {
        BagVertex* corners[3] = {v[a], v[b], v[i]};
        auto* triangle = new BagTexturedPolygon();
        triangle->vertices.assign(corners, 3);
        if (inStep)
            triangle->normal = normals[i];
        else if (normals)
            BtTriangleNormal(&triangle->normal, *v[a], *v[b], *v[i]);
        triangle->material = material;
        if (textureCoords) {
            // Positions beyond the pairs held (a strip changed through its public ring) get
            // (0, 0), as setTextureCoords gives them.
            const int held = coordsHeld();
            auto pair = [&](int k) { return k < held ? textureCoords[k] : BagTexCoord(); };
            BagTexCoord pairs[3] = {pair(a), pair(b), pair(i)};
            triangle->setTextureCoords(pairs, 3);
        }
        out.append(triangle);
    });
}

void BagTexturedTMesh::reverse() {
    keepCoordsInStep();
    BagTMesh::reverse();
    const int n = vertexCount();
    if (textureCoords)
        for (int i = 0; i < n / 2; ++i) std::swap(textureCoords[i], textureCoords[n - 1 - i]);
}
