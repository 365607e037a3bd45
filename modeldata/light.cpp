/*
 * Lights of the model data and their attributes. Each attribute packs itself into a float buffer
 * as its property code followed by its numbers. Copies are made either by kind, rebuilding from
 * the fields the kind implies, or as the exact class. A light owns a list of such copies and
 * deletes them. Reading fills the list from attribute codes ended by 0 (2, 101, 102, 103, 104),
 * and writing emits only those same codes, so specular, local viewer and attenuation stay in
 * memory but are never written.
 */
#include "modeldata/light.h"

#include <istream>
#include <ostream>
#include <typeinfo>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

// ---------------------------------------------------------------------------------------
// Attributes

Ba_LightAttr::~Ba_LightAttr() = default;

namespace {
// The code goes into the first slot as a float; each pack returns the pointer just past what it
// wrote, so packs can be chained through one buffer.
float* packCode(float* out, int code) {
    *out++ = static_cast<float>(code);
    return out;
}
}  // namespace

// Four floats: the code, then red, green and blue.
float* Ba_LightRGBAttr::pack(float* out) const {
    // Read before the first write: `out` may lie over this attribute's own numbers.
    const float r = red, g = green, b = blue;
    out = packCode(out, propertyCode());
    *out++ = r;
    *out++ = g;
    *out++ = b;
    return out;
}

// Same read-first order as the colour attribute: the code, then x, y and z, four floats in all.
float* Ba_LightVectorAttr::pack(float* out) const {
    const float px = x, py = y, pz = z;
    out = packCode(out, propertyCode());
    *out++ = px;
    *out++ = py;
    *out++ = pz;
    return out;
}

// Five floats: the code and the four homogeneous coordinates.
float* BaLightPosAttr::pack(float* out) const {
    const float px = x, py = y, pz = z, pw = w;
    out = packCode(out, propertyCode());
    *out++ = px;
    *out++ = py;
    *out++ = pz;
    *out++ = pw;
    return out;
}

// Two floats: the code and the value.
float* BaLightLocalViewerAttr::pack(float* out) const {
    const float v = value;
    out = packCode(out, propertyCode());
    *out++ = v;
    return out;
}

// Three floats: the code, the constant factor and the linear factor.
float* BaLightAttenuationAttr::pack(float* out) const {
    const float c = constant, l = linear;
    out = packCode(out, propertyCode());
    *out++ = c;
    *out++ = l;
    return out;
}

// Three floats: the code, the exponent and the cutoff.
float* BaLightSpotLightAttr::pack(float* out) const {
    const float e = exponent, c = cutoff;
    out = packCode(out, propertyCode());
    *out++ = e;
    *out++ = c;
    return out;
}

// Builds a new attribute, owned by the caller, from the fields of the class its kind implies. Null
// for an unknown kind, or when the object is not of that class (the dynamic_cast fails), so a
// mislabelled attribute is dropped rather than read through the wrong type.
Ba_LightAttr* BaCopyLightAttr(const Ba_LightAttr& attr) {
    switch (attr.kind) {
        case Ba_LightAttr::Diffuse:
        case Ba_LightAttr::Ambient:
        case Ba_LightAttr::Specular: {
            const auto* c = dynamic_cast<const Ba_LightRGBAttr*>(&attr);
            if (!c) return nullptr;
            // The three colour kinds share Ba_LightRGBAttr; the kind alone picks the class built,
            // so a source of one colour class labelled Diffuse comes back as a BaLightDiffuseAttr.
            if (attr.kind == Ba_LightAttr::Diffuse) return new BaLightDiffuseAttr(attr.kind, c->red, c->green, c->blue);
            if (attr.kind == Ba_LightAttr::Ambient) return new BaLightAmbientAttr(attr.kind, c->red, c->green, c->blue);
            return new BaLightSpecularAttr(attr.kind, c->red, c->green, c->blue);
        }
        case Ba_LightAttr::Position: {
            // The position is taken through its BtHomogenCoord base, giving x, y, z and w.
            const auto* p = dynamic_cast<const BtHomogenCoord*>(&attr);
            return p ? new BaLightPosAttr(p->x, p->y, p->z, p->w) : nullptr;
        }
        case Ba_LightAttr::LocalViewer: {
            const auto* v = dynamic_cast<const BaLightLocalViewerAttr*>(&attr);
            return v ? new BaLightLocalViewerAttr(v->value) : nullptr;
        }
        case Ba_LightAttr::Attenuation: {
            const auto* a = dynamic_cast<const BaLightAttenuationAttr*>(&attr);
            return a ? new BaLightAttenuationAttr(a->constant, a->linear, a->quadratic) : nullptr;
        }
        case Ba_LightAttr::SpotDirection: {
            const auto* d = dynamic_cast<const Ba_LightVectorAttr*>(&attr);
            return d ? new BaLightSpotDirectionAttr(attr.kind, d->x, d->y, d->z) : nullptr;
        }
        case Ba_LightAttr::SpotLight: {
            const auto* s = dynamic_cast<const BaLightSpotLightAttr*>(&attr);
            return s ? new BaLightSpotLightAttr(s->exponent, s->cutoff) : nullptr;
        }
        default:
            return nullptr;
    }
}

