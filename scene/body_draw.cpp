// Drawing of scene bodies with fixed-function GL: the tree walk (without recursion), the
// opaque, transparent and see-through passes, overrides of material and colour, bones, the
// bounds box and outline, and the axes. Every GL state a body changes is put back before it
// returns, except the colour and the current material.
#include "scene/body_draw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "gl/glyphs.h"
#include "scene/body.h"
#include "scene/draw_color.h"
#include "scene/material.h"
#include "scene/picker.h"
#include "scene/render_element.h"

namespace {

int effectiveAlpha(int colour) {
    return static_cast<int>(BgApplyColorOverride(static_cast<std::uint32_t>(colour)) >> 24);
}

void setColour(int colour, int alpha) {
    BagSetDrawColor(colour & 0xFFFFFF, static_cast<unsigned char>(alpha));
}

void applyAxisMaterial(const BtArray<BagMaterial*>* materials, int axis) {
    if (materials && axis < materials->count) BagApplyUnlessCurrent(materials->data[axis]);
}

void drawArrows(bool labels, const BtArray<BagMaterial*>* materials, float length, float halfWidth) {
    static const char* const kLabels[3] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis) {
        BgArrow arrow;
        arrow.origin = BtPoint(0.0f, 0.0f, 0.0f);
        BtPoint end(0.0f, 0.0f, 0.0f);
        end[axis] = length;
        arrow.labelPosition = end;
        arrow.halfWidth = halfWidth;
        arrow.label = labels ? kLabels[axis] : nullptr;
        arrow.hasHead = 1;
        arrow.lineWidth = 0;
        arrow.direction = end - arrow.origin;
        arrow.length = arrow.direction.length();
        applyAxisMaterial(materials, axis);
        arrow.draw();
        // A label is drawn in a plain colour, which turns lighting off: the material last
        // applied is no longer in force, so the next use of it must apply it again.
        if (arrow.label) BagMaterial::current = nullptr;
    }
}

}  // namespace

void BagDrawFixedAxes(bool labels, const BtArray<BagMaterial*>* axisMaterials, float lengthSetting) {
    const float l = lengthSetting / 100.0f;
    drawArrows(labels, axisMaterials, 10.0f * l, 0.15f * l);
}

void BagDisableClientArrays() {
    GLint units = 1;
    glGetIntegerv(GL_MAX_TEXTURE_COORDS, &units);
    for (GLint u = 0; u < units; ++u) {
        glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY,
                         GL_EDGE_FLAG_ARRAY, GL_INDEX_ARRAY})
        glDisableClientState(array);
}

void BagSortByDepth(BtArray<Bag_BodyElement*>& elements) {
    if (elements.count <= 1) return;
    BtCoordSystem modelview;
    BgGetModelviewMatrix(&modelview.m[0][0]);
    std::vector<std::pair<float, Bag_BodyElement*>> keyed;
    keyed.reserve(static_cast<std::size_t>(elements.count));
    for (int i = 0; i < elements.count; ++i) {
        const Bag_BodyElement* e = elements.data[i];
        const BtPoint centre((e->minX() + e->maxX()) / 2, (e->minY() + e->maxY()) / 2, (e->minZ() + e->maxZ()) / 2);
        BtPoint eye;
        BtTransformPoint(&eye, centre, modelview);
        // A key that is not a number (coordinates far out, whose products overflow to
        // opposite infinities) counts as the farthest: left in, it compares with nothing and
        // would leave the other elements out of their back-to-front order.
        keyed.emplace_back(std::isnan(eye.z) ? -INFINITY : eye.z, elements.data[i]);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int i = 0; i < elements.count; ++i) elements.data[i] = keyed[static_cast<std::size_t>(i)].second;
}

void BagDrawElementList(const BtArray<Bag_BodyElement*>& elements, bool applyMaterials, bool flat) {
    for (int i = 0; i < elements.count; ++i) {
        Bag_BodyElement* e = elements.data[i];
        if (applyMaterials) BagApplyUnlessCurrent(e->material);
        if (flat)
            e->drawFlat();
        else
            e->drawSmooth();
    }
}

// ---------------------------------------------------------------- the tree

namespace {

// The body's selection name while picking, when it has something to hit.
void loadSelectionName(BagBody& body, bool skip) {
    if (body.pickable && !skip && BagPicker::instance().isActive() &&
        (body.usedElementCount > 0 || body.bones.count > 0))
        BgLoadName(static_cast<unsigned>(BagPicker::instance().registerBody(&body)));
}

void resetDrawSettings(BagBody& b) {
    b.drawAsBox = b.wireframe = b.flatShading = b.drawBones = b.drawElements = false;
    b.colouredBox = b.seeThrough = b.bonesPickOnly = false;
    b.axesMode = 0;
    b.pickable = true;
}

}  // namespace

