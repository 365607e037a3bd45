/*
 * Checks before a v1 record is written that the v1 reader would give back what is written. Names
 * must hold no characters that the reader cuts or drops, every written number must be finite,
 * attributes must hold the values of their kind, and there must be one texture coordinate pair per
 * vertex. Each BaV1CheckRecord overload posts one BtError message at the first problem and returns
 * false. The BaV1Finite overloads look only at the attributes that materialWrites, lightWrites and
 * lightingModelWrites pick out. The name fault functions return a reason text or null, which the
 * checks put into their messages. BaV1FailStream and BaV1RefuseNotFinite let a writer post a
 * message and fail its stream in one step.
 */
#include "modeldata/v1_write_check.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <ostream>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// std::isfinite is false for both infinities and NaN.
bool finite(float v) {
    return std::isfinite(v);
}

bool finite(const BtPoint& p) {
    return finite(p.x) && finite(p.y) && finite(p.z);
}

bool v1Space(char c) {
    // The cast to unsigned char keeps characters above 127 from reaching isspace as negative
    // values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool hasLineFeed(const BtStr& name) {
    // Searches all length characters rather than stopping at the first null byte.
    return std::memchr(name.c_str(), '\n', static_cast<size_t>(name.length())) != nullptr;
}

bool spaceAround(const BtStr& name) {
    const int n = name.length();
    // Only the first and last characters count. " a" is true, "a b" is false and the empty name is
    // false.
    return n > 0 && (v1Space(name.c_str()[0]) || v1Space(name.c_str()[n - 1]));
}

}  // namespace

const char* BaV1BodyNameFault(const BtStr& name, bool onItsOwnLine) {
    // Null names pass here; each caller decides on null for itself. With onItsOwnLine false, as
    // for a parent name, only a line feed is refused.
    if (name.isNull()) return nullptr;
    if (hasLineFeed(name)) return "the v1 reader ends a body name at its line end.";
    if (onItsOwnLine && spaceAround(name)) return "the v1 reader drops the white space around a body name.";
    return nullptr;
}

const char* BaV1MaterialNameFault(const BtStr& name) {
    if (name.isNull()) return nullptr;
    // The empty name and any name holding a white space character, such as "red paint", are
    // refused.
    if (name.length() == 0) return "the v1 reader names a material without a name after its id.";
    if (std::any_of(name.c_str(), name.c_str() + name.length(), v1Space))
        return "the v1 reader removes white space from material names.";
    return nullptr;
}

const char* BaV1MuscleNameFault(const BtStr& name) {
    if (name.isNull()) return nullptr;
    // Faults are tried in this order, so the message gives the first one found. A clean name of 79
    // characters fails only on length.
    if (hasLineFeed(name)) return "the v1 reader ends a muscle name at its line end.";
    if (spaceAround(name)) return "the v1 reader drops the white space around a muscle name.";
    if (name.length() > 78) return "the v1 reader keeps at most 78 characters of a muscle name.";
    return nullptr;
}

bool BaV1Finite(const Ba_VertexEffect& effect) {
    // dynamic_cast picks the effect type, and its numeric fields are tested. Types with none of
    // these forms pass.
    if (const auto* m = dynamic_cast<const BaVertexMorphL1V2Effect*>(&effect))
        return finite(m->op) && finite(m->lv) && finite(m->uv);
    if (const auto* b = dynamic_cast<const BaVertexBulgeEffect*>(&effect))
        return finite(b->bo) && finite(b->bc) && finite(b->br) && finite(b->fv);
    if (const auto* f = dynamic_cast<const BaVertexFlexEffect*>(&effect)) return finite(f->weight);
    if (const auto* f = dynamic_cast<const BaVertexFlex2Effect*>(&effect)) return finite(f->weight);
    return true;  // no v1 form: not written
}

bool BaV1Finite(const BaVertex& vertex) {
    // The vertex's own coordinates come first. After that, only non-null effects with a v1 code of
    // 0 or more are tested.
    if (!finite(static_cast<const BtPoint&>(vertex))) return false;
    for (int i = 0; i < vertex.effects.count; ++i) {
        const Ba_VertexEffect* e = vertex.effects.data[i];
        if (e && BaVertexEffectV1Code(e->kind) >= 0 && !BaV1Finite(*e)) return false;
    }
    return true;
}

