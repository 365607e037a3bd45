// Splits the input at its first NUL byte into a mapping text and a motion text. When both
// read, a small model is posed through them at every frame of the motion and the frame
// queries run over the frame numbers around each frame: no crash, leak or hang, whatever
// mapping and motion meet (bodies the model lacks, variables beyond the frames, sparse or
// out-of-range frame numbers).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "mapping/anim_mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "scene/model.h"
#include "toolkit/message_list.h"

namespace {

// Bodies 1-6 in two branches, the last one scaled, and a slider group "Face".
void buildModel(BagModel& model) {
    model.reset();
    const int parents[] = {0, 1, 2, 2, 0, 5};
    for (int id = 1; id <= 6; ++id) {
        BagBody* b = model.createBody(model.body(parents[id - 1]), id);
        b->base.setDiagonal(1.0f);
        b->base.rotateLocalZ(0.2f * id);
        b->base.setOrigin(BtPoint(0.5f * id, 1.0f, 0.0f));
        if (id == 6) b->bodyScale = 1.5f;
    }
    auto* face = new BagSliderGroup();
    face->name = "Face";
    face->id = 1;
    BtDArray<BagSlider> sliders;
    for (const char* name : {"blink", "jaw", "smile"}) {
        BagSlider s;
        s.index = sliders.count;
        s.name = name;
        sliders.append(s);
    }
    face->setSliders(sliders);
    model.sliderGroups.append(face);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = bytes.find('\0');
    if (split == std::string::npos) return 0;
    BtGlobalMessages.clear();
    BaMapping read;
    {
        std::istringstream in(bytes.substr(0, split));
        BaMappingRead(read, in, false);
    }
    if (BtHasGlobalError()) {
        BtGlobalMessages.clear();
        return 0;
    }
    BaMotion motion;
    {
        std::istringstream in(bytes.substr(split + 1));
        if (!motion.read(in)) {
            BtGlobalMessages.clear();
            return 0;
        }
    }
    BtGlobalMessages.clear();
    BaAnimMapping mapping(read);
    BagModel model;
    buildModel(model);
    {
        BagAnim anim;
        anim.setModel(&model);
        anim.setMapping(&mapping);
        anim.setMotion(&motion);
        BagAnim child;
        child.setModel(&model);
        child.setMapping(&mapping);
        child.setMotion(&motion);
        child.frameOffset = 2;
        anim.appendChildToBody(3, &child);
        BagDefaultRangeFinder finder;
        BtCoordSystem cs;
        BtPoint p;
        const int frames = motion.numFrames() < 2000 ? motion.numFrames() : 2000;
        for (int i = 0; i < frames; ++i) {
            const BaFrame* frame = motion.frame(i);
            anim.applyFrame(frame);
            anim.applyTextureFrames(frame);
            const int id = frame->frameId;
            for (int f = id - 1; f <= id + 1; ++f) {
                anim.setFrame(f);
                anim.holdMode = f & 1;
                anim.currentMotionFrame(false);
                anim.previousFrameWithData(f);
                anim.nextFrameWithData(f);
                finder.nearestFrame(&anim, f, f & 3);
                finder.stepFrames(&anim, f, 3);
                finder.nearestFrameInTree(&anim, f, 0);
                finder.countFramesInTree(&anim, f - 2, f + 2);
                anim.bodyGlobalTransformAtFrame(cs, 4, f, nullptr);
                anim.transformFromAtFrame(cs, &child, f, nullptr);
                anim.pointFromDescendantAtCurrentFrames(p, &child, BtPoint(1, 2, 3));
                child.bodyGlobalTransformById(cs, 6, false);
            }
        }
        anim.firstFrame();
        anim.lastFrame();
        finder.lastFrameInTree(&anim);
        anim.removeChildFromBody(3, &child);
    }
    BtGlobalMessages.clear();
    return 0;
}
