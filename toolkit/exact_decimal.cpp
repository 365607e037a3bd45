// The standard conversion behind BtFromChars, for the texts its short path leaves.
#include "toolkit/exact_decimal.h"

namespace bt_exact_decimal {

std::from_chars_result slow(const char* first, const char* last, float& value) {
    return std::from_chars(first, last, value, std::chars_format::general);
}

std::from_chars_result slow(const char* first, const char* last, double& value) {
    return std::from_chars(first, last, value, std::chars_format::general);
}

}  // namespace bt_exact_decimal
