// Render data of a scene body: the split of its elements into the transparent and the opaque
// pass, the shared vertex arrays and batches, grouping by material, the subtree transparency
// flags and the per-texel transparency of textured elements.
#include "scene/body_render.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "gl/image_file.h"
#include "gl/texture.h"
#include "modeldata/material.h"
#include "scene/body.h"
#include "scene/element_summaries.h"
#include "scene/render_element.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "toolkit/polygon_geometry.h"

void BagBuildVertexTable(Bag_BodyElement* const* elements, int count, BagVertexIndexMap& table,
                         BagVertexTableNotes* notes) {
    BagVertexTableFill fill(table, notes, count);
    for (int e = 0; e < count; ++e) fill.add(e, elements[e]);
}

BagVertexIndexMap BagBuildVertexTable(const BtArray<Bag_BodyElement*>& elements) {
    BagVertexIndexMap table;
    BagBuildVertexTable(elements.data, elements.count, table);
    return table;
}

BagVertexTableFill::BagVertexTableFill(BagVertexIndexMap& table, BagVertexTableNotes* notes, int count)
    : m_table(table), m_notes(notes) {
    if (notes) {
        notes->effects.assign(static_cast<std::size_t>(count > 0 ? count : 0), 0);
        notes->corners.clear();
        notes->strips = false;
        notes->corners.reserve(3 * static_cast<std::size_t>(count > 0 ? count : 0));
    }
}

void BagVertexTableFill::add(int e, Bag_BodyElement* element) {
    if (!element) return;
    BagVertexIndexMap& table = m_table;
    BagVertexTableNotes* notes = m_notes;
    const bool effects = element->hasVertexEffects();
    if (notes) notes->effects[static_cast<std::size_t>(e)] = effects;
    if (effects) return;
    const bool polygon = element->kind == Bag_BodyElement::Polygon || element->kind == Bag_BodyElement::TexturedPolygon;
    const bool strip = element->kind == Bag_BodyElement::TMesh || element->kind == Bag_BodyElement::TexturedTMesh;
    if (!polygon && !strip) return;
    // Pairs and strip normals are read by vertex count below.
    BagKeepElementInStep(*element);
    const BagTexCoord* coords = nullptr;
    if (element->kind == Bag_BodyElement::TexturedPolygon)
        coords = static_cast<BagTexturedPolygon*>(element)->textureCoords.get();
    else if (element->kind == Bag_BodyElement::TexturedTMesh)
        coords = static_cast<BagTexturedTMesh*>(element)->textureCoords.get();
    if (element->kind == Bag_BodyElement::TexturedPolygon || element->kind == Bag_BodyElement::TexturedTMesh)
        table.noteTextured();
    auto* list = static_cast<Bag_VertexListElement*>(element);
    // Strips add each position a second time with the strip normal, for flat drawing.
    const BtPoint* stripNormals = strip ? static_cast<BagTMesh*>(element)->normals.get() : nullptr;
    for (int i = 0; i < list->vertexCount(); ++i) {
        const BagTexCoord* pair = coords ? &coords[i] : nullptr;
        const int index = table.insert(BagVertexKey(list->vertices[i], pair, list->vertices[i]->normal));
        if (notes && polygon) notes->corners.push_back(index);
        if (notes && strip) notes->strips = true;
        if (stripNormals) table.insert(BagVertexKey(list->vertices[i], pair, stripNormals[i]));
    }
}

namespace {

float materialAlpha(const BagMaterial& m) {
    if (m.alphaOverride.isSet()) return m.alphaOverride.get();
    if (const auto* a = dynamic_cast<const Ba_MatFAttr*>(m.findAttr(Ba_MatAttr::Alpha))) return a->value;
    return 1.0f;
}

bool isTransparent(const Bag_BodyElement& e, const BagMaterial* m) {
    if (!m || !m->transparent) return false;
    if (materialAlpha(*m) < 1.0f) return true;
    if (e.kind == Bag_BodyElement::TexturedPolygon)
        return static_cast<const BagTexturedPolygon&>(e).hasTransparentTexels;
    if (e.kind == Bag_BodyElement::TexturedTMesh)
        return static_cast<const BagTexturedTMesh&>(e).transparentTriangles != 0;
    return false;
}

}  // namespace

