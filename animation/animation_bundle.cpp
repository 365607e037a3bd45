// The writer of the model, mapping, motion and scaling bundle.
#include "animation/animation_bundle.h"

#include "animation/body_scaling.h"
#include "mapping/mapping_file.h"
#include "mapping/motion_file.h"
#include "modeldata/md_model.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"

namespace {

bool hasScalings(const BaBodyScalingSet& s) {
    if (!s.includes.empty()) return true;
    for (int i = 0; i < s.bodyScalings.count; ++i)
        if (s.bodyScalings.data[i]) return true;
    return false;
}

}  // namespace

void BaWriteAnimationBundle(const BtStr& fileName, const BaMDModel& model, const BaMapping& mapping,
                            const BaMotion& motion, const BaBodyScalingSet& scalings) {
    const char* name = fileName.c_str() ? fileName.c_str() : "";
    // Each part is judged by the newest message: an error the caller left pending is not the
    // bundle's, and the bundle is written all the same.
    const BtMessageScope scope;
    if (!BtCheckWritable(name)) return;
    BtFileReplacer file;
    if (!file.open(name)) {
        BtError("Unable to create \"%s\".", name);
        return;
    }
    std::ostream& out = file.stream();
    // A part that fails stops the bundle; the replacer then leaves the old file alone.
    auto failed = [&](const char* text) {
        BtError("%s", text);
        file.discard();
    };
    // Relative texture names are written to resolve from the bundle's folder.
    const BtStr folder = BtFileDirName(name).isNull() ? BtStr(".") : BtFileDirName(name);
    if (!model.write(out, folder) || BtHasGlobalError()) return failed("Unable to write model.");
    out << "END:\n";
    BaMappingWrite(mapping, out);
    if (BtHasGlobalError()) return failed("Unable to write mapping.");
    out << "END:\n";
    // Each part's text is pushed to the file at its end, so that a full disk is reported as
    // the part it stopped, not only when the file is put in place.
    const auto written = [&] { return static_cast<bool>(out.flush()) && !BtHasGlobalError(); };
    if (!BaMotionWrite(motion, out, BtGlobalMessages) || !written()) return failed("Unable to write motion.");
    if (hasScalings(scalings)) {
        out << "END:\n";
        if (!scalings.write(out) || !written()) return failed("Unable to write scaling.");
    }
    file.commit();
}
