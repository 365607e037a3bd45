// Render elements: building the index lists of strips and polygon runs, drawing them from
// the body's arrays, and forming the batches of an element list.
#include "scene/render_element.h"

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "gl/gl_state.h"
#include "scene/material.h"
#include "scene/polygon.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/vertex_index_map.h"

namespace {

std::unique_ptr<int[]> copyIndices(const int* source, int count) {
    if (!source || count <= 0) return nullptr;
    std::unique_ptr<int[]> copy(new int[count]);
    for (int i = 0; i < count; ++i) copy[i] = source[i];
    return copy;
}

}  // namespace

// ---------------------------------------------------------------- basic

namespace {

// A basic render element's answers, shared with the single-element slots.
bool singleIsTextured(const Bag_BodyElement& e) {
    return e.kind == Bag_BodyElement::TexturedPolygon || e.kind == Bag_BodyElement::TexturedTMesh;
}

void drawSingleSmooth(Bag_BodyElement& e, bool applyMaterial) {
    if (applyMaterial) BagApplyUnlessCurrent(e.material);
    e.drawSmooth();
}

void drawSingleFlat(Bag_BodyElement& e) {
    BagApplyUnlessCurrent(e.material);
    e.drawFlat();
}

}  // namespace

bool BagBasicRenderElement::isTextured() const {
    return singleIsTextured(*element);
}

void BagBasicRenderElement::drawSmooth(bool applyMaterial) {
    drawSingleSmooth(*element, applyMaterial);
}

void BagBasicRenderElement::drawFlat() {
    drawSingleFlat(*element);
}

// ---------------------------------------------------------------- batch list slots

bool BagRenderEntry::isTextured() const {
    if (Bag_BodyElement* e = element()) return singleIsTextured(*e);
    return batch()->isTextured();
}

bool BagRenderEntry::needsNormalArrayFlat() const {
    if (element()) return false;
    return batch()->needsNormalArrayFlat();
}

void BagRenderEntry::drawSmooth(bool applyMaterial) const {
    if (Bag_BodyElement* e = element())
        drawSingleSmooth(*e, applyMaterial);
    else
        batch()->drawSmooth(applyMaterial);
}

void BagRenderEntry::drawFlat() const {
    if (Bag_BodyElement* e = element())
        drawSingleFlat(*e);
    else
        batch()->drawFlat();
}

void BagRenderEntry::drawOutline() const {
    if (Bag_BodyElement* e = element())
        e->drawOutline();
    else
        batch()->drawOutline();
}

void BagRenderEntry::drawUntextured() const {
    if (Bag_BodyElement* e = element())
        e->drawUntextured();
    else
        batch()->drawUntextured();
}

void BagRenderEntry::release() {
    delete batch();
    m_bits = 0;
}

// ---------------------------------------------------------------- strips

BagTMeshRenderElement::BagTMeshRenderElement(const BagTMeshRenderElement& other)
    : Bag_BodyRenderElement(other.kind, other.transparent), mesh(other.mesh) {
    *this = other;
}

BagTMeshRenderElement& BagTMeshRenderElement::operator=(const BagTMeshRenderElement& other) {
    if (this == &other) return *this;
    kind = other.kind;
    transparent = other.transparent;
    mesh = other.mesh;
    count = other.count;
    asTriangles = other.asTriangles;
    // Bounded as drawing is: a caller may have put smaller blocks in place by hand and
    // lowered count to match, and the copy reads no more than it draws.
    const int n = std::max(0, std::min(other.count, other.m_built));
    m_built = n;
    smoothIndices = copyIndices(other.smoothIndices.get(), n);
    flatIndices = copyIndices(other.flatIndices.get(), n);
    return *this;
}

bool BagTMeshRenderElement::isTextured() const {
    return mesh->kind == Bag_BodyElement::TexturedTMesh;
}