void BagBody::drawOne(const BagDrawParams& params) {
    BgMultMatrix(&drawMatrix.m[0][0]);
    const bool skip = seeThrough != params.seeThroughPass;
    loadSelectionName(*this, skip);
    if (params.poseCallback) {
        BtCoordSystem pose;
        pose.setDiagonal(1.0f);
        // The callback is the caller's code: a body it deletes (this one too) is not read.
        BaBodyWatch watch;
        const bool ok = params.poseCallback(this, &params, &pose, params.poseUserData);
        if (watch.gone(this)) return;
        if (!skip && !drawAsBox && drawElements && effectVertices.count > 0) {
            applyVertexEffects(ok ? &pose : nullptr);
            if (params.updateNormals) recomputeNormals();
        }
    }
    const float s = scale();
    BgScale(s, s, s);
    if (params.seeThroughPass || !params.transparentPass || transparentElements.count > 0 || anyBoneTransparent() ||
        elementsWaitForTransparentPass())
        drawBody(params);
    if (params.postDrawCallback) params.postDrawCallback(this, &params, children.count > 0, params.postDrawUserData);
}

void BagBody::draw(const BagDrawParams& params, bool pushMatrix) {
    // A subtree with nothing for this transparent pass is not entered; its settings stay.
    auto enters = [&](const BagBody* b) {
        return params.seeThroughPass || !params.transparentPass || b->subtreeHasTransparency;
    };
    struct Frame {
        BagBody* body;
        bool pushed;
        int next;
    };
    if (!enters(this)) return;
    // The pose and post-draw callbacks are the caller's code and may delete bodies (the one
    // handed, its parent, one still to be drawn): a deleted body is left, its children with
    // it, and its matrix popped, without being read.
    BaBodyWatch watch;
    std::vector<Frame> stack;
    auto enter = [&](BagBody* b, bool push) {
        if (push) BgPushMatrix();
        b->drawOne(params);
        stack.push_back({b, push, 0});
    };
    enter(this, pushMatrix);
    while (!stack.empty()) {
        Frame& top = stack.back();
        BagBody* b = top.body;
        const bool gone = watch.gone(b);
        if (!gone && top.next < b->children.count) {
            const int i = top.next++;
            BagBody* c = b->children.data[i];
            // The last child draws in its parent's matrix, without a push of its own.
            if (c) watch.live(c);
            if (c && enters(c)) enter(c, i != b->children.count - 1);
            continue;
        }
        const bool pushed = top.pushed;
        stack.pop_back();
        if (!gone) resetDrawSettings(*b);
        if (pushed) BgPopMatrix();
    }
}

void BagBody::drawSingle() {
    BgPushMatrix();
    BgMultMatrix(&drawMatrix.m[0][0]);
    BagDrawParams params;
    drawBody(params);
    BgPopMatrix();
}

namespace {

// Binds the body's vertex arrays, draws the render elements of one pass and unbinds them.
void drawBatches(BagBody& body, bool transparent, bool flat, bool applyMaterials) {
    const bool arrays = body.vertexPositions != nullptr;
    bool normalOn = false, texOn = false;
    if (arrays) {
        // The caller's client arrays (enabled ones, pointers, the client texture unit) come
        // back afterwards; while these batches draw, only the body's own arrays are on, so
        // that no array the caller left enabled is read at the body's indexes.
        glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
        BagDisableClientArrays();
        glEnableClientState(GL_VERTEX_ARRAY);
        if (!flat) glEnableClientState(GL_NORMAL_ARRAY), normalOn = true;
        glVertexPointer(3, GL_FLOAT, 0, body.vertexPositions);
        glNormalPointer(GL_FLOAT, 0, body.vertexNormals);
        glTexCoordPointer(2, GL_FLOAT, 0, body.vertexTexCoords);
    }
    // The count in use is public beside the list: never past the entries the list holds.
    const int batches = std::min(body.renderElementCount, body.renderElements.count);
    for (int i = 0; i < batches; ++i) {
        const BagRenderEntry& r = body.renderElements.data[i];
        if (r.isEmpty() || (r.transparent() != 0) != transparent) continue;
        if (arrays) {
            const bool wantTex = r.isTextured() && body.vertexTexCoords;
            if (wantTex != texOn) {
                if (wantTex)
                    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
                else
                    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
                texOn = wantTex;
            }
            if (flat && r.needsNormalArrayFlat() != normalOn) {
                if (r.needsNormalArrayFlat())
                    glEnableClientState(GL_NORMAL_ARRAY);
                else
                    glDisableClientState(GL_NORMAL_ARRAY);
                normalOn = r.needsNormalArrayFlat();
            }
        }
        if (flat)
            r.drawFlat();
        else
            r.drawSmooth(applyMaterials);
    }
    if (arrays) glPopClientAttrib();
}

}  // namespace

