// The process-wide highlight settings of animated-model drawing, and the body-map matrix step
// of the GL layer. The drawing itself is declared with the animated model (anim.h).
#pragma once

#include "animmodel/anim.h"

class BaFrame;
class BaReadOnlyBodyMapWrapper;
class BaUnlockedBodyMap;

// How highlighted bodies are drawn, for every animation of the process. Drawing never changes
// it; an application that highlights by material sets the mode and the two materials (which
// it owns). A material highlight stays on the body as its override after the pass: before
// freeing a highlight material, take it out of these settings and call forgetMaterial on every
// animation that drew with it.
struct BagAnimHighlightSettings {
    int mode = 0;  // 0 colour, 1 material
    BagMaterial* primaryMaterial = nullptr;
    BagMaterial* otherMaterial = nullptr;
    int primaryColour = 0x0000ffff;  // yellow, packed 0xAABBGGRR
    int otherColour = 0x00ffffff;    // white
};

BagAnimHighlightSettings& BagAnimHighlight();

// Multiplies the body map's coordinate system at the frame onto the current GL matrix.
void BagMultBodyMapMatrix(const BaFrame* frame, const BaReadOnlyBodyMapWrapper& map);
void BagMultBodyMapMatrix(const BaFrame* frame, const BaUnlockedBodyMap* bodyMap);
