// Shadow volume passes over an animated model: the light brought into each body's frame, the
// lit and silhouette flags, the near-plane test of a group's bounding box, and the caps and
// extruded silhouettes drawn with fixed-function GL.
#include "animmodel/shadow_pass.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/anim_tree_walk.h"
#include "gl/gl_matrix.h"
#include "gl/gl_state.h"
#include "modeldata/localize_geometry.h"
#include "scene/body.h"
#include "scene/draw_color.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/shadow_data.h"
#include "scene/vertex.h"
#include "toolkit/plane_clipper.h"

namespace {

// Pops the modelview back to below the depth a push returned.
void popModelviewTo(int pushedDepth) {
    while (BgGetPushDepth(0) >= pushedDepth && BgGetPushDepth(0) > 0) BgPopMatrix();
}

// Depth first from root, children in order, each node under the matrices of its ancestors:
// push(node) multiplies in the node's matrix, does the node's work and returns the depth it
// pushed; after the node's children the modelview goes back to that depth. An explicit stack
// of (node, next child, pushed depth) keeps deep trees off the call stack.
template <class Node, class Push, class ChildCount, class ChildAt>
void walkUnderMatrices(Node* root, Push push, ChildCount childCount, ChildAt childAt) {
    struct Entry {
        Node* node;
        std::size_t next;
        int depth;
    };
    std::vector<Entry> stack;
    auto enter = [&](Node* n) {
        const int depth = push(n);
        stack.push_back({n, 0, depth});
    };
    enter(root);
    while (!stack.empty()) {
        Entry& top = stack.back();
        if (top.next < childCount(top.node)) {
            Node* child = childAt(top.node, top.next++);
            if (child) enter(child);
            continue;
        }
        const int depth = top.depth;
        stack.pop_back();
        popModelviewTo(depth);
    }
}

// Selects the modelview for its lifetime, then the mode the caller had.
class ModelviewSelected {
public:
    ModelviewSelected() : m_mode(BgGetMatrixMode()) { BgSetMatrixMode(0); }
    ~ModelviewSelected() { BgSetMatrixMode(m_mode); }
    ModelviewSelected(const ModelviewSelected&) = delete;
    ModelviewSelected& operator=(const ModelviewSelected&) = delete;

private:
    int m_mode;
};

void currentModelview(BtCoordSystem& out) {
    BgGetMatrix(&out.m[0][0]);
}

// The lit test of a shadow face for a plane given by a point and a normal.
bool litBy(const BaLightPosAttr& light, const BtPoint& normal, const BtPoint& point) {
    return light.x * normal.x + light.y * normal.y + light.z * normal.z - point.dot(normal) * light.w >= 0.0f;
}

// Keeps the part of the polygon with (v - point)·normal > 0; false when nothing is left.
bool clipKeep(std::vector<BtPoint>& polygon, const BtPoint& point, const BtPoint& normal) {
    BtPlaneClipper clipper(point, normal);
    clipper.clipPointVector(polygon, nullptr);
    if (clipper.polygons.empty()) {
        polygon.clear();
        return false;
    }
    const std::vector<int>& indices = clipper.polygons.front().indices;
    polygon.resize(indices.size());
    for (std::size_t i = 0; i < indices.size(); ++i)
        polygon[i] = clipper.vertices[static_cast<std::size_t>(indices[i])].position;
    return true;
}

// The faces of a bounding box by corner number, with their outward normals, and for each
// edge (corner i to corner i + 1 of a face) the face on its other side.
struct BoxTopology {
    int corners[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {4, 5, 1, 0}, {3, 2, 6, 7}, {4, 0, 3, 7}, {2, 1, 5, 6}};
    float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    int neighbour[6][4] = {};

