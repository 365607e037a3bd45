// The files of every writer and reader under the locale settings a host program may make:
// a global C++ locale that groups digits by three with ",", one with a decimal comma (a
// user's German locale) together with a comma-decimal C locale (setlocale), and streams
// handed in with their own base, sign, width and locale. Each file is read and written
// under them and compared byte for byte with the same work in the classic locale.
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "animation/anim_data.h"
#include "animation/animation_bundle.h"
#include "animation/body_scaling.h"
#include "asfamc/amc_file.h"
#include "asfamc/amc_motion.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/tests/asf_test_util.h"
#include "mapping/frame.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/comma_locale.h"
#include "toolkit/tests/host_number_facets.h"
#include "wavefront/wf_mtl.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_mtl_writer.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_obj_writer.h"

namespace host_locale_files {

using asftest::fileText;
using asftest::Scratch;

using hostlocale::DecimalComma;
using hostlocale::Grouped;

// Installs a global C++ locale (and, when asked, a comma-decimal C locale) for its
// lifetime; both are put back as they were.
class HostLocale {
public:
    // Installs the global C++ locale before the C locale is queried, because members initialise in
    // declaration order. std::locale::global returns the locale it replaces, so m_savedCpp holds
    // the one to put back. The C locale's name is copied into a string because the pointer
    // setlocale returns may be overwritten by the next setlocale call, such as one made here.
    HostLocale(const std::locale& cpp, bool commaC, const std::string& scratch)
        : m_savedCpp(std::locale::global(cpp)), m_savedC(std::setlocale(LC_ALL, nullptr)) {
        // m_commaC stays false unless a comma C locale is asked for. When it is asked for, the
        // result of the selection is what commaC() reports, and the test asserts on it.
        if (commaC) m_commaC = TestSelectCommaLocale(scratch);
    }
    // Restores in the reverse order of the constructor: the C locale first, then the global C++
    // locale.
    ~HostLocale() {
        std::setlocale(LC_ALL, m_savedC.c_str());
        std::locale::global(m_savedCpp);
    }
    // Copying is deleted, so each saved pair of locales is restored by exactly one destructor.
    HostLocale(const HostLocale&) = delete;
    HostLocale& operator=(const HostLocale&) = delete;
    bool commaC() const { return m_commaC; }

private:
    // The global C++ locale in force before the constructor ran.
    std::locale m_savedCpp;
    // The C locale's name as setlocale reported it before any change, handed back to setlocale in
    // the destructor.
    std::string m_savedC;
    bool m_commaC = false;
};

// Where two texts part, with a little of each from a line before: empty when they agree.
std::string Difference(const std::string& a, const std::string& b) {
    // Equal texts give the empty string that the EXPECT_EQs compare against.
    if (a == b) return "";
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    // Backs up from the first differing byte to the start of its line, so the note shows that
    // line's beginning. For a = "ab\ncdX" and b = "ab\ncdY", `at` is 5, the newline is found at 2
    // and start is 3. The note reads: at byte 5: "cdX" vs "cdY".
    const size_t from = a.rfind('\n', at ? at - 1 : 0);
    const size_t start = from == std::string::npos ? 0 : from + 1;
    // substr clamps its count at the string's end, so the 20 bytes past the difference may run
    // short near the end of either text.
    return "at byte " + std::to_string(at) + ": \"" + a.substr(start, at - start + 20) + "\" vs \"" +
           b.substr(start, at - start + 20) + "\"";
}

// The newest message of the global list, for a failure's note.
std::string Newest() {
    // Falls back to a fixed text when the list has no head, so a failure note never reads a null
    // message.
    return BtGlobalMessages.head() ? BtGlobalMessages.head()->text().c_str() : "(no message)";
}

// Binary mode writes the bytes exactly as given, with no newline translation. The reader then sees
// the same input in every pass.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The texts the cases start from; every one holds numbers of four digits or more.
const char* const kModelV2 =
    "Zan Graphic Model File\nv2.00\n"
    "BODY {\n  NAME: hips\n  ID: 1500\n  COORDINATE_SYSTEM {\n    TRANSLATION: 1500.25 -2000 0.5\n"
    "    ROTATION: 0 0 0.25 Z Y X\n  }\n  PARENT_NAME: GLOBAL\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.5 0.25 1\n  SHININESS: 1200.5\n}\n"
    "VERTICES {\n  NAME: hips_vertices\n  COORDINATES {\n    12345.5 0 -1000\n    1 2000 3\n    0 0 4000.75\n  }\n}\n"
    "GEOMETRY {\n  BODY: hips\n  VERTICES: hips_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
    "    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";

// Like the other inputs below, this holds four-digit numbers, so a grouping locale would visibly
// change any number a writer formats through it.
const char* const kMapping =
    "Zan Graphic Mapping File\nv1.0\n1200\n1\n1500\n1 2 3 6 5 4\n1200\n0\n0\n-2 1000.5 1200 1\n0\n0\n";

const char* const kScaling =
    "Zan Graphic Scaling File\n"
    "v1.00\n"
    "              0              0              1\n"
    "              0\n"
    "       1.000000       0.000000       0.000000\n"
    "       0.000000       1.000000       0.000000\n"
    "       0.000000       0.000000       1.000000\n"
    "    2000.500000       1.000000    1234.000000\n"
    "              0\n"
    "              0              0              2\n"
    "              1\n"
    "       0.000000       1.000000       0.000000\n"
    "      -1.000000       0.000000       0.000000\n"
    "       0.000000       0.000000       1.000000\n"
    "       1.000000    1500.250000       1.000000\n"
    "              1              3\n"
    "              0              1\n"
    "       0.000000       0.000000       0.000000\n"
    "              0              2\n"
    "       1.000000       0.000000       0.000000\n";

const char* const kAnim =
    "Zan Animation File\nv1.00\nMODEL: models/body.mdl\nMAPPING: models/body.map\nMOTION: motions/walk.mot\n"
    "FRAME_RATE: 1200.5\nFRAME_OFFSET: 1500\n";

const char* const kObj =
    "v 1500.5 -2000 3\nv 1 12345.25 0\nv 0 0 1000\nvt 0.5 1000.25\nvn 0 0 1\nf 1/1/1 2/1/1 3/1/1\n";

const char* const kMtl = "newmtl skin\nKa 0.25 0.5 1\nKd 0.5 0.5 0.5\nNs 1000.5\n";

const char* const kAsf =
    ":version 1.10\n:name big\n:units\n  mass 1.0\n  length 1000.5\n  angle deg\n:documentation\nnone\n"
    ":root\n  order TX TY TZ RX RY RZ\n  axis XYZ\n  position 1500 0 -2000.25\n  orientation 0 0 0\n"
    ":bonedata\n  begin\n    id 1200\n    name hip\n    direction 0 -1 0\n    length 1234.5\n"
    "    axis 0 0 20 XYZ\n    dof rx ry\n    limits (-1600.0 20.0)\n           (-70.0 7000.0)\n  end\n"
    ":hierarchy\n  begin\n    root hip\n  end\n";

const char* const kAmc =
    ":FULLY-SPECIFIED\n:DEGREES\n1500\nroot 1500.5 2 3 10 20 -3000\nhip 5000 -6\n1501\n"
    "root 1.25 2 3 11 21 31\nhip 5.5 -6.5\n";

// The root line starts with an explicit "+" sign, so this reader must accept a signed positive
// value.
const char* const kAmc21 =
    ":version 2.1\n:samples-per-second 1200\n:sample-offset 1500\n:fully-specified\n:units\n  angle deg\n"
    ":samples\n1500\nroot +1500.5 2 3 10 20 -3000\nhip 5000 -6\n";

// A take of 1500 frames of two variables from timecode 10:00:00:00, values of four digits.
BaMotion LongTake(int fileKind) {
    // Frame i holds 1234.5 + i and -0.25 * i. For example, frame 1499 holds 2733.5 and -374.75.
    // Every value is a multiple of 0.25 and is exact in a float, so a text round trip gives back
    // the same values.
    BaMotion m(2, 1500);
    m.fileKind = fileKind;
    for (int i = 0; i < 1500; ++i) {
        m.frames.data[i]->data[0].value = 1234.5f + float(i);
        m.frames.data[i]->data[1].value = -0.25f * float(i);
    }
    return m;
}

// One case: what it reads from `in` (written there beforehand) and writes to `out`.
struct Case {
    // Labels the trace. The text "binary motion" also exempts that case from the four-digit check.
    const char* what;
    std::string input;  // the text of `in`; empty: made by `make`
    std::function<void(const std::string& in)> make;
    // Reads `in`, writes `out` and returns whether both steps succeeded. It is run once in the
    // classic locale and again under each host.
    std::function<bool(const std::string& in, const std::string& out)> run;
    // When false, the output is a different kind of file from the input. The classic output is
    // then not fed back through run.
    bool rereads = true;  // its output is an input it takes
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    // Builds a make step that saves a LongTake of the given kind as the case's input file.
    auto motion = [](int kind) {
        return [kind](const std::string& in) {
            BtMessageList list;
            EXPECT_TRUE(BaMotionSave(LongTake(kind), in.c_str(), list));
        };
    };
    // The && chain stops at the first failure, so a load that does not yield all 1500 frames never
    // reaches the save.
    auto motionCopy = [](const std::string& in, const std::string& out) {
        BaMotion m;
        BtMessageList list;
        return BaMotionLoad(m, in.c_str()) && m.frames.count == 1500 && BaMotionSave(m, out.c_str(), list);
    };
    cases.push_back({"text motion", "", motion(BaMotion::kTextFile), motionCopy});
    cases.push_back({"binary motion", "", motion(BaMotion::kBinaryFile), motionCopy});
    // The output is a motion file, not a prediction file, so rereads is false.
    cases.push_back({"prediction file",
                     "Zan System Variable Prediction File\nv1.00\n Results for frame 1500 x\nnotes\n    1500.5 1\n"
                     "    -2000.25 2\n",
                     nullptr,
                     [](const std::string& in, const std::string& out) {
                         BaMotion m;
                         BtMessageList list;
                         return BaMotionLoadPrediction(m, in.c_str()) && BaMotionSave(m, out.c_str(), list);
                     },
                     false});
    cases.push_back({"mapping", kMapping, nullptr, [](const std::string& in, const std::string& out) {
                         BaMapping m;
                         // BaMappingSave's result is not used. Success is judged by the global
                         // error state after the save.
                         if (!BaMappingLoad(m, BtStr(in.c_str()), false)) return false;
                         BaMappingSave(m, out.c_str());
                         return !BtHasGlobalError();
                     }});
    cases.push_back({"model description", kModelV2, nullptr, [](const std::string& in, const std::string& out) {
                         BaMDModel m;
                         return m.load(in.c_str(), false) && m.save(out.c_str());
                     }});
    cases.push_back({"model data, v2.00", kModelV2, nullptr, [](const std::string& in, const std::string& out) {
                         BaModelData m;
                         return m.load(in.c_str()) && m.saveV2(out.c_str());
                     }});
    cases.push_back({"model data, v1.30", kModelV2, nullptr, [](const std::string& in, const std::string& out) {
                         BaModelData m;
                         // Writes a v1.30 file beside `out`, then reads it back and saves it
                         // again. This runs the v1.30 reader under the host locale too; `out`
                         // holds the second save.
                         if (!m.load(in.c_str()) || !m.saveV1((out + ".v1").c_str())) return false;
                         BaModelData back;  // the v1.30 reader too
                         return back.load((out + ".v1").c_str()) && back.saveV1(out.c_str());
                     }});
    cases.push_back({"body scalings", kScaling, nullptr, [](const std::string& in, const std::string& out) {
                         BaBodyScalingSet s;
                         return s.load(in.c_str(), false) && s.save(out.c_str());
                     }});
    cases.push_back({"animation file", kAnim, nullptr, [](const std::string& in, const std::string& out) {
                         BaAnimData a;
                         a.read(in.c_str());
                         // Adds a value that is not in the input text, so the writer also formats
                         // a placement tag with four-digit numbers.
                         a.setTranslation(BtPoint(1500.5f, -2, 0.25f));  // a placement tag made in memory
                         return !BtHasGlobalError() && a.save(out.c_str());
                     }});
    cases.push_back({"animation bundle", kModelV2, nullptr, [](const std::string& in, const std::string& out) {
                         BaMDModel model;
                         BaMapping mapping;
                         BaBodyScalingSet scalings;
                         // The directory part of `in` up to its last '/'. The mapping and scalings
                         // are written there on every run.
                         const std::string dir = in.substr(0, in.rfind('/'));
                         WriteFile(dir + "/b.map", kMapping);
                         WriteFile(dir + "/b.scl", kScaling);
                         BaMotion motion = LongTake(BaMotion::kTextFile);
                         if (!model.load(in.c_str(), false) || !BaMappingLoad(mapping, BtStr((dir + "/b.map").c_str()), false) ||
                             !scalings.load((dir + "/b.scl").c_str(), false))
                             return false;
                         // Only the global error state tells whether the bundle was written.
                         BaWriteAnimationBundle(BtStr(out.c_str()), model, mapping, motion, scalings);
                         return !BtHasGlobalError();
                     },
                     false});
    cases.push_back({"OBJ", kObj, nullptr, [](const std::string& in, const std::string& out) {
                         BaWFObjFile doc;
                         BtMessageList list;
                         // doc.read returns true when it reports an error, hence the negation.
                         const bool ok = !doc.read(in.c_str(), list) && BaWFWriteObjFile(doc, BtStr(out.c_str()), list);
                         // Copies the list's head into the global messages, so the failure note
                         // from Newest names it.
                         if (!ok && list.head()) BtError("%s", list.head()->text().c_str());
                         return ok;
                     }});
    cases.push_back({"MTL", kMtl, nullptr, [](const std::string& in, const std::string& out) {
                         BaWFMaterialLib lib;
                         BtMessageList list;
                         // Unlike the OBJ reader, BaWFReadMtl returns true on success.
                         const bool ok = BaWFReadMtl(lib, in.c_str(), list) && BaWFWriteMtl(lib, out.c_str(), list);
                         if (!ok && list.head()) BtError("%s", list.head()->text().c_str());
                         return ok;
                     }});
    cases.push_back({"ASF", kAsf, nullptr, [](const std::string& in, const std::string& out) {
                         BaASFSkeleton s;
                         // Neither load nor save reports through a return value. The global error
                         // state is checked after each.
                         s.load(in.c_str());
                         if (BtHasGlobalError()) return false;
                         s.save(out.c_str());
                         return !BtHasGlobalError();
                     }});
    cases.push_back({"AMC", kAmc, nullptr, [](const std::string& in, const std::string& out) {
                         BaAMCMotion m;
                         BaAMCLoad(m, in.c_str());
                         if (BtHasGlobalError()) return false;
                         BtMessageList list;
                         BaAMCSave(m, out.c_str(), list);
                         return !BtHasError(list) && !BtHasGlobalError();
                     }});
    // Reuses the run of the AMC case, so this case must be pushed right after the AMC case.
    cases.push_back({"AMC, version 2.1", kAmc21, nullptr, cases.back().run});
    return cases;
}

// The case's output in the classic locale and, for each host setting, the output of the
// same work and of the same work on the classic output; every one must be the same bytes.
TEST(HostLocaleFiles, EveryFileReadsAndWritesAsInTheClassicLocale) {
    Scratch dir;
    struct Host {
        const char* what;
        std::locale cpp;
        bool commaC;
    };
    const std::vector<Host> hosts = {
        {"digits grouped", std::locale(std::locale::classic(), new Grouped), false},
        {"decimal comma, C locale too", std::locale(std::locale::classic(), new DecimalComma), true},
    };
    const std::vector<Case> cases = Cases();
    std::vector<std::string> classic(cases.size());
    // First pass, before any HostLocale exists. Each case writes its input and its classic output
    // under a base path named by its index, and the host passes find both files again there.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::string base = dir.path(std::to_string(i));
        // Cleared before each case, so the failure note from Newest belongs to this case.
        BtGlobalMessages.clear();
        if (c.make)
            c.make(base + ".in");
        else
            WriteFile(base + ".in", c.input);
        ASSERT_TRUE(c.run(base + ".in", base + ".classic")) << Newest();
        classic[i] = fileText(base + ".classic");
        // Text files hold a number of four digits (the binary motion's counts are binary).
        if (std::string(c.what) != "binary motion") {
            // A run of four digits proves the file holds a number that grouping would split, so a
            // grouped writer could not match the classic bytes by chance.
            ASSERT_TRUE(std::regex_search(classic[i], std::regex("[0-9]{4}"))) << "no number that groups";
        }
        ASSERT_FALSE(classic[i].empty());
    }
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.what);
        // Lives for one host's pass only. Its destructor puts both locales back before the next
        // host is installed.
        HostLocale host(h.cpp, h.commaC, dir.dir());
        if (h.commaC) {
            // The decimal-comma host is meaningless without the comma C locale, so the test stops
            // here rather than pass on the classic C locale.
            ASSERT_TRUE(host.commaC()) << "no comma-decimal locale could be had";
        }
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string base = dir.path(std::to_string(i));
            BtGlobalMessages.clear();
            const bool fromInput = c.run(base + ".in", base + ".host");
            // For a case that rereads, the classic output is read and written again under the
            // host. This runs only if the first run succeeded, because && short-circuits.
            const bool fromOutput = !c.rereads || (fromInput && c.run(base + ".classic", base + ".again"));
            EXPECT_TRUE(fromInput && fromOutput)
                << Newest();
            // Compares the host's output with the classic output, whether or not the run reported
            // success, so Difference shows where the bytes part.
            EXPECT_EQ(Difference(fileText(base + ".host"), classic[i]), "");
            if (c.rereads) {
                EXPECT_EQ(Difference(fileText(base + ".again"), classic[i]), "");
            }
        }
    }
    // Leaves no messages behind for later tests.
    BtGlobalMessages.clear();
}

