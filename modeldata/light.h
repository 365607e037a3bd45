// Lights of the model data: the light attributes (shared with the lighting model), the
// light with its default attribute sets, and the light record ('I') of the v1 model file.
#pragma once

#include <iosfwd>

#include "modeldata/owned_list.h"
#include "toolkit/color.h"
#include "toolkit/homogen.h"
#include "toolkit/list.h"
#include "toolkit/point.h"

// The abstract light attribute.
class Ba_LightAttr {
public:
    enum Kind {
        Diffuse = 0,
        Ambient = 1,
        Specular = 2,
        Position = 3,
        LocalViewer = 4,  // lighting model only
        Attenuation = 5,  // lighting model only
        SpotDirection = 6,
        SpotLight = 7
    };

    int kind;

    explicit Ba_LightAttr(int k) : kind(k) {}
    Ba_LightAttr(const Ba_LightAttr&) = default;
    Ba_LightAttr& operator=(const Ba_LightAttr&) = default;
    virtual ~Ba_LightAttr();

    virtual int propertyCode() const = 0;
    // Writes the code (as float) and the values; returns the position after them.
    virtual float* pack(float* out) const = 0;
};

// A colour: red, green and blue of the colour base (its alpha is not used).
class Ba_LightRGBAttr : public Ba_LightAttr, public BtFColor {
public:
    Ba_LightRGBAttr(int k, float r, float g, float b) : Ba_LightAttr(k), BtFColor(r, g, b) {}
    float* pack(float* out) const override;
};

// A direction x, y, z.
class Ba_LightVectorAttr : public Ba_LightAttr, public BtPoint {
public:
    Ba_LightVectorAttr(int k, float px, float py, float pz) : Ba_LightAttr(k), BtPoint(px, py, pz) {}
    float* pack(float* out) const override;
};

// Diffuse and specular share the code 101.
class BaLightDiffuseAttr : public Ba_LightRGBAttr {
public:
    BaLightDiffuseAttr(int k, float r, float g, float b) : Ba_LightRGBAttr(k, r, g, b) {}
    int propertyCode() const override { return 101; }
};

class BaLightAmbientAttr : public Ba_LightRGBAttr {
public:
    BaLightAmbientAttr(int k, float r, float g, float b) : Ba_LightRGBAttr(k, r, g, b) {}
    int propertyCode() const override { return 2; }
};

class BaLightSpecularAttr : public Ba_LightRGBAttr {
public:
    BaLightSpecularAttr(int k, float r, float g, float b) : Ba_LightRGBAttr(k, r, g, b) {}
    int propertyCode() const override { return 101; }
};

// w = 0: a direction (a light at infinity); w = 1: a point.
class BaLightPosAttr : public Ba_LightAttr, public BtHomogenCoord {
public:
    BaLightPosAttr(float px, float py, float pz, float pw) : Ba_LightAttr(Position), BtHomogenCoord(px, py, pz, pw) {}
    int propertyCode() const override { return 102; }
    float* pack(float* out) const override;
};

class BaLightLocalViewerAttr : public Ba_LightAttr {
public:
    float value;
    explicit BaLightLocalViewerAttr(float v) : Ba_LightAttr(LocalViewer), value(v) {}
    int propertyCode() const override { return 201; }
    float* pack(float* out) const override;
};

// Constant, linear and quadratic factors; the last is not packed nor written.
class BaLightAttenuationAttr : public Ba_LightAttr {
public:
    float constant;
    float linear;
    float quadratic;
    BaLightAttenuationAttr(float c, float l, float q)
        : Ba_LightAttr(Attenuation), constant(c), linear(l), quadratic(q) {}
    int propertyCode() const override { return 202; }
    float* pack(float* out) const override;
};

class BaLightSpotDirectionAttr : public Ba_LightVectorAttr {
public:
    BaLightSpotDirectionAttr(int k, float px, float py, float pz) : Ba_LightVectorAttr(k, px, py, pz) {}
    int propertyCode() const override { return 103; }
};

class BaLightSpotLightAttr : public Ba_LightAttr {
public:
    float exponent;  // 0 to 128
    float cutoff;
    BaLightSpotLightAttr(float e, float c) : Ba_LightAttr(SpotLight), exponent(e), cutoff(c) {}
    int propertyCode() const override { return 104; }
    float* pack(float* out) const override;
};

// A new attribute of the class of the source's kind (0 to 7) with the source's values;
// null for another kind or a source whose class does not fit its kind. The caller owns it.
Ba_LightAttr* BaCopyLightAttr(const Ba_LightAttr& attr);

namespace bamd {
// The copy a light or lighting model copy makes: a new attribute of the source's own class
// with its kind and values as they are, so that an attribute whose kind was set apart from
// its class by hand is kept; BaCopyLightAttr for a class of a caller's own; null for a kind
// outside 0 to 7. The caller owns it.
Ba_LightAttr* copyLightAttrAsItIs(const Ba_LightAttr& attr);
}  // namespace bamd

// A light of the model data.
class BaLight {
public:
    int id = 0;
    bool on = false;
    // Given meaning by the scene light: an unused flag, shadow volumes shown translucent,
    // and the position already in eye coordinates (used as stored).
    bool spareFlag = false;
    bool translucentShadows = false;
    bool positionInEyeCoords = false;
    BaOwnedList<Ba_LightAttr> attributes;  // owned, in reading or adding order

    BaLight() = default;
    // Copies id, on and positionInEyeCoords and every attribute of a kind 0 to 7, each as it
    // is (its class, kind and values; bamd::copyLightAttrAsItIs).
    BaLight(const BaLight& other);
    BaLight& operator=(const BaLight&) = delete;
    virtual ~BaLight();

    // id 0, on and positionInEyeCoords false, attributes deleted.
    void clear();

    // The first attribute of the kind; null when none.
    Ba_LightAttr* findAttribute(int kind) const;
    Ba_LightAttr* diffuseAttr() const { return findAttribute(Ba_LightAttr::Diffuse); }
    Ba_LightAttr* specularAttr() const { return findAttribute(Ba_LightAttr::Specular); }
    Ba_LightAttr* positionAttr() const { return findAttribute(Ba_LightAttr::Position); }
    Ba_LightAttr* attenuationAttr() const { return findAttribute(Ba_LightAttr::Attenuation); }
    Ba_LightAttr* spotDirectionAttr() const { return findAttribute(Ba_LightAttr::SpotDirection); }
    Ba_LightAttr* spotLightAttr() const { return findAttribute(Ba_LightAttr::SpotLight); }

    // Appends a copy by kind: 0 to 3 and 5 to 7; local viewer (4) and unknown kinds add
    // nothing and give null.
    Ba_LightAttr* addAttribute(const Ba_LightAttr& attr);

    // Append the attributes of a typical light; existing ones stay.
    void addPointLightDefaults();
    void addDirectionalLightDefaults();
    void addSpotLightDefaults();
    void addAmbientLightDefaults();

    // The body of an 'I' record (the letter already consumed). Failures are posted on the
    // global message list; false when the record did not end normally.
    bool read(std::istream& in);
    // The whole 'I' record.
    bool write(std::ostream& out) const;
};