void BagBody::classifyElements() {
    BagRenderRebuildContext context;
    classifyElements(context);
}

void BagBody::classifyElements(BagRenderRebuildContext& context) {
    beginClassification();
    for (int i = 0; i < usedElementCount; ++i) classifyElement(elements.data[i]);
    buildRenderElements(context);
}

void BagBody::beginClassification() {
    transparentElements.setCount(0);
    // Room for every used element in one block of their exact count: the opaque pass is
    // most often all of them, and a block grown by doubling could hold nearly twice as many
    // at the load's peak.
    opaqueElements.clear();
    if (usedElementCount > 0) {
        opaqueElements.reallocate(usedElementCount);
        opaqueElements.count = 0;
    }
}

void BagBody::classifyElement(Bag_BodyElement* e) {
    if (!e) return;
    const BagMaterial* m = overrideMaterial ? overrideMaterial : e->material;
    const bool transparent = colourOverride.isUnset() && isTransparent(*e, m);
    if (transparent)
        transparentElements.append(e);
    else
        opaqueElements.append(e);
}

bool BagBody::passesWouldChange() const {
    // Both lists hold their elements in element order.
    int o = 0, t = 0;
    for (int i = 0; i < usedElementCount; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        if (!e) continue;
        const BagMaterial* m = overrideMaterial ? overrideMaterial : e->material;
        const bool transparent = colourOverride.isUnset() && isTransparent(*e, m);
        const auto& list = transparent ? transparentElements : opaqueElements;
        int& at = transparent ? t : o;
        if (at >= list.count || list.data[at] != e) return true;
        ++at;
    }
    return o != opaqueElements.count || t != transparentElements.count;
}

bool BagBody::classifyIfStale(BagRenderRebuildContext& context) {
    if (!passesWouldChange()) return false;
    classifyElements(context);
    return true;
}

void BagBody::summarizeElements(BagRenderRebuildContext& context, bool bounds) {
    if (usedElementCount == 0) {
        dominantMaterial = nullptr;
        if (bounds) computeBounds();
        classifyElements(context);
        return;
    }
    // Each step's element walk would fetch a large body's elements and vertices from memory
    // again; one walk takes every step per element, in the order of the separate steps. The
    // batches' vertex table fills in it too, unless the batches wait for the context (it
    // depends only on the elements' vertices, normals and pairs, which the steps leave).
    const bool batchesNow = !context.isDeferred();
    BagVertexIndexMap table;
    BagVertexTableNotes notes;
    if (batchesNow) beginRenderElements(table);
    BagVertexTableFill fill(table, &notes, batchesNow ? usedElementCount : 0);
    BagMaterialTally tally;
    BagElementBox box;
    beginClassification();
    for (int i = 0; i < usedElementCount; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (e) {
            tally.add(e->material);
            updateTexturedTransparency(*e);
            if (bounds) box.add(*e);
            if (batchesNow) fill.add(i, e);
        }
        classifyElement(e);
    }
    dominantMaterial = tally.dominant();
    if (bounds) storeBounds(box);
    if (batchesNow)
        formRenderElements(table, notes);
    else
        buildRenderElements(context);
}

void BagBody::buildRenderElements(BagRenderRebuildContext& context) {
    if (context.noteBody(this)) return;
    if (usedElementCount == 0) {
        freeRenderData();
        renderElements.setCount(0);
        return;
    }
    BagVertexIndexMap table;
    beginRenderElements(table);
    // The notes spare the batches of the element list a second look at every element's
    // vertices: a large body's would be gone from the cache by then.
    BagVertexTableNotes notes;
    BagBuildVertexTable(elements.data, usedElementCount, table, &notes);
    formRenderElements(table, notes);
}

void BagBody::beginRenderElements(BagVertexIndexMap& table) {
    freeRenderData();
    renderElements.setCount(0);
    table.reserve(vertices.count);  // plain elements make at most one key per vertex
}

