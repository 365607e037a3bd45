// Shadow volume data of a body: the faces of its polygons and strip triangles with their
// edges, each edge paired with the opposite edge of the neighbouring face, the faces grouped
// into edge-connected pieces, and the per-light lit and silhouette flags.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "modeldata/light.h"
#include "scene/body_element.h"

class BagBody;
class BagPolygon;
class BagShadowFace;
class BagTMesh;

struct BagShadowEdge {
    BagShadowFace* face = nullptr;
    BagShadowFace* neighbour = nullptr;  // the face on the other side; null for an open edge
    BagVertex* a = nullptr;              // start
    BagVertex* b = nullptr;              // end
    bool silhouette = true;
};

class BagShadowFace {
public:
    // Edge i runs from vertex i to vertex (i + 1) mod n. Both point into the body shadow's
    // pools, which stay fixed once the data is built; the edges are null until pairEdges.
    BagShadowEdge* edges = nullptr;
    BagVertex* const* faceVertices = nullptr;
    // The element's normal of the face when no vertex of it moves; null otherwise, and the
    // normal then comes from the vertices.
    const BtPoint* fixedNormal = nullptr;
    int vertexCount = 0;
    bool lit = false;

    // lit := the light (homogeneous, in the body's frame) lies on the front side of the
    // face's plane or on it. True when lit changed.
    bool updateLit(const BtHomogenCoord& light);
    // An edge is a silhouette when it is open or its neighbour's lit differs.
    void updateSilhouettes();
    // vertexCount, within the corners the face was built with: the field is public, and a
    // count raised by hand never takes a walk past the face's vertices and edges.
    int cornerCount() const { return vertexCount < 0 ? 0 : vertexCount < m_corners ? vertexCount : m_corners; }

private:
    friend class BagBodyShadow;
    int m_corners = 0;
};

struct BagShadowGroup {
    std::vector<BagShadowFace*> faces;  // in discovery order
    bool isStatic = true;               // no face of the body has moving vertices
    bool nearClipHit = false;
    bool closed = true;  // every edge of every face has a neighbour
};

class BagBodyShadow {
public:
    std::vector<BagShadowGroup> groups;
    std::vector<BagShadowFace> faces;
    BaLightPosAttr lightPosition{0.0f, 0.0f, 0.0f, -1.0f};  // the light as last used

    BagBodyShadow();
    ~BagBodyShadow();
    // Faces and groups point into the object's own pools.
    BagBodyShadow(const BagBodyShadow&) = delete;
    BagBodyShadow& operator=(const BagBodyShadow&) = delete;

    // The faces of the body's used elements: polygons (kinds 0, 4) and strips (5, 6); the
    // other kinds cast no volume.
    void addElements(const BagBody& body);
    // The same for the first count entries of an element list (null entries skipped).
    void addElements(Bag_BodyElement* const* elements, int count);
    // One face of the ring; a ring of fewer than three vertices adds none.
    void addPolygon(const BagPolygon& polygon);
    // One face per triangle of the strip's sequence.
    void addTMesh(const BagTMesh& mesh);
    // Makes the edges and pairs each with the first opposite edge of another face.
    void pairEdges();
    // Edge-connected groups of faces, flooded without recursion.
    void buildGroups();

    int edgeCount() const { return static_cast<int>(m_edgeCount); }
    std::span<const BagShadowEdge> edges() const { return {m_edges.get(), m_edgeCount}; }

private:
    struct Pairing;

    void addFace(BagVertex* const* vertices, int count, const BtPoint* normal);
    // Edges and groups made before a change to the faces point at faces and records that
    // may move: the faces lose their edges and the groups go, until pairEdges and
    // buildGroups make them again.
    void dropBuilt();
    // The pools and face tables made again from the faces' own vertex pointers and counts,
    // for faces a caller added to or removed from `faces` by hand.
    void resyncFromFaces();
    // Room in the pools for this many faces and corners in all.
    void makeRoom(std::size_t faceCount, std::size_t cornerCount);
    // Pairs the edges of the face whose corners start at `first` in the pool.
    void pairFace(std::size_t face, std::size_t first, std::size_t count);
    // The group flood; `edgesOf(face index, first, end)` sets the range of the face's edges
    // in the pools; every group made gets isStatic.
    template <class EdgesOf>
    void flood(EdgesOf edgesOf, bool isStatic);

    // Raw storage that is written once, record by record, and never cleared first.
    struct FreeStorage {
        void operator()(void* p) const;
    };

    std::vector<BagVertex*> m_vertices;                     // every face's vertices, face after face
    std::unique_ptr<BagShadowEdge[], FreeStorage> m_edges;  // parallel to m_vertices once paired
    std::size_t m_edgeCount = 0;                            // edge records written
    std::size_t m_edgeCapacity = 0;                         // records m_edges has room for
    // The pool start the faces' vertex pointers were taken from: when the pool moves, the
    // faces that point into it follow, so that a face can be read as soon as it is added.
    BagVertex* const* m_vertexBase = nullptr;
    // The edges still waiting for their opposite edge while faces are added, which pair
    // each face's edges as it comes; dropped once the edge records are made.
    std::unique_ptr<Pairing> m_pairing;
    std::vector<int> m_neighbourOf;  // per edge paired so far, the neighbour's face index or -1
    std::vector<int> m_faceEnd;      // per face, one past its last vertex in the pool
    int m_uniformCount = 0;          // every face's corner count when all agree, else -1
};
