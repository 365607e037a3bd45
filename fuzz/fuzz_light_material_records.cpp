// Fuzzes the v1 material ('M'), light ('I') and lighting model ('G') record readers. The
// first byte picks the record; what reads without error must write, read back and write
// again to the same text (unless a value overflowed the float it is stored in).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "toolkit/message_list.h"

namespace {

template <class T>
void roundTrip(const std::string& body, float version) {
    T first;
    if constexpr (requires { first.version; }) first.version = version;
    std::istringstream in(body);
    const bool ok = first.read(in) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (!ok) return;
    std::ostringstream out;
    if (!first.write(out)) return;  // e.g. a texture without file name
    const std::string text = out.str();
    // A number beyond float range is stored as infinity, which the record cannot carry back.
    if (text.find("inf") != std::string::npos) return;
    // A line read into a string ends at a NUL byte, so a name holding one cannot come back.
    if (text.find('\0') != std::string::npos) return;
    std::istringstream again(text.substr(1));  // past the record letter
    T second;
    if constexpr (requires { second.version; }) second.version = version;
    if (!second.read(again)) std::abort();
    std::ostringstream out2;
    second.write(out2);
    if (out2.str() != text) std::abort();
    BtGlobalMessages.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            roundTrip<BaMaterial>(body, 1.30f);
            break;
        case 1:
            roundTrip<BaLight>(body, 0.0f);
            break;
        default:
            roundTrip<BaLightingModel>(body, 0.0f);
            break;
    }
    BtGlobalMessages.clear();
    return 0;
}
