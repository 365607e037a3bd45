// Round trip of the mapping file: a mapping built from the fuzz bytes (body maps with simple
// and combination DOFs, odd axes, incomplete chains, scale variables and attributes; texture
// index maps, blend-effect maps and includes) is written with BaMappingWrite and read back
// with BaMappingRead. Either the writer refuses (an error posted and the stream failed) or
// the mapping read back equals the one written, after the format's own rules: a chain is
// completed with locked DOFs and put in canonical order, numbers keep six significant
// digits, and scale variables and attributes are not part of the file.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "toolkit/app_dirs.h"
#include "toolkit/message_list.h"

namespace {

#define kDataDir "/fuzz/data"

// Mostly small ids, so that maps and variables meet; now and then any int.
int Id(FuzzBytes& in, int small) {
    return in.below(8) == 0 ? in.i32() : static_cast<int>(in.below(static_cast<size_t>(small)));
}

void AddDof(FuzzBytes& in, BaUnlockedBodyMap& map) {
    const int dofIndex = static_cast<int>(in.below(8));  // 0 and 7 add nothing
    if (in.flag()) {
        map.appendTransform(dofIndex, Id(in, 6));
    } else {
        BtDArray<int> ids;
        BtDArray<float> coefficients;
        const size_t terms = in.below(4);
        for (size_t k = 0; k < terms; ++k) {
            ids.append(Id(in, 6));
            coefficients.append(in.realf());
        }
        map.appendCombTransform(dofIndex, ids, coefficients, in.realf());
    }
    // The axis is a public field: a caller may set one no DOF index stands for.
    if (map.count > 0 && in.below(16) == 0) map.data[map.count - 1]->axis = static_cast<int>(in.below(5)) - 1;
}

BaUnlockedBodyMap* DecodeBodyMap(FuzzBytes& in) {
    auto* map = new BaUnlockedBodyMap;
    map->bodyId = Id(in, 6);
    const size_t dofs = in.below(8);
    for (size_t i = 0; i < dofs; ++i) AddDof(in, *map);
    if (in.flag()) map->completeDofs();
    if (in.below(4) == 0) {
        map->scaleXSysVarId = Id(in, 6);
        map->scaleYSysVarId = Id(in, 6);
        map->scaleZSysVarId = Id(in, 6);
    }
    if (in.below(4) == 0)
        map->attributes.append(BaBodyMapAttribute(FuzzStr(in.name()), Id(in, 6), static_cast<int>(in.below(6))));
    return map;
}

void Decode(FuzzBytes& in, BaMapping& m) {
    const size_t maps = in.below(6);
    for (size_t i = 0; i < maps; ++i) m.adoptBodyMap(DecodeBodyMap(in));
    m.numSysVars = in.flag() ? Id(in, 12) : 0;
    if (m.numSysVars == 0) m.countSysVars();
    const size_t textureMaps = in.below(4);
    for (size_t i = 0; i < textureMaps; ++i) {
        BaMaterialTextureIndexMap t;
        t.materialId = Id(in, 4);
        t.sysVarId = Id(in, 6);
        m.materialTextureIndexMaps.append(t);
    }
    const size_t blendMaps = in.below(3);
    for (size_t i = 0; i < blendMaps; ++i) {
        BaBlendEffectMap b;
        b.sliderGroup = FuzzStr(in.name());
        const size_t sliders = in.below(4);
        for (size_t k = 0; k < sliders; ++k) b.sliders.push_back(BaBlendSliderMap{FuzzStr(in.name(6)), Id(in, 6)});
        m.blendEffectMaps.push_back(b);
    }
    const size_t includes = in.below(3);
    for (size_t i = 0; i < includes; ++i) {
        // Names under the data directory (written through its variable), and names that
        // hold a reference to a variable that is set.
        static const char* const leads[] = {"", "", kDataDir "/", kDataDir "//", kDataDir, "$HOME/", "$", "$NO_SUCH_VAR/"};
        const std::string name = leads[in.below(8)] + (in.flag() ? in.name() : in.text());
        m.addInclude(FuzzStr(name), Id(in, 4), in.flag() ? -1 : Id(in, 12));
    }
}

// A number as the file carries it: six significant digits, read as a double and stored as
// a float.
float SixDigits(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(v), std::chars_format::general, 6);
    *r.ptr = '\0';
    return static_cast<float>(std::strtod(buf, nullptr));
}

// The mapping as its file gives it back.
void ApplyFormatRules(BaMapping& m) {
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) {
        BaUnlockedBodyMap& map = **it;
        map.scaleXSysVarId = map.scaleYSysVarId = map.scaleZSysVarId = 0;
        map.attributes.setCount(0);
        if (map.isComplete())
            map.normalizeOrder();
        else
            map.completeDofs();
        for (int i = 0; i < map.count; ++i) {
            if (BaSysVarComb* comb = map.data[i]->sysVarComb()) {
                comb->constant = SixDigits(comb->constant);
                for (int k = 0; k < comb->coefficients.count; ++k)
                    comb->coefficients.data[k] = SixDigits(comb->coefficients.data[k]);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv(BtDataDirVariable().c_str(), kDataDir, 1);
    setenv("HOME", "/fuzz/home", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaMapping mapping;
    Decode(in, mapping);

    std::ostringstream out;
    BaMappingWrite(mapping, out);
    const bool refused = FuzzPostedError(BtGlobalMessages);
    if (refused != out.fail()) __builtin_trap();  // a refusal both posts and fails the stream
    BtGlobalMessages.clear();
    if (refused) return 0;

    BaMapping back;
    {
        std::istringstream again(out.str());
        BaMappingRead(back, again, false);
    }
    if (FuzzPostedError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    BaMapping expected(mapping);
    ApplyFormatRules(expected);
    if (!(back == expected)) __builtin_trap();
    return 0;
}