void BagBody::formRenderElements(BagVertexIndexMap& table, const BagVertexTableNotes& notes) {
    if (const std::size_t n = static_cast<std::size_t>(table.count())) {
        // Coordinates only when a textured batch can read them: untextured bodies (most of
        // a large model) would hold a block of zeros.
        vertexPositions = new float[3 * n];
        vertexNormals = new float[3 * n];
        if (table.hasTexturedKeys()) vertexTexCoords = new float[2 * n];
        table.fillArrays(vertexPositions, vertexNormals, vertexTexCoords);
    }
    // The notes were taken element by element over the element list: they serve the opaque
    // pass when it is that list, as it is when nothing is transparent (its entries are
    // compared, since the lists are the caller's to edit as well).
    const bool opaqueIsElementList =
        opaqueElements.count == usedElementCount &&
        std::equal(opaqueElements.data, opaqueElements.data + opaqueElements.count, elements.data);
    // When the notes answer every question the batches will ask, the keys go before the
    // batches are made: the last body's batches are made at the load's peak.
    const bool notesSuffice = opaqueIsElementList && transparentElements.count == 0 && !notes.strips;
    if (notesSuffice) table.releaseLookups();
    // Formed in a growing list, then kept at their exact count: a skinned body has one slot
    // per element, and growth by doubling would leave up to half of a block unused.
    BtArray<BagRenderEntry> formed;
    BagAppendRenderElements(opaqueElements.data, opaqueElements.count, 0, table, formed,
                            opaqueIsElementList ? &notes : nullptr);
    BagAppendRenderElements(transparentElements.data, transparentElements.count, 1, table, formed);
    renderElements.setCount(formed.count);
    for (int i = 0; i < formed.count; ++i) renderElements.data[i] = formed.data[i];
    renderElementCount = renderElements.count;
}

void BagBody::appendRenderElements(const BtArray<Bag_BodyElement*>& list, bool transparent,
                                   const BagVertexIndexMap& table) {
    BtArray<BagRenderEntry> formed;
    BagAppendRenderElements(list.data, list.count, transparent ? 1 : 0, table, formed);
    const int start = renderElementCount;
    renderElements.setCount(start + formed.count);
    for (int i = 0; i < formed.count; ++i) renderElements.data[start + i] = formed.data[i];
    renderElementCount = start + formed.count;
}

void BagBody::groupElementsByMaterial(BagRenderRebuildContext& context) {
    sortElementsByMaterial();
    // The pass lists follow the element order, so they are formed again before batching.
    classifyElements(context);
}

void BagBody::sortElementsByMaterial() {
    bool oneMaterial = true;
    for (int i = 1; i < usedElementCount && oneMaterial; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        const Bag_BodyElement* first = elements.data[0];
        oneMaterial = (e ? e->material : nullptr) == (first ? first->material : nullptr);
    }
    sortElementsByMaterial(oneMaterial);
}

void BagBody::sortElementsByMaterial(bool oneMaterial) {
    // One stable pass: materials in order of first appearance, each one's elements in order.
    // A body of one material (the common case) is already in that order.
    if (!oneMaterial) {
        std::unordered_map<const BagMaterial*, std::size_t> bucketOf;
        std::vector<std::vector<Bag_BodyElement*>> buckets;
        for (int i = 0; i < usedElementCount; ++i) {
            Bag_BodyElement* e = elements.data[i];
            const BagMaterial* m = e ? e->material : nullptr;
            auto [it, added] = bucketOf.try_emplace(m, buckets.size());
            if (added) buckets.emplace_back();
            buckets[it->second].push_back(e);
        }
        int k = 0;
        for (const auto& bucket : buckets)
            for (Bag_BodyElement* e : bucket) elements.data[k++] = e;
    }
}

void BagBody::refreshGeometry() {
    BagRenderRebuildContext context;
    refreshGeometry(context);
}

void BagBody::refreshGeometry(BagRenderRebuildContext& context) {
    computeBounds();
    buildRenderElements(context);
}

void BagBody::updateTransparency() {
    BagRenderRebuildContext context;
    updateTransparency(context);
}

void BagBody::updateTransparency(BagRenderRebuildContext& context) {
    updateTransparency(&context);
}

void BagBody::updateSubtreeTransparencyFlags() {
    updateTransparency(nullptr);
}