// The stream writers on a stream the caller hands in with its own base, width and fill, or
// locale: the same text as on a plain stream, and the stream keeps its base and locale.
TEST(HostLocaleFiles, StreamsHandedInChangeNoNumber) {
    Scratch dir;
    // Writes the text to a file in the scratch directory and returns its path for the loaders.
    auto file = [&](const char* name, const char* text) {
        const std::string path = dir.path(name);
        WriteFile(path, text);
        return path;
    };
    BtGlobalMessages.clear();
    const BaMotion motion = LongTake(BaMotion::kTextFile);
    BaMDModel description;
    ASSERT_TRUE(description.load(file("m.mdl", kModelV2).c_str(), false));
    BaModelData data;
    ASSERT_TRUE(data.load(dir.path("m.mdl").c_str()));
    BaMapping mapping;
    ASSERT_TRUE(BaMappingLoad(mapping, BtStr(file("m.map", kMapping).c_str()), false));
    BaBodyScalingSet scalings;
    ASSERT_TRUE(scalings.load(file("m.scl", kScaling).c_str(), false));
    BaAnimData anim;
    anim.read(file("m.anim", kAnim).c_str());
    BaWFObjFile obj;
    BtMessageList list;
    ASSERT_FALSE(obj.read(file("m.obj", kObj).c_str(), list));  // true reports an error
    BaWFMaterialLib mtl;
    ASSERT_TRUE(BaWFReadMtl(mtl, file("m.mtl", kMtl).c_str(), list));
    BaASFSkeleton asf;
    asf.load(file("m.asf", kAsf).c_str());
    BaAMCMotion amc;
    BaAMCLoad(amc, file("m.amc", kAmc).c_str());
    // The ASF and AMC loads return nothing used, so this one check covers both, along with
    // anything else posted.
    ASSERT_FALSE(BtHasGlobalError()) << Newest();

    // Each writer captures its loaded object by reference. The AMC and motion writers share
    // `list`.
    const std::vector<std::pair<const char*, std::function<void(std::ostream&)>>> writers = {
        {"motion", [&](std::ostream& o) { BaMotionWrite(motion, o, list); }},
        {"model description", [&](std::ostream& o) { description.write(o); }},
        {"model data, v1.30", [&](std::ostream& o) { data.writeV1(o); }},
        {"mapping", [&](std::ostream& o) { BaMappingWrite(mapping, o); }},
        {"body scalings", [&](std::ostream& o) { scalings.write(o); }},
        {"animation file", [&](std::ostream& o) { anim.write(o); }},
        {"OBJ", [&](std::ostream& o) { BaWFWriteObj(obj, o); }},
        {"MTL", [&](std::ostream& o) { BaWFWriteMtlStream(mtl, o); }},
        {"ASF", [&](std::ostream& o) { asf.write(o); }},
        {"AMC", [&](std::ostream& o) { amc.write(o, list); }},
    };
    // Each entry changes one kind of stream state before a writer runs. std::setw applies only to
    // the next formatted output, so it tests whatever the writer writes first.
    const std::vector<std::pair<const char*, std::function<void(std::ostream&)>>> streams = {
        {"hexadecimal", [](std::ostream& o) { o << std::hex << std::showbase << std::uppercase; }},
        {"octal", [](std::ostream& o) { o << std::oct; }},
        {"width and fill", [](std::ostream& o) { o << std::setw(12) << std::setfill('#'); }},
        {"digits grouped", [](std::ostream& o) { o.imbue(std::locale(std::locale::classic(), new Grouped)); }},
        {"decimal comma", [](std::ostream& o) { o.imbue(std::locale(std::locale::classic(), new DecimalComma)); }},
    };
    for (const auto& [what, write] : writers) {
        SCOPED_TRACE(what);
        std::ostringstream plain;
        // The reference text comes from a stream left in its default state.
        write(plain);
        ASSERT_FALSE(plain.fail());
        for (const auto& [how, set] : streams) {
            SCOPED_TRACE(how);
            BtGlobalMessages.clear();
            std::ostringstream out;
            set(out);
            // The locale and base flags are taken after the stream is set and before the writer
            // runs, so the checks below show that the writer leaves both as the caller set them.
            const std::locale locale = out.getloc();
            const std::ios_base::fmtflags base = out.flags() & std::ios_base::basefield;
            write(out);
            EXPECT_FALSE(out.fail()) << Newest();
            // Every setting must leave the text byte for byte the same as on the plain stream.
            EXPECT_EQ(Difference(out.str(), plain.str()), "");
            EXPECT_TRUE(out.getloc() == locale);
            EXPECT_EQ(out.flags() & std::ios_base::basefield, base);
        }
    }
    BtGlobalMessages.clear();
}

