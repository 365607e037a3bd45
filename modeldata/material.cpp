#include "modeldata/material.h"

#include <istream>
#include <ostream>
#include <string>

#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/message_list.h"

// ---------------------------------------------------------------------------------------
// Texture reference

BaTexture::BaTexture(const BaTexture& other)
    : imageKind(other.imageKind),
      type(other.type),
      unit(other.unit),
      fileName(other.fileName),
      alphaOverrideImage(other.alphaOverrideImage),
      fileNameText(other.fileNameText),
      fileNameRead(other.fileNameRead),
      alphaOverrideText(other.alphaOverrideText),
      alphaOverrideRead(other.alphaOverrideRead) {}

BaTexture& BaTexture::operator=(const BaTexture& other) {
    imageKind = other.imageKind;
    type = other.type;
    unit = other.unit;
    fileName = other.fileName;
    alphaOverrideImage = other.alphaOverrideImage;
    fileNameText = other.fileNameText;
    fileNameRead = other.fileNameRead;
    alphaOverrideText = other.alphaOverrideText;
    alphaOverrideRead = other.alphaOverrideRead;
    return *this;
}

BaTexture::~BaTexture() {
    tag = 0;
}

bool BaTexture::operator==(const BaTexture& other) const {
    return imageKind == other.imageKind && type == other.type && unit == other.unit && fileName == other.fileName &&
           alphaOverrideImage == other.alphaOverrideImage;
}

namespace {

// The delimited file name of a texture entry. The first character that is not white space
// is the delimiter; a backslash makes the next character literal. A line end (LF, or CR LF)
// before the closing delimiter gives the null string; so does the end of input, after
// "Unable to read character.".
BtStr readDelimitedName(std::istream& in) {
    using Traits = std::char_traits<char>;
    std::streambuf* sb = in.rdbuf();
    auto endOfInput = [&in]() {
        in.setstate(std::ios::eofbit | std::ios::failbit);
        BtError("Unable to read character.");
        return BtStr();
    };
    if (!in.good() || !sb) return endOfInput();
    int c = sb->sbumpc();
    while (c != Traits::eof() && std::isspace(static_cast<unsigned char>(c))) c = sb->sbumpc();
    if (c == Traits::eof()) return endOfInput();
    const int delimiter = c;
    std::string name;
    for (;;) {
        c = sb->sbumpc();
        if (c == Traits::eof()) return endOfInput();
        if (c == delimiter) break;
        if (c == '\\') {
            c = sb->sbumpc();
            if (c == Traits::eof()) return endOfInput();
            name.push_back(static_cast<char>(c));
            continue;
        }
        if (c == '\n') return BtStr();
        if (c == '\r' && sb->sgetc() == '\n') {
            sb->sbumpc();
            return BtStr();
        }
        name.push_back(static_cast<char>(c));
    }
    return BtStr(name.data(), static_cast<int>(name.size()));
}

}  // namespace

bool BaTexture::read(std::istream& in) {
    // Its steps judge the newest message: an error the caller left pending is not theirs.
    const BtMessageScope scope;
    // The stream may read this texture's own name in place (a BtISStream over it): the old
    // text stays alive, and as it was, until the entry is read, as a separate copy would.
    const BtStr heldName = fileName;
    int spec = 0;
    if (!BaRecordReadInt(in, &spec)) {
        BtError("Unable to read texture data type.");
        return false;
    }
    if (spec == 1) {
        imageKind = ImageFile;
    } else if (spec == 2) {
        imageKind = ExplicitImage;
        BtError("Explicit texture images not implemented.");
        return false;
    } else {
        BtError("Unknown texture image specification.");
        return false;
    }

    fileName = readDelimitedName(in);
    if (BtHasGlobalError()) {
        BtError("Unable to read texture file name.");
        return false;
    }
    if (fileName.isNull()) {
        BtError("Unterminated texture file name.");
        return false;
    }

    // Parameter codes up to -1; none of them is kept.
    for (;;) {
        int code = 0;
        if (!BaRecordReadInt(in, &code)) {
            BtError("Unable to read texture parameter type.");
            return false;
        }
        if (code == -1) return true;
    }
}