namespace {
// Copies only on an exact dynamic type match, not on a derived class, through T's copy
// constructor; null otherwise.
template <class T>
Ba_LightAttr* copyOfClass(const Ba_LightAttr& attr) {
    return typeid(attr) == typeid(T) ? new T(static_cast<const T&>(attr)) : nullptr;
}
}  // namespace

// Keeps the source's exact class and every field by trying each known class in turn. Only when
// none matches exactly, as for a subclass of one of them, does it rebuild by kind. A kind outside
// Diffuse..SpotLight gives null at once.
Ba_LightAttr* bamd::copyLightAttrAsItIs(const Ba_LightAttr& attr) {
    if (attr.kind < Ba_LightAttr::Diffuse || attr.kind > Ba_LightAttr::SpotLight) return nullptr;
    Ba_LightAttr* copy = nullptr;
    if ((copy = copyOfClass<BaLightDiffuseAttr>(attr)) || (copy = copyOfClass<BaLightAmbientAttr>(attr)) ||
        (copy = copyOfClass<BaLightSpecularAttr>(attr)) || (copy = copyOfClass<BaLightPosAttr>(attr)) ||
        (copy = copyOfClass<BaLightLocalViewerAttr>(attr)) || (copy = copyOfClass<BaLightAttenuationAttr>(attr)) ||
        (copy = copyOfClass<BaLightSpotDirectionAttr>(attr)) || (copy = copyOfClass<BaLightSpotLightAttr>(attr)))
        return copy;
    return BaCopyLightAttr(attr);
}

// ---------------------------------------------------------------------------------------
// Light

BaLight::BaLight(const BaLight& other) : id(other.id), on(other.on), positionInEyeCoords(other.positionInEyeCoords) {
    // Every kind is copied: a scene light built from this one keeps its attenuation.
    for (BtListIterator<Ba_LightAttr*> it(other.attributes); !it.atEnd(); ++it) {
        // A caller may have appended a null entry to the list: it has nothing to copy.
        if (!*it) continue;
        // An attribute that neither copy can make is left out of the new light rather than failing
        // the copy.
        if (Ba_LightAttr* copy = bamd::copyLightAttrAsItIs(**it)) attributes.append(copy);
    }
}

BaLight::~BaLight() {
    clear();
}

// Back to a fresh light: id 0, off, not in eye coordinates, and every attribute deleted, since the
// list owns them.
void BaLight::clear() {
    id = 0;
    on = false;
    positionInEyeCoords = false;
    attributes.deleteAll();
}

// The first attribute of that kind in list order, or null; the light keeps ownership of it.
Ba_LightAttr* BaLight::findAttribute(int kind) const {
    for (BtListIterator<Ba_LightAttr*> it(attributes); !it.atEnd(); ++it) {
        if (*it && (*it)->kind == kind) return *it;
    }
    return nullptr;
}

// Local viewer is refused (null) and never stored on a light. Every other kind is copied by kind
// and appended even when the kind is already there, so findAttribute still returns the earlier
// one.
Ba_LightAttr* BaLight::addAttribute(const Ba_LightAttr& attr) {
    if (attr.kind == Ba_LightAttr::LocalViewer) return nullptr;
    Ba_LightAttr* copy = BaCopyLightAttr(attr);
    if (copy) attributes.append(copy);
    return copy;
}