    BoxTopology() {
        for (int f = 0; f < 6; ++f)
            for (int e = 0; e < 4; ++e) {
                const int a = corners[f][e], b = corners[f][(e + 1) % 4];
                for (int g = 0; g < 6; ++g)
                    for (int k = 0; k < 4; ++k)
                        if (g != f && corners[g][k] == b && corners[g][(k + 1) % 4] == a) neighbour[f][e] = g;
            }
    }
};

const BoxTopology& boxTopology() {
    static const BoxTopology topology;
    return topology;
}

void vertexProjected(const BagVertex* v, const BaLightPosAttr& light) {
    glVertex4f(v->x - light.x, v->y - light.y, v->z - light.z, 0.0f);
}

void polygon(BagVertex* const* v, int n, bool reversed) {
    glBegin(GL_POLYGON);
    for (int i = 0; i < n; ++i) glVertex3fv(&v[reversed ? n - 1 - i : i]->x);
    glEnd();
}

void projectedPolygon(BagVertex* const* v, int n, bool reversed, const BaLightPosAttr& light) {
    glBegin(GL_POLYGON);
    for (int i = 0; i < n; ++i) vertexProjected(v[reversed ? n - 1 - i : i], light);
    glEnd();
}

void silhouetteLine(const BagVertex* a, const BagVertex* b) {
    glPushAttrib(GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    BgDisableDepthTest();
    BagSetDrawColor(0xff00ff, 255);
    BgBeginLineStrip();
    BgVertex3fv(&a->x);
    BgVertex3fv(&b->x);
    BgEndLineStrip();
    glPopAttrib();
}

}  // namespace

// ---------------------------------------------------------------- the walks

void BagShadowPass::prepare(const BagLight& light) {
    const auto* position = dynamic_cast<const BaLightPosAttr*>(light.positionAttr());
    m_haveEyeLight = false;
    if (!position) return;  // nowhere to cast from: the bodies keep their flags
    BaLightPosAttr eye(position->x, position->y, position->z, position->w);
    // The modelview is read and walked whatever matrix mode the caller left selected.
    const ModelviewSelected modelviewSelected;
    if (!light.positionInEyeCoords && animation) {
        // The walk below puts the animation's world transform on the modelview, not its
        // placement alone: for a child hung on a body the two differ by that body's global,
        // and the light must go through the same matrices as the bodies it is brought into.
        BtCoordSystem world, modelview, product;
        animation->worldTransform(world, false);
        currentModelview(modelview);
        product.setProduct(world, modelview);
        const float in[4] = {position->x, position->y, position->z, position->w};
        float out[4];
        BtTransformVector4(out, in, product);
        eye.set(out);
    }
    lightPosition = &eye;
    m_eyeLight = eye;
    m_haveEyeLight = true;
    m_visits = 0;
    m_updatedBy.clear();  // what this walk writes is all the drawing passes compare with
    showVolumes = light.translucentShadows;
    if (const auto* colour = dynamic_cast<const BtFColor*>(light.diffuseAttr()))
        lightColour.set(BtFColor(colour->red, colour->green, colour->blue));
    else
        lightColour.setNull();
    if (animation) walkAnimation(animation);
    lightPosition = nullptr;
}

void BagShadowPass::drawVolumes() {
    lightPosition = nullptr;
    m_visits = 0;
    if (animation) walkAnimation(animation);
}

void BagShadowPass::visitShadow(BagAnim* anim, BagBodyShadow& shadow) {
    const UpdatedBy visit{anim, m_visits++};
    if (lightPosition) {
        BagBodyShadowUpdateForLight(shadow, *this);
        m_updatedBy[&shadow] = visit;
        return;
    }
    if (m_haveEyeLight) {
        auto it = m_updatedBy.find(&shadow);
        if (it == m_updatedBy.end() || !(it->second == visit)) {
            lightPosition = &m_eyeLight;
            BagBodyShadowUpdateForLight(shadow, *this);
            lightPosition = nullptr;
            m_updatedBy[&shadow] = visit;
        }
    }
    BagBodyShadowDraw(shadow, *this);
}

void BagShadowPass::findSharedModels(BagAnim* root) {
    m_sharedModels.clear();
    std::unordered_set<const BagModel*> seen;
    std::vector<const BagAnim*> stack{root};
    while (!stack.empty()) {
        const BagAnim* a = stack.back();
        stack.pop_back();
        if (const BagModel* m = a->model())
            if (!seen.insert(m).second) m_sharedModels.insert(m);
        for (const BagAnim* c : a->children)
            if (c) stack.push_back(c);
    }
}

void BagShadowPass::walkAnimation(BagAnim* anim) {
    // The transforms go onto the modelview even when the caller left the projection (or the
    // texture matrix) selected: pushed onto another stack they would draw the volumes in the
    // wrong place, and the pops, counted on the modelview, would never end.
    const ModelviewSelected modelviewSelected;
    findSharedModels(anim);
    // Children stack up under their parents' matrices.
    walkUnderMatrices(
        anim,
        [&](BagAnim* a) {
            skipLitFaces = a->renderSettings.backFaceCulling;
            BtCoordSystem world;
            a->worldTransform(world, false);
            const int depth = BgPushMatrix();
            BgMultMatrix(&world.m[0][0]);
            if (a->model() && !a->hidden) {
                if (BagBody* root = a->model()->body(0)) walkBody(a, root);
            }
            return depth;
        },
        [](const BagAnim* a) { return a->children.size(); },
        [](const BagAnim* a, std::size_t i) -> BagAnim* {
            // A child hung on a body of a parent that has no pose now is not drawn, and casts
            // no shadow either (nor does anything below it).
            BagAnim* c = a->children[i];
            return c && c->liveParentBody() && !animwalk::hasCurrentPose(*a) ? nullptr : c;
        });
}

namespace {

// Whether the draw applies the body's vertex effects for the animation: its render settings,
// overridden by the body's record where that overrides the flags.
bool effectsOnFor(const BagAnim& anim, int bodyId) {
    const BagAnimBodyData_t* record = anim.findBodyData(bodyId);
    if (record && record->renderOverride.overrideFlags) return record->renderOverride.vertexEffects;
    return anim.renderSettings.vertexEffects;
}

}  // namespace

void BagShadowPass::walkBody(BagAnim* anim, BagBody* body) {
    const BaFrame* frame = anim->currentMotionFrame(false);
    // Another animation of the tree plays this model: the skinned bodies hold its skin, or
    // another visit's of this one, and are skinned for this animation's frame first, as its
    // draw skins them. The model is posed once a visit, at the first skinned body.
    const bool reskin = m_sharedModels.count(anim->model()) != 0;
    bool posed = false;
    auto skin = [&](BagBody* b) {
        if (!effectsOnFor(*anim, b->id())) {
            b->resetEffectVertices();  // what the body shows with its effects switched off
            return;
        }
        if (!posed) anim->poseAllAt(frame);
        posed = true;
        BtCoordSystem scratch;
        b->applyVertexEffects(anim->posedTransform(b, frame, scratch));
    };
    walkUnderMatrices(
        body,
        [&](BagBody* b) {
            BtCoordSystem base, motion;
            b->baseCoordSystem(base);
            const bool moved = frame && anim->bodyMotionTransform(motion, b, frame);
            const int depth = BgPushMatrix();
            BgMultMatrix(&base.m[0][0]);
            if (moved) BgMultMatrix(&motion.m[0][0]);
            const float s = b->scale();
            BgScale(s, s, s);
            // A body without shadow data casts nothing; its children may.
            if (b->shadows && anim->bodyCastsShadow(b->id())) {
                if (reskin && b->effectVertices.count > 0) skin(b);
                visitShadow(anim, *b->shadows);
            }
            return depth;
        },
        [](const BagBody* b) { return static_cast<std::size_t>(b->children.count); },
        [](const BagBody* b, std::size_t i) { return b->children.data[i]; });
}

// ---------------------------------------------------------------- the update pass

namespace {

// The groups point into the shadow's own faces, which are a public vector: a caller who
// emptied or replaced it leaves them pointing at freed faces, and the body then casts no
// volume rather than have them read. One comparison a face, as cheap as the pass itself.
bool groupsInFaces(const BagBodyShadow& shadow) {
    const std::less<const BagShadowFace*> before;
    const BagShadowFace* begin = shadow.faces.data();
    const BagShadowFace* end = begin + shadow.faces.size();
    for (const BagShadowGroup& group : shadow.groups)
        for (const BagShadowFace* face : group.faces)
            if (before(face, begin) || !before(face, end)) return false;
    return true;
}

}  // namespace

void BagBodyShadowUpdateForLight(BagBodyShadow& shadow, BagShadowPass& pass) {
    if (!groupsInFaces(shadow)) return;
    BtCoordSystem modelview, inverse;
    currentModelview(modelview);
    // A body turned under a placement scaled unevenly has a sheared modelview, which the
    // orthogonal inverse would carry the light into the wrong place for: inverted in full
    // there (the orthogonal inverse, bit for bit, wherever the axes are at right angles).
    BaInvertBodyGlobal(inverse, modelview);
    const BaLightPosAttr& eye = *pass.lightPosition;
    const float in[4] = {eye.x, eye.y, eye.z, eye.w};
    float local[4];
    BtTransformVector4(local, in, inverse);
    BaLightPosAttr& stored = shadow.lightPosition;
    const float old[4] = {stored.x, stored.y, stored.z, stored.w};
    bool changed = false;
    for (int i = 0; i < 4; ++i) changed |= std::fabs(local[i] - old[i]) >= BagShadowNearTolerance;
    if (changed) stored.set(local);
    pass.localLight = &stored;
    pass.inverseModelview = &inverse;
    for (BagShadowGroup& group : shadow.groups) BagShadowGroupUpdate(group, changed, pass);
    pass.inverseModelview = nullptr;  // it lived on this frame's stack
}

void BagShadowGroupUpdate(BagShadowGroup& group, bool lightChanged, const BagShadowPass& pass) {
    if (lightChanged || !group.isStatic) {
        bool anyChanged = false;
        for (BagShadowFace* face : group.faces)
            if (lightChanged || !face->fixedNormal) anyChanged |= face->updateLit(*pass.localLight);
        if (anyChanged)
            for (BagShadowFace* face : group.faces) face->updateSilhouettes();
    }
    group.nearClipHit = BagShadowGroupNearClipIntersects(group, pass);
}

bool BagShadowGroupNearClipIntersects(const BagShadowGroup& group, const BagShadowPass& pass) {
    if (!group.closed) return true;
    if (!pass.inverseModelview || !pass.localLight) return true;  // no frame to test in: cap it
    const BtCoordSystem& inverse = *pass.inverseModelview;
    const BaLightPosAttr& light = *pass.localLight;

    const float z = -pass.nearDistance;
    std::vector<BtPoint> rect = {BtPoint(pass.nearLeft, pass.nearTop, z), BtPoint(pass.nearLeft, pass.nearBottom, z),
                                 BtPoint(pass.nearRight, pass.nearBottom, z), BtPoint(pass.nearRight, pass.nearTop, z)};
    for (BtPoint& p : rect) BtTransformPoint(&p, p, inverse);

    bool any = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (const BagShadowFace* face : group.faces)
        for (int i = 0; i < face->cornerCount(); ++i) {
            const BagVertex* v = face->edges[i].a;
            const float c[3] = {v->x, v->y, v->z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = any ? std::fmin(lo[k], c[k]) : c[k];
                hi[k] = any ? std::fmax(hi[k], c[k]) : c[k];
            }
            any = true;
        }
    if (!any) return true;
    const BtPoint corner[8] = {BtPoint(lo[0], hi[1], hi[2]), BtPoint(lo[0], lo[1], hi[2]), BtPoint(hi[0], lo[1], hi[2]),
                               BtPoint(hi[0], hi[1], hi[2]), BtPoint(lo[0], hi[1], lo[2]), BtPoint(lo[0], lo[1], lo[2]),
                               BtPoint(hi[0], lo[1], lo[2]), BtPoint(hi[0], hi[1], lo[2])};
    const BoxTopology& box = boxTopology();
    bool lit[6];
    for (int f = 0; f < 6; ++f) {
        const BtPoint normal(box.normals[f][0], box.normals[f][1], box.normals[f][2]);
        lit[f] = litBy(light, normal, corner[box.corners[f][0]]);
    }
    for (int f = 0; f < 6; ++f) {
        if (!lit[f]) continue;
        const BtPoint inward(-box.normals[f][0], -box.normals[f][1], -box.normals[f][2]);
        if (!clipKeep(rect, corner[box.corners[f][0]], inward)) return false;
    }
    const BtPoint toLight(light.x, light.y, light.z);
    for (int f = 0; f < 6; ++f) {
        if (!lit[f]) continue;
        for (int e = 0; e < 4; ++e) {
            if (lit[box.neighbour[f][e]]) continue;  // not a silhouette of the box
            const BtPoint& a = corner[box.corners[f][e]];
            const BtPoint& b = corner[box.corners[f][(e + 1) % 4]];
            const BtPoint A = a * light.w - toLight;
            BtPoint n(b - a, A);
            const float length = n.length();
            // The light on the edge's line gives no plane: such an edge clips nothing, which
            // leans to capped volumes, always right.
            if (!(length > 0.0f) || !std::isfinite(length)) continue;
            n *= 1.0f / length;
            if (!clipKeep(rect, a, n)) return false;
        }
    }
    return !rect.empty();
}

// ---------------------------------------------------------------- the drawing pass

void BagBodyShadowDraw(BagBodyShadow& shadow, BagShadowPass& pass) {
    if (!groupsInFaces(shadow)) return;
    pass.localLight = &shadow.lightPosition;
    for (const BagShadowGroup& group : shadow.groups) {
        if ((group.closed && !group.nearClipHit) != pass.uncappedGroups) continue;
        if (!pass.showVolumes) {
            pass.drawFaces(group);
            continue;
        }
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The alpha is forced before the colour is set, so that the volume itself is
        // translucent; the caller's override comes back afterwards.
        std::uint32_t oldMask = 0, oldValue = 0;
        BgGetColorOverride(&oldMask, &oldValue);
        BgSetColorOverride(0xff000000u, 0x3f000000u);
        if (pass.lightColour.isSet()) {
            const BtFColor& colour = pass.lightColour.get();
            BagSetDrawColor(colour.red, colour.green, colour.blue, 1.0f);
        } else
            BagSetDrawColor(1.0f, 1.0f, 1.0f, 1.0f);
        BgSetBlendFunc(6, 7);
        pass.drawFaces(group);
        glPopAttrib();
        BgSetColorOverride(oldMask, oldValue);
    }
}

void BagShadowPass::drawFaces(const BagShadowGroup& group) const {
    if (!localLight) return;
    const BaLightPosAttr& light = *localLight;
    const bool pointLight = light.w != 0.0f;
    // The offset projection of the near caps is read back from GL at the first face that
    // needs it and reused: the projection stays the same for the whole group.
    BtCoordSystem offsetProjection;
    bool haveOffsetProjection = false;
    for (const BagShadowFace* face : group.faces) {
        if (face->lit && skipLitFaces) continue;
        BagVertex* const* v = face->faceVertices;
        const int n = face->cornerCount();
        if (n <= 0 || !v) continue;
        if (face->lit) {
            if (drawNearCaps) polygon(v, n, false);
            if (drawFarCaps && pointLight) projectedPolygon(v, n, true, light);
        } else {
            if (drawFarCaps && pointLight) projectedPolygon(v, n, false, light);
            if (drawNearCaps) {
                if (offsetNearCaps) {
                    BgSetMatrixMode(1);
                    if (!haveOffsetProjection) {
                        BgGetMatrix(&offsetProjection.m[0][0]);
                        BgApplyDepthOffset(offsetProjection, -1);
                        haveOffsetProjection = true;
                    }
                    BgPushMatrix();
                    BgLoadMatrix(&offsetProjection.m[0][0]);
                    BgSetMatrixMode(0);
                }
                polygon(v, n, true);
                if (offsetNearCaps) {
                    BgSetMatrixMode(1);
                    BgPopMatrix();
                    BgSetMatrixMode(0);
                }
            }
        }
        if (!drawSides) continue;
        for (int i = 0; i < n; ++i) {
            const BagShadowEdge& edge = face->edges[i];
            if (!edge.silhouette) continue;
            const BagVertex* a = edge.a;
            const BagVertex* b = edge.b;
            if (showSilhouettes) silhouetteLine(a, b);
            const BagVertex* first = face->lit ? b : a;
            const BagVertex* second = face->lit ? a : b;
            if (pointLight) {
                glBegin(GL_POLYGON);
                glVertex3fv(&first->x);
                glVertex3fv(&second->x);
                vertexProjected(second, light);
                vertexProjected(first, light);
                glEnd();
            } else {
                const float far[4] = {-light.x, -light.y, -light.z, 0.0f};
                glBegin(GL_TRIANGLES);
                glVertex3fv(&first->x);
                glVertex3fv(&second->x);
                glVertex4fv(far);
                glEnd();
            }
        }
    }
}
