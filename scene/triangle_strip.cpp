// Scene triangle strips: building, the normals of the triangle sequence, the split into
// triangles, drawing and reversal.
#include "scene/triangle_strip.h"

#include <GL/gl.h>

#include <array>
#include <utility>
#include <vector>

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
    std::vector<int> order;
    reverseStrip(order);
}

namespace {

// The strip that walks the given triangles (a, b, i) backwards, each wound the other way,
// starting with the last one as (s0, s1, s2): the order (old position of each new one) and
// the flags. Triangle i is (a, b, i), and vertex i then replaces whichever of a and b
// triangle i + 1 no longer holds; walked backwards, each step brings that replaced vertex
// back, in the place of vertex i, and its flag says which slot that is. Adjacent triangles
// of a walk share their edge in opposite directions, so once the first is turned round
// every one is.
void walkBackwards(const std::vector<std::array<int, 3>>& triangles, int n, int s0, int s1, int s2,
                   std::vector<int>& order, std::vector<int>& flags) {
    order.assign(static_cast<std::size_t>(n), 0);
    flags.assign(static_cast<std::size_t>(n), 0);
    order[0] = s0, order[1] = s1, order[2] = s2;
    for (int k = 3; k < n; ++k) {
        // Triangle j = n+1-k is triangles[j - 2]; the vertex it has that triangle j+1 lacks.
        const std::array<int, 3>& t = triangles[static_cast<std::size_t>(n - 1 - k)];
        const std::array<int, 3>& next = triangles[static_cast<std::size_t>(n - k)];
        order[static_cast<std::size_t>(k)] = t[0] != next[0] && t[0] != next[1] ? t[0] : t[1];
    }
    int slot[2] = {order[0], order[1]};
    int parity = 0;
    for (int k = 2; k < n - 1; ++k) {
        const int swap = slot[parity] == n + 1 - k ? 0 : 1;  // the slot vertex n+1-k is in
        flags[static_cast<std::size_t>(k)] = swap;
        const int replaced = parity ^ swap;
        slot[replaced] = order[static_cast<std::size_t>(k)];
        parity = replaced ^ 1;
    }
}

// The number of positions the description writers store for a strip with these flags
// (they write plain strips only), and the number of flags.
std::pair<std::size_t, int> storedSize(const std::vector<int>& flags) {
    std::vector<int> positions, starts;
    const int n = static_cast<int>(flags.size());
    BaMDUnswapStrip(flags.data(), n, n, positions, starts);
    int set = 0;
    for (int f : flags) set += f != 0 ? 1 : 0;
    return {positions.size(), set};
}

}  // namespace

void BagTMesh::reverseStrip(std::vector<int>& order) {
    keepArraysInStep();
    const int n = vertexCount();
    std::vector<int> flags;
    if (n < 3) {
        // No triangle to keep: the order alone is turned round.
        order.resize(static_cast<std::size_t>(std::max(n, 0)));
        flags.assign(order.size(), 0);
        for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = n - 1 - k;
        if (swapFlags)
            for (int k = 0; k < n; ++k) flags[static_cast<std::size_t>(k)] = swapFlags[n - 1 - k];
    } else {
        // The same triangles, last first, each wound the other way. Reversing the vertex
        // order alone does that only for an odd count without flags: an even plain strip
        // would keep its winding (GL drawing the same front faces, lit from behind), and a
        // flag moved to the mirrored position can land on the first two, where it is
        // ignored, and change the triangles.
        std::vector<std::array<int, 3>> triangles;
        triangles.reserve(static_cast<std::size_t>(n - 2));
        forEachTriangle([&](int i, int a, int b) { triangles.push_back({a, b, i}); });
        const int a = triangles.back()[0], b = triangles.back()[1];
        // The last triangle (a, b, n-1) turned starts either as (n-1, b, a) or as (a, n-1, b);
        // of the two, the one the writers store in fewer positions (an odd plain strip needs
        // no flag one way, an even one a flag either way; from six vertices on the second
        // way stores as its first triangle and one plain strip).
        std::vector<int> otherOrder, otherFlags;
        walkBackwards(triangles, n, n - 1, b, a, order, flags);
        walkBackwards(triangles, n, a, n - 1, b, otherOrder, otherFlags);
        if (storedSize(otherFlags) < storedSize(flags)) {
            order.swap(otherOrder);
            flags.swap(otherFlags);
        }
    }
    std::vector<BagVertex*> reordered(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) reordered[k] = vertices[order[k]];
    vertices.assign(reordered.data(), n);
    // A strip without a flag block keeps none unless it now needs flags.
    bool anyFlag = false;
    for (int f : flags) anyFlag = anyFlag || f != 0;
    if (swapFlags || anyFlag)
        setFlags(flags.data(), n);
    else
        hasSwaps = 0;
    // The normals of the strip GL now draws, in the same array (the body's shadow faces
    // point into it).
    if (normals) computeNormals();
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
    std::vector<int> order;
    reverseStrip(order);
    if (!textureCoords) return;
    // Each pair goes with its vertex.
    std::vector<BagTexCoord> pairs(textureCoords.get(), textureCoords.get() + order.size());
    for (std::size_t k = 0; k < order.size(); ++k) textureCoords[k] = pairs[static_cast<std::size_t>(order[k])];
}