void BagBody::drawBody(const BagDrawParams& params) {
    const bool skip = seeThrough != params.seeThroughPass;
    // Wireframe, box outlines, the coloured box and line elements set the polygon mode or the
    // line width: the caller's own (a wireframe view, wide lines) come back afterwards,
    // rather than fill and the width drawn last.
    const bool setsLines = wireframe || colouredBox || (drawElements && usedElementCount > 0);
    GLint callerModes[2] = {GL_FILL, GL_FILL};  // front, back
    GLfloat callerWidth = 1.0f;
    if (setsLines) {
        glGetIntegerv(GL_POLYGON_MODE, callerModes);
        glGetFloatv(GL_LINE_WIDTH, &callerWidth);
    }
    // Lighting and the sphere and cube maps take the normals through the modelview, which
    // carries the body's own scale, its parents' and the placement's: normalised there, they
    // shade the surface as drawn. The caller's switches come back below with the other state,
    // also where a cube map applied here turned normalising on.
    const bool drawsLit = drawElements || drawBones || axesMode != 0 || colouredBox;
    const int callerNormals = drawsLit ? BgUseUnitNormals() : 0;
    if (!skip) {
        loadSelectionName(*this, skip);
        const bool picking = BagPicker::instance().isActive();
        const bool wire = wireframe && !drawAsBox;
        if (wire) {
            BgSetPolygonMode(1);
            BgSetLineWidth(1);
        }
        if (drawBones && (picking || !bonesPickOnly))
            drawBonesOf(false, params.transparentPass, params.boneFaceMaterials, wireframe, overrideMaterial);
        if (drawElements && usedElementCount > 0) {
            if (drawAsBox) {
                BagMaterial* m = overrideMaterial ? overrideMaterial : dominantMaterial;
                if (m) m->setTexturesEnabled(false);
                const bool t = m && m->transparent && colourOverride.isUnset();
                if (t == params.transparentPass) {
                    if (colourOverride.isSet())
                        setColour(colourOverride.get(), 255);
                    else
                        BagApplyUnlessCurrent(m);
                    if (wireframe) {
                        BgSetLineWidth(1);
                        drawBoundsOutline(0.0f);
                    } else {
                        drawBoundsBox();
                    }
                }
                if (m) m->setTexturesEnabled(true);
            } else if (!params.transparentPass) {
                bool draw = true;
                bool applyMaterials = true;
                if (overrideMaterial) {
                    draw = !overrideMaterial->transparent;
                    if (draw) BagApplyUnlessCurrent(overrideMaterial);
                    applyMaterials = false;
                } else if (colourOverride.isSet()) {
                    draw = effectiveAlpha(colourOverride.get()) == 255;
                    if (draw) setColour(colourOverride.get(), 255);
                    applyMaterials = false;
                }
                if (draw) {
                    if (!flatShading) {
                        if (vertices.count > 0) drawBatches(*this, false, false, applyMaterials);
                    } else if (!applyMaterials) {
                        for (int i = 0; i < usedElementCount; ++i) elements.data[i]->drawFlat();
                    } else if (vertices.count > 0) {
                        drawBatches(*this, false, true, applyMaterials);
                    }
                }
            } else {
                bool draw = true;
                bool applyMaterials = true;
                if (overrideMaterial) {
                    draw = overrideMaterial->transparent;
                    if (draw) BagApplyUnlessCurrent(overrideMaterial);
                    applyMaterials = false;
                } else if (colourOverride.isSet()) {
                    const int c = colourOverride.get();
                    draw = effectiveAlpha(c) != 255;
                    if (draw) setColour(c, static_cast<int>(static_cast<std::uint32_t>(c) >> 24));
                    applyMaterials = false;
                }
                if (draw) {
                    // Under a see-through override the opaque pass drew none of the elements,
                    // also those classified opaque (every one under a colour override): they
                    // are drawn here, sorted, or the body would be drawn in no pass at all.
                    if ((params.seeThroughPass && seeThrough) || elementsWaitForTransparentPass()) {
                        BagSortByDepth(opaqueElements);
                        BagDrawElementList(opaqueElements, applyMaterials, flatShading);
                    }
                    BagSortByDepth(transparentElements);
                    BagDrawElementList(transparentElements, applyMaterials, flatShading);
                }
            }
        }
        if (wireframe) {
            glPolygonMode(GL_FRONT, static_cast<GLenum>(callerModes[0]));
            glPolygonMode(GL_BACK, static_cast<GLenum>(callerModes[1]));
        }
    }
    if (axesMode != 0 && !params.transparentPass && (!seeThrough || params.seeThroughAxes)) drawAxes(axesMode == 2);
    if (colouredBox && !params.transparentPass) {
        setColour(boxColour, 255);
        BgSetLineWidth(1);
        drawBoundsOutline(0.5f);
    }
    if (setsLines) glLineWidth(callerWidth);
    if (drawsLit) BgRestoreNormalScaling(callerNormals);
    effectsDisabled = false;
}

