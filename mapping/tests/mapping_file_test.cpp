// The mapping file: the golden file and round trips, header checks, the message stacks of
// every refusal, sections, END, includes (offsets, depth first, missing files, cycles,
// nesting) and saving (compressed, completed chains, nothing written on errors).
#include "mapping/mapping_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/tests/mapping_test_util.h"
#include "toolkit/app_dirs.h"
#include "toolkit/env.h"
#include "toolkit/message_list.h"

using maptest::CurrentDir;
using maptest::Describe;
using maptest::ReadFile;
using maptest::ScratchDir;
using maptest::TakeMessages;
using maptest::WriteFile;
using Messages = std::vector<std::string>;

namespace {

const std::string kDataDir = VARNEL_TEST_DATA_DIR;
// The two header lines prefixed to every record block below; StreamHeaderCheck shows the id line
// may carry trailing words and any 1.x version is accepted.
const std::string kHeader = "Zan Graphic Mapping File\nv1.0\n";

// A record of body `id` whose tx is driven by `tx` and the rest locked.
std::string Record(int id, int tx) {
    // The body id comes first, then the chain order (types 1 2 3 6 5 4, which Describe lists as tx
    // ty tz rz ry rx), then one value line per transform. The refusal messages number the nth
    // value line as transform #n. Only the first value line gets `tx`; each 0 leaves its transform
    // locked, so Record(3, 3) drives body 3's tx with variable 3.
    return std::to_string(id) + "\n1 2 3 6 5 4\n" + std::to_string(tx) + "\n0\n0\n0\n0\n0\n";
}

// Reads a mapping text without includes; the messages, oldest first.
Messages Read(BaMapping& m, const std::string& text, bool includes = false) {
    // Clears the global list first, so the messages returned belong to this read alone.
    // BaMappingRead returns nothing, so the list is where any failure shows. With `includes` false
    // by default, INCLUDE sections stay as entries and no other file is opened.
    BtGlobalMessages.clear();
    std::istringstream in(text);
    BaMappingRead(m, in, includes);
    return TakeMessages();
}

// Any messages the writer raised stay on the global list for the caller's TakeMessages. The save
// tests show that a refused mapping yields an empty string here.
std::string Write(const BaMapping& m) {
    std::ostringstream out;
    BaMappingWrite(m, out);
    return out.str();
}

// Sets the data directory variable for one test and puts the old value back.
class DataDirVariable {
public:
    // The name is copied at once. The old value is copied before setenv, because setenv may reuse
    // the storage getenv returned. m_had tells an unset variable from one set to an empty string,
    // so the destructor can unset it rather than leave it empty.
    explicit DataDirVariable(const std::string& value) : m_name(BtDataDirVariable().c_str()) {
        const char* old = getenv(m_name.c_str());
        m_had = old != nullptr;
        if (old) m_old = old;
        setenv(m_name.c_str(), value.c_str(), 1);
    }
    // Runs when the test's scope ends, also after a failed ASSERT, so later tests see the variable
    // as it was before.
    ~DataDirVariable() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    // The bare variable name without '$'; tests prefix '$' to it to build include names that refer
    // to the data directory.
    const std::string& name() const { return m_name; }

private:
    // m_old means something only when m_had is true.
    std::string m_name, m_old;
    bool m_had = false;
};

// Reads the golden text with the data directory's variable in the include name and checks counts
// and one chain. It then requires the writer to reproduce the input byte for byte, and a second
// read of that output to compare equal to the first mapping.
TEST(MappingFile, GoldenFileReadsAndWritesBackByteForByte) {
    DataDirVariable dir(kDataDir);
    std::string golden = ReadFile(kDataDir + "/golden.map");
    std::string expected = golden;
    // 15 is the length of "$HALVO_DATA_DIR". Only its first occurrence is replaced, so the text
    // names the include through whatever variable BtDataDirVariable reports, the form the writer
    // emits for names under the data directory.
    expected.replace(expected.find("$HALVO_DATA_DIR"), 15, "$" + dir.name());
    BaMapping m;
    EXPECT_EQ(Read(m, expected), Messages{});
    EXPECT_EQ(m.numSysVars, 9);
    EXPECT_EQ(m.numBodyMaps(), 2);
    ASSERT_EQ(m.includes.count, 1);
    EXPECT_EQ((*BtListIterator<BaMappingInclude*>(m.includes))->fileName, BtStr((kDataDir + "/arms.map").c_str()));
    // Body 5 has a chain order other than the default, so Describe lists rx first. A 'c' marks a
    // transform driven by a linear combination, as CombinationEntries shows.
    EXPECT_EQ(Describe(*m.bodyMap(5)), "rx:9 ry:c rz:3 tx:7 ty:8 tz:c");
    EXPECT_EQ(m.bodyMap(5)->findTransform(3)->sysVarComb()->constant, 0.333333f);
    EXPECT_EQ(Write(m), expected);

    BaMapping again;
    EXPECT_EQ(Read(again, Write(m)), Messages{});
    // Equality after a second round trip shows that the written text loses nothing the reader
    // keeps.
    EXPECT_EQ(again, m);
}

TEST(MappingFile, IncludesOfTheGoldenFileMergeUnderTheDataDirectory) {
    DataDirVariable dir(kDataDir);
    BaMapping m;
    BtGlobalMessages.clear();
    // Loading from disk with includes processed merges arms.map's maps at their offsets, bringing
    // in bodies 11 and 12.
    EXPECT_TRUE(BaMappingLoad(m, BtStr((kDataDir + "/golden.map").c_str()), true));
    EXPECT_EQ(TakeMessages(), Messages{});
    // Processing consumes the include entries, so none remain after the merge.
    EXPECT_EQ(m.includes.count, 0);
    ASSERT_NE(m.bodyMap(11), nullptr);
    ASSERT_NE(m.bodyMap(12), nullptr);
    EXPECT_EQ(Describe(*m.bodyMap(11)), "tx:10 ty:0 tz:0 rz:0 ry:0 rx:0");
    // The included map's variable is placed after the golden file's 9 variables, at 10, and the
    // variable count grows to match.
    EXPECT_EQ(m.bodyMap(12)->findTransform(4)->sysVarComb()->sysVarIds.data[0], 10);
    EXPECT_EQ(m.numSysVars, 10);
    // Written with the merged body maps and no INCLUDE section.
    std::string text = Write(m);
    // A processed mapping writes no INCLUDE section, while its own sections such as
    // BLEND_EFFECT_MAP are still written.
    EXPECT_EQ(text.find("INCLUDE"), std::string::npos);
    EXPECT_NE(text.find("BLEND_EFFECT_MAP"), std::string::npos);
}

// An include name is written so that it reads back as it is: through the data directory's
// variable where that form expands back to it, else as it is, and refused where a variable
// it refers to would expand on reading.
TEST(MappingFile, IncludeNamesReadBackAsTheyAre) {
    // A fixed path that need not exist, since nothing here opens an include; only the text of each
    // name matters.
    DataDirVariable dir("/data/dir");
    const std::string var = "$" + dir.name();
    struct Case {
        std::string name;
        std::string written;  // the FILE_NAME line's value; empty when refused
    } cases[] = {
        {"/data/dir/arms.map", var + "/arms.map"},
        {"/data/dir", var},
        {"/data/dir//arms.map", "/data/dir//arms.map"},
        {"/data/direct/arms.map", "/data/direct/arms.map"},
        {"$VARNEL_NO_SUCH_VARIABLE/arms.map", "$VARNEL_NO_SUCH_VARIABLE/arms.map"},
        {var + "/arms.map", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaMapping m;
        // Body offset 0 and variable offset -1 are what a read gives an INCLUDE without offset
        // lines, as SectionContents shows. With these values the read-back mapping can compare
        // equal.
        m.addInclude(BtStr(c.name.c_str()), 0, -1);
        std::string text = Write(m);
        // An empty expected value marks a refusal: Write yields no text and one message. The Write
        // helper does not clear the list, so TakeMessages here picks up exactly what Write left.
        if (c.written.empty()) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(TakeMessages(), Messages{"Invalid include file name '" + c.name + "'."});
            continue;
        }
        // The whole output is streamed on failure, so a mismatch shows what was written instead.
        EXPECT_NE(text.find("FILE_NAME: " + c.written + "\n"), std::string::npos) << text;
        BaMapping back;
        EXPECT_EQ(Read(back, text), Messages{});
        EXPECT_EQ(back, m);
    }
}

// Each header is followed by zero variables and zero bodies, so an accepted header reads with no
// messages at all. A refused header's own message is followed by a three-message tail; the path
// check below ends with two.
TEST(MappingFile, StreamHeaderCheck) {
    const Messages refused = {"Unable to validate datafile header.", "Invalid datafile.", "Unable to read file."};
    struct Case {
        std::string header;
        Messages messages;
    } cases[] = {
        {"Zan Graphic Mapping File\nv1.99\n", {}},
        {"Zan Graphic Mapping File trailing words\nv1.0\n", {}},
        {"Zan Graphic Mapping File\nv2.0\n", {"Unsupported datafile version 2.00.  Application uses version 1.00."}},
        {"Zan Graphic Mapping File\nv0.9\n", {"Unsupported datafile version 0.90.  Application uses version 1.00."}},
        {"Zan Graphic Model File\nv1.0\n", {"Invalid datafile header id."}},
        {"Zan Graphic Mapping File\nvx\n", {"Unable to read datafile version number."}},
        {std::string(81, 'Z') + "\nv1.0\n", {"Error reading file."}},
    };
    for (const Case& c : cases) {
        BaMapping m;
        m.numSysVars = 77;  // a refused header leaves the mapping as it was
        Messages expected = c.messages;
        // The generic tail is added only to refusals; accepted headers expect an empty list.
        if (!expected.empty()) expected.insert(expected.end(), refused.begin(), refused.end());
        EXPECT_EQ(Read(m, c.header + "0\n0\n"), expected) << c.header;
        if (!expected.empty()) {
            EXPECT_EQ(m.numSysVars, 77);
        }
    }
    BaMapping m;
    // Empty input fails at the first line with the read error, then the same three generic
    // messages.
    EXPECT_EQ(Read(m, ""), (Messages{"Error reading file.", refused[0], refused[1], refused[2]}));
}

// BaMappingReadHeader checks a file's header by path and returns whether it passed. Its version
// message has one space after the period where the stream reader's has two. Its refusals end with
// two generic messages, not three.
TEST(MappingFile, PathHeaderCheck) {
    ScratchDir dir;
    const Messages refused = {"Unable to validate datafile header.", "Invalid datafile."};
    struct Case {
        std::string text;
        Messages messages;
    } cases[] = {
        {"Zan Graphic Mapping File\nv1.99\n", {}},
        {"Zan Graphic Mapping File, and words enough to pass thirty\nv1.0\n", {}},
        {"Zan Graphic Mapping File\nv2.0\n", {"Unsupported datafile version 2.00. Application uses version 1.00."}},
        {"Zan Graphic Mapping Fil\nv1.0\n", {"Invalid datafile header id."}},
        {"Zan Graphic Mapping File\nv\n", {"Unable to read datafile version number."}},
        {"", {"Unable to read file."}},
    };
    for (const Case& c : cases) {
        WriteFile(dir.file("h.map"), c.text);
        BtGlobalMessages.clear();
        // The same file is rewritten each iteration, so each case sees only its own text. The
        // return must be true exactly when no messages are expected.
        EXPECT_EQ(BaMappingReadHeader(dir.file("h.map").c_str()), c.messages.empty()) << c.text;
        Messages expected = c.messages;
        if (!expected.empty()) expected.insert(expected.end(), refused.begin(), refused.end());
        EXPECT_EQ(TakeMessages(), expected) << c.text;
    }
    // A file that cannot be opened yields only the open failure, without the header-refusal tail.
    std::string missing = dir.file("missing.map");
    EXPECT_FALSE(BaMappingReadHeader(missing.c_str()));
    EXPECT_EQ(TakeMessages(), Messages{"Unable to open file '" + missing + "'."});
}

// Each case is the variable count, the body count, then the records. `maps` shows what a failure
// leaves. A refused record discards every map read so far. A surplus record read as a section tag
// keeps the maps already read, and so does a repeated body id. A negative body count reads
// silently as no maps, and a stated count above the highest variable used (40 against 12) only
// warns.
TEST(MappingFile, RecordsAndCounts) {
    const std::string cannot = "Unable to read file.";
    struct Case {
        const char* name;
        std::string body;
        Messages messages;
        int maps;  // body maps left in the mapping
    } cases[] = {
        {"no sections, no END", "3\n1\n" + Record(3, 3), {}, 1},
        {"no sections, no final line end", "3\n1\n3\n1 2 3 6 5 4\n3\n0\n0\n0\n0\n0", {}, 1},
        {"more records stated",
         "3\n2\n" + Record(3, 3) + "END:\n",
         {"Error reading body id\n", "Unable to read Body Map.  Last successfully read body map was for body 3.",
          cannot},
         0},
        {"fewer records stated",
         "3\n1\n" + Record(3, 3) + Record(4, 1),
         {"No ':' or '{' following tag '4'.", cannot},
         1},
        {"more variables stated",
         "40\n1\n" + Record(3, 12),
         {"WARNING: Mapping file specifies 40 variables, but actually uses 12 variables."},
         1},
        {"count unreadable", "x\n", {"Error reading number of variables\n"}, 0},
        {"body count unreadable", "3\n-\n", {"Error reading number of bodies\n"}, 0},
        {"negative body count", "0\n-4\n", {}, 0},
        {"duplicate body id",
         "3\n3\n" + Record(1, 1) + Record(3, 3) + Record(3, 2),
         {"The mapping for body 3 is specified multiple times."},
         2},  // the maps read before the repeat stay
        {"DOF named twice",
         "3\n1\n3\n1 2 3 6 5 5\n3\n0\n0\n0\n0\n0\n",
         {"Transformation type 5 appears more than once for body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"DOF index out of range",
         "3\n1\n3\n1 2 3 6 5 7\n",
         {"Invalid transformation type (7) for body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"chain order unreadable",
         "3\n1\n3\n1 2 x\n",
         {"Cannot read transformation type for body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"negative body id",
         "3\n1\n" + Record(-1, 3),
         {"Invalid body id -1 (body ids lie between 0 and 1000000).",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"body id beyond the bound",
         "3\n2\n" + Record(2, 1) + Record(1000001, 3),
         {"Invalid body id 1000001 (body ids lie between 0 and 1000000).",
          "Unable to read Body Map.  Last successfully read body map was for body 2.", cannot},
         0},
        {"variable id unreadable",
         "3\n1\n3\n1 2 3 6 5 4\n3\n0\nz\n",
         {"Unable to read system variable id for transform #3, body 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"variable id beyond the bound",
         "3\n1\n" + Record(3, 1000001),
         {"Invalid system variable id 1000001 for transform #1, body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"constant unreadable",
         "3\n1\n3\n1 2 3 6 5 4\n-1 x\n",
         {"Unable to read constant for linear combination for transform #1, body 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"constant beyond float range",
         "3\n1\n3\n1 2 3 6 5 4\n-1 1e39\n",
         {"Unable to read constant for linear combination for transform #1, body 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"most negative int as term count",
         "3\n1\n3\n1 2 3 6 5 4\n-2147483648 0.5 1 1\n",
         {"Cannot read sysvar/coefficent pair for transform #1, body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"term id 0",
         "3\n1\n3\n1 2 3 6 5 4\n-2 0.5 0 1\n",
         {"Invalid system variable id in linear combination for transform #1, body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
        {"term id beyond the bound",
         "3\n1\n3\n1 2 3 6 5 4\n-2 0.5 1000001 1\n",
         {"Invalid system variable id in linear combination for transform #1, body id 3.",
          "Unable to read Body Map.  Last successfully read body map was for body 0.", cannot},
         0},
    };
    // Each case reads into a fresh mapping. A message naming body 0 as the last one read means no
    // record had been read yet, as in every case whose first record fails.
    for (const Case& c : cases) {
        BaMapping m;
        // The header is prepended so each case reaches its records, and the messages must match in
        // full and in order.
        EXPECT_EQ(Read(m, kHeader + c.body), c.messages) << c.name;
        EXPECT_EQ(m.numBodyMaps(), c.maps) << c.name;
    }
}

// The count at the start of a value line decides its form. -1 2.5 is the constant 2.5 with no
// terms. -3 -1 4 0.5 4 1.5e0 is the constant -1 followed by two (variable, coefficient) pairs, so
// -n carries n-1 terms and the same variable may appear twice. '+0' reads as a locked transform,
// like 0.
TEST(MappingFile, CombinationEntries) {
    BaMapping m;
    EXPECT_EQ(Read(m, kHeader + "4\n1\n3\n1 2 3 6 5 4\n-1 2.5\n+0\n-3 -1 4 0.5 4 1.5e0\n0\n0\n0\n"), Messages{});
    const BaUnlockedBodyMap& map = *m.bodyMap(3);
    const BaSysVarComb* tx = map.findTransform(1)->sysVarComb();
    ASSERT_NE(tx, nullptr);
    EXPECT_EQ(tx->termCount(), 0);
    EXPECT_EQ(tx->constant, 2.5f);
    EXPECT_FALSE(map.findTransform(2)->isUnlocked());
    const BaSysVarComb* tz = map.findTransform(3)->sysVarComb();
    ASSERT_EQ(tz->termCount(), 2);
    EXPECT_EQ(tz->sysVarIds.data[1], 4);
    EXPECT_EQ(tz->coefficients.data[1], 1.5f);
    EXPECT_EQ(Describe(map), "tx:c ty:0 tz:c rz:0 ry:0 rx:0");
}

// Each case adds sections after a valid record block. Errors inside a recognised section end with
// that section's summary line, such as 'Unable to blend effect map.'. Errors in the tag structure
// itself end with 'Unable to read file.'. Top-level tags are matched case-sensitively, so
// 'include' is refused.
TEST(MappingFile, Sections) {
    const std::string records = "3\n1\n" + Record(3, 3);
    const std::string cannot = "Unable to read file.";
    struct Case {
        const char* name;
        std::string sections;
        Messages messages;
    } cases[] = {
        {"lowercase include", "include {\n  FILE_NAME: a.map\n}\n", {"Invalid tag 'include' in mapping file.", cannot}},
        {"section after INCLUDE",
         "INCLUDE {\n  FILE_NAME: a.map\n}\nBLEND_EFFECT_MAP {\n  SLIDER_GROUP: g\n}\n",
         {"BLEND_EFFECT_MAP must be specified before IMPORT."}},
        {"texture maps after INCLUDE",
         "INCLUDE {\n  FILE_NAME: a.map\n}\nMATERIAL_TEXTURE_INDEX_MAPS {\n  1 2\n}\n",
         {"MATERIAL_TEXTURE_INDEX_MAPS must be specified before IMPORT."}},
        {"bare END", "END\n", {"No ':' or '{' following tag 'END'.", cannot}},
        {"repeated slider",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: g\n  SLIDERS {\n    b 1\n    a 2\n    b 3\n  }\n}\n",
         {"Slider b appears multiple times with different mappings.", "Unable to blend effect map."}},
        {"sliders without group",
         "BLEND_EFFECT_MAP {\n  SLIDERS {\n    a 1\n  }\n}\n",
         {"No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.", "Unable to blend effect map."}},
        {"group with a blank",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: a b\n}\n",
         {"Slider group names cannot contain spaces.", "Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.",
          "Unable to blend effect map."}},
        {"group as a block",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP {\n  }\n}\n",
         {"Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.", "Unable to blend effect map."}},
        {"unknown blend word",
         "BLEND_EFFECT_MAP {\n  COLOR: red\n}\n",
         {"Unrecognized key word \"COLOR\" in BLEND_EFFECT_MAP section.", "Unable to blend effect map."}},
        {"slider id missing",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: g\n  SLIDERS: a\n}\n",
         {"Unable to read sysvar id from SLIDERS section.", "Unable to blend effect map."}},
        {"slider id 0",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: g\n  SLIDERS: a 0\n}\n",
         {"Invalid sysvar id '0' specified.", "Unable to blend effect map."}},
        {"material id 0",
         "MATERIAL_TEXTURE_INDEX_MAPS {\n  0 2\n}\n",
         {"Invalid material id '0' specified.", "Unable to read material texture index maps."}},
        {"texture variable beyond the bound",
         "MATERIAL_TEXTURE_INDEX_MAPS {\n  1 1000001\n}\n",
         {"Invalid sysvar id '1000001' specified.", "Unable to read material texture index maps."}},
        {"texture token not an integer",
         "MATERIAL_TEXTURE_INDEX_MAPS {\n  1 2\n  3 x\n}\n",
         {"Expected an integer in the MATERIAL_TEXTURE_INDEX_MAPS section.",
          "Unable to read material texture index maps."}},
        {"include without name",
         "INCLUDE {\n  BODY_ID_OFFSET: 3\n}\n",
         {"No FILE_NAME specified.", "Unable to read include."}},
        {"include offset not a number",
         "INCLUDE {\n  FILE_NAME: a\n  Body_Id_Offset: x\n}\n",
         {"Invalid integer value.", "Invalid value for Body_Id_Offset.", "Unable to read include."}},
        {"include name over two lines",
         "INCLUDE {\n  FILE_NAME: a\\\n  b\n}\n",
         {"Invalid value for FILE_NAME.", "Unable to read include."}},
        {"group over two lines",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: a\\\n  b\n}\n",
         {"Slider group names cannot contain spaces.", "Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.",
          "Unable to blend effect map."}},
        {"slider name a comment",
         "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: g\n  SLIDERS: #a 1\n}\n",
         {"Unable to read slider name from SLIDERS section.", "Unable to blend effect map."}},
        {"unknown include word",
         "INCLUDE {\n  FILE: a\n}\n",
         {"Unrecognized key word \"FILE\".", "Unable to read include."}},
        {"unclosed block",
         "INCLUDE {\n  FILE_NAME: a\n",
         {"Hit end of file without reading '}' for tag INCLUDE", cannot}},
    };
    for (const Case& c : cases) {
        BaMapping m;
        // Only the messages are compared here; what the mapping keeps after each failure is not
        // checked.
        EXPECT_EQ(Read(m, kHeader + records + c.sections), c.messages) << c.name;
    }
}

// Keys inside a section match without regard to case (slider_group, file_name), unlike the
// top-level tags. The one BLEND_EFFECT_MAP section yields two maps, one per SLIDERS entry, so
// slider a may take 1 in one and 3 in the other without the repeated-slider error.
TEST(MappingFile, SectionContents) {
    const std::string records = "3\n1\n" + Record(3, 3);
    BaMapping m;
    // Entries that end the input without a line feed are read; so are the last pairs of
    // leaf-form sections. Dropping them would lose them without a word.
    EXPECT_EQ(Read(m, kHeader + records +
                          "MATERIAL_TEXTURE_INDEX_MAPS: 1 4 3 12\n"
                          "BLEND_EFFECT_MAP {\n  slider_group: g\n  SLIDERS: a 1 b 2\n  SLIDERS {\n    a 3\n  }\n}\n"
                          "INCLUDE {\n  file_name: x.map\n  SYSTEM_VARIABLE_ID_OFFSET: 7 and more\n}\n"
                          "INCLUDE {\n  FILE_NAME: y.map\n}"),
              Messages{});
    // Material texture pairs come back as material id then variable id, in file order, from the
    // leaf-form section.
    std::vector<int> pairs;
    for (BtListIterator<BaMaterialTextureIndexMap> it(m.materialTextureIndexMaps); it; ++it) {
        pairs.push_back(it->materialId);
        pairs.push_back(it->sysVarId);
    }
    EXPECT_EQ(pairs, (std::vector<int>{1, 4, 3, 12}));
    ASSERT_EQ(m.blendEffectMaps.size(), 2u);
    EXPECT_EQ(m.blendEffectMaps[0].sliders.size(), 2u);
    EXPECT_EQ(m.blendEffectMaps[1].sliders[0].sysVarId, 3);
    ASSERT_EQ(m.includes.count, 2);
    BtListIterator<BaMappingInclude*> inc(m.includes);
    EXPECT_EQ((*inc)->fileName, "x.map");
    // An INCLUDE without offset lines gets body offset 0 and variable offset -1. For x.map, the
    // words after 7 on the offset line are ignored.
    EXPECT_EQ((*inc)->bodyIdOffset, 0);
    EXPECT_EQ((*inc)->sysVarIdOffset, 7);
    ++inc;
    EXPECT_EQ((*inc)->fileName, "y.map");
    EXPECT_EQ((*inc)->sysVarIdOffset, -1);

    std::string written = Write(m);
    // The writer emits BODY_ID_OFFSET even when it is 0, and omits SYSTEM_VARIABLE_ID_OFFSET at
    // -1, as y.map's block closing right after its body offset shows. The leaf-form input is
    // written in another form, yet reads back equal.
    EXPECT_NE(written.find("INCLUDE {\n  FILE_NAME: y.map\n  BODY_ID_OFFSET: 0\n}\n"), std::string::npos);
    EXPECT_NE(written.find("  SYSTEM_VARIABLE_ID_OFFSET: 7\n"), std::string::npos);
    BaMapping back;
    EXPECT_EQ(Read(back, written), Messages{});
    EXPECT_EQ(back, m);
}

TEST(MappingFile, EndLeavesTheRestInTheStream) {
    BtGlobalMessages.clear();
    // END: stops the reader after the records. The stream is left just past that line, so a caller
    // can go on reading other content from it.
    std::istringstream in(kHeader + "3\n1\n" + Record(3, 3) + "END:\nother content\n");
    BaMapping m;
    BaMappingRead(m, in, false);
    EXPECT_EQ(TakeMessages(), Messages{});
    std::string rest;
    std::getline(in, rest);
    EXPECT_EQ(rest, "other content");
}

// Every proper prefix of the golden text is read with no expectation on the result. Each read must
// simply return, whatever messages it gives. Read leaves includes unprocessed, so no prefix opens
// another file.
TEST(MappingFile, EveryPrefixOfAFileReadsOrFailsCleanly) {
    std::string text = ReadFile(kDataDir + "/golden.map");
    for (size_t n = 0; n < text.size(); ++n) {
        BaMapping m;
        Read(m, text.substr(0, n));
    }
    BaMapping m;
    // One stray token after the complete file is read as a tag lacking ':' or '{'.
    EXPECT_EQ(Read(m, text + "x"), (Messages{"No ':' or '{' following tag 'x'.", "Unable to read file."}));
    std::string crlf;
    // Turns every line end into CRLF. The read below must give the same counts with no messages,
    // so carriage returns are taken as part of the line end.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    DataDirVariable dir(kDataDir);
    EXPECT_EQ(Read(m, crlf), Messages{});
    EXPECT_EQ(m.numBodyMaps(), 2);
    EXPECT_EQ(m.blendEffectMaps.size(), 2u);
}

// --- Includes ---------------------------------------------------------------------------

std::string IncludeSection(const std::string& name, const std::string& extra = "") {
    // Builds a block-form INCLUDE. `extra` holds the offset lines, each already indented and
    // ending in a line feed.
    return "INCLUDE {\n  FILE_NAME: " + name + "\n" + extra + "}\n";
}

Messages Load(BaMapping& m, const std::string& path, bool includes = true) {
    BtGlobalMessages.clear();
    bool ok = BaMappingLoad(m, BtStr(path.c_str()), includes);
    Messages messages = TakeMessages();
    // The return must agree with the messages. Success means none, or a last message starting with
    // 'WARNING: ' (rfind at 0 tests the prefix). A failure must leave a last message that is not a
    // warning.
    EXPECT_EQ(ok, messages.empty() || messages.back().rfind("WARNING: ", 0) == 0);
    return messages;
}

TEST(MappingFile, IncludesMergeDepthFirstWithOffsets) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    // top (vars 1..2) includes a (offset -1) and b (explicit offset 50); a includes c.
    WriteFile("top.map", kHeader + "2\n1\n" + Record(1, 2) + IncludeSection("a.map", "  BODY_ID_OFFSET: 10\n") +
                             IncludeSection("sub/b.map", "  BODY_ID_OFFSET: 20\n  SYSTEM_VARIABLE_ID_OFFSET: 50\n"));
    WriteFile("a.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("c.map", "  BODY_ID_OFFSET: 5\n"));
    WriteFile("c.map", kHeader + "3\n1\n" + Record(1, 3));
    std::filesystem::create_directory("sub");
    WriteFile("sub/b.map", kHeader + "1\n1\n" + Record(2, 1));
    BaMapping m;
    EXPECT_EQ(Load(m, "top.map"), Messages{});
    std::vector<int> ids;
    BtDArray<int> bodyIds;
    m.getBodyIds(bodyIds);
    ids.assign(bodyIds.data, bodyIds.data + bodyIds.count);
    // Body ids add the offsets down the chain. Top's 1 stays 1 and a's 1 plus 10 is 11. c's 1 plus
    // 5 is 6 inside a, plus a's 10 is 16. b's 2 plus 20 is 22.
    EXPECT_EQ(ids, (std::vector<int>{1, 11, 16, 22}));
    // Variable offset -1 places an include's variables after those counted so far: top has 2, so
    // a's variable 1 becomes 3. b's explicit 50 puts its variable 1 at 51.
    EXPECT_EQ(m.bodyMap(1)->txSysVarId(), 2);
    EXPECT_EQ(m.bodyMap(11)->txSysVarId(), 3);  // a's variable 1 after top's 2
    EXPECT_EQ(m.bodyMap(16)->txSysVarId(), 6);  // c's variable 3 after a's 1, in a: 4
    EXPECT_EQ(m.bodyMap(22)->txSysVarId(), 51);
    // The count is the highest variable reached, b's 51, not the sum of the files' counts, 2+1+3+1
    // = 7.
    EXPECT_EQ(m.numSysVars, 51);
    EXPECT_EQ(m.includes.count, 0);

    BaMapping unprocessed;
    EXPECT_EQ(Load(unprocessed, "top.map", false), Messages{});
    // Without processing, both INCLUDE entries stay on the mapping.
    EXPECT_EQ(unprocessed.includes.count, 2);
}

// Names that differ by a leading './' are still caught as the same file. Each level of nesting
// wraps the inner failure in the sub-mapping message and a read message naming that level's file,
// so a.map to b.map to ./a.map gives two such pairs.
TEST(MappingFile, IncludeFailures) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    WriteFile("self.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("self.map"));
    WriteFile("dotself.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("./dotself.map"));
    WriteFile("a.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("b.map", "  BODY_ID_OFFSET: 5\n"));
    WriteFile("b.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("./a.map", "  BODY_ID_OFFSET: 5\n"));
    WriteFile("missing.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("nowhere.map"));
    // clash.map's body 3 meets c.map's body 1 moved by offset 2.
    WriteFile("clash.map", kHeader + "1\n1\n" + Record(3, 1) + IncludeSection("c.map", "  BODY_ID_OFFSET: 2\n"));
    WriteFile("c.map", kHeader + "1\n1\n" + Record(1, 1));
    const std::string sub = "Unable to include sub-mapping.";
    struct Case {
        const char* file;
        Messages messages;
    } cases[] = {
        {"self.map", {"The mapping 'self.map' includes itself.", sub, "Unable to read file 'self.map'."}},
        {"dotself.map", {"The mapping './dotself.map' includes itself.", sub, "Unable to read file 'dotself.map'."}},
        {"a.map",
         {"The mapping './a.map' includes itself.", sub, "Unable to read file 'b.map'.", sub,
          "Unable to read file 'a.map'."}},
        {"clash.map",
         {"The resulting mapping would contain two mappings for body id 3.", sub, "Unable to read file 'clash.map'."}},
    };
    for (const Case& c : cases) {
        BaMapping m;
        EXPECT_EQ(Load(m, c.file), c.messages) << c.file;
    }
    BaMapping m;
    // A missing include is reported through its open failure under the name the INCLUDE gave. The
    // read message names the including file.
    EXPECT_EQ(Load(m, "missing.map"), (Messages{"File does not exist.", "Unable to open \"nowhere.map\".", sub,
                                                "Unable to read file 'missing.map'."}));
    // After a failure the include entries and the body maps combined before stay.
    EXPECT_EQ(m.includes.count, 1);
    EXPECT_EQ(m.numBodyMaps(), 1);
}

// A character's mapping that includes a face mapping with its slider and texture sections:
// the include merges the body maps only (the slider groups and material ids those sections
// name are the included model's), and the load names what it leaves out, file by file.
TEST(MappingFile, IncludedSectionsBesideTheBodyMapsAreNamed) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    WriteFile("face.map", kHeader + "1\n1\n" + Record(1, 1) +
                              "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: face\n  SLIDERS {\n    smile 1\n  }\n}\n"
                              "MATERIAL_TEXTURE_INDEX_MAPS {\n  1 1\n  2 1\n}\n");
    WriteFile("plain.map", kHeader + "1\n1\n" + Record(1, 1));
    WriteFile("body.map", kHeader + "2\n1\n" + Record(1, 2) + IncludeSection("face.map", "  BODY_ID_OFFSET: 10\n") +
                              IncludeSection("plain.map", "  BODY_ID_OFFSET: 20\n"));
    BaMapping m;
    // The warning counts what face.map held beyond its body maps: 1 blend-effect map and 2
    // material pairs. plain.map leaves nothing out and is not named. Because the last message is a
    // warning, Load's check expects success.
    EXPECT_EQ(Load(m, "body.map"),
              (Messages{"WARNING: The mapping holds no sections of its included files but their body maps: 1 "
                        "blend-effect maps and 2 material texture index maps of \"face.map\" are left out."}));
    // Body map 1 of body.map, face.map's at 11 and plain.map's at 21.
    EXPECT_EQ(m.numBodyMaps(), 3);
    EXPECT_TRUE(m.blendEffectMaps.empty());
    EXPECT_EQ(m.materialTextureIndexMaps.count, 0);
}

// A second include whose maps clash with the first's: the load fails and the mapping keeps
// only its own maps and its include entries, so that it is written as it was read and reads
// back to the same failure, and to the combined maps once the clash is mended.
TEST(MappingFile, IncludeThatFailsToCombineLeavesTheMappingAsRead) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    WriteFile("first.map", kHeader + "1\n1\n" + Record(1, 1));
    WriteFile("second.map", kHeader + "1\n1\n" + Record(1, 1));
    WriteFile("top.map", kHeader + "1\n1\n" + Record(3, 1) + IncludeSection("first.map", "  BODY_ID_OFFSET: 4\n") +
                             IncludeSection("second.map", "  BODY_ID_OFFSET: 4\n"));
    BaMapping m;
    const Messages failure = Load(m, "top.map");
    ASSERT_FALSE(failure.empty());
    // first.map's body 1 and second.map's body 1 both land on 5 under offset 4.
    EXPECT_EQ(failure.front(), "The resulting mapping would contain two mappings for body id 5.");
    EXPECT_EQ(m.includes.count, 2);
    EXPECT_EQ(m.numBodyMaps(), 1);
    EXPECT_NE(m.bodyMap(3), nullptr);

    // The mapping still holds its INCLUDE entries, so the saved file names both includes again.
    // Load already took its messages, so an empty list means the save raised none.
    BaMappingSave(m, "saved.map");
    EXPECT_EQ(TakeMessages(), Messages{});
    BaMapping back;
    EXPECT_EQ(Load(back, "saved.map").front(), failure.front());
    // Moving second.map's map to body 2 puts it at 6, beside 3 and 5: three maps.
    WriteFile("second.map", kHeader + "1\n1\n" + Record(2, 1));
    EXPECT_EQ(Load(back, "saved.map"), Messages{});
    EXPECT_EQ(back.numBodyMaps(), 3);
}

TEST(MappingFile, DeepIncludeNestingEnds) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    // Three more files than the depth bound, so the include chain runs past it. Each file includes
    // the next with body offset 1, so body ids never clash along the way.
    const int files = BaMaxMappingIncludeDepth + 3;
    for (int i = 0; i < files; ++i) {
        std::string text = kHeader + "1\n1\n" + Record(1, 1);
        if (i + 1 < files) text += IncludeSection("m" + std::to_string(i + 1) + ".map", "  BODY_ID_OFFSET: 1\n");
        WriteFile("m" + std::to_string(i) + ".map", text);
    }
    BaMapping m;
    Messages messages = Load(m, "m0.map");
    ASSERT_FALSE(messages.empty());
    // The bound is reported once, at the file where it is crossed. Every outer level adds its
    // wrapping messages, and the last one names the top file.
    EXPECT_EQ(messages.front(), "Included mappings are nested more than 64 deep at 'm64.map'.");
    EXPECT_EQ(messages.back(), "Unable to read file 'm0.map'.");
}

// Each file naming the next twice, 30 levels deep, would load 2^30 files (hours): the
// load bound ends it after ten thousand.
TEST(MappingFile, FanningOutIncludesEndAtTheLoadBound) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    // No file holds a record, so the same file included twice never clashes on body ids and is not
    // its own ancestor. Only the count of files loaded ends the load.
    const int levels = 30;
    for (int i = 0; i < levels; ++i) {
        std::string text = kHeader + "0\n0\n";
        if (i + 1 < levels) {
            const std::string next = "f" + std::to_string(i + 1) + ".map";
            text += IncludeSection(next, "") + IncludeSection(next, "");
        }
        WriteFile("f" + std::to_string(i) + ".map", text);
    }
    BaMapping m;
    Messages messages = Load(m, "f0.map");
    ASSERT_FALSE(messages.empty());
    // Only the prefix is fixed; the file named after it is whichever load crossed the bound.
    EXPECT_EQ(messages.front().rfind("Included mappings load more than 10000 files at 'f", 0), 0u) << messages.front();
    EXPECT_EQ(messages.back(), "Unable to read file 'f0.map'.");
}

// --- Saving -------------------------------------------------------------------------------

TEST(MappingFile, SaveAndLoadCompressed) {
    ScratchDir dir;
    DataDirVariable data(kDataDir);
    BaMapping m;
    ASSERT_EQ(Read(m, ReadFile(kDataDir + "/golden.map")), Messages{});
    std::string path = dir.file("saved.map.gz");
    BtGlobalMessages.clear();
    // The path ends in .gz, and the first byte below shows the output is compressed. The same Load
    // reads it back.
    BaMappingSave(m, path.c_str());
    EXPECT_EQ(TakeMessages(), Messages{});
    std::string bytes = ReadFile(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0x1f);  // gzip magic
    BaMapping back;
    // Includes stay unprocessed, so the golden file's include is not opened.
    EXPECT_EQ(Load(back, path, false), Messages{});
    EXPECT_EQ(back, m);

    std::string plain = dir.file("saved.map");
    BaMappingSave(m, plain.c_str());
    EXPECT_EQ(TakeMessages(), Messages{});
    // A plain path holds exactly the text the stream writer gives.
    EXPECT_EQ(ReadFile(plain), Write(m));
}

// The body maps' scale variables and attributes (a camera's field of view, a body's scale
// along an axis) have no place in the file: the saved file and the written text read back
// without them, and both name each kind with its count once written. A save that fails
// names nothing.
TEST(MappingFile, WritersNameTheScaleVariablesAndAttributesTheyLeaveOut) {
    ScratchDir dir;
    BaMapping m;
    ASSERT_EQ(Read(m, kHeader + "2\n2\n" + Record(1, 1) + Record(2, 2)), Messages{});
    BtGlobalMessages.clear();
    const std::string plain = Write(m);
    EXPECT_EQ(TakeMessages(), Messages{});

    // Body map 1 gets one scale variable and body map 2 two. The warning counts body maps with any
    // scale variable, 2, not variables, 3.
    m.bodyMap(1)->scaleYSysVarId = 3;
    m.bodyMap(1)->appendAttribute(BaBodyMapAttribute("fov", 4, BaBodyMapAttribute::FloatType));
    m.bodyMap(2)->appendAttribute(BaBodyMapAttribute("grip", 0, BaBodyMapAttribute::IntegerType));
    m.bodyMap(2)->scaleXSysVarId = 4;
    m.bodyMap(2)->scaleZSysVarId = 4;
    const Messages named = {
        "WARNING: The output holds no scale variables: the scale variables of 2 body maps of the input are left out.",
        "WARNING: The output holds no body map attributes: 2 attributes of the input are left out."};
    // The written text is unchanged by what was added; only the messages differ.
    EXPECT_EQ(Write(m), plain);
    EXPECT_EQ(TakeMessages(), named);
    const std::string path = dir.file("fitted.map");
    BaMappingSave(m, path.c_str());
    EXPECT_EQ(TakeMessages(), named);
    EXPECT_EQ(ReadFile(path), plain);
    BaMapping back;
    EXPECT_EQ(Load(back, path, false), Messages{});
    EXPECT_EQ(back.bodyMap(1)->scaleYSysVarId, 0);
    EXPECT_EQ(back.bodyMap(1)->attributes.count, 0);

    // A save that cannot open its file raises its own error but neither warning.
    BaMappingSave(m, dir.file("no/such/folder/fitted.map").c_str());
    for (const std::string& message : TakeMessages()) EXPECT_EQ(message.find("holds no"), std::string::npos);
    std::ostringstream failed;
    // A stream already in a failed state: the write emits no warning either.
    failed.setstate(std::ios_base::badbit);
    BaMappingWrite(m, failed);
    for (const std::string& message : TakeMessages()) EXPECT_EQ(message.find("holds no"), std::string::npos);
}

// A body map holding only transform type 6, driven by variable 4, is saved with the default chain
// order and every other transform locked. Type 6's value line comes last, and the variable count
// line reads 4.
TEST(MappingFile, SaveCompletesChainsAndRefusesWhatWouldNotReadBack) {
    ScratchDir dir;
    BaMapping m;
    BaUnlockedBodyMap partial;
    partial.bodyId = 2;
    partial.appendTransform(6, 4);
    m.addBodyMap(partial);
    std::string path = dir.file("out.map");
    BtGlobalMessages.clear();
    BaMappingSave(m, path.c_str());
    EXPECT_EQ(TakeMessages(), Messages{});
    EXPECT_EQ(ReadFile(path), kHeader + "4\n1\n2\n1 2 3 6 5 4\n0\n0\n0\n0\n0\n4\n");

    // The file holds known contents, so each refusal below can be seen to leave it untouched.
    WriteFile(path, "old contents");
    struct Case {
        const char* name;
        void (*spoil)(BaMapping&);
        Messages messages;
    } cases[] = {
        {"two maps for one body",
         [](BaMapping& x) { x.adoptBodyMap(new BaUnlockedBodyMap(*x.bodyMap(2))); },
         {"The mapping for body 2 is specified multiple times."}},
        {"DOF twice",
         [](BaMapping& x) { x.bodyMap(2)->appendTransform(6, 1); },
         {"Transformation type 6 appears more than once for body id 2."}},
        {"variable beyond the bound",
         [](BaMapping& x) { x.bodyMap(2)->data[0]->setSysVarId(1000001); },
         {"Invalid system variable id 1000001 for transform #6, body id 2."}},
        {"slider with a blank",
         [](BaMapping& x) {
             x.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("g"), {{BtStr("a b"), 1}}});
         },
         {"Invalid slider name 'a b' in slider group 'g'."}},
        // A map made without naming its group: the reader takes "SLIDER_GROUP: " as the
        // empty group, which is another map.
        {"null slider group",
         [](BaMapping& x) {
             BaBlendEffectMap b;
             b.sliders.push_back({BtStr("s"), 1});
             x.blendEffectMaps.push_back(b);
         },
         {"No SLIDER_GROUP specified in BLEND_EFFECT_MAP section."}},
        {"one slider twice in a group",
         [](BaMapping& x) {
             x.blendEffectMaps.push_back(BaBlendEffectMap{BtStr("g"), {{BtStr("s"), 1}, {BtStr("t"), 2}, {BtStr("s"), 1}}});
         },
         {"Slider s appears multiple times with different mappings."}},
        {"axis no DOF index stands for",
         [](BaMapping& x) { x.bodyMap(2)->data[0]->axis = 3; },
         {"Invalid transformation axis (3) for body id 2."}},
    };
    for (const Case& c : cases) {
        // Each case spoils a fresh copy of the good mapping, so the refusals do not stack.
        BaMapping bad(m);
        c.spoil(bad);
        BaMappingSave(bad, path.c_str());
        EXPECT_EQ(TakeMessages(), c.messages) << c.name;
        // A refused save leaves the old file's contents as they were.
        EXPECT_EQ(ReadFile(path), "old contents") << c.name;
        std::ostringstream out;
        BaMappingWrite(bad, out);
        EXPECT_EQ(out.str(), "") << c.name;
        // The stream writer refuses the same mapping in the same way: nothing written and the
        // stream put into the fail state.
        EXPECT_TRUE(out.fail()) << c.name;
        // Discards the stream writer's messages, so the next case's save starts from an empty
        // list.
        TakeMessages();
    }
    // The empty group, unlike the null one, reads back as written.
    {
        BaMapping empty(m);
        // BtStr("") is empty but not null, and the reader gives it back not null, so the maps
        // compare equal.
        empty.blendEffectMaps.push_back(BaBlendEffectMap{BtStr(""), {{BtStr("s"), 1}}});
        std::ostringstream out;
        BaMappingWrite(empty, out);
        EXPECT_EQ(TakeMessages(), Messages{});
        std::istringstream in(out.str());
        BaMapping back;
        BaMappingRead(back, in, false);
        EXPECT_EQ(TakeMessages(), Messages{});
        ASSERT_EQ(back.blendEffectMaps.size(), 1u);
        EXPECT_FALSE(back.blendEffectMaps[0].sliderGroup.isNull());
        EXPECT_TRUE(back.blendEffectMaps == empty.blendEffectMaps);
    }
    // One record the reader would refuse: an error, nothing written, the stream failed.
    for (const char* chain : {"rz:4 rz:5", "tx:1"}) {
        BaUnlockedBodyMap record;
        // 'tx:1' pairs a valid chain with body id -2 and is refused for the id. 'rz:4 rz:5' keeps
        // id 2 but names rz twice.
        record.bodyId = std::string(chain) == "tx:1" ? -2 : 2;
        maptest::AppendDofs(record, chain);
        std::ostringstream out;
        BaUnlockedBodyMapWrite(out, record);
        EXPECT_EQ(out.str(), "") << chain;
        EXPECT_TRUE(out.fail()) << chain;
        // Each single-record refusal raises exactly one message.
        EXPECT_EQ(TakeMessages().size(), 1u) << chain;
    }

    std::string nowhere = dir.file("no/such/dir/out.map");
    // A path whose folders do not exist fails with messages and creates no file.
    BaMappingSave(m, nowhere.c_str());
    EXPECT_FALSE(TakeMessages().empty());
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

// A batch that goes on after a file that failed loads the next good mapping, its includes
// too: the error an earlier, unrelated step left on the list is not the load's, and stays.
// A stream read judges its own errors the same way. A mapping that fails for a reason of its
// own still fails, its messages above the caller's.
TEST(MappingFile, LoadUnderAnEarlierErrorJudgesOnlyItsOwn) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    WriteFile("sub.map", kHeader + "1\n1\n" + Record(1, 1));
    WriteFile("top.map", kHeader + "1\n1\n" + Record(3, 1) + IncludeSection("sub.map", "  BODY_ID_OFFSET: 4\n"));
    WriteFile("broken.map", kHeader + "1\n1\n" + Record(3, 1) + IncludeSection("nowhere.map"));
    for (bool includes : {false, true}) {
        SCOPED_TRACE(includes ? "with includes" : "without includes");
        BtGlobalMessages.clear();
        // Leaves an unrelated error on the global list before the load, as an earlier step of a
        // batch would.
        BtError("Could not read texture.");
        BaMapping m;
        // The load succeeds despite that error, adds no message of its own and leaves the list as
        // it was.
        EXPECT_TRUE(BaMappingLoad(m, BtStr("top.map"), includes));
        EXPECT_EQ(TakeMessages(), Messages{"Could not read texture."});
        EXPECT_NE(m.bodyMap(3), nullptr);
        // sub.map's body 1 plus offset 4 is 5, present only when includes are processed.
        EXPECT_EQ(m.bodyMap(5) != nullptr, includes);
    }
    BtError("Could not read texture.");
    BaMapping read;
    {
        std::istringstream in(kHeader + "1\n1\n" + Record(3, 1));
        // The stream read likewise passes over an error it did not raise.
        BaMappingRead(read, in, false);
    }
    EXPECT_EQ(TakeMessages(), Messages{"Could not read texture."});
    EXPECT_NE(read.bodyMap(3), nullptr);

    BtError("Could not read texture.");
    BaMapping broken;
    // broken.map's include is missing, so this load fails. The caller's message stays first and
    // the last one names the file.
    EXPECT_FALSE(BaMappingLoad(broken, BtStr("broken.map"), true));
    const Messages messages = TakeMessages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages.front(), "Could not read texture.");
    EXPECT_EQ(messages.back(), "Unable to read file 'broken.map'.");
}

// A rigging batch that skipped a character whose model failed saves the other rigs: the
// caller's error stays as it was, the save writes, and a save that fails for a reason of
// its own still says so above the caller's message and leaves the old file.
TEST(MappingFile, SaveUnderAnEarlierErrorJudgesOnlyItsOwn) {
    ScratchDir dir;
    BaMapping m;
    ASSERT_EQ(Read(m, kHeader + "1\n1\n" + Record(3, 1)), Messages{});
    const std::string path = dir.file("after_error.map");

    BtError("Could not read texture.");
    // The list's head is kept by pointer, so after the save the caller's own message object must
    // still lead the list.
    const BtMessage* caller = BtGlobalMessages.head();
    BaMappingSave(m, path.c_str());
    EXPECT_EQ(BtGlobalMessages.head(), caller);
    EXPECT_TRUE(BtHasGlobalError());
    EXPECT_EQ(TakeMessages(), Messages{"Could not read texture."});
    EXPECT_EQ(ReadFile(path), Write(m));

    WriteFile(path, "old contents");
    BaMapping bad(m);
    // A second copy of body 3's map makes the save fail on its own. That message follows the
    // caller's, and the file keeps its old contents.
    bad.adoptBodyMap(new BaUnlockedBodyMap(*bad.bodyMap(3)));
    BtError("Could not read texture.");
    BaMappingSave(bad, path.c_str());
    EXPECT_EQ(TakeMessages(), (Messages{"Could not read texture.", "The mapping for body 3 is specified multiple times."}));
    EXPECT_EQ(ReadFile(path), "old contents");
}

}  // namespace

namespace {

// A mapping whose include lies in a linked folder, loaded without its includes, saved into
// another folder and loaded from there with them: the include names the same file (names
// are taken from the working directory, wherever the including file lies), the combined
// body maps are those of a load from the first file, and a body map found before the
// includes were combined stays good. An include that reaches its own file through the link
// is a cycle.
TEST(MappingFile, SavedElsewhereIncludesTheSameFiles) {
    ScratchDir dir;
    CurrentDir cwd(dir.path());
    std::filesystem::create_directories("real");
    std::filesystem::create_directories("out");
    // link points at real by absolute path, so link/arm.map and real/arm.map are one file under
    // two names.
    ASSERT_EQ(symlink((dir.path() + "/real").c_str(), "link"), 0);
    WriteFile("real/top.map", kHeader + "2\n1\n" + Record(1, 2) + IncludeSection("link/arm.map", "  BODY_ID_OFFSET: 10\n"));
    WriteFile("real/arm.map", kHeader + "1\n1\n" + Record(1, 1));
    WriteFile("real/loop.map", kHeader + "1\n1\n" + Record(1, 1) + IncludeSection("link/loop.map", "  BODY_ID_OFFSET: 5\n"));

    BaMapping direct;
    // The load from link/top.map with includes is the reference the later load must match.
    EXPECT_EQ(Load(direct, "link/top.map"), Messages{});
    BaMapping unprocessed;
    EXPECT_EQ(Load(unprocessed, "link/top.map", false), Messages{});
    BtGlobalMessages.clear();
    // Saved from the unprocessed mapping, so out/top.map keeps the INCLUDE naming link/arm.map,
    // written unchanged into a different folder.
    BaMappingSave(unprocessed, "out/top.map");
    EXPECT_EQ(TakeMessages(), Messages{});

    BaMapping again;
    BtGlobalMessages.clear();
    ASSERT_TRUE(BaMappingLoad(again, BtStr("out/top.map"), false));
    // The pointer is taken before processIncludes. The merge must leave that map in place, so the
    // pointer stays valid and still equals bodyMap(1).
    const BaUnlockedBodyMap* held = again.bodyMap(1);
    ASSERT_NE(held, nullptr);
    again.processIncludes();
    EXPECT_EQ(TakeMessages(), Messages{});
    EXPECT_EQ(again.bodyMap(1), held);
    EXPECT_EQ(Describe(*held), Describe(*direct.bodyMap(1)));
    // The whole written text, merged maps and variable count included, must match the load
    // straight from the first file.
    EXPECT_EQ(Write(again), Write(direct));

    BaMapping loop;
    // real/loop.map includes link/loop.map, the same file through the link. The cycle message
    // names it as the include gave it.
    const Messages messages = Load(loop, "real/loop.map");
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.front(), "The mapping 'link/loop.map' includes itself.");
}

}  // namespace
