// Scene lights.
#include "scene/light.h"

#include <GL/gl.h>

BagLight::BagLight(const BaLight& light) : BaLight(light) {
    // The model-data copy leaves these two behind; a scene light keeps them all.
    spareFlag = light.spareFlag;
    translucentShadows = light.translucentShadows;
}

// Builds from the model-data part first, then copies the two scene-only fields that the base does
// not hold.
BagLight::BagLight(const BagLight& light) : BagLight(static_cast<const BaLight&>(light)) {
    glLight = light.glLight;
    intensity = light.intensity;
}

void BagLight::enable(int index) {
    // An off light returns before any GL call and leaves glLight as it was; the 0 to 7 check keeps
    // GL_LIGHT0 + index among the eight lights GL always provides.
    if (!on || index < 0 || index > 7) return;
    const GLenum light = GL_LIGHT0 + index;
    // Intensity scales only red, green and blue, and alpha is sent as 1: a diffuse of (0.5, 0.4,
    // 1) at intensity 2 goes out as (1, 0.8, 2, 1).
    const float s = intensity;
    for (BtListIterator<Ba_LightAttr*> it(attributes); !it.atEnd(); ++it) {
        const Ba_LightAttr* a = *it;
        if (!a) continue;  // a null entry a caller appended has nothing to send
        switch (a->kind) {
            case Ba_LightAttr::Diffuse:
            case Ba_LightAttr::Ambient:
            case Ba_LightAttr::Specular: {
                // An attribute whose kind does not match its class fails the cast and is skipped
                // without a GL call.
                const auto* c = dynamic_cast<const Ba_LightRGBAttr*>(a);
                if (!c) break;
                const float v[4] = {c->red * s, c->green * s, c->blue * s, 1.0f};
                const GLenum which = a->kind == Ba_LightAttr::Diffuse   ? GL_DIFFUSE
                                     : a->kind == Ba_LightAttr::Ambient ? GL_AMBIENT
                                                                        : GL_SPECULAR;
                glLightfv(light, which, v);
                break;
            }
            case Ba_LightAttr::Position: {
                const auto* p = dynamic_cast<const BaLightPosAttr*>(a);
                if (!p) break;
                // w is sent as stored: in GL a w of 0 makes the light directional and any other
                // value makes it positional.
                const float v[4] = {p->x, p->y, p->z, p->w};
                glLightfv(light, GL_POSITION, v);
                break;
            }
            case Ba_LightAttr::Attenuation: {
                const auto* t = dynamic_cast<const BaLightAttenuationAttr*>(a);
                if (!t) break;
                // Only constant and linear attenuation are sent; the quadratic term keeps whatever
                // GL already held.
                glLightf(light, GL_CONSTANT_ATTENUATION, t->constant);
                glLightf(light, GL_LINEAR_ATTENUATION, t->linear);
                break;
            }
            case Ba_LightAttr::SpotDirection: {
                const auto* d = dynamic_cast<const Ba_LightVectorAttr*>(a);
                if (!d) break;
                const float v[3] = {d->x, d->y, d->z};
                glLightfv(light, GL_SPOT_DIRECTION, v);
                break;
            }
            case Ba_LightAttr::SpotLight: {
                const auto* t = dynamic_cast<const BaLightSpotLightAttr*>(a);
                if (!t) break;
                glLightf(light, GL_SPOT_EXPONENT, t->exponent);
                glLightf(light, GL_SPOT_CUTOFF, t->cutoff);
                break;
            }
            default:
                break;  // local viewer has no light parameter; other kinds are not lights'
        }
    }
    // glLight records the enum that was enabled: index 2 stores GL_LIGHT0 + 2.
    glEnable(light);
    glLight = static_cast<int>(light);
}