void BagBody::updateTransparency(BagRenderRebuildContext* classifyWith) {
    // Pre-order classification, then the flags children first, without recursion.
    std::vector<BagBody*> order;
    std::vector<BagBody*> stack{this};
    while (!stack.empty()) {
        BagBody* b = stack.back();
        stack.pop_back();
        if (classifyWith) b->classifyElements(*classifyWith);
        order.push_back(b);
        for (int i = b->children.count - 1; i >= 0; --i) stack.push_back(b->children.data[i]);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        BagBody* b = *it;
        bool any = b->hasOwnTransparency();
        for (int i = 0; i < b->children.count && !any; ++i) any = b->children.data[i]->subtreeHasTransparency;
        b->subtreeHasTransparency = any;
    }
}

void BagBody::updateTexturedTransparency() {
    // Strips stay whole: their transparent triangles are counted and the strip then draws in
    // the transparent pass, so the body's vertices never depend on an image being readable.
    for (int i = 0; i < usedElementCount; ++i)
        if (Bag_BodyElement* e = elements.data[i]) updateTexturedTransparency(*e);
}

void BagBody::updateTexturedTransparency(Bag_BodyElement& e) {
    if (e.kind == Bag_BodyElement::TexturedPolygon) {
        computeTransparentTexels(static_cast<BagTexturedPolygon&>(e));
    } else if (e.kind == Bag_BodyElement::TexturedTMesh) {
        auto& strip = static_cast<BagTexturedTMesh&>(e);
        strip.transparentTriangles =
            strip.material && strip.material->textureTransparency ? countTransparentTriangles(strip) : 0;
    }
}

int BagBody::countTransparentTriangles(const BagTexturedTMesh& strip) {
    BtArray<BagTexturedPolygon*> triangles;
    strip.toTriangles(triangles);
    int t = 0;
    for (int i = 0; i < triangles.count; ++i) {
        computeTransparentTexels(*triangles.data[i]);
        if (triangles.data[i]->hasTransparentTexels) ++t;
        delete triangles.data[i];
    }
    return t;
}

namespace {

bool anyTransparentTexel(const BgTexture& t) {
    return BgImageFile::hasTransparency(t.pixels, t.width, t.height, t.components);
}

// Whether a texel with alpha below 255 lies under the polygon of texel-space corners.
bool polygonCoversTransparentTexel(const BgTexture& t, const BtArray<BtPoint2D>& corners) {
    double uMin = corners.data[0].x, uMax = uMin, vMin = corners.data[0].y, vMax = vMin;
    for (int i = 0; i < corners.count; ++i) {
        const double u = corners.data[i].x, v = corners.data[i].y;
        // A non-finite corner spans the image: only whether any texel is transparent counts.
        if (!std::isfinite(u) || !std::isfinite(v)) return anyTransparentTexel(t);
        uMin = std::fmin(uMin, u), uMax = std::fmax(uMax, u);
        vMin = std::fmin(vMin, v), vMax = std::fmax(vMax, v);
    }
    const double x0 = std::floor(uMin), x1 = std::ceil(uMax);
    const double y0 = std::floor(vMin), y1 = std::ceil(vMax);
    // A box without width or height holds no texel centre.
    if (!(x1 - x0 > 0.0) || !(y1 - y0 > 0.0)) return false;
    // The texels under the polygon are counted exactly, wrapped into the image, while its box
    // spans at most four images along each axis: every ordinary tiling (twice or three times
    // over, at any offset) stays within that, and the scan below then reads at most four
    // images' worth of texels (a row reads at most one image width per span). Beyond it,
    // coordinates that tile the image many times over would make the scan unbounded, and the
    // answer is whether the image has a transparent texel at all.
    constexpr double kTilesScanned = 4.0;
    if (x1 - x0 > kTilesScanned * t.width || y1 - y0 > kTilesScanned * t.height) return anyTransparentTexel(t);
    const auto wrap = [](double texel, int size) {
        double r = std::fmod(texel, size);
        if (r < 0) r += size;
        return static_cast<int>(r);
    };
    // Row by row, the texel centres inside the polygon by the even-odd rule of
    // BtPointInPolygon: the crossings of the centre line, sorted, bound the spans inside.
    // Each crossing is computed as that test computes it and the texels at a span's ends are
    // decided by its comparison, so the texels read are those it finds inside, without a
    // test of every texel of the box.
    const int rows = static_cast<int>(y1 - y0);
    std::vector<float> crossings;
    crossings.reserve(static_cast<std::size_t>(corners.count));
    for (int j = 0; j < rows; ++j) {
        const float cy = static_cast<float>(y0 + j + 0.5);
        crossings.clear();
        const BtPoint2D* prev = &corners.data[corners.count - 1];
        for (int i = 0; i < corners.count; ++i) {
            const BtPoint2D& cur = corners.data[i];
            if ((prev->y > cy) != (cur.y > cy))
                crossings.push_back((cur.x - prev->x) * (cy - prev->y) / (cur.y - prev->y) + prev->x);
            prev = &cur;
        }
        std::sort(crossings.begin(), crossings.end());
        const int ty = wrap(y0 + j, t.height);
        // A centre cx is inside when an odd number of crossings lie above it, that is
        // crossings[k] <= cx < crossings[k + 1] for a k of the count's parity (the count of
        // a closed ring is even).
        const std::size_t m = crossings.size();
        for (std::size_t k = m % 2; k + 1 < m; k += 2) {
            const float lo = crossings[k], hi = crossings[k + 1];
            if (!(lo < hi)) continue;
            // The first and last columns whose centres lie in [lo, hi), found from one column
            // beyond each end, as the centres round to floats (a step or two where a centre's
            // float is coarse), inside the box.
            double first = std::fmax(std::floor(static_cast<double>(lo) - 0.5) - 1.0, x0);
            while (first < x1 && static_cast<float>(first + 0.5) < lo) first += 1.0;
            double last = std::fmin(std::ceil(static_cast<double>(hi) - 0.5) + 1.0, x1 - 1.0);
            while (last >= first && !(static_cast<float>(last + 0.5) < hi)) last -= 1.0;
            if (last < first) continue;
            // A span of an image width or more covers every column of the wrapped row.
            if (last - first >= t.width) last = first + t.width - 1;
            for (double x = first; x <= last; x += 1.0)
                if (BgImageFile::alphaAt(t.pixels, t.width, t.height, t.components, wrap(x, t.width), ty) < 255)
                    return true;
        }
    }
    return false;
}

}  // namespace

