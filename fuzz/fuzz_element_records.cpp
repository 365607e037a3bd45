// Fuzzes the v1 element record readers: the vertex entry and the body ('X'), polygon ('F',
// 'P'), triangle mesh ('T', 't'), bone ('B'), flexible polygon ('f') and muscle ('m')
// records. The first byte picks the record; what reads without error must write, read back
// and write again to the same text (polygons after one more round, see below).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/muscle.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/vertex.h"
#include "toolkit/message_list.h"

namespace {

// How many characters of the written text precede the record's body (the letter, or the
// letter's line of an 'X' record).
template <class T>
size_t headerLength(const std::string& text) {
    if constexpr (std::is_same_v<T, BaVertex>)
        return 0;
    else if constexpr (std::is_same_v<T, BaBody>)
        return text.find('\n') + 1;
    else
        return text[0] == 'S' ? 2 : 1;
}

template <class T>
std::string written(const T& record) {
    std::ostringstream out;
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);  // as the model writer sets it
    if (!record.write(out)) return std::string();
    return out.str();
}

template <class T>
void roundTrip(const std::string& body) {
    T first;
    std::istringstream in(body);
    const bool ok = first.read(in) && !BtHasGlobalError();
    BtGlobalMessages.clear();
    if (!ok) return;
    const std::string text = written(first);
    BtGlobalMessages.clear();
    if (text.empty()) return;  // e.g. an empty name that the stream refuses to write
    // Infinities (from values beyond float range) cannot be read back; a NUL ends a line.
    if (text.find("inf") != std::string::npos || text.find('\0') != std::string::npos) return;
    // A muscle name read right after its id (no blank between) may take all 79 characters
    // of the name field; written back with its blank it would lose one.
    if constexpr (std::is_same_v<T, BaMuscle>) {
        if (first.name.length() > 78) return;
    }
    std::istringstream again(text.substr(headerLength<T>(text)));
    T second;
    if constexpr (std::is_base_of_v<BaPolygon, T>) second.sFlag = first.sFlag;
    if (!second.read(again)) std::abort();
    const std::string secondText = written(second);
    if constexpr (std::is_base_of_v<BaPolygon, T>) {
        // Rounding to the written decimals can make vertices equal that were not, and the
        // read removes them; from then on the text is stable.
        std::istringstream third(secondText.substr(headerLength<T>(secondText)));
        T thirdRecord;
        thirdRecord.sFlag = first.sFlag;
        if (!thirdRecord.read(third)) std::abort();
        if (written(thirdRecord) != secondText) std::abort();
    } else if (secondText != text) {
        std::abort();
    }
    BtGlobalMessages.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 9) {
        case 0:
            roundTrip<BaVertex>(body);
            break;
        case 1:
            roundTrip<BaBody>(body);
            break;
        case 2:
            roundTrip<BaPolygon>(body);
            break;
        case 3:
            roundTrip<BaTexturedPolygon>(body);
            break;
        case 4:
            roundTrip<BaTMesh>(body);
            break;
        case 5:
            roundTrip<BaTexturedTMesh>(body);
            break;
        case 6:
            roundTrip<BaBone>(body);
            break;
        case 7:
            roundTrip<BaFlexiblePolygon>(body);
            break;
        default:
            roundTrip<BaMuscle>(body);
            break;
    }
    BtGlobalMessages.clear();
    return 0;
}