// ---------------------------------------------------------------- bones, boxes, axes

void BagBody::drawBonesOf(bool all, bool wantTransparent, const BtArray<BagMaterial*>* faceMaterials, bool wire,
                          BagMaterial* material) {
    for (int i = 0; i < bones.count; ++i) {
        BagBone& bone = bones.data[i];
        if (!all && isBoneTransparent(bone) != wantTransparent) continue;
        if (wire)
            bone.drawWireframe(faceMaterials, material);
        else
            bone.draw(faceMaterials, material);
    }
}

bool BagBody::isBoneTransparent(const BagBone& bone) const {
    if (overrideMaterial) return overrideMaterial->transparent;
    if (colourOverride.isSet()) return effectiveAlpha(colourOverride.get()) != 255;
    return bone.material && bone.material->transparent;
}

bool BagBody::anyBoneTransparent() const {
    for (int i = 0; i < bones.count; ++i)
        if (isBoneTransparent(bones.data[i])) return true;
    return false;
}

bool BagBody::elementsWaitForTransparentPass() const {
    if (usedElementCount == 0) return false;
    if (overrideMaterial) return overrideMaterial->transparent;
    return colourOverride.isSet() && effectiveAlpha(colourOverride.get()) != 255;
}

bool BagBody::hasOwnTransparency() const {
    return transparentElements.count > 0 || anyBoneTransparent() || elementsWaitForTransparentPass();
}

bool BagBody::findRaisedChild() {
    // From the child found last, onwards and around: overrides cleared from many siblings
    // one after another move the start past each cleared one once, whatever their order.
    const int n = children.count;
    const int start = m_raisedChildHint >= 0 && m_raisedChildHint < n ? m_raisedChildHint : 0;
    for (int k = 0; k < n; ++k) {
        const int i = start + k < n ? start + k : start + k - n;
        if (children.data[i] && children.data[i]->subtreeHasTransparency) {
            m_raisedChildHint = i;
            return true;
        }
    }
    return false;
}

void BagBody::refreshTransparencyFlagsUp() {
    // Each body's flag follows from its own content and its children's flags; above the
    // first body whose flag stays, nothing changes (a parent chain edited into a ring ends
    // there too, as every body on it then holds the value just given). A raised child raises
    // its parent without a look at the siblings.
    bool childRaised = false;
    for (BagBody* b = this; b; b = b->parentBody) {
        const bool any = childRaised || b->hasOwnTransparency() || b->findRaisedChild();
        if (any == b->subtreeHasTransparency) return;
        b->subtreeHasTransparency = any;
        childRaised = any;
    }
}

void BagBody::drawBoundsBox() {
    if (!boundsValid) computeBounds();
    if (usedElementCount == 0 && bones.count == 0) return;
    const float x0 = minX, x1 = maxX, y0 = minY, y1 = maxY, z0 = minZ, z1 = maxZ;
    struct Face {
        float normal[3];
        float corners[4][3];
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}}},
        {{0, 0, 1}, {{x1, y1, z1}, {x0, y1, z1}, {x0, y0, z1}, {x1, y0, z1}}},
        {{-1, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},
        {{1, 0, 0}, {{x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, {x1, y0, z0}}},
        {{0, 1, 0}, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}},
        {{0, -1, 0}, {{x0, y0, z1}, {x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}}},
    };
    for (const Face& f : faces) {
        BgBeginPolygon();
        BgNormal3fv(f.normal);
        for (const auto& c : f.corners) BgVertex3fv(c);
        BgEndPolygon();
    }
}