bool BaTexture::write(std::ostream& out) const {
    // Numbers through the v1 number output: decimal whatever the stream's base.
    BaWriteStreamInt(out, 100);
    out.put(' ');
    if (out.fail()) {
        BtAddError(BtGlobalMessages, "Unable to write texture type id.");
        return false;
    }
    if (imageKind == ImageFile) {
        out << "1 \"";
        if (fileName.isNull()) {
            out << fileName;  // fails the stream, as writing a null string does
        } else {
            // The delimiter, the escape character and a line feed get a backslash, so
            // that the reader gives back the same name.
            const char* text = fileName.c_str();
            const int length = fileName.length();
            int start = 0;
            for (int i = 0; i < length; ++i) {
                const char c = text[i];
                if (c == '"' || c == '\\' || c == '\n') {
                    out.write(text + start, i - start);
                    out.put('\\');
                    start = i;
                }
            }
            out.write(text + start, length - start);
        }
        out << "\"\n";
        if (out.fail()) {
            BtAddError(BtGlobalMessages, "Unable to write texture file name.");
            return false;
        }
    } else if (imageKind == ExplicitImage) {
        out << "2\n[\n  EXPLICIT IMAGE OUTPUT NOT IMPLEMENTED\n]\n";
        if (out.fail()) {
            BtAddError(BtGlobalMessages, "Unable to write explicit texture image data.");
            return false;
        }
    }
    out << "-1\n";
    return !out.fail();
}

// ---------------------------------------------------------------------------------------
// Attributes

Ba_MatAttr::~Ba_MatAttr() = default;

Ba_MatRGBAttr::Ba_MatRGBAttr(int k) : Ba_MatAttr(k), BtFColor(0.0f, 0.0f, 0.0f) {}

Ba_MatRGBAttr::Ba_MatRGBAttr(int k, const BtFColor& c) : Ba_MatAttr(k), BtFColor(c.red, c.green, c.blue) {}

Ba_MatRGBAttr::Ba_MatRGBAttr(int k, float r, float g, float b) : Ba_MatAttr(k), BtFColor(r, g, b) {}

float* Ba_MatRGBAttr::pack(float* out) const {
    // Read before the first write: `out` may lie over this attribute's own numbers.
    const float r = red, g = green, b = blue;
    *out++ = static_cast<float>(propertyCode());
    *out++ = r;
    *out++ = g;
    *out++ = b;
    return out;
}

void Ba_MatRGBAttr::assign(const Ba_MatAttr& other) {
    if (const auto* o = dynamic_cast<const Ba_MatRGBAttr*>(&other)) {
        red = o->red;
        green = o->green;
        blue = o->blue;
    }
}

float* Ba_MatFAttr::pack(float* out) const {
    const float v = value;
    *out++ = static_cast<float>(propertyCode());
    *out++ = v;
    return out;
}

void Ba_MatFAttr::assign(const Ba_MatAttr& other) {
    if (const auto* o = dynamic_cast<const Ba_MatFAttr*>(&other)) value = o->value;
}

Ba_MatAttr* BaMatEmissionAttr::clone() const {
    return new BaMatEmissionAttr(*this);
}
Ba_MatAttr* BaMatAmbientAttr::clone() const {
    return new BaMatAmbientAttr(*this);
}
Ba_MatAttr* BaMatDiffuseAttr::clone() const {
    return new BaMatDiffuseAttr(*this);
}
Ba_MatAttr* BaMatSpecularAttr::clone() const {
    return new BaMatSpecularAttr(*this);
}
Ba_MatAttr* BaMatShininessAttr::clone() const {
    return new BaMatShininessAttr(*this);
}
Ba_MatAttr* BaMatAlphaAttr::clone() const {
    return new BaMatAlphaAttr(*this);
}

// ---------------------------------------------------------------------------------------
// Material

BaMaterial::BaMaterial(const BaMaterial& other) {
    copyFrom(other);
}

BaMaterial& BaMaterial::operator=(const BaMaterial& other) {
    if (this == &other) return *this;
    clear();
    copyFrom(other);
    return *this;
}

BaMaterial::~BaMaterial() {
    clear();
    tag = 0;
}

void BaMaterial::clear() {
    id = 0;
    name.setNull();
    attributes.deleteAll();
}

