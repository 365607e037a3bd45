/*
 * Whole-model lighting of the 'G' record, kept as an owned list of light attributes used for
 * ambient, local viewer and attenuation. read clears the model, then takes the id, the on flag and
 * code-led groups until code 0. write emits the same layout, but only for entries whose class and
 * kind agree. Copying keeps only those three kinds, while addAttribute accepts any kind that
 * BaCopyLightAttr can copy.
 */
#include "modeldata/lighting_model.h"

#include <istream>
#include <ostream>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {
bool isModelKind(int kind) {
    return kind == Ba_LightAttr::Ambient || kind == Ba_LightAttr::LocalViewer || kind == Ba_LightAttr::Attenuation;
}
}  // namespace

BaLightingModel::BaLightingModel(const BaLightingModel& other) : id(other.id), on(other.on) {
    // A caller may have appended a null entry to the list: it has nothing to copy.
    for (BtListIterator<Ba_LightAttr*> it(other.attributes); !it.atEnd(); ++it) {
        // Kinds other than ambient, local viewer and attenuation are dropped, so a diffuse or
        // position entry appended by hand does not survive the copy.
        if (!*it || !isModelKind((*it)->kind)) continue;
        if (Ba_LightAttr* copy = bamd::copyLightAttrAsItIs(**it)) attributes.append(copy);
    }
}

BaLightingModel::~BaLightingModel() {
    clear();
}

void BaLightingModel::clear() {
    id = 0;
    on = false;
    attributes.deleteAll();
}

Ba_LightAttr* BaLightingModel::addAttribute(const Ba_LightAttr& attr) {
    Ba_LightAttr* copy = BaCopyLightAttr(attr);
    if (copy) attributes.append(copy);
    return copy;
}

Ba_LightAttr* BaLightingModel::ambientAttr() const {
    for (BtListIterator<Ba_LightAttr*> it(attributes); !it.atEnd(); ++it) {
        if (*it && (*it)->kind == Ba_LightAttr::Ambient) return *it;
    }
    return nullptr;
}

bool BaLightingModel::read(std::istream& in) {
    clear();  // a record read twice holds the second read only
    if (!BaRecordReadInt(in, &id)) {
        BtError("Unable to read lighting model id.");
        return false;
    }
    if (!BaRecordReadBool(in, &on)) {
        BtError("Unable to read lighting model on/off status.");
        return false;
    }
    // Each group is a code followed by its values, and code 0 ends the record. On any failure, the
    // attributes read so far stay in the list.
    for (;;) {
        int code = 0;
        if (!BaRecordReadInt(in, &code)) {
            BtError("Unable to read lighting model attribute type.");
            return false;
        }
        float v[3];
        switch (code) {
            case 0:
                return true;
            case 2:
                if (!BaRecordReadFloats(in, v, 3)) {
                    BtError("Unable to read lighting model ambient attribute.");
                    return false;
                }
                attributes.append(new BaLightAmbientAttr(Ba_LightAttr::Ambient, v[0], v[1], v[2]));
                break;
            case 201:
                if (!BaRecordReadFloats(in, v, 1)) {
                    BtError("Unable to read lighting model local viewer attribute.");
                    return false;
                }
                attributes.append(new BaLightLocalViewerAttr(v[0]));
                break;
            case 202:
                if (!BaRecordReadFloats(in, v, 2)) {
                    BtError("Unable to read lighting model attenuation attribute.");
                    return false;
                }
                // The record carries only constant and linear: "202 0.5 0.1" gives constant 0.5,
                // linear 0.1 and quadratic 0.
                attributes.append(new BaLightAttenuationAttr(v[0], v[1], 0.0f));
                break;
            default:
                BtError("Unknown lighting model attribute type %d.", code);
                return false;
        }
    }
}

bool BaLightingModel::write(std::ostream& out) const {
    // A record that fails the v1 check is not written, and BaV1FailStream gives the result.
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    // Numbers through the v1 number output: decimal whatever the stream's base.
    out.write("G   ", 4);
    BaWriteStreamInt(out, id);
    // The on flag is a fixed-width field, "   1" or "   0", ending the header line.
    out.write(on ? "   1\n" : "   0\n", 5);
    out.flush();
    if (out.fail()) {
        BtError("Unable to write id and flag indicating whether the lighting model is on or off.");
        return false;
    }
    // Fixed notation applies to the attribute values that follow.
    BaRecordSetFixed(out);
    for (BtListIterator<Ba_LightAttr*> it(attributes); !it.atEnd(); ++it) {
        if (!*it) continue;  // a null entry has nothing to write
        const Ba_LightAttr& attr = **it;
        const char* message = nullptr;
        // Each branch needs both the class and the kind, so an entry of another kind, or of a
        // class that does not fit, is skipped without error. The ambient branch takes any RGB
        // class, so a diffuse attribute whose kind was set to ambient is written under code 2.
        if (const auto* lv = dynamic_cast<const BaLightLocalViewerAttr*>(&attr);
            lv && attr.kind == Ba_LightAttr::LocalViewer) {
            BaWriteStreamInt(out, 201);
            out.write("   ", 3);
            BaRecordWriteFixed(out, lv->value);
            message = "Unable to write local viewer attribute data.";
        } else if (const auto* at = dynamic_cast<const BaLightAttenuationAttr*>(&attr);
                   at && attr.kind == Ba_LightAttr::Attenuation) {
            BaWriteStreamInt(out, 202);
            out.write("   ", 3);
            BaRecordWriteFixed(out, at->constant);
            out << "   ";
            BaRecordWriteFixed(out, at->linear);
            message = "Unable to write attenuation attribute data.";
        } else if (const auto* am = dynamic_cast<const Ba_LightRGBAttr*>(&attr);
                   am && attr.kind == Ba_LightAttr::Ambient) {
            BaWriteStreamInt(out, 2);
            out.write("   ", 3);
            BaRecordWriteFixed(out, am->red);
            out << "   ";
            BaRecordWriteFixed(out, am->green);
            out << "   ";
            BaRecordWriteFixed(out, am->blue);
            message = "Unable to write ambient attribute data.";
        } else {
            continue;
        }
        // Each entry is checked once, after its line is flushed, and message names the entry that
        // failed.
        out << '\n' << std::flush;
        if (out.fail()) {
            BtError("%s", message);
            return false;
        }
    }
    // Code 0 ends the record, as read expects.
    out << "0\n" << std::flush;
    return !out.fail();
}