// A position with w of 1, white diffuse, black ambient and specular, and attenuation with a
// constant factor of 1. The defaults are appended, so on a light that already holds these kinds
// the old ones stay first.
void BaLight::addPointLightDefaults() {
    addAttribute(BaLightPosAttr(0.0f, 0.0f, 1.0f, 1.0f));
    addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1.0f, 1.0f, 1.0f));
    addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightAttenuationAttr(1.0f, 0.0f, 0.0f));
}

void BaLight::addDirectionalLightDefaults() {
    addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1.0f, 1.0f, 1.0f));
    addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 1.0f, 1.0f, 1.0f));
    addAttribute(BaLightAttenuationAttr(1.0f, 0.0f, 0.0f));
    // Same colours as the point light but with white specular, and a position with w of 0.
    addAttribute(BaLightPosAttr(0.0f, 0.0f, 1.0f, 0.0f));
}

void BaLight::addSpotLightDefaults() {
    addAttribute(BaLightPosAttr(0.0f, 0.0f, 1.0f, 1.0f));
    addAttribute(BaLightSpotDirectionAttr(Ba_LightAttr::SpotDirection, 0.0f, 0.0f, -1.0f));
    // Exponent 0, cutoff 20.
    addAttribute(BaLightSpotLightAttr(0.0f, 20.0f));
    addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1.0f, 1.0f, 1.0f));
    addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightAttenuationAttr(1.0f, 0.0f, 0.0f));
}

// Only colours, with ambient white; no position or attenuation is added.
void BaLight::addAmbientLightDefaults() {
    addAttribute(BaLightAmbientAttr(Ba_LightAttr::Ambient, 1.0f, 1.0f, 1.0f));
    addAttribute(BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 0.0f, 0.0f, 0.0f));
    addAttribute(BaLightSpecularAttr(Ba_LightAttr::Specular, 0.0f, 0.0f, 0.0f));
}

namespace {}  // namespace

bool BaLight::read(std::istream& in) {
    // A light that held attributes reads as a fresh one does.
    attributes.deleteAll();
    if (!BaRecordReadInt(in, &id)) {
        BtError("Unable to read light id.");
        return false;
    }
    if (!BaRecordReadBool(in, &on)) {
        BtError("Unable to read light on/off status.");
        return false;
    }
    // Codes follow one another until a 0; each other known code is followed by its values on the
    // stream.
    for (;;) {
        int code = 0;
        if (!BaRecordReadInt(in, &code)) {
            BtError("Unable to read light attribute status.");
            return false;
        }
        // Large enough for the longest entry, the four position numbers.
        float v[4];
        switch (code) {
            case 0:
                return true;
            case 2:
                if (!BaRecordReadFloats(in, v, 3)) {
                    BtError("Unable to read light ambient attribute.");
                    return false;
                }
                attributes.append(new BaLightAmbientAttr(Ba_LightAttr::Ambient, v[0], v[1], v[2]));
                break;
            case 101:
                // The file has no separate specular colour: 101 is always diffuse.
                if (!BaRecordReadFloats(in, v, 3)) {
                    BtError("Unable to read light color attribute.");
                    return false;
                }
                attributes.append(new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, v[0], v[1], v[2]));
                break;
            case 102:
                if (!BaRecordReadFloats(in, v, 4)) {
                    BtError("Unable to read light position attribute.");
                    return false;
                }
                attributes.append(new BaLightPosAttr(v[0], v[1], v[2], v[3]));
                break;
            case 103:
                if (!BaRecordReadFloats(in, v, 3)) {
                    BtError("Unable to read light spot direction attribute.");
                    return false;
                }
                attributes.append(new BaLightSpotDirectionAttr(Ba_LightAttr::SpotDirection, v[0], v[1], v[2]));
                break;
            case 104: {
                // The exponent is clipped below; the cutoff is kept, so like every other
                // value it must fit a float to be written back.
                double exponent = 0.0;
                float cutoff = 0.0f;
                if (!BaRecordReadDouble(in, &exponent) || !BaRecordReadFloat(in, &cutoff)) {
                    BtError("Unable to read light spot light attribute.");
                    return false;
                }
                // For example an exponent of 200 becomes 128, with a warning tagged with this
                // light's id; reading then continues.
                if (exponent < 0.0 || exponent > 128.0) {
                    const double clipped = exponent < 0.0 ? 0.0 : 128.0;
                    BtWarning("Spot light exponent (%f) should be between 0.0 and 128.0.  Value clipped to %f.",
                              exponent, clipped);
                    BtPrependMessageContext(BtGlobalMessages, "Warning while reading light id %i.", id);
                    exponent = clipped;
                }
                attributes.append(new BaLightSpotLightAttr(static_cast<float>(exponent), cutoff));
                break;
            }
            // Any other code ends the read with an error; the attributes read so far stay in the
            // list.
            default:
                BtError("Invalid light attribute.");
                return false;
        }
    }
}

