// Helper of the text-format tests: a text with CR LF line ends in place of LF.
#pragma once

#include <string>

// `text` with "\r" before every "\n".
inline std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}
