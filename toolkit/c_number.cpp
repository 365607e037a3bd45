// Locale-free conversions through the C library's *_l functions and a "C" locale object.
#include "toolkit/c_number.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdarg>
#include <cstdio>

namespace {
locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
}  // namespace

double BtCStrToD(const char* text, char** stop) {
    return strtod_l(text, stop, cLocale());
}

float BtCStrToF(const char* text, char** stop) {
    return strtof_l(text, stop, cLocale());
}

int BtCVFormat(char* buffer, std::size_t size, const char* format, va_list args) {
    locale_t previous = uselocale(cLocale());
    int n = std::vsnprintf(buffer, size, format, args);
    uselocale(previous);
    return n;
}

int BtCFormat(char* buffer, std::size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = BtCVFormat(buffer, size, format, args);
    va_end(args);
    return n;
}
