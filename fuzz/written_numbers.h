// The check of the fuzz targets that write: no number in a written text is an infinity or
// not a number, which the readers refuse.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// True when a blank-separated word of the text reads as an infinity or a NaN ("inf",
// "-nan", "Infinity", ...) right after a word that reads as a finite number on the same
// line: the place of a number written among others. A lone word of that spelling may be a
// name, and is not taken for a number.
inline bool FuzzTextHasNonFiniteNumber(std::string_view text) {
    auto nonFinite = [](std::string_view w) {
        if (!w.empty() && (w[0] == '-' || w[0] == '+')) w.remove_prefix(1);
        if (w.size() < 3) return false;
        auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
        const std::string head{lower(w[0]), lower(w[1]), lower(w[2])};
        return head == "inf" || head == "nan";
    };
    auto finiteNumber = [](std::string_view w) {
        if (w.empty() || w.size() > 64) return false;
        const std::string s(w);
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() + s.size() && v - v == 0.0;
    };
    std::string_view previous;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '\n') previous = {};
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t' && text[j] != '\r' && text[j] != '\n') ++j;
        const std::string_view word = text.substr(i, j - i);
        if (nonFinite(word) && finiteNumber(previous)) return true;
        previous = word;
        i = j;
    }
    return false;
}