// A sign on positive numbers is the stream's own where the motion values, the description's
// floats and the v1.30 records follow the stream's flags: the text reads back to the same.
TEST(HostLocaleFiles, ASignOnTheStreamReadsBackTheSame) {
    Scratch dir;
    BtGlobalMessages.clear();
    // Writes with showpos set, so a writer that follows the stream's flags puts "+" on positive
    // numbers.
    auto signedText = [](const std::function<void(std::ostream&)>& write) {
        std::ostringstream out;
        out << std::showpos;
        write(out);
        return out.str();
    };
    auto plainText = [](const std::function<void(std::ostream&)>& write) {
        std::ostringstream out;
        write(out);
        return out.str();
    };
    BtMessageList list;
    const BaMotion motion = LongTake(BaMotion::kTextFile);
    WriteFile(dir.path("signed.mot"), signedText([&](std::ostream& o) { BaMotionWrite(motion, o, list); }));
    BaMotion motionBack;
    ASSERT_TRUE(BaMotionLoad(motionBack, dir.path("signed.mot").c_str())) << Newest();
    // The signed file read back and rewritten plainly must equal the original written plainly, so
    // the signs changed no value.
    EXPECT_EQ(Difference(plainText([&](std::ostream& o) { BaMotionWrite(motionBack, o, list); }),
                         plainText([&](std::ostream& o) { BaMotionWrite(motion, o, list); })),
              "");

    WriteFile(dir.path("m.mdl"), kModelV2);
    BaMDModel description;
    ASSERT_TRUE(description.load(dir.path("m.mdl").c_str(), false));
    WriteFile(dir.path("signed.mdl"), signedText([&](std::ostream& o) { description.write(o); }));
    BaMDModel descriptionBack;
    ASSERT_TRUE(descriptionBack.load(dir.path("signed.mdl").c_str(), false)) << Newest();
    EXPECT_EQ(Difference(plainText([&](std::ostream& o) { descriptionBack.write(o); }),
                         plainText([&](std::ostream& o) { description.write(o); })),
              "");

    BaModelData data;
    ASSERT_TRUE(data.load(dir.path("m.mdl").c_str()));
    const std::string v1 = signedText([&](std::ostream& o) { data.writeV1(o); });
    // A "v" followed by "+" would mean the version number took the stream's sign.
    EXPECT_EQ(v1.find("v+"), std::string::npos);  // the version line has no sign
    WriteFile(dir.path("signed_v1.mdl"), v1);
    BaModelData dataBack;
    // The v1.30 reader must accept the signed numbers in the records.
    ASSERT_TRUE(dataBack.load(dir.path("signed_v1.mdl").c_str())) << Newest();
    EXPECT_EQ(Difference(plainText([&](std::ostream& o) { dataBack.writeV1(o); }),
                         plainText([&](std::ostream& o) { data.writeV1(o); })),
              "");
    // Leaves no messages behind for later tests.
    BtGlobalMessages.clear();
}

}  // namespace host_locale_files
