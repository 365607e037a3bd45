// Locale-free conversions through the C library's *_l functions and a "C" locale object.
#include "toolkit/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int formatInPlace(char* buffer, std::size_t size, const char* format, va_list args) {
    locale_t previous = uselocale(cLocale());
    int n = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return n;
}
}  // namespace

double BtCStrToD(const char* text, char** stop) {
    return strtod_l(text, stop, cLocale());
}

float BtCStrToF(const char* text, char** stop) {
    return strtof_l(text, stop, cLocale());
}

int BtCVFormat(char* buffer, std::size_t size, const char* format, va_list args) {
    if (!buffer || size == 0) return formatInPlace(nullptr, 0, format, args);
    // The format or an argument may be the buffer's own text, which formatting in place
    // would overwrite while reading it: format aside, then copy in.
    char local[512];
    va_list again;
    va_copy(again, args);
    int n = formatInPlace(local, sizeof local, format, args);
    if (n < 0) {
        buffer[0] = '\0';
    } else if (std::size_t(n) < sizeof local || size <= sizeof local) {
        const std::size_t m = std::min(std::size_t(n), size - 1);
        std::memcpy(buffer, local, m);  // m < sizeof local: a longer text was cut there
        buffer[m] = '\0';
    } else {
        std::string whole(std::size_t(n) + 1, '\0');
        formatInPlace(whole.data(), whole.size(), format, again);
        const std::size_t m = std::min(std::size_t(n), size - 1);
        std::memcpy(buffer, whole.data(), m);
        buffer[m] = '\0';
    }
    va_end(again);
    return n;
}

int BtCFormat(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = BtCVFormat(buffer, size, format, args);
    va_end(args);
    return n;
}
