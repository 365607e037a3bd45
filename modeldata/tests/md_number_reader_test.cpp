// The description's number reader gives the correctly rounded float and double of every
// decimal text, bit for bit those of std::from_chars, on its short path and off it.
#include "modeldata/md_number_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "toolkit/tests/decimal_texts.h"

namespace {

template <class T>
bool standard(const std::string& word, T& value) {
    const char* first = word.data() + (word[0] == '+');
    const char* last = word.data() + word.size();
    if (first < last && (*first == '+' || *first == '-') && first != word.data()) return false;
    const auto r = std::from_chars(first, last, value, std::chars_format::general);
    return r.ptr == last && r.ec == std::errc() && std::isfinite(value);
}

template <class T>
auto bits(T v) {
    if constexpr (sizeof(T) == 4)
        return std::bit_cast<std::uint32_t>(v);
    else
        return std::bit_cast<std::uint64_t>(v);
}

// A list of generated numbers read as floats and as doubles; the reader reads a word at a
// time far from the end of its text and byte by byte near it, so both ends are covered.
TEST(MdNumberReader, GeneratedNumbersAreTheStandardValues) {
    std::mt19937_64 rng(2202);
    std::vector<std::string> words;
    std::vector<float> floats;
    std::vector<double> doubles;
    std::string text;
    while (words.size() < 100000) {
        const std::string word = BtTestDecimalText(rng, false);
        float f;
        double d;
        if (!standard(word, f) || !standard(word, d)) continue;
        words.push_back(word);
        floats.push_back(f);
        doubles.push_back(d);
        text += word;
        text += words.size() % 3 ? " " : "\n    ";
    }
    BaMDNumberReader asFloat(text.data(), text.data() + text.size());
    BaMDNumberReader asDouble(text.data(), text.data() + text.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        float f = 0;
        double d = 0;
        ASSERT_TRUE(asFloat.readFloat(f)) << words[i];
        ASSERT_TRUE(asDouble.readDouble(d)) << words[i];
        ASSERT_EQ(bits(f), bits(floats[i])) << words[i];
        ASSERT_EQ(bits(d), bits(doubles[i])) << words[i];
    }
    float f;
    EXPECT_FALSE(asFloat.readFloat(f));
    EXPECT_TRUE(asFloat.ended());
}

// Beyond the range of the type: too large fails, too small gives the tiny or zero value.
TEST(MdNumberReader, OutOfRange) {
    struct Case {
        const char* word;
        bool floatOk;
        float floatValue;
        bool doubleOk;
        double doubleValue;
    } cases[] = {
        {"3.4028235e38", true, 3.4028235e38f, true, 3.4028235e38},
        {"3.4028236e38", false, 0, true, 3.4028236e38},
        {"1e39", false, 0, true, 1e39},
        {"1e-46", true, 0.0f, true, 1e-46},
        {"-1e-46", true, -0.0f, true, -1e-46},
        {"1.4e-45", true, 1.4e-45f, true, 1.4e-45},
        {"1e309", false, 0, false, 0},
        {"1e-400", true, 0.0f, true, 0.0},
        {"-1e-400", true, -0.0f, true, -0.0},
        {"4.9e-324", true, 0.0f, true, 4.9e-324},
        {"1.7976931348623157e308", false, 0, true, 1.7976931348623157e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::string text = c.word;
        BaMDNumberReader a(text.data(), text.data() + text.size());
        float f = 0;
        ASSERT_EQ(a.readFloat(f), c.floatOk);
        if (c.floatOk) {
            EXPECT_EQ(bits(f), bits(c.floatValue));
        }
        BaMDNumberReader b(text.data(), text.data() + text.size());
        double d = 0;
        ASSERT_EQ(b.readDouble(d), c.doubleOk);
        if (c.doubleOk) {
            EXPECT_EQ(bits(d), bits(c.doubleValue));
        }
    }
}

}  // namespace