void BagTMeshRenderElement::build(const BagVertexIndexMap& map) {
    smoothIndices.reset();
    flatIndices.reset();
    count = 0;
    m_built = 0;
    asTriangles = false;
    const int n = mesh->vertexCount();
    if (n <= 0) return;
    const BagTexCoord* coords = nullptr;
    if (mesh->kind == Bag_BodyElement::TexturedTMesh) {
        const auto* textured = static_cast<const BagTexturedTMesh*>(mesh);
        coords = textured->textureCoords.get();
        // Pairs of a ring changed since the arrays were filled are not in them.
        if (coords && textured->textureCoordCount() != n) return;
    }
    if ((mesh->normals && mesh->normalArrayCount() != n) || (mesh->swapFlags && mesh->swapFlagCount() != n)) return;
    // The index of every strip position, with the vertex's normal and the strip normal.
    std::unique_ptr<int[]> smooth(new int[n]);
    std::unique_ptr<int[]> flat(new int[n]);
    for (int i = 0; i < n; ++i) {
        const BagVertex* v = mesh->vertices[i];
        const BagTexCoord* pair = coords ? &coords[i] : nullptr;
        smooth[i] = map.find(BagVertexKey(v, pair, v->normal));
        flat[i] = mesh->normals ? map.find(BagVertexKey(v, pair, mesh->normals[i])) : smooth[i];
        if (smooth[i] < 0 || flat[i] < 0) return;  // not in the arrays: nothing to draw
    }
    if (!mesh->hasSwaps) {
        smoothIndices = std::move(smooth);
        flatIndices = std::move(flat);
        count = m_built = n;
        return;
    }
    // GL's strip cannot follow the swaps: the triangle sequence, corner by corner. Flat
    // shading takes the last corner's normal, which is that triangle's strip normal.
    const int triangles = n >= 3 ? n - 2 : 0;
    asTriangles = true;
    if (triangles == 0) return;
    smoothIndices.reset(new int[3 * triangles]);
    flatIndices.reset(new int[3 * triangles]);
    m_built = 3 * triangles;
    int k = 0;
    mesh->forEachTriangle([&](int i, int a, int b) {
        smoothIndices[k] = smooth[a], flatIndices[k] = flat[a], ++k;
        smoothIndices[k] = smooth[b], flatIndices[k] = flat[b], ++k;
        smoothIndices[k] = smooth[i], flatIndices[k] = flat[i], ++k;
    });
    count = k;
}

void BagTMeshRenderElement::drawIndices(const int* indices) const {
    const int n = count < m_built ? count : m_built;
    if (n <= 0 || !indices) return;
    glDrawElements(asTriangles ? GL_TRIANGLES : GL_TRIANGLE_STRIP, n, GL_UNSIGNED_INT, indices);
}

void BagTMeshRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial) BagApplyUnlessCurrent(mesh->material);
    drawIndices(smoothIndices.get());
}

void BagTMeshRenderElement::drawFlat() {
    BagApplyUnlessCurrent(mesh->material);
    drawIndices(flatIndices.get());
}

// ---------------------------------------------------------------- polygon groups

void BagPolyGroupRenderElement::buildRun(const BagVertexIndexMap& map, BagPolygon* const* run, int runCount,
                                         bool textured, const int* const* corners, int fanTriangles) {
    triangles.release();
    faceNormals.clear();
    material = runCount > 0 ? run[0]->material : nullptr;
    auto countFans = [&]() {
        int fans = 0;
        for (int p = 0; p < runCount; ++p)
            if (run[p]->vertexCount() >= 3) fans += run[p]->vertexCount() - 2;
        return fans;
    };
    // Fills the list; false when it is full before the run ends.
    auto fill = [&](int total) {
        triangles.allocate(total, map.count());
        faceNormals.setCount(total);
        for (int p = 0; p < runCount; ++p) {
            const BagPolygon& polygon = *run[p];
            const int n = polygon.vertexCount();
            if (n < 3) continue;
            const BagTexCoord* coords = nullptr;
            if (textured) {
                // Pairs are read by vertex count.
                BagKeepElementInStep(*run[p]);
                coords = static_cast<const BagTexturedPolygon&>(polygon).textureCoords.get();
            }
            const int* known = corners ? corners[p] : nullptr;
            auto indexOf = [&](int j) {
                if (known) return known[j];
                const BagVertex* v = polygon.vertices[j];
                return map.find(BagVertexKey(v, coords ? &coords[j] : nullptr, v->normal));
            };
            const int a = indexOf(0);
            int previous = indexOf(1);
            for (int k = 0; k + 2 < n; ++k) {
                const int c = indexOf(k + 2);
                if (a >= 0 && previous >= 0 && c >= 0) {
                    if (!triangles.add(a, previous, c)) return false;
                    faceNormals.data[triangles.handedOut() - 1] = polygon.normal;
                }
                previous = c;
            }
        }
        return true;
    };
    // The caller's count of fan triangles only sizes the list: one too low (a caller's
    // slip) is found when the list fills, and the run is then counted and built again.
    if (fanTriangles < 0 || !fill(fanTriangles)) fill(countFans());
    faceNormals.setCount(triangles.handedOut());
}

