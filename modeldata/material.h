// Materials of the model data: the material attributes, texture references, texture
// coordinate pairs, and the material record ('M') of the v1 model file.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "modeldata/owned_list.h"
#include "toolkit/array.h"
#include "toolkit/color.h"
#include "toolkit/linked_list.h"
#include "toolkit/list.h"
#include "toolkit/str.h"

// A texture coordinate pair, carried per vertex by textured elements.
class BaTextureCoords {
public:
    static constexpr uint64_t kLiveTag = 0x97819;

    uint64_t tag = kLiveTag;
    float u = 0.0f;
    float v = 0.0f;

    BaTextureCoords() = default;
    BaTextureCoords(float pu, float pv) : u(pu), v(pv) {}
};

// A texture reference held by value in a material.
class BaTexture {
public:
    static constexpr uint64_t kLiveTag = 0x9827A;

    // imageKind
    enum { ImageFile = 0, ExplicitImage = 1 };
    // type, as the description's TEXTURE types "2D_DECAL", "2D_ENV" and "CUBE_ENV"
    enum { Decal2D = 0, Environment2D = 1, CubeEnvironment = 2 };

    uint64_t tag = kLiveTag;  // 0 once destroyed
    int imageKind = ImageFile;
    int type = Decal2D;
    int unit = -1;  // -1: not set
    BtStr fileName;
    BtStr alphaOverrideImage;  // null when there is none
    // The names as a description file gave them and what they resolved to then (null for
    // names from elsewhere), carried to the description written from this texture, which
    // writes such a relative name relative to its own file. Not compared by operator==.
    BtStr fileNameText, fileNameRead;
    BtStr alphaOverrideText, alphaOverrideRead;

    BaTexture() = default;
    BaTexture(const BaTexture& other);
    BaTexture& operator=(const BaTexture& other);
    ~BaTexture();

    // All five fields equal (names compared by text).
    bool operator==(const BaTexture& other) const;
    bool operator!=(const BaTexture& other) const { return !(*this == other); }

    // The texture entry of the 'M' record, after its code 100. Failures are posted on the
    // global message list; the result is false when this call posted an error.
    bool read(std::istream& in);
    // Writes the entry, code 100 included.
    bool write(std::ostream& out) const;
};

// The abstract material attribute.
class Ba_MatAttr {
public:
    enum Kind { Emission = 0, Ambient = 1, Diffuse = 2, Specular = 3, Shininess = 4, Alpha = 5 };

    int kind;

    explicit Ba_MatAttr(int k) : kind(k) {}
    Ba_MatAttr(const Ba_MatAttr&) = default;
    Ba_MatAttr& operator=(const Ba_MatAttr&) = default;
    virtual ~Ba_MatAttr();

    // The property code of the class, also the v1 record code.
    virtual int propertyCode() const = 0;
    // Writes the code (as float) and the values; returns the position after them.
    virtual float* pack(float* out) const = 0;
    // A new attribute of the same class, kind and values; the caller owns it.
    virtual Ba_MatAttr* clone() const = 0;
    // Copies the values (not the kind) of an attribute of the same shape; an attribute of
    // another shape leaves this one unchanged.
    virtual void assign(const Ba_MatAttr& other) = 0;
};

// A colour attribute: red, green and blue of the colour base (its alpha is not used).
class Ba_MatRGBAttr : public Ba_MatAttr, public BtFColor {
public:
    explicit Ba_MatRGBAttr(int k);  // black
    Ba_MatRGBAttr(int k, const BtFColor& c);
    Ba_MatRGBAttr(int k, float r, float g, float b);

    float* pack(float* out) const override;
    void assign(const Ba_MatAttr& other) override;
};

// A single-value attribute.
class Ba_MatFAttr : public Ba_MatAttr {
public:
    float value;

    Ba_MatFAttr(int k, float v) : Ba_MatAttr(k), value(v) {}

    float* pack(float* out) const override;
    void assign(const Ba_MatAttr& other) override;
};

class BaMatEmissionAttr : public Ba_MatRGBAttr {
public:
    BaMatEmissionAttr() : Ba_MatRGBAttr(Emission) {}
    explicit BaMatEmissionAttr(const BtFColor& c) : Ba_MatRGBAttr(Emission, c) {}
    BaMatEmissionAttr(float r, float g, float b) : Ba_MatRGBAttr(Emission, r, g, b) {}
    int propertyCode() const override { return 1; }
    Ba_MatAttr* clone() const override;
};

