// The system's own text files as an editor on another system saves them: CR LF line ends, a
// UTF-8 byte-order mark in front, or both. Each reads as it shows, to the same content as the
// plain file; a file stored in a form no reader takes (UTF-16, UTF-32, lines ending in a
// carriage return alone) is refused with its cause named.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/body_scaling.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/tests/mapping_test_util.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/tests/crlf_test_util.h"
#include "toolkit/message_list.h"

namespace {

using maptest::ReadFile;
using maptest::ScratchDir;
using maptest::TakeMessages;
using maptest::WriteFile;
using Msgs = std::vector<std::string>;

// A v2.00 model with torso under GLOBAL, arm under torso, one material and one triangle. Two of
// the model readers below read it.
const char kModelV2[] =
    "Zan Graphic Model File\nv2.00\n"
    "UNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
    "BODY {\n  NAME: torso\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 36 0\n"
    "    ROTATION: 0 0.3 0 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "BODY {\n  NAME: arm\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 7 16 0\n"
    "    ROTATION: 0 0 -1.5 Z Y X\n  }\n  PARENT_NAME: torso\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.85 0.65 0.5\n  SHININESS: 12\n}\n"
    "VERTICES {\n  NAME: torso_vertices\n  COORDINATES {\n    -6 0 -3\n    6 0 -3\n    -6 18 -3\n  }\n}\n"
    "GEOMETRY {\n  BODY: torso\n  VERTICES: torso_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

// A text motion of three frames. Frame 1 carries a property line and frames 2 and 3 carry a
// description header, and the rate lines come last, so each kind of line goes through every
// line-end form.
const char kMotion[] =
    "Zan System Variable File\nv1.00\n3\n2\n"
    " Results for frame 1    01:00:00:00\n:scene \"take 1\"  :$$tc_audio \"01:00:00:02.0000\"\n"
    "    0.25      1  \n    -1.5      2  \n"
    " Results for frame 2    01:00:00:00\n    Value      #   Description\n    0.5       1  \n    1e-05     2  \n"
    " Results for frame 3    01:00:00:01\n    Value      #   Description\n    0.75      1  \n    3         2  \n"
    "FRAME_RATE: 60.000000\nTIMECODE_RATE: 30.000000\n";

// A frame header with trailing text and a line that is not a value come before the three value
// lines.
const char kPrediction[] =
    "Zan System Variable Prediction File\nv1.00\n Results for frame 17 anything\nignored line\n"
    "    0.25 1\n    0.5 2\n    0.75 3\n";

const char kMapping[] =
    "Zan Graphic Mapping File\nv1.0\n1\n2\n1\n1 2 3 6 5 4\n1\n0\n0\n0\n0\n0\n"
    "2\n1 2 3 6 5 4\n0\n0\n0\n-2 0 1 0.5 \n0\n0\n";

const char kScaling[] =
    "Zan Graphic Scaling File\n"
    "v1.00\n"
    "              0              0              1\n"
    "              0\n"
    "       1.000000       0.000000       0.000000\n"
    "       0.000000       1.000000       0.000000\n"
    "       0.000000       0.000000       1.000000\n"
    "       2.000000       1.000000       1.000000\n"
    "              0\n"
    "              0              0              2\n"
    "              1\n"
    "       0.000000       1.000000       0.000000\n"
    "      -1.000000       0.000000       0.000000\n"
    "       0.000000       0.000000       1.000000\n"
    "       1.000000       1.500000       1.000000\n"
    "              1              3\n"
    "              0              1\n"
    "       0.000000       0.000000       0.000000\n"
    "              0              2\n"
    "       1.000000       0.000000       0.000000\n";

// The notes block and the nested ANIMATION block put multi-line and nested sections through every
// line-end form.
const char kAnimation[] =
    "Zan Animation File\nv1.00\nPARENT_BODY: hips\nMODEL: models/body.mdl\nMAPPING: models/body.map\n"
    "MOTION: motions/walk.mot\nFRAME_RATE: 29.97\nNOTES {\nFirst line of the notes\nsecond line\n}\n"
    "ANIMATION {\n  PARENT_BODY: hand\n  MODEL: props/ball.mdl\n}\nNAME: walk\n";

// Put in front of the plain text by two of the saving ways below.
const std::string kUtf8Mark = "\xEF\xBB\xBF";

// Each way an editor on another system saves the plain text.
struct Saved {
    const char* name;
    std::function<std::string(const std::string&)> save;
};
// The last way turns only the first line feed into CR LF. It finds the end of the identifier line
// with find('\n'), which every input here contains, and the file then mixes both line ends.
const Saved kSavedWays[] = {
    {"CR LF line ends", WithCrLf},
    {"a byte-order mark", [](const std::string& t) { return kUtf8Mark + t; }},
    {"a byte-order mark and CR LF line ends", [](const std::string& t) { return kUtf8Mark + WithCrLf(t); }},
    {"CR LF on the identifier line alone",
     [](const std::string& t) { return t.substr(0, t.find('\n')) + "\r" + t.substr(t.find('\n')); }},
};

// One of the system's readers: reads the file and gives back its content as the system's
// own writer writes it, with whether the read succeeded.
struct Reader {
    const char* name;
    // The text written as the stored file. For the v1 model it is the writer's output, made at run
    // time, not a fixed string.
    std::string plain;
    std::function<bool(const std::string& path, std::string& content)> read;
};

// The scratch directory is needed because the v1 text comes from a round trip through a file:
// kModelV2 is loaded and rewritten with writeV1. The messages of that round trip are then taken,
// so they never reach the tests' message checks.
std::vector<Reader> Readers(const ScratchDir& dir) {
    // The v1 model is the description's bodies and geometry as the v1 writer stores them.
    std::string v1;
    {
        const std::string path = dir.file("source.mdl");
        WriteFile(path, kModelV2);
        BaModelData model;
        EXPECT_TRUE(model.load(path.c_str()));
        std::ostringstream out;
        EXPECT_TRUE(model.writeV1(out));
        v1 = out.str();
        TakeMessages();
    }
    // Shared by both model-data readers. It writes and sets the content even when the load fails
    // and returns the load result separately.
    auto modelData = [](const std::string& path, std::string& content) {
        BaModelData model;
        const bool ok = model.load(path.c_str());
        std::ostringstream out;
        model.writeV1(out);
        content = out.str();
        return ok;
    };
    return {
        {"v1 model", v1, modelData},
        {"v2.00 model into model data", kModelV2, modelData},
        {"v2.00 model description", kModelV2,
         [](const std::string& path, std::string& content) {
             BaMDModel model;
             const bool ok = model.load(path.c_str(), true);
             std::ostringstream out;
             model.write(out);
             content = out.str();
             return ok;
         }},
        {"text motion", kMotion,
         [](const std::string& path, std::string& content) {
             BaMotion motion;
             const bool ok = BaMotionLoad(motion, path.c_str());
             std::ostringstream out;
             BaMotionWrite(motion, out, BtGlobalMessages);
             // The frame ids a scan of the file finds, which read the records another way.
             BtArray<int> ids;
             BaMotionReadFrameIds(path.c_str(), ids);
             for (int i = 0; i < ids.count; ++i) out << " id " << ids.data[i];
             content = out.str();
             return ok;
         }},
        {"prediction file", kPrediction,
         [](const std::string& path, std::string& content) {
             BaMotion motion;
             const bool ok = BaMotionLoadPrediction(motion, path.c_str());
             // Set to the text kind before writing, so the prediction is written out as a text
             // motion and compared as text.
             motion.fileKind = BaMotion::kTextFile;
             std::ostringstream out;
             BaMotionWrite(motion, out, BtGlobalMessages);
             // The recognition result is appended to the content, so a form that breaks
             // recognition but not loading still shows as a difference.
             content = out.str() + (BaMotionIsPredictionFile(path.c_str()) ? "prediction" : "not one");
             return ok;
         }},
        {"mapping", kMapping,
         [](const std::string& path, std::string& content) {
             BaMapping mapping;
             const bool ok = BaMappingLoad(mapping, BtStr(path.c_str()), true);
             std::ostringstream out;
             BaMappingWrite(mapping, out);
             content = out.str() + (BaMappingReadHeader(path.c_str()) ? "header" : "no header");
             return ok;
         }},
        {"body scaling file", kScaling,
         [](const std::string& path, std::string& content) {
             BaBodyScalingSet set;
             // Passing false loads the file without following includes.
             const bool ok = set.load(path.c_str(), false);
             std::ostringstream out;
             set.write(out);
             content = out.str();
             return ok;
         }},
        {"animation file", kAnimation,
         [](const std::string& path, std::string& content) {
             BaAnimData anim;
             anim.read(path.c_str());
             std::ostringstream out;
             anim.write(out);
             content = out.str();
             // Success is judged by whether the read left an error in the global messages.
             return !BtHasError(BtGlobalMessages);
         }},
    };
}

// The plain form is read first to give the reference content, and it must leave no messages. Each
// saved way must then give that same content, again with no messages.
TEST(FilesSavedElsewhere, ReadAsTheyShow) {
    ScratchDir dir;
    for (const Reader& reader : Readers(dir)) {
        SCOPED_TRACE(reader.name);
        const std::string path = dir.file("file");
        WriteFile(path, reader.plain);
        std::string plain;
        ASSERT_TRUE(reader.read(path, plain));
        // The messages are taken after each read so that one case's messages never carry into the
        // next.
        ASSERT_EQ(TakeMessages(), Msgs{});
        for (const Saved& way : kSavedWays) {
            SCOPED_TRACE(way.name);
            WriteFile(path, way.save(reader.plain));
            std::string got;
            EXPECT_TRUE(reader.read(path, got));
            EXPECT_EQ(TakeMessages(), Msgs{});
            EXPECT_EQ(got, plain);
        }
    }
}

// Widens each byte of text to one code unit of the given width, in the chosen byte order,
// optionally after the 0xfeff mark. For example, 'Z' at width 2 gives 'Z' then 0 in little-endian
// order, and 0 then 'Z' in big-endian order.
std::string Wide(const std::string& text, int width, bool bigEndian, bool mark) {
    std::string out;
    auto unit = [&](unsigned value) {
        for (int k = 0; k < width; ++k) {
            // Little-endian order writes the low byte first (shifts 0, 8, ...), and big-endian
            // order writes the high byte first.
            const int shift = 8 * (bigEndian ? width - 1 - k : k);
            out += static_cast<char>((value >> shift) & 0xff);
        }
    };
    if (mark) unit(0xfeff);
    // The bytes are taken as unsigned char, so any above 127 widen without sign extension.
    for (unsigned char c : text) unit(c);
    return out;
}

TEST(FilesSavedElsewhere, OtherStorageIsRefusedWithItsCause) {
    const std::string utf16 = "The file is stored as UTF-16 text, which is not read: save it as UTF-8 or ASCII text.";
    const std::string utf32 = "The file is stored as UTF-32 text, which is not read: save it as UTF-8 or ASCII text.";
    const std::string crAlone =
        "The file's lines end in a carriage return alone, which is not read: save it with line feeds (or carriage "
        "returns and line feeds) at the line ends.";
    struct Storage {
        const char* name;
        std::function<std::string(const std::string&)> store;
        // These refer to the cause strings above, which outlive the array.
        const std::string& cause;
    };
    const Storage storages[] = {
        {"UTF-16, little-endian with its mark", [](const std::string& t) { return Wide(t, 2, false, true); }, utf16},
        {"UTF-16, big-endian with its mark", [](const std::string& t) { return Wide(t, 2, true, true); }, utf16},
        {"UTF-16 without a mark", [](const std::string& t) { return Wide(t, 2, false, false); }, utf16},
        {"UTF-32 with its mark", [](const std::string& t) { return Wide(t, 4, false, true); }, utf32},
        {"UTF-32, big-endian without a mark", [](const std::string& t) { return Wide(t, 4, true, false); }, utf32},
        {"lines ending in a carriage return alone",
         [](const std::string& t) {
             std::string out = t;
             // Every line feed becomes a carriage return, so no line feed is left in the file.
             std::replace(out.begin(), out.end(), '\n', '\r');
             return out;
         },
         crAlone},
    };
    ScratchDir dir;
    for (const Reader& reader : Readers(dir)) {
        SCOPED_TRACE(reader.name);
        const std::string path = dir.file("file");
        for (const Storage& storage : storages) {
            SCOPED_TRACE(storage.name);
            WriteFile(path, storage.store(reader.plain));
            std::string got;
            EXPECT_FALSE(reader.read(path, got));
            const Msgs messages = TakeMessages();
            // The cause need only be among the messages, so other messages may come with it.
            EXPECT_NE(std::find(messages.begin(), messages.end(), storage.cause), messages.end())
                << ::testing::PrintToString(messages);
        }
    }
}

// A binary motion whose line ends were changed to CR LF (a transfer in text mode) has its
// records changed with them: it is refused with that cause, not read into other values.
TEST(FilesSavedElsewhere, BinaryMotionWithChangedLineEndsIsRefusedWithItsCause) {
    // The binary file comes from the writer: kMotion is loaded as text and written again as a
    // binary motion, not built from hand-made bytes.
    ScratchDir dir;
    BaMotion motion;
    {
        const std::string path = dir.file("take.txt");
        WriteFile(path, kMotion);
        ASSERT_TRUE(BaMotionLoad(motion, path.c_str()));
    }
    motion.fileKind = BaMotion::kBinaryFile;
    std::ostringstream out;
    ASSERT_TRUE(BaMotionWrite(motion, out, BtGlobalMessages));
    const std::string path = dir.file("take.bin");
    // WithCrLf is applied to the binary output as a text-mode transfer would.
    WriteFile(path, WithCrLf(out.str()));
    BaMotion back;
    EXPECT_FALSE(BaMotionLoad(back, path.c_str()));
    const Msgs messages = TakeMessages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "The binary motion file's line ends were changed to carriage returns and line feeds, "
                        "which damages its binary records: it is not read."),
              messages.end())
        << ::testing::PrintToString(messages);
    // The refused load leaves the motion with no frames.
    EXPECT_EQ(back.frames.count, 0);
}

}  // namespace