void BaMaterial::copyFrom(const BaMaterial& other) {
    version = other.version;
    id = other.id;
    name = other.name;
    transparent = other.transparent;
    // Bounded by the count at the start: copying from this material itself appends each
    // attribute once, as a separate copy would.
    int n = other.attributes.count;
    // An attribute whose kind was set apart from its class by hand is copied as it is
    // (addAttribute would drop it), so that the copy equals the source; a kind outside the
    // six is dropped, as addAttribute drops it.
    for (BtListIterator<Ba_MatAttr*> it(other.attributes); !it.atEnd() && n > 0; ++it, --n) {
        if (!*it || addAttribute(**it)) continue;
        if ((*it)->kind >= Ba_MatAttr::Emission && (*it)->kind <= Ba_MatAttr::Alpha) attributes.append((*it)->clone());
    }
    textures = other.textures;
}

Ba_MatAttr* BaMaterial::addAttribute(const Ba_MatAttr& attr) {
    Ba_MatAttr* copy = nullptr;
    if (attr.kind >= Ba_MatAttr::Emission && attr.kind <= Ba_MatAttr::Specular) {
        const auto* rgb = dynamic_cast<const Ba_MatRGBAttr*>(&attr);
        if (!rgb) return nullptr;
        switch (attr.kind) {
            case Ba_MatAttr::Emission:
                copy = new BaMatEmissionAttr(*rgb);
                break;
            case Ba_MatAttr::Ambient:
                copy = new BaMatAmbientAttr(*rgb);
                break;
            case Ba_MatAttr::Diffuse:
                copy = new BaMatDiffuseAttr(*rgb);
                break;
            default:
                copy = new BaMatSpecularAttr(*rgb);
                break;
        }
    } else if (attr.kind == Ba_MatAttr::Shininess || attr.kind == Ba_MatAttr::Alpha) {
        const auto* f = dynamic_cast<const Ba_MatFAttr*>(&attr);
        if (!f) return nullptr;
        if (attr.kind == Ba_MatAttr::Shininess)
            copy = new BaMatShininessAttr(f->value);
        else
            copy = new BaMatAlphaAttr(f->value);
    } else {
        return nullptr;
    }
    attributes.append(copy);
    return copy;
}

namespace {
template <class T>
T* appendNew(BaOwnedList<Ba_MatAttr>& list, T* attr) {
    list.append(attr);
    return attr;
}
}  // namespace

BaMatEmissionAttr* BaMaterial::addEmissionAttr() {
    return appendNew(attributes, new BaMatEmissionAttr());
}
BaMatAmbientAttr* BaMaterial::addAmbientAttr() {
    return appendNew(attributes, new BaMatAmbientAttr());
}
BaMatDiffuseAttr* BaMaterial::addDiffuseAttr() {
    return appendNew(attributes, new BaMatDiffuseAttr());
}
BaMatSpecularAttr* BaMaterial::addSpecularAttr() {
    return appendNew(attributes, new BaMatSpecularAttr());
}
BaMatShininessAttr* BaMaterial::addShininessAttr() {
    return appendNew(attributes, new BaMatShininessAttr());
}
BaMatAlphaAttr* BaMaterial::addAlphaAttr() {
    return appendNew(attributes, new BaMatAlphaAttr());
}

namespace {

bool sameAttribute(const Ba_MatAttr& a, const Ba_MatAttr& b) {
    if (a.kind != b.kind) return false;
    if (a.kind >= Ba_MatAttr::Emission && a.kind <= Ba_MatAttr::Specular) {
        const auto* x = dynamic_cast<const Ba_MatRGBAttr*>(&a);
        const auto* y = dynamic_cast<const Ba_MatRGBAttr*>(&b);
        if (!x || !y) return x == y;
        return x->red == y->red && x->green == y->green && x->blue == y->blue;
    }
    if (a.kind == Ba_MatAttr::Shininess || a.kind == Ba_MatAttr::Alpha) {
        const auto* x = dynamic_cast<const Ba_MatFAttr*>(&a);
        const auto* y = dynamic_cast<const Ba_MatFAttr*>(&b);
        if (!x || !y) return x == y;
        return x->value == y->value;
    }
    return true;
}

}  // namespace