bool BaV1Finite(const Ba_MatAttr& attribute) {
    // Colour and single-value attributes are tested. Every other type passes.
    if (const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(&attribute))
        return finite(c->red) && finite(c->green) && finite(c->blue);
    if (const auto* f = dynamic_cast<const Ba_MatFAttr*>(&attribute)) return finite(f->value);
    return true;
}

bool BaV1Finite(const Ba_LightAttr& attribute) {
    if (const auto* c = dynamic_cast<const Ba_LightRGBAttr*>(&attribute))
        return finite(c->red) && finite(c->green) && finite(c->blue);
    if (const auto* p = dynamic_cast<const BaLightPosAttr*>(&attribute))
        return finite(p->x) && finite(p->y) && finite(p->z) && finite(p->w);
    if (const auto* d = dynamic_cast<const Ba_LightVectorAttr*>(&attribute))
        return finite(d->x) && finite(d->y) && finite(d->z);
    if (const auto* s = dynamic_cast<const BaLightSpotLightAttr*>(&attribute))
        return finite(s->exponent) && finite(s->cutoff);
    if (const auto* l = dynamic_cast<const BaLightLocalViewerAttr*>(&attribute)) return finite(l->value);
    // The quadratic factor is not written.
    if (const auto* a = dynamic_cast<const BaLightAttenuationAttr*>(&attribute))
        return finite(a->constant) && finite(a->linear);
    return true;
}

