// Generated decimal texts for the tests of the number readers.
#pragma once

#include <random>
#include <string>

// Decimal texts of every shape the readers meet and the edges around them: signs, leading
// zeros, 1 to 25 significant digits with the point anywhere, exponents of either case and
// sign reaching past both ends of the double range, and now and then trailing text.
inline std::string BtTestDecimalText(std::mt19937_64& rng, bool withTail = true) {
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::string s;
    const int sign = pick(8);
    if (sign == 0) s += '-';
    if (sign == 1) s += '+';
    s.append(std::size_t(pick(4) == 0 ? pick(4) : 0), '0');
    const int digits = 1 + pick(25);
    const int point = pick(digits + 3) - 1;  // -1: no point
    for (int i = 0; i < digits; ++i) {
        if (i == point) s += '.';
        s += char('0' + (i == 0 && pick(3) ? 1 + pick(9) : pick(10)));
    }
    if (point >= digits) s += '.';
    const int exp = pick(6);
    if (exp >= 3) {
        s += pick(2) ? 'e' : 'E';
        const int es = pick(3);
        if (es == 1) s += '-';
        if (es == 2) s += '+';
        const int range = exp == 3 ? 12 : exp == 4 ? 40 : 400;
        s += std::to_string(pick(range));
    }
    const int tail = withTail ? pick(10) : 9;
    if (tail == 0) s += "e";
    if (tail == 1) s += "e+";
    if (tail == 2) s += " 1";
    if (tail == 3) s += "x";
    return s;
}