bool BaMaterial::operator==(const BaMaterial& other) const {
    if (transparent != other.transparent) return false;
    // A null entry of a list filled by hand is passed over, as copying passes it over.
    BtListIterator<Ba_MatAttr*> a(attributes);
    BtListIterator<Ba_MatAttr*> b(other.attributes);
    for (;;) {
        while (!a.atEnd() && !*a) ++a;
        while (!b.atEnd() && !*b) ++b;
        if (a.atEnd() || b.atEnd()) break;
        if (!sameAttribute(**a, **b)) return false;
        ++a;
        ++b;
    }
    return a.atEnd() && b.atEnd();
}

namespace {}  // namespace

bool BaMaterial::read(std::istream& in) {
    // Its steps judge the newest message: an error the caller left pending is not theirs.
    const BtMessageScope scope;
    // The stream may read this material's own name or texture names in place (a BtISStream
    // over one of them): their old texts stay alive, and as they were, until the record is
    // read, as a separate copy would.
    const BtStr heldName = name;
    const BtDArray<BaTexture> heldTextures(textures);
    // The record is the whole material but for the version its caller set: a material that
    // held attributes or textures reads as a fresh one does.
    attributes.deleteAll();
    textures.clear();
    transparent = false;
    if (!BaRecordReadInt(in, &id)) {
        BtError("Unable to read id.");
        return false;
    }
    BtStr line;
    line.readLine(in);
    if (line.isNull()) {
        BtError("Unable to read material name.");
        return false;
    }
    line.removeWhiteSpace();
    if (line.length() == 0) line.format("material_%d", id);
    name = line;

    for (;;) {
        int code = 0;
        if (!BaRecordReadInt(in, &code)) {
            BtError("Unable to read material attribute type.");
            return false;
        }
        float v[3];
        switch (code) {
            case 0:
                return true;
            case 1:
            case 2:
            case 3:
            case 4: {
                static const char* const kMessages[] = {
                    "Unable to read material emission attribute.", "Unable to read material ambient attribute.",
                    "Unable to read material diffuse attribute.", "Unable to read material specular attribute."};
                if (!BaRecordReadFloats(in, v, 3)) {
                    BtError("%s", kMessages[code - 1]);
                    return false;
                }
                Ba_MatRGBAttr* attr = nullptr;
                if (code == 1)
                    attr = new BaMatEmissionAttr(v[0], v[1], v[2]);
                else if (code == 2)
                    attr = new BaMatAmbientAttr(v[0], v[1], v[2]);
                else if (code == 3)
                    attr = new BaMatDiffuseAttr(v[0], v[1], v[2]);
                else
                    attr = new BaMatSpecularAttr(v[0], v[1], v[2]);
                attributes.append(attr);
                break;
            }
            case 5:
                if (!BaRecordReadFloats(in, v, 1)) {
                    BtError("Unable to read material shininess attribute.");
                    return false;
                }
                attributes.append(new BaMatShininessAttr(v[0]));
                break;
            case 7:
                if (!BaRecordReadFloats(in, v, 1)) {
                    BtError("Unable to read material alpha attribute.");
                    return false;
                }
                attributes.append(new BaMatAlphaAttr(v[0]));
                break;
            case 100: {
                if (version < 1.10f) {
                    BtError(
                        "The data file version (%.2f) does not support textures. Support for textures "
                        "began with version 1.10.",
                        static_cast<double>(version));
                    return false;
                }
                BaTexture texture;
                texture.read(in);
                textures.append(texture);
                if (BtHasGlobalError()) {
                    BtError("Unable to read texture data.");
                    return false;
                }
                break;
            }
            case 101: {
                // A failure here shows as the failure to read the next code.
                int flag = 0;
                if (BaRecordReadInt(in, &flag)) transparent = flag != 0;
                break;
            }
            default:
                BtError("Unknown material attribute %d.", code);
                return false;
        }
        if (BtHasGlobalError()) return false;
    }
}

