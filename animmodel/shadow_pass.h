// Stencil shadow volumes of an animated model for one light: the update pass that brings the
// light into every body's frame and refreshes the lit and silhouette flags of its shadow data,
// and the drawing pass that emits caps and extruded silhouettes. The operations on the
// scene's shadow data live here as free functions, so that the scene never needs the
// animated model.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "modeldata/light.h"
#include "toolkit/color.h"
#include "toolkit/matrix.h"
#include "toolkit/optional.h"

class BagAnim;
class BagBody;
class BagBodyShadow;
class BagLight;
class BagModel;
struct BagShadowGroup;

// A body's local light counts as unchanged while every component moves by less than this.
constexpr float BagShadowNearTolerance = 0.001f;

class BagShadowPass {
public:
    BagAnim* animation = nullptr;
    // The light in eye coordinates while prepare runs, null otherwise: it tells the walk
    // which pass it is in.
    const BaLightPosAttr* lightPosition = nullptr;
    // The current body's stored light, in that body's coordinates.
    const BaLightPosAttr* localLight = nullptr;
    // The light's diffuse colour, for showVolumes; unset when the light has none. Kept by
    // value: the volumes may be drawn after the light is gone.
    BtOptional<BtFColor> lightColour;
    // The inverse of the current body's modelview while that body is updated.
    const BtCoordSystem* inverseModelview = nullptr;

    bool drawSides = false;  // the extruded silhouette quads
    // Set: this drawing pass draws the closed groups whose near test missed; clear: the others.
    bool uncappedGroups = false;
    bool drawFarCaps = false;
    bool drawNearCaps = false;
    bool offsetNearCaps = false;   // near caps of unlit faces one depth step nearer
    bool showSilhouettes = false;  // every silhouette edge as a magenta line
    bool showVolumes = false;      // translucent in the light's colour; set by prepare
    bool skipLitFaces = false;     // set by the walk from the animation's render settings

    // The near clipping rectangle in eye coordinates, at z = -nearDistance.
    float nearLeft = 0.0f;
    float nearRight = 0.0f;
    float nearBottom = 0.0f;
    float nearTop = 0.0f;
    float nearDistance = 0.0f;

    BagShadowPass() = default;
    explicit BagShadowPass(BagAnim* anim) : animation(anim) {}

    // The update pass for the light under the current modelview. The light is taken in the
    // animation's own coordinates and carried by the transform the walk puts on the modelview
    // for it (its world transform: the placement, and for a child hung on a body that body's
    // global too). A light without a position attribute changes nothing.
    void prepare(const BagLight& light);
    // The drawing pass; the caller has set up the stencil state.
    void drawVolumes();
    void walkAnimation(BagAnim* anim);
    // The body and its subtree, without recursion, each under its own matrix.
    void walkBody(BagAnim* anim, BagBody* body);
    // Caps and sides of one group for the local light.
    void drawFaces(const BagShadowGroup& group) const;

private:
    // The light prepare brought into eye coordinates, and which visit of the walk (animation,
    // body in walk order) last updated each body's shadow data. Two animations of one model
    // share that data: the drawing pass updates it again for a visit that did not write it
    // last, so that each draws its volumes for its own pose.
    BaLightPosAttr m_eyeLight{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_haveEyeLight = false;
    struct UpdatedBy {
        const BagAnim* anim;
        std::size_t visit;
        bool operator==(const UpdatedBy&) const = default;
    };
    std::unordered_map<const BagBodyShadow*, UpdatedBy> m_updatedBy;
    std::size_t m_visits = 0;
    // The models more than one animation of the walked tree plays. Their skinned bodies hold
    // the skin of whichever animation drew or cast last, so each visit skins them again for
    // its own frame before their shadow data is read; a model played once keeps the skin its
    // own draw left.
    std::unordered_set<const BagModel*> m_sharedModels;
    void findSharedModels(BagAnim* root);
    // The shadow data of one body of the walk: updated (prepare) or drawn, updated again first
    // when another visit wrote it last.
    void visitShadow(BagAnim* anim, BagBodyShadow& shadow);
};

// Brings the pass's light into the body's frame (the current modelview) and updates every
// group; the stored light moves only by at least BagShadowNearTolerance.
void BagBodyShadowUpdateForLight(BagBodyShadow& shadow, BagShadowPass& pass);
void BagShadowGroupUpdate(BagShadowGroup& group, bool lightChanged, const BagShadowPass& pass);
// Whether the near rectangle may lie inside the shadow volume of the group's bounding box;
// an open group always may.
bool BagShadowGroupNearClipIntersects(const BagShadowGroup& group, const BagShadowPass& pass);
// The groups of this drawing pass (see uncappedGroups).
void BagBodyShadowDraw(BagBodyShadow& shadow, BagShadowPass& pass);
