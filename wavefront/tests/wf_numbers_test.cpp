// The numbers of the OBJ and MTL readers are the correctly rounded floats of their texts,
// bit for bit those of std::from_chars, for the fixtures and for generated texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "toolkit/tests/decimal_texts.h"
#include "wavefront/tests/wf_test_util.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"

namespace {

// The float std::from_chars gives for a whole word as the readers take it (a sign of
// either kind in front), or false when the word is not one finite number in float range.
bool standardFloat(std::string_view word, float& value) {
    bool negative = false;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) {
        negative = word[0] == '-';
        word.remove_prefix(1);
    }
    if (word.empty() || word[0] == '+' || word[0] == '-') return false;
    float f = 0;
    const auto r = std::from_chars(word.data(), word.data() + word.size(), f, std::chars_format::general);
    if (r.ptr != word.data() + word.size() || r.ec != std::errc() || !std::isfinite(f)) return false;
    value = negative ? -f : f;
    return true;
}

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Each "v", "vt" and "vn" line of plain numbers against what the document holds.
int expectCoordinatesAsStandard(const std::string& path) {
    SCOPED_TRACE(path);
    BaWFObj doc;
    BtMessageList list;
    if (!doc.readFile(path.c_str(), list)) return 0;  // the failures have tests of their own
    const std::string text = fileText(path);
    if (text.rfind("\xFE\xFF", 0) == 0 || text.rfind("\xFF\xFE", 0) == 0) return 0;  // UTF-16: as its UTF-8 twin
    std::istringstream in(text);
    int counts[3] = {0, 0, 0};
    int compared = 0;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> w = words(line);
        if (w.empty()) continue;
        const int kind = w[0] == "v" ? 0 : w[0] == "vt" ? 1 : w[0] == "vn" ? 2 : -1;
        if (kind < 0 || line.find('\\') != std::string::npos) continue;
        const int i = counts[kind]++;
        const BaWFCoord& c = kind == 0 ? doc.vertexCoord(i) : kind == 1 ? doc.texVertexCoord(i) : doc.normalCoord(i);
        const float got[3] = {c.x, c.y, c.z};
        for (std::size_t k = 1; k < w.size() && k <= 3; ++k) {
            float want = 0;
            if (!standardFloat(w[k], want)) break;
            // The same as the conversion through double gave: the document is unchanged.
            const double d = std::strtod(w[k].c_str(), nullptr);
            EXPECT_EQ(bits(float(d)), bits(want)) << w[k];
            EXPECT_EQ(bits(got[k - 1]), bits(want)) << line;
            ++compared;
        }
    }
    EXPECT_EQ(counts[0], doc.vertexCount());
    EXPECT_EQ(counts[1], doc.texVertexCount());
    EXPECT_EQ(counts[2], doc.normalCount());
    return compared;
}

TEST(WfNumbers, FixtureCoordinatesAreTheStandardFloats) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(VARNEL_TEST_DATA_DIR))
        if (e.path().extension() == ".obj") files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    int compared = 0;
    for (const std::string& f : files) compared += expectCoordinatesAsStandard(f);
    EXPECT_GT(compared, 1000);
}

// Generated texts, three to a vertex line, in one document.
TEST(WfNumbers, GeneratedCoordinatesAreTheStandardFloats) {
    std::mt19937_64 rng(53);
    std::string text;
    std::vector<float> want;
    while (want.size() < 90000) {
        const std::string word = BtTestDecimalText(rng, false);
        float f;
        if (!standardFloat(word, f)) continue;
        if (want.size() % 3 == 0) text += "v";
        text += ' ' + word;
        want.push_back(f);
        if (want.size() % 3 == 0) text += '\n';
    }
    BaWFObj doc;
    BtMessageList list;
    ASSERT_TRUE(readText(doc, text, list));
    ASSERT_EQ(std::size_t(doc.vertexCount()) * 3, want.size());
    for (int i = 0; i < doc.vertexCount(); ++i) {
        const BaWFCoord& c = doc.vertexCoord(i);
        ASSERT_EQ(bits(c.x), bits(want[3 * i])) << i;
        ASSERT_EQ(bits(c.y), bits(want[3 * i + 1])) << i;
        ASSERT_EQ(bits(c.z), bits(want[3 * i + 2])) << i;
    }
}

// Beyond the float range: too large is an error, too small is a zero of the text's sign;
// the subnormals and the largest finite floats are kept.
TEST(WfNumbers, OutOfRange) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* word;
        float value;  // inf: the line is refused
    } cases[] = {
        {"3.4028235e38", std::numeric_limits<float>::max()},
        {"-3.40282356e38", -std::numeric_limits<float>::max()},
        {"3.4028236e38", inf},
        {"1e39", inf},
        {"-1e39", inf},
        {"1e400", inf},
        {"340282357000000000000000000000000000000", inf},
        {"1e-40", std::bit_cast<float>(0x000116c2u)},
        {"1.4e-45", std::numeric_limits<float>::denorm_min()},
        {"1e-46", 0.0f},
        {"-1e-46", -0.0f},
        {"1e-400", 0.0f},
        {"-1e-400", -0.0f},
        {"0.00000000000000000000000000000000000000000000000001", 0.0f},
        {"inf", inf},
        {"nan", inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        BaWFObj doc;
        BtMessageList list;
        const bool ok = readText(doc, std::string("v 1 ") + c.word + " 2\n", list);
        if (c.value == inf) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(messageTexts(list),
                      (std::vector<std::string>{"Unable to read vertex coordinates.", "Unable to read vertex."}));
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(bits(doc.vertexCoord(0).y), bits(c.value));
        EXPECT_EQ(doc.vertexCoord(0).z, 2.0f);
    }
}

// MTL values take the same conversion.
TEST(WfNumbers, MaterialValuesAreTheStandardFloats) {
    std::mt19937_64 rng(104);
    ScratchDir dir;
    for (int round = 0; round < 200; ++round) {
        std::string text = "newmtl m\nKd";
        float want[5];
        for (float& w : want) {
            std::string word;
            do word = BtTestDecimalText(rng, false);
            while (!standardFloat(word, w));
            text += (&w == want + 3 ? "\nNs " : &w == want + 4 ? "\nd " : " ") + word;
        }
        text += '\n';
        const std::string path = dir.path() + "/m.mtl";
        writeText(path, text);
        BaWFMaterialLib lib;
        BtMessageList list;
        BaWFReadMtl(lib, path.c_str(), list);
        SCOPED_TRACE(text);
        ASSERT_EQ(lib.count(), 1);
        const BaWFMaterial& m = *lib.materials.data[0];
        ASSERT_TRUE(m.diffuse.isSet() && m.shininess.isSet() && m.dissolve.isSet());
        EXPECT_EQ(bits(m.diffuse.get().red), bits(want[0]));
        EXPECT_EQ(bits(m.diffuse.get().green), bits(want[1]));
        EXPECT_EQ(bits(m.diffuse.get().blue), bits(want[2]));
        EXPECT_EQ(bits(m.shininess.get()), bits(want[3]));
        EXPECT_EQ(bits(m.dissolve.get()), bits(want[4]));
    }
}

}  // namespace