void BagPolyGroupRenderElement::buildFormed(int mapCount, BagMaterial* runMaterial, const int* corners,
                                            const BtPoint* normals, int formed, int fanTriangles) {
    // The steps of buildRun, with the fans already formed. Normals that are this batch's
    // own, which the rebuild replaces, are copied first.
    std::vector<BtPoint> kept;
    const std::less<const BtPoint*> before;
    if (formed > 0 && faceNormals.count > 0 && !before(normals, faceNormals.data) &&
        before(normals, faceNormals.data + faceNormals.count)) {
        kept.assign(normals, normals + formed);
        normals = kept.data();
    }
    triangles.release();
    faceNormals.clear();
    material = runMaterial;
    // Room for every formed triangle, whatever fan count the caller gave.
    const int room = std::max(fanTriangles, formed);
    triangles.allocate(room, mapCount);
    faceNormals.setCount(room > 0 ? room : 0);
    for (int t = 0; t < formed; ++t) {
        if (!triangles.add(corners[3 * t], corners[3 * t + 1], corners[3 * t + 2])) break;
        faceNormals.data[triangles.handedOut() - 1] = normals[t];
    }
    faceNormals.setCount(triangles.handedOut());
}

void BagPolyGroupRenderElement::build(const BagVertexIndexMap& map, BagPolygon* const* run, int runCount,
                                      const int* const* corners, int fanTriangles) {
    buildRun(map, run, runCount, false, corners, fanTriangles);
}

void BagTPolyGroupRenderElement::build(const BagVertexIndexMap& map, BagTexturedPolygon* const* run, int runCount,
                                       const int* const* corners, int fanTriangles) {
    // A textured polygon is a polygon: the run is read through its polygon part.
    std::vector<BagPolygon*> polygons(run, run + runCount);
    buildRun(map, polygons.data(), runCount, true, corners, fanTriangles);
}

namespace {

GLenum indexType(const BagTriangleIndexList& list) {
    return list.isNarrow() ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}

}  // namespace

void BagPolyGroupRenderElement::drawSmooth(bool applyMaterial) {
    if (applyMaterial) BagApplyUnlessCurrent(material);
    const int n = 3 * triangles.handedOut();
    if (n > 0) glDrawElements(GL_TRIANGLES, n, indexType(triangles), triangles.start(0));
}

void BagPolyGroupRenderElement::drawFlat() {
    BagApplyUnlessCurrent(material);
    const int n = std::min(triangles.handedOut(), faceNormals.count);
    for (int j = 0; j < n; ++j) {
        BgNormal3fv(&faceNormals.data[j].x);
        glDrawElements(GL_TRIANGLES, 3, indexType(triangles), triangles.start(j));
    }
}

// ---------------------------------------------------------------- forming batches