class BaMatAmbientAttr : public Ba_MatRGBAttr {
public:
    BaMatAmbientAttr() : Ba_MatRGBAttr(Ambient) {}
    explicit BaMatAmbientAttr(const BtFColor& c) : Ba_MatRGBAttr(Ambient, c) {}
    BaMatAmbientAttr(float r, float g, float b) : Ba_MatRGBAttr(Ambient, r, g, b) {}
    int propertyCode() const override { return 2; }
    Ba_MatAttr* clone() const override;
};

class BaMatDiffuseAttr : public Ba_MatRGBAttr {
public:
    BaMatDiffuseAttr() : Ba_MatRGBAttr(Diffuse) {}
    explicit BaMatDiffuseAttr(const BtFColor& c) : Ba_MatRGBAttr(Diffuse, c) {}
    BaMatDiffuseAttr(float r, float g, float b) : Ba_MatRGBAttr(Diffuse, r, g, b) {}
    int propertyCode() const override { return 3; }
    Ba_MatAttr* clone() const override;
};

class BaMatSpecularAttr : public Ba_MatRGBAttr {
public:
    BaMatSpecularAttr() : Ba_MatRGBAttr(Specular) {}
    explicit BaMatSpecularAttr(const BtFColor& c) : Ba_MatRGBAttr(Specular, c) {}
    BaMatSpecularAttr(float r, float g, float b) : Ba_MatRGBAttr(Specular, r, g, b) {}
    int propertyCode() const override { return 4; }
    Ba_MatAttr* clone() const override;
};

class BaMatShininessAttr : public Ba_MatFAttr {
public:
    explicit BaMatShininessAttr(float v = 0.0f) : Ba_MatFAttr(Shininess, v) {}
    int propertyCode() const override { return 5; }
    Ba_MatAttr* clone() const override;
};

// Alpha is code 7 (6 is not used); 1 is opaque.
class BaMatAlphaAttr : public Ba_MatFAttr {
public:
    explicit BaMatAlphaAttr(float v = 1.0f) : Ba_MatFAttr(Alpha, v) {}
    int propertyCode() const override { return 7; }
    Ba_MatAttr* clone() const override;
};

// A material of the model data. Elements name it by id.
class BaMaterial {
public:
    static constexpr uint64_t kLiveTag = 0xFF0972;

    uint64_t tag = kLiveTag;  // 0 once destroyed
    float version = 0.0f;     // of the v1 file it was read from; gates the texture entry
    int id = 0;
    BtStr name;                      // null by default
    BaOwnedList<Ba_MatAttr> attributes;  // owned, in reading or adding order
    BtDArray<BaTexture> textures;
    bool transparent = false;  // v1 code 101

    BaMaterial() = default;
    BaMaterial(const BaMaterial& other);             // default state, then copyFrom
    BaMaterial& operator=(const BaMaterial& other);  // clear, then copyFrom
    ~BaMaterial();

    // id 0, name null, attributes deleted; textures, version and transparent stay.
    void clear();
    // Takes version, id, name and transparent, appends copies of the attributes and
    // assigns the textures.
    void copyFrom(const BaMaterial& other);

    // Appends a copy chosen by the source's kind; null (nothing added) outside 0 to 5.
    Ba_MatAttr* addAttribute(const Ba_MatAttr& attr);
    BaMatEmissionAttr* addEmissionAttr();
    BaMatAmbientAttr* addAmbientAttr();
    BaMatDiffuseAttr* addDiffuseAttr();
    BaMatSpecularAttr* addSpecularAttr();
    BaMatShininessAttr* addShininessAttr();  // value 0 until the caller sets it
    BaMatAlphaAttr* addAlphaAttr();          // value 1 until the caller sets it
    // Append the six attributes of the bone material, respectively the default material
    // (default_materials.cpp), then set the id and the fixed name.
    void setBoneDefaults(int id);
    void setDefaults(int id);

    // Same transparent flag and pairwise equal attributes (kind and values, exact).
    // Id, name, version and textures are not compared.
    bool operator==(const BaMaterial& other) const;
    bool operator!=(const BaMaterial& other) const { return !(*this == other); }

    // The body of an 'M' record (the letter already consumed). Failures are posted on the
    // global message list; false when the record did not end normally.
    bool read(std::istream& in);
    // The whole 'M' record.
    bool write(std::ostream& out) const;
};

// The first material of the list equal to `material`; with compareTextures it must also
// have the same textures in the same order. Null when none matches. The first form takes a
// list whose data are BaMaterial pointers, the second a typed list of them.
BaMaterial* BaFindEqualMaterial(const BtDoubleLinkedList& materials, const BaMaterial& material, bool compareTextures);
BaMaterial* BaFindEqualMaterial(const BtList<BaMaterial*>& materials, const BaMaterial& material, bool compareTextures);
