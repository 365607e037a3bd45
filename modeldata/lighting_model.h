// The lighting model of the v1 model file ('G' record): the ambient light, the local
// viewer and the attenuation of a whole model.
#pragma once

#include <iosfwd>

#include "modeldata/light.h"
#include "toolkit/list.h"

class BaLightingModel {
public:
    int id = 0;
    bool on = false;
    BaOwnedList<Ba_LightAttr> attributes;  // owned; ambient, local viewer and attenuation

    BaLightingModel() = default;
    // Copies id, on and the attributes of kinds ambient, local viewer and attenuation, each as
    // it is (bamd::copyLightAttrAsItIs).
    BaLightingModel(const BaLightingModel& other);
    BaLightingModel& operator=(const BaLightingModel&) = delete;
    virtual ~BaLightingModel();

    // id 0, on false, attributes deleted.
    void clear();
    // Appends a copy made by the attribute's kind (0 to 7); null for an unknown kind.
    Ba_LightAttr* addAttribute(const Ba_LightAttr& attr);
    // The first ambient attribute; null when none.
    Ba_LightAttr* ambientAttr() const;

    // The body of a 'G' record (the letter already consumed). Failures are posted on the
    // global message list; false when the record did not end normally.
    bool read(std::istream& in);
    // The whole 'G' record; only ambient, local viewer and attenuation are written.
    bool write(std::ostream& out) const;
};
