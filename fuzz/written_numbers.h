// The check of the fuzz targets that write: no number in a written text is an infinity or
// not a number, which the readers refuse.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

// True when a blank-separated word of the text reads whole as an infinity or a NaN ("inf",
// "-nan", "Infinity", ...) right after a word that reads as a finite number on the same
// line, and before another number or the line's end: the place of a number written among
// others. A lone word of that spelling may be a name, and is not taken for a number.
inline bool FuzzTextHasNonFiniteNumber(std::string_view text) {
    // The whole word must read as one: "nan0:" or "inf<1" in a name is no number.
    auto nonFinite = [](std::string_view w) {
        if (w.size() < 3 || w.size() > 64) return false;
        const std::string s(w);
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() + s.size() && !(v - v == 0.0);
    };
    auto finiteNumber = [](std::string_view w) {
        if (w.empty() || w.size() > 64) return false;
        const std::string s(w);
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        return end == s.c_str() + s.size() && v - v == 0.0;
    };
    // The words of each line in turn; a non-finite word counts where it stands among
    // numbers: after a finite number, and before another number or the line's end.
    auto number = [&](std::string_view w) { return finiteNumber(w) || nonFinite(w); };
    size_t i = 0;
    while (i < text.size()) {
        size_t lineEnd = text.find('\n', i);
        if (lineEnd == std::string_view::npos) lineEnd = text.size();
        std::string_view words[3];  // the two words before and the word at hand
        int seen = 0;
        size_t k = i;
        auto check = [&]() { return seen >= 3 && nonFinite(words[1]) && finiteNumber(words[0]) && number(words[2]); };
        while (k < lineEnd) {
            if (text[k] == ' ' || text[k] == '\t' || text[k] == '\r') {
                ++k;
                continue;
            }
            size_t j = k;
            while (j < lineEnd && text[j] != ' ' && text[j] != '\t' && text[j] != '\r') ++j;
            words[0] = words[1];
            words[1] = words[2];
            words[2] = text.substr(k, j - k);
            ++seen;
            if (check()) return true;
            k = j;
        }
        // At the line's end the last word has no successor.
        if (seen >= 2 && nonFinite(words[2]) && finiteNumber(words[1])) return true;
        i = lineEnd + 1;
    }
    return false;
}
