// The C library's number conversions done in the "C" locale whatever setlocale selected,
// so that file and socket texts read and write alike everywhere.
#pragma once

#include <cstdarg>
#include <cstddef>

// strtod and strtof with "." as the decimal point.
double BtCStrToD(const char* text, char** stop);
float BtCStrToF(const char* text, char** stop);
// vsnprintf and snprintf with "." as the decimal point. The format or an argument may be
// text inside the buffer: the result is what a separate copy of it would give.
int BtCVFormat(char* buffer, std::size_t size, const char* format, va_list args);
int BtCFormat(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