namespace {

struct AttrMessages {
    const char* type;
    const char* data;
};

const AttrMessages kWriteMessages[] = {
    {"Unable to write emission attribute type.", "Unable to write emission attribute data."},
    {"Unable to write ambient attribute type.", "Unable to write ambient attribute data."},
    {"Unable to write diffuse attribute type.", "Unable to write diffuse attribute data."},
    {"Unable to write specular attribute type.", "Unable to write specular attribute data."},
    {"Unable to write shininess attribute type.", "Unable to write shininess attribute data."},
    {"Unable to write alpha attribute type.", "Unable to write alpha attribute data."},
};

// The record code of each kind (alpha is 7: 6 is not used).
const int kKindCodes[] = {1, 2, 3, 4, 5, 7};

}  // namespace

bool BaMaterial::write(std::ostream& out) const {
    // A texture's failure is judged by the newest message: an error the caller left pending
    // is not the writer's.
    const BtMessageScope scope;
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    out.write("M   ", 4);
    BaWriteStreamInt(out, id);
    if (out.fail()) {
        BtAddError(BtGlobalMessages, "Unable to write id.");
        return false;
    }
    out << "  " << name << '\n' << std::flush;
    if (out.fail()) {
        BtAddError(BtGlobalMessages, "Unable to write material name.");
        return false;
    }
    BaRecordSetFixed(out);

    for (BtListIterator<Ba_MatAttr*> it(attributes); !it.atEnd(); ++it) {
        if (!*it) continue;  // a null entry of a list filled by hand: nothing to write
        const Ba_MatAttr& attr = **it;
        if (attr.kind < Ba_MatAttr::Emission || attr.kind > Ba_MatAttr::Alpha) continue;
        const AttrMessages& msg = kWriteMessages[attr.kind];
        BaWriteStreamInt(out, kKindCodes[attr.kind]);
        out.write("   ", 3);
        if (out.fail()) {
            BtAddError(BtGlobalMessages, "%s", msg.type);
            return false;
        }
        if (attr.kind <= Ba_MatAttr::Specular) {
            const auto* rgb = dynamic_cast<const Ba_MatRGBAttr*>(&attr);
            const float c[3] = {rgb ? rgb->red : 0.0f, rgb ? rgb->green : 0.0f, rgb ? rgb->blue : 0.0f};
            for (int i = 0; i < 3; ++i) {
                if (i > 0) out << "   ";
                BaRecordWriteFixed(out, c[i]);
            }
        } else {
            const auto* f = dynamic_cast<const Ba_MatFAttr*>(&attr);
            BaRecordWriteFixed(out, f ? f->value : 0.0f);
        }
        out << '\n' << std::flush;
        if (out.fail()) {
            BtAddError(BtGlobalMessages, "%s", msg.data);
            return false;
        }
    }

    for (int i = 0; i < textures.count; ++i) {
        textures.data[i].write(out);
        if (BtHasGlobalError()) {
            BtAddError(BtGlobalMessages, "Unable to write texture data.");
            return false;
        }
    }
    if (transparent) {
        BaWriteStreamInt(out, 101);
        out.write(" 1\n", 3);
    }
    out << "0\n" << std::flush;
    return !out.fail();
}

// ---------------------------------------------------------------------------------------
// Look-up

namespace {

bool sameTextures(const BaMaterial& a, const BaMaterial& b) {
    if (a.textures.count != b.textures.count) return false;
    for (int i = 0; i < a.textures.count; ++i) {
        if (a.textures.data[i] != b.textures.data[i]) return false;
    }
    return true;
}

bool matches(const BaMaterial* candidate, const BaMaterial& material, bool compareTextures) {
    return candidate && *candidate == material && (!compareTextures || sameTextures(*candidate, material));
}

}  // namespace

BaMaterial* BaFindEqualMaterial(const BtDoubleLinkedList& materials, const BaMaterial& material, bool compareTextures) {
    for (BtDLListReadRange r(&materials); !r.atEnd(); r.next()) {
        auto* candidate = static_cast<BaMaterial*>(r.data());
        if (matches(candidate, material, compareTextures)) return candidate;
    }
    return nullptr;
}

BaMaterial* BaFindEqualMaterial(const BtList<BaMaterial*>& materials, const BaMaterial& material,
                                bool compareTextures) {
    for (BtListIterator<BaMaterial*> it(materials); !it.atEnd(); ++it) {
        if (matches(*it, material, compareTextures)) return *it;
    }
    return nullptr;
}