void BagAppendRenderElements(Bag_BodyElement* const* list, int count, int transparent, const BagVertexIndexMap& map,
                             BtArray<BagRenderEntry>& out, const BagVertexTableNotes* notes) {
    // Open runs; a run is keyed by material pointer (a null material included, so that
    // polygons without material are drawn too), the textured one also by the texel flag.
    // Without notes a run gathers its polygons and the batch asks the map for their corners;
    // with notes each polygon's fans are formed as it joins, from the corner indexes noted,
    // so that the batch need not fetch a large body's polygons from memory a second time.
    struct Run {
        bool open = false;
        BagMaterial* material = nullptr;
        bool texelFlag = false;
        int fanTriangles = 0;  // n − 2 for each polygon of n ≥ 3 vertices
        std::vector<BagPolygon*> polygons;
        std::vector<int> corners;  // with notes: three per formed triangle
        std::vector<BtPoint> normals;
    };
    Run plain, textured;
    std::size_t cornerAt = 0;
    auto join = [&](Run& run, BagPolygon* p) {
        const int n = p->vertexCount();
        run.open = true;
        run.fanTriangles += n >= 3 ? n - 2 : 0;
        if (!notes) {
            run.polygons.push_back(p);
            return;
        }
        const int* c = notes->corners.data() + cornerAt;
        if (run.corners.capacity() == 0) {
            // Room for the rest of the list as triangles, the common polygon.
            const std::size_t rest = notes->corners.size() - cornerAt;
            run.corners.reserve(rest);
            run.normals.reserve(rest / 3);
        }
        cornerAt += static_cast<std::size_t>(n);
        if (n < 3) return;
        const int a = c[0];
        int previous = c[1];
        for (int k = 0; k + 2 < n; ++k) {
            const int next = c[k + 2];
            if (a >= 0 && previous >= 0 && next >= 0) {
                run.corners.insert(run.corners.end(), {a, previous, next});
                run.normals.push_back(p->normal);
            }
            previous = next;
        }
    };
    auto close = [&](Run& run, BagPolyGroupRenderElement* group) {
        if (notes) {
            group->buildFormed(map.count(), run.material, run.corners.data(), run.normals.data(),
                               static_cast<int>(run.normals.size()), run.fanTriangles);
        } else if (group->kind == Bag_BodyRenderElement::TPolyGroup) {
            std::vector<BagTexturedPolygon*> polygons;
            for (BagPolygon* p : run.polygons) polygons.push_back(static_cast<BagTexturedPolygon*>(p));
            static_cast<BagTPolyGroupRenderElement*>(group)->build(
                map, polygons.data(), static_cast<int>(polygons.size()), nullptr, run.fanTriangles);
        } else {
            group->build(map, run.polygons.data(), static_cast<int>(run.polygons.size()), nullptr, run.fanTriangles);
        }
        out.append(BagRenderEntry(group));
        run.open = false;
        run.fanTriangles = 0;
        run.polygons.clear();
        run.corners.clear();
        run.normals.clear();
    };
    auto closePlain = [&]() {
        if (plain.open) close(plain, new BagPolyGroupRenderElement(transparent));
    };
    auto closeTextured = [&]() {
        if (textured.open) close(textured, new BagTPolyGroupRenderElement(transparent));
    };

    for (int i = 0; i < count; ++i) {
        Bag_BodyElement* e = list[i];
        if (!e) continue;
        if (notes ? notes->effects[static_cast<std::size_t>(i)] != 0 : e->hasVertexEffects()) {
            out.append(BagRenderEntry(e, transparent));
            continue;
        }
        switch (e->kind) {
            case Bag_BodyElement::TMesh:
            case Bag_BodyElement::TexturedTMesh: {
                auto* strip = new BagTMeshRenderElement(static_cast<BagTMesh*>(e), transparent);
                strip->build(map);
                out.append(BagRenderEntry(strip));
                break;
            }
            case Bag_BodyElement::Polygon:
                if (plain.open && plain.material != e->material) closePlain();
                plain.material = e->material;
                join(plain, static_cast<BagPolygon*>(e));
                break;
            case Bag_BodyElement::TexturedPolygon: {
                auto* p = static_cast<BagTexturedPolygon*>(e);
                if (textured.open &&
                    (textured.material != e->material || textured.texelFlag != p->hasTransparentTexels))
                    closeTextured();
                textured.material = e->material;
                textured.texelFlag = p->hasTransparentTexels;
                join(textured, p);
                break;
            }
            default:
                out.append(BagRenderEntry(e, transparent));
                break;
        }
    }
    closePlain();
    closeTextured();
}