namespace {

// One line: the code, three blanks, then the values in fixed form separated by three blanks. For
// code 103 with (0, 0, -1) that is "103" followed by the three numbers. The flush makes a failed
// write show in the stream state checked after each attribute.
void writeValues(std::ostream& out, int code, const float* values, int n) {
    BaWriteStreamInt(out, code);
    out.write("   ", 3);
    for (int i = 0; i < n; ++i) {
        if (i > 0) out << "   ";
        BaRecordWriteFixed(out, values[i]);
    }
    out << '\n' << std::flush;
}

}  // namespace

// A header line of "I", the id and a 0 or 1 flag, then one line per writable attribute, then a
// lone 0, which read takes as the end.
bool BaLight::write(std::ostream& out) const {
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    // Numbers through the v1 number output: decimal whatever the stream's base.
    out.write("I   ", 4);
    BaWriteStreamInt(out, id);
    out.write(on ? "   1\n" : "   0\n", 5);
    out.flush();
    if (out.fail()) {
        BtError("Unable to write id and flag indicating whether the light is on or off.");
        return false;
    }
    // Fixed notation for every attribute value after the header.
    BaRecordSetFixed(out);
    for (BtListIterator<Ba_LightAttr*> it(attributes); !it.atEnd(); ++it) {
        if (!*it) continue;  // a null entry has nothing to write
        const Ba_LightAttr& attr = **it;
        const char* message = nullptr;
        switch (attr.kind) {
            case Ba_LightAttr::Diffuse:
            case Ba_LightAttr::Ambient: {
                const auto* c = dynamic_cast<const Ba_LightRGBAttr*>(&attr);
                // An attribute whose object is not of its kind's class is skipped without an
                // error.
                if (!c) continue;
                const float v[3] = {c->red, c->green, c->blue};
                const bool diffuse = attr.kind == Ba_LightAttr::Diffuse;
                writeValues(out, diffuse ? 101 : 2, v, 3);
                message = diffuse ? "Unable to write color attribute data." : "Unable to write ambient attribute data.";
                break;
            }
            case Ba_LightAttr::Position: {
                const auto* p = dynamic_cast<const BtHomogenCoord*>(&attr);
                if (!p) continue;
                const float v[4] = {p->x, p->y, p->z, p->w};
                writeValues(out, 102, v, 4);
                message = "Unable to write position attribute data.";
                break;
            }
            case Ba_LightAttr::SpotDirection: {
                const auto* d = dynamic_cast<const Ba_LightVectorAttr*>(&attr);
                if (!d) continue;
                const float v[3] = {d->x, d->y, d->z};
                writeValues(out, 103, v, 3);
                message = "Unable to write spot direction attribute data.";
                break;
            }
            case Ba_LightAttr::SpotLight: {
                const auto* s = dynamic_cast<const BaLightSpotLightAttr*>(&attr);
                if (!s) continue;
                // Exponent then cutoff, the order read takes them in.
                const float v[2] = {s->exponent, s->cutoff};
                writeValues(out, 104, v, 2);
                message = "Unable to write spot light attribute data.";
                break;
            }
            default:
                // Specular has no code of its own in the record; local viewer and
                // attenuation belong to the lighting model.
                continue;
        }
        if (out.fail()) {
            BtError("%s", message);
            return false;
        }
    }
    // The terminator that stops read. Since the stream's fail state stays set, the result also
    // reflects every earlier write.
    out << "0\n" << std::flush;
    return !out.fail();
}
