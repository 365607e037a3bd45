// Feeds arbitrary bytes to the animation file reader. What reads without error is written
// and read again, which must succeed; written and read once more, it gives the same text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "animation/anim_data.h"
#include "fuzz/written_numbers.h"
#include "toolkit/message_list.h"

namespace {

// A value holding "{", blanks and "#" cannot be written inside a block of the tag text (the
// line would open a nested block whatever follows); such inputs are read and written but
// not held to the round trip.
bool hasBraceComment(const std::string& text) {
    for (size_t i = text.find('{'); i != std::string::npos; i = text.find('{', i + 1)) {
        size_t j = text.find_first_not_of(" \t", i + 1);
        if (j != std::string::npos && text[j] == '#') return true;
    }
    return false;
}

// Keys of the tag tree are dotted paths whose trailing digits count as indexes, and a key
// may hold characters that the tag text cannot write back (":", "{"): compositions with
// tags are read and written but not held to the round trip.
bool hasTags(const BaAnimData& anim) {
    if (anim.tags.childCount() > 0) return true;
    for (const auto& sub : anim.subAnimations)
        if (hasTags(*sub)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    BaAnimData anim;
    {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        anim.read(in);
    }
    if (BtHasGlobalError()) {
        BtGlobalMessages.clear();
        return 0;
    }
    BtGlobalMessages.clear();
    std::ostringstream first;
    anim.write(first);
    if (BtHasGlobalError()) {  // refused by the writer: a text that cannot be given back
        BtGlobalMessages.clear();
        return 0;
    }
    if (FuzzTextHasNonFiniteNumber(first.str())) __builtin_trap();
    if (hasBraceComment(first.str()) || hasTags(anim)) {
        BtGlobalMessages.clear();
        return 0;
    }
    BaAnimData back;
    {
        std::istringstream in(first.str());
        back.read(in);
    }
    if (BtHasGlobalError()) __builtin_trap();  // a written file that its own reader refuses
    std::ostringstream second;
    back.write(second);
    BaAnimData again;
    {
        std::istringstream in(second.str());
        again.read(in);
    }
    std::ostringstream third;
    again.write(third);
    if (third.str() != second.str()) __builtin_trap();  // the text changes with every save and read
    BtGlobalMessages.clear();
    return 0;
}