void BagBody::drawBoundsOutline(float margin) {
    if (!boundsValid) computeBounds();
    float lo[3], hi[3];
    if (usedElementCount == 0 && bones.count == 0) {
        for (int a = 0; a < 3; ++a) lo[a] = -2.0f, hi[a] = 2.0f;
    } else {
        lo[0] = minX - margin, lo[1] = minY - margin, lo[2] = minZ - margin;
        hi[0] = maxX + margin, hi[1] = maxY + margin, hi[2] = maxZ + margin;
    }
    const BtPoint centre((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2);
    auto corner = [&](int ix, int iy, int iz) {
        const BtPoint p(ix ? hi[0] : lo[0], iy ? hi[1] : lo[1], iz ? hi[2] : lo[2]);
        BtPoint n;
        BgUnitVector(p - centre, &n);
        BgNormal3fv(&n.x);
        BgVertex3fv(&p.x);
    };
    for (int iz = 0; iz < 2; ++iz) {
        BgBeginLineLoop();
        corner(0, 0, iz), corner(1, 0, iz), corner(1, 1, iz), corner(0, 1, iz);
        BgEndLineLoop();
    }
    for (int k = 0; k < 4; ++k) {
        const int ix = k == 1 || k == 2, iy = k >= 2;
        BgBeginLineStrip();
        corner(ix, iy, 0), corner(ix, iy, 1);
        BgEndLineStrip();
    }
}

void BagBody::drawAxes(bool labels) {
    if (!boundsValid) computeBounds();
    if (id() == 0) {
        BagDrawFixedAxes(labels, axisMaterials, 100.0f);
        return;
    }
    if (usedElementCount == 0) {
        BagDrawFixedAxes(labels, axisMaterials, axisLength);
        return;
    }
    const float lo[3] = {minX, minY, minZ}, hi[3] = {maxX, maxY, maxZ};
    float d = 0.0f;
    for (int a = 0; a < 3; ++a) {
        const float e = lo[a] <= 0.0f && 0.0f <= hi[a] ? std::fmin(std::fabs(lo[a]), std::fabs(hi[a]))
                                                       : std::fmax(std::fabs(lo[a]), std::fabs(hi[a]));
        d = a == 0 ? e : std::fmin(d, e);
    }
    const float l = axisLength / 100.0f;
    drawArrows(labels, axisMaterials, (d + 8.0f) * l, 0.1f * l);
}

// ---------------------------------------------------------------- overrides

// The overrides decide which pass draws the body: the transparent pass enters the body and
// its ancestors by their subtree flags, which follow each refresh here (an override set in one
// pass of a frame is drawn by the next pass without a transparency update of the whole tree).
void BagBody::setColorOverride(int colour) {
    colourOverride.set(colour);
    for (int i = 0; i < bones.count; ++i) bones.data[i].colour.set(colour);
    classifyElements();
    refreshTransparencyFlagsUp();
}

void BagBody::clearColorOverride() {
    if (colourOverride.isUnset()) return;
    colourOverride.setNull();
    for (int i = 0; i < bones.count; ++i) bones.data[i].colour.setNull();
    classifyElements();
    refreshTransparencyFlagsUp();
}

void BagBody::setMaterialOverride(BagMaterial* material, bool alsoBones, bool noRefresh) {
    if (material == overrideMaterial) return;
    // No material overrides nothing: the override is cleared (its flag would be read below).
    if (!material) {
        clearMaterialOverride(noRefresh);
        return;
    }
    BagMaterial* old = overrideMaterial;
    overrideMaterial = material;
    if (alsoBones)
        for (int i = 0; i < bones.count; ++i) bones.data[i].overrideMaterial = material;
    if (noRefresh) return;
    const bool changed =
        old ? material->transparent != old->transparent : material->transparent != hasTransparentMaterial();
    // A body of opaque and translucent elements is split between the passes whatever the
    // flags compared above say: the elements are classified again when the split moves.
    if (changed || passesWouldChange()) classifyElements();
    refreshTransparencyFlagsUp();
}

void BagBody::clearMaterialOverride(bool noRefresh) {
    if (!overrideMaterial) return;
    const bool changed = !noRefresh && hasTransparentMaterial() != overrideMaterial->transparent;
    overrideMaterial = nullptr;
    for (int i = 0; i < bones.count; ++i) bones.data[i].overrideMaterial = nullptr;
    if (changed || (!noRefresh && passesWouldChange())) classifyElements();
    if (!noRefresh) refreshTransparencyFlagsUp();
}