namespace {

// Whether the attribute holds the values its kind is written with. A kind set by hand to one
// of another shape would be written with values the attribute does not hold (a colour as a
// shininess) or, for a light, left out.
bool fitsKind(const Ba_MatAttr& attribute) {
    // Every kind in the enum range from Emission to Specular must be an RGB attribute.
    if (attribute.kind >= Ba_MatAttr::Emission && attribute.kind <= Ba_MatAttr::Specular)
        return dynamic_cast<const Ba_MatRGBAttr*>(&attribute) != nullptr;
    if (attribute.kind == Ba_MatAttr::Shininess || attribute.kind == Ba_MatAttr::Alpha)
        return dynamic_cast<const Ba_MatFAttr*>(&attribute) != nullptr;
    return true;  // not written
}

bool fitsKind(const Ba_LightAttr& attribute) {
    // Only these five kinds are matched against a type; every other kind passes.
    switch (attribute.kind) {
        case Ba_LightAttr::Diffuse:
        case Ba_LightAttr::Ambient:
            return dynamic_cast<const Ba_LightRGBAttr*>(&attribute) != nullptr;
        case Ba_LightAttr::Position:
            return dynamic_cast<const BtHomogenCoord*>(&attribute) != nullptr;
        case Ba_LightAttr::SpotDirection:
            return dynamic_cast<const Ba_LightVectorAttr*>(&attribute) != nullptr;
        case Ba_LightAttr::SpotLight:
            return dynamic_cast<const BaLightSpotLightAttr*>(&attribute) != nullptr;
        default:
            return true;  // not written
    }
}

template <class Attr>
bool attributesFitKinds(const BaOwnedList<Attr>& attributes, const char* what, int id) {
    for (BtListIterator<Attr*> it(attributes); !it.atEnd(); ++it) {
        if (!*it || fitsKind(**it)) continue;
        BtError("An attribute of %s %d does not hold the values of its kind (%d); nothing is written.", what, id,
                (*it)->kind);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// Whether each record writer writes the attribute at all: only the values written are
// looked at, so a value the record leaves out (a light's specular colour, a lighting
// model's diffuse one) never refuses the record. Each mirrors its writer's own choice.
bool materialWrites(const Ba_MatAttr& attribute) {
    // Any kind in the enum range from Emission to Alpha counts as written.
    return attribute.kind >= Ba_MatAttr::Emission && attribute.kind <= Ba_MatAttr::Alpha;
}

bool lightWrites(const Ba_LightAttr& attribute) {
    switch (attribute.kind) {
        case Ba_LightAttr::Diffuse:
        case Ba_LightAttr::Ambient:
        case Ba_LightAttr::Position:
        case Ba_LightAttr::SpotDirection:
        case Ba_LightAttr::SpotLight:
            // A mismatched kind is not written, so its values are not tested for finiteness here.
            return fitsKind(attribute);
        default:
            return false;
    }
}

bool lightingModelWrites(const Ba_LightAttr& attribute) {
    switch (attribute.kind) {
        case Ba_LightAttr::Ambient:
            // The lighting model matches the type directly, without going through fitsKind.
            return dynamic_cast<const Ba_LightRGBAttr*>(&attribute) != nullptr;
        case Ba_LightAttr::LocalViewer:
            return dynamic_cast<const BaLightLocalViewerAttr*>(&attribute) != nullptr;
        case Ba_LightAttr::Attenuation:
            return dynamic_cast<const BaLightAttenuationAttr*>(&attribute) != nullptr;
        default:
            return false;
    }
}

}  // namespace

bool BaV1Finite(const BaMaterial& material) {
    for (BtListIterator<Ba_MatAttr*> it(material.attributes); !it.atEnd(); ++it)
        if (*it && materialWrites(**it) && !BaV1Finite(**it)) return false;
    return true;
}

bool BaV1Finite(const BaLight& light) {
    for (BtListIterator<Ba_LightAttr*> it(light.attributes); !it.atEnd(); ++it)
        if (*it && lightWrites(**it) && !BaV1Finite(**it)) return false;
    return true;
}

bool BaV1Finite(const BaLightingModel& model) {
    for (BtListIterator<Ba_LightAttr*> it(model.attributes); !it.atEnd(); ++it)
        if (*it && lightingModelWrites(**it) && !BaV1Finite(**it)) return false;
    return true;
}

bool BaV1Finite(const BaBodyObj& body) {
    // Rows 0 to 3 and columns 0 to 2 give the twelve frame values tested. Column 3 is not looked
    // at.
    const BtCoordSystem& frame = body.baseFrame();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            if (!finite(frame.m[r][c])) return false;
    return true;
}

bool BaV1TextureWritable(const BaTexture& texture) {
    // Only image file textures with a non-null name qualify.
    return texture.imageKind == BaTexture::ImageFile && !texture.fileName.isNull();
}

namespace {

void notFinite(const char* what) {
    BtError("%s holds a number that is not finite (an overflow or an undefined result); nothing is written.", what);
}

// Works for any vertex type that has a BaV1Finite overload.
template <class V>
bool finiteVertices(const BtDArray<V>& vertices) {
    for (int i = 0; i < vertices.count; ++i)
        if (!BaV1Finite(vertices.data[i])) return false;
    return true;
}

bool finitePair(const BaTextureCoords& c) {
    return finite(c.u) && finite(c.v);
}

}  // namespace

bool BaV1CheckRecord(const BaPolygon& polygon) {
    const auto* textured = dynamic_cast<const BaTexturedPolygon*>(&polygon);
    // The vertices are tested first, and the message names the textured or plain kind of polygon.
    if (!finiteVertices(polygon.vertices)) {
        notFinite(textured ? "The textured polygon" : "The polygon");
        return false;
    }
    if (!textured) return true;
    const int n = polygon.vertices.count;
    // Extra pairs are allowed and only the first n are tested. With 4 vertices and 3 pairs the
    // message reads "(3) than vertices (4)".
    if (textured->textureCoords.count < n) {
        BtError("The textured polygon has fewer texture coordinate pairs (%d) than vertices (%d); nothing is written.",
                textured->textureCoords.count, n);
        return false;
    }
    for (int i = 0; i < n; ++i) {
        if (finitePair(textured->textureCoords.data[i])) continue;
        notFinite("The textured polygon");
        return false;
    }
    return true;
}

bool BaV1CheckRecord(const BaTMesh& mesh) {
    if (finiteVertices(mesh.vertices)) return true;
    notFinite("The triangle mesh");
    return false;
}

bool BaV1CheckRecord(const BaTexturedTMesh& mesh) {
    const int n = mesh.vertices.count;
    // A mesh with no coordinates passes this step when it has no vertices.
    if (!mesh.coords && n > 0) {
        BtError("Unable to write texture coordinates.");
        return false;
    }
    // Vertices added after the pairs were given have none: the record needs one per vertex.
    if (mesh.texCoordCount() < n) {
        BtError(
            "The textured triangle mesh has fewer texture coordinate pairs (%d) than vertices (%d); nothing is "
            "written.",
            mesh.texCoordCount(), n);
        return false;
    }
    bool ok = finiteVertices(mesh.vertices);
    // ok stops the loop at the first pair that is not finite.
    for (int i = 0; ok && i < n; ++i) ok = finitePair(mesh.coords[i]);
    if (!ok) notFinite("The textured triangle mesh");
    return ok;
}

bool BaV1CheckRecord(const BaFlexiblePolygon& polygon) {
    if (finiteVertices(polygon.vertices)) return true;
    notFinite("The flexible polygon");
    return false;
}

bool BaV1CheckRecord(const BaBone& bone) {
    if (finite(bone.start) && finite(bone.end)) return true;
    notFinite("The bone");
    return false;
}

bool BaV1CheckRecord(const BaMaterial& material) {
    // A null name fails here before any reason is looked for, while an empty name goes on to
    // BaV1MaterialNameFault.
    if (material.name.isNull()) {
        BtError("Unable to write material name.");
        return false;
    }
    if (const char* reason = BaV1MaterialNameFault(material.name)) {
        BtError("The name \"%s\" of material %d cannot be written: %s", BtBriefQuote(material.name).c_str(),
                material.id, reason);
        return false;
    }
    // An image file entry without a name would fail the stream halfway through the record.
    for (int i = 0; i < material.textures.count; ++i) {
        const BaTexture& t = material.textures.data[i];
        // Entries of other image kinds pass here; BaV1CheckTextures is the stricter test.
        if (t.imageKind == BaTexture::ImageFile && t.fileName.isNull()) {
            BtError("Unable to write texture file name.");
            return false;
        }
    }
    // Kinds are matched before finiteness is tested, so the values tested are the ones the kind is
    // written with.
    if (!attributesFitKinds(material.attributes, "material", material.id)) return false;
    if (BaV1Finite(material)) return true;
    notFinite("The material");
    return false;
}

bool BaV1CheckTextures(const BaMaterial& material) {
    // Refuses the material at its first texture that is not an image file with a name.
    for (int i = 0; i < material.textures.count; ++i) {
        if (BaV1TextureWritable(material.textures.data[i])) continue;
        BtError("A texture of material %d cannot be written: the v1 reader takes only image files with a name.",
                material.id);
        return false;
    }
    return true;
}

bool BaV1CheckRecord(const BaLight& light) {
    // A kind mismatch is reported before any finiteness test.
    if (!attributesFitKinds(light.attributes, "light", light.id)) return false;
    if (BaV1Finite(light)) return true;
    notFinite("The light");
    return false;
}

bool BaV1CheckRecord(const BaLightingModel& model) {
    if (BaV1Finite(model)) return true;
    notFinite("The lighting model");
    return false;
}

bool BaV1CheckRecord(const BaBodyObj& body) {
    if (body.name().isNull()) {
        BtError("Unable to write name and id.");
        return false;
    }
    // Passing true here also refuses white space at either end of the body's own name.
    if (const char* reason = BaV1BodyNameFault(body.name(), true)) {
        BtError("The name \"%s\" of body %d cannot be written: %s", BtBriefQuote(body.name()).c_str(), body.id(),
                reason);
        return false;
    }
    // A body without a parent is checked only for its own name and frame. A parent name passes
    // with white space around it and is refused only for a line feed.
    if (const BaBodyObj* parent = body.parent()) {
        if (parent->name().isNull()) {
            BtError("Unable to write parent name.");
            return false;
        }
        if (const char* reason = BaV1BodyNameFault(parent->name(), false)) {
            BtError("The name \"%s\" of body %d cannot be written: %s", BtBriefQuote(parent->name()).c_str(),
                    parent->id(), reason);
            return false;
        }
    }
    if (BaV1Finite(body)) return true;
    notFinite("The body frame");
    return false;
}

bool BaV1CheckRecord(const BaMuscle& muscle) {
    // A null name is written as the empty one, which the reader gives back.
    if (const char* reason = BaV1MuscleNameFault(muscle.name)) {
        BtError("The muscle name \"%s\" cannot be written: %s", BtBriefQuote(muscle.name).c_str(), reason);
        return false;
    }
    return true;
}

bool BaV1FailStream(std::ostream& out) {
    // Returns false so that a writer can end with return BaV1FailStream(out).
    out.setstate(std::ios_base::failbit);
    return false;
}

bool BaV1RefuseNotFinite(std::ostream& out, const char* what) {
    // Posts the message and then fails the stream. The result is always false.
    notFinite(what);
    return BaV1FailStream(out);
}
