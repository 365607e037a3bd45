// Feeds arbitrary text to the decimal conversion of the text readers: its value, end and
// error must be std::from_chars's, for float and for double.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/exact_decimal.h"

namespace {

template <class T>
void compare(const char* first, const char* last) {
    T ours = T(1.5), theirs = T(1.5);
    const auto a = BtFromChars(first, last, ours);
    const auto b = std::from_chars(first, last, theirs, std::chars_format::general);
    if (a.ptr != b.ptr || a.ec != b.ec || std::memcmp(&ours, &theirs, sizeof(T)) != 0) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* first = reinterpret_cast<const char*>(data);
    compare<float>(first, first + size);
    compare<double>(first, first + size);
    return 0;
}