namespace {

// The image a bind shows for a sequence's frame: a frame that is itself a sequence shows its
// own current frame, as the bind goes down. Null when there is none.
const BgTexture* BodyFrameImage(const BgTexture* t) {
    for (int depth = 0; t && t->frames.count > 0; ++depth) {
        const int index = t->currentFrame;
        if (index < 0 || index >= t->frames.count || depth > BgTexture::kMaxFrameDepth) return nullptr;
        t = t->frames.data[index];
    }
    return t;
}

}  // namespace

void BagBody::computeTransparentTexels(BagTexturedPolygon& polygon) {
    polygon.hasTransparentTexels = false;
    polygon.keepCoordsInStep();
    const BagMaterial* m = polygon.material;
    const int n = polygon.vertexCount();
    if (!m || !m->textureTransparency || m->textures.count == 0 || n == 0 || !polygon.textureCoords) return;
    BtArray<BtPoint2D> corners(n);
    auto covers = [&](const BgTexture* t) {
        if (!t || t->kind() != 0 || !t->pixels || t->width <= 0 || t->height <= 0) return false;
        for (int i = 0; i < n; ++i)
            corners.data[i] = BtPoint2D(polygon.textureCoords[i].u * static_cast<float>(t->width),
                                        polygon.textureCoords[i].v * static_cast<float>(t->height));
        return polygonCoversTransparentTexel(*t, corners);
    };
    for (int k = 0; k < m->textures.count; ++k) {
        const BgTexture* t = m->textures.data[k];
        if (!t || t->kind() != 0) continue;
        if (t->frames.count == 0) {
            if (!covers(t)) continue;
            polygon.hasTransparentTexels = true;
            return;
        }
        // A sequence holds no image of its own: each material, copy of the model and
        // animation that holds it may show another frame while the body is drawn in one pass
        // for them all, so every frame's texels count (a frame read opaque has none to find).
        const BgTexture* previous = nullptr;
        for (int f = 0; f < t->frames.count; ++f) {
            const BgTexture* image = BodyFrameImage(t->frames.data[f]);
            if (!image || image == previous || !image->hasTransparency()) continue;
            previous = image;
            if (covers(image)) {
                polygon.hasTransparentTexels = true;
                return;
            }
        }
    }
}
