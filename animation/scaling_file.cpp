// The body scaling file: header check, the strict reader with its INCLUDE entries, the
// processing of included files, and the writer.
#include "animation/scaling_file.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/text_scan.h"
#include "modeldata/model_data.h"
#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/data_file_header.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/include_chain.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

const char* const BaBodyScalingFileId = "Zan Graphic Scaling File";

namespace {

BtIncludeChain& scalingIncludeChain() {
    static BtIncludeChain files("body scaling file", "body scaling files", BaMaxBodyScalingIncludeDepth);
    // Includes that fan out (each file naming the next twice) end early, not after hours.
    static const bool bounded = (files.setLoadLimit(BaMaxBodyScalingIncludeLoads, "files"), true);
    (void)bounded;
    return files;
}

// A number that a float holds; larger ones would come back as infinities.
bool readFloat(BaTextScan& scan, float& out) {
    double v = 0.0;
    if (!scan.readDouble(&v) || !(std::fabs(v) <= std::numeric_limits<float>::max())) {
        scan.fail();
        return false;
    }
    out = static_cast<float>(v);
    return true;
}

bool readPoint(BaTextScan& scan, BtPoint& p) {
    return readFloat(scan, p.x) && readFloat(scan, p.y) && readFloat(scan, p.z);
}

// The integers at the start of a line, at most three of them; *rest tells whether
// anything other than white space follows the ones counted.
int leadingInts(const std::string& line, int ints[3], bool* rest) {
    const char* p = line.data();
    const char* end = p + line.size();
    int n = 0;
    *rest = false;
    for (;;) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
        if (p == end) return n;
        if (n == 3) {
            *rest = true;
            return n;
        }
        const char* start = *p == '+' ? p + 1 : p;
        int v = 0;
        auto r = std::from_chars(start, end, v);
        bool separated = r.ptr == end || *r.ptr == ' ' || *r.ptr == '\t' || *r.ptr == '\r';
        if (r.ec != std::errc() || !separated) {
            *rest = true;
            return n;
        }
        ints[n++] = v;
        p = r.ptr;
    }
}

const char* const kRowOrdinals[3] = {"first", "second", "third"};

// The identifier line holds at most 79 characters (a carriage return before its line end
// aside); a longer one fails, read no further than needed to tell.
bool readIdentifierLine(BaTextScan& scan, std::string& line) {
    line.clear();
    if (scan.peek() == BaTextScan::kEnd) return false;
    for (int c = scan.get(); c != BaTextScan::kEnd && c != '\n'; c = scan.get()) {
        line.push_back(static_cast<char>(c));
        if (line.size() > 80) return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An editor's byte-order mark in front does not count against the length.
    return BtDataFileIdLineShown(line).size() <= 79;
}

}  // namespace

bool BaBodyScalingReadHeader(std::istream& in, float* version) {
    BaTextScan scan(in);
    std::string line;
    if (!readIdentifierLine(scan, line)) {
        // A whole text whose lines end in a carriage return alone is named so.
        BtPostDataFileStorage(line, BtGlobalMessages);
        BtError("Unable to read from file.");
        return false;
    }
    // Compared as the line shows it: an editor's byte-order mark is no part of it (nor the
    // carriage return, already dropped); a text stored otherwise is refused with its cause.
    const std::string_view id(BaBodyScalingFileId);
    if (BtPostDataFileStorage(line, BtGlobalMessages) || BtDataFileIdLineShown(line).substr(0, id.size()) != id) {
        BtError("Invalid datafile header id.");
        return false;
    }
    scan.skipSpace();
    int c = scan.get();
    if (c == BaTextScan::kEnd) {
        BtError("Unable to read version identifier.");
        return false;
    }
    if (c != 'v') {
        BtError("Version identifier not found.");
        return false;
    }
    double v = 0.0;
    if (!scan.readDouble(&v)) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    if (v > BaBodyScalingVersion || std::floor(v) != 1.0) {
        BtError("Unsupported datafile version %.2f. Application uses version %.2f.", v,
                static_cast<double>(BaBodyScalingVersion));
        return false;
    }
    if (version) *version = static_cast<float>(v);
    scan.skipLine();
    return true;
}

bool BaBodyScalingFileVersion(const char* pathGiven, float* version) {
    // No path names no file: the open fails as for any name that names none.
    const char* path = pathGiven ? pathGiven : "";
    // Through the same decompressing stream as a load, so that every file the save wrote
    // (compressed names included) has its version read.
    BtMessageList streamReasons;
    BtCompIFStream in;
    BtOpenOwn(in, path, streamReasons);
    if (!in.is_open()) {
        BtError("Unable to open file \"%s\".", path);
        return false;
    }
    const bool ok = BaBodyScalingReadHeader(in, version);
    // Only the header is wanted: a decompressor cut off after it tells nothing more.
    in.close();
    return ok;
}

// ---------------------------------------------------------------------------------------
// Reading

bool BaBodyScalingSet::read(std::istream& in, bool withIncludes) {
    if (!BaBodyScalingReadHeader(in, nullptr)) {
        BtError("Unable to validate datafile header.");
        BtError("Invalid datafile.");
        return false;
    }
    // The stream may read an include's file name in place (a BtISStream over it), which the
    // clearing frees while the rest is still to be read: the old includes live on until the
    // read returns. The scalings hold no text.
    std::vector<BaBodyScalingInclude> heldIncludes;
    heldIncludes.swap(includes);
    clear();
    int records = 0;
    {
        BaTextScan scan(in);
        scan.skipSpace();
        int c = scan.peek();
        int correctionId = 0;
        if (c >= '0' && c <= '9') {
            std::string line;
            for (;;) {
                scan.skipSpace();
                if (!scan.readLine(line)) {
                    if (records > 0) {
                        BtError("Unexpected end of file.");
                        clear();
                        return false;
                    }
                    break;
                }
                int ints[3] = {0, 0, 0};
                bool rest = false;
                int n = leadingInts(line, ints, &rest);
                if (n == 2 && !rest) {
                    // A correction entry stands for a record read before it: one with no
                    // record is the first record's line cut after two of its integers (a
                    // cut or growing file), which would otherwise read as an empty set.
                    if (records == 0) {
                        BtError("A scaling record must start with a line of three integers, the last the body id.");
                        clear();
                        return false;
                    }
                    correctionId = ints[1];
                    break;
                }
                if (n < 3) {
                    BtError("A scaling record must start with a line of three integers, the last the body id.");
                    clear();
                    return false;
                }
                int bodyId = ints[2];
                BaBodyScaling s;
                s.bodyId = bodyId;
                if (!scan.readInt(&s.weightedBodyId)) {
                    BtError("Error reading file.");
                    BtError("Could not read other body id.");
                    return false;
                }
                if (bodyId < 1) {
                    clear();
                    BtError("Invalid body id %d or number of bodies does not match number in mapping.", bodyId);
                    return false;
                }
                if (bodyId > BaMaxBodyId) {
                    clear();
                    BtError("Body id %d is outside the supported range 0 to %d.", bodyId, BaMaxBodyId);
                    return false;
                }
                for (int row = 0; row < 3; ++row) {
                    BtPoint r;
                    if (!readPoint(scan, r)) {
                        BtError("Unable to read the %s row of the rotation matrix for body %d", kRowOrdinals[row],
                                bodyId);
                        return false;
                    }
                    float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z);
                    if (std::fabs(length - 1.0f) >= 0.0001f) {
                        // A zero row has no direction to normalise to.
                        if (!(length > 0.0f) || !std::isfinite(length)) {
                            BtError("The scaling rotation matrix for body %d has a row of length 0.", bodyId);
                            clear();
                            return false;
                        }
                        BtWarning("The scaling rotation matrix for body %d was not normalized in the scaling file.",
                                  bodyId);
                        r.x /= length;
                        r.y /= length;
                        r.z /= length;
                    }
                    s.rotation.m[row][0] = r.x;
                    s.rotation.m[row][1] = r.y;
                    s.rotation.m[row][2] = r.z;
                }
                if (!readPoint(scan, s.scaling)) {
                    BtError("Unable to read scaling vector for body %d.", bodyId);
                    return false;
                }
                // Factors this small would flatten the body; they stand for 0.001.
                for (float* f : {&s.scaling.x, &s.scaling.y, &s.scaling.z})
                    if (std::fabs(*f) < 0.001f) *f = 0.001f;
                int numChildren = 0;
                if (!scan.readInt(&numChildren)) {
                    BtError("Unable to read number of child bodies for body %d.", bodyId);
                    return false;
                }
                // The ids are taken as they come, so a large count sizes nothing.
                for (int i = 0; i < numChildren; ++i) {
                    int child = 0;
                    if (!scan.readInt(&child)) {
                        BtError("Unable to read child body id for scaling of body %d.", bodyId);
                        return false;
                    }
                    s.childBodyIds.append(child);
                }
                scan.skipLine();
                growTable(bodyId + 1);
                // A later record for the same body replaces the earlier one.
                delete bodyScalings.data[bodyId];
                bodyScalings.data[bodyId] = new BaBodyScaling(std::move(s));
                ++records;
            }
        }
        recordCount = records;
        for (int entry = 0; entry < records; ++entry) {
            if (entry > 0) {
                int ignored = 0;
                if (!scan.readInt(&ignored) || !scan.readInt(&correctionId)) {
                    BtError("Expected %d origin to origin correction vectors but there are only %d.", records, entry);
                    BtError("Unexpected end of file.");
                    return false;
                }
            }
            if (!hasScaling(correctionId)) {
                clear();
                BtError("Unable to locate body id %d for origin to origin correction vector.", correctionId);
                return false;
            }
            if (!readPoint(scan, bodyScalings.data[correctionId]->otoCorrection)) {
                BtError("Unable to read origin to origin correction vector.");
                return false;
            }
        }
    }

    // The INCLUDE section, up to the end of the input.
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) return false;
        if (!in) break;
        if (tag.compareNoCase("INCLUDE") != 0) {
            BtError(BtStr("Unexpected key word ") + tag + ".");
            return false;
        }
        BtISStream content(value.c_str());
        BtStr fileName;
        int bodyIdOffset = 0;
        bool failed = false;
        for (;;) {
            BtStr innerTag, innerValue;
            if (!BtReadTag(content, innerTag, innerValue, &leaf)) {
                failed = true;
                break;
            }
            if (!content) break;
            if (innerTag.compareNoCase("FILE_NAME") == 0) {
                // A name over several lines could not be written back.
                if (innerValue.find('\n') || innerValue.find('\r')) {
                    BtError("Invalid value for %s.", innerTag.c_str());
                    failed = true;
                    break;
                }
                fileName = BtExpandEnv(innerValue);
            } else if (innerTag.compareNoCase("BODY_ID_OFFSET") == 0) {
                if (!BtStrReadInt(innerValue, &bodyIdOffset)) {
                    BtError("Invalid value for %s.", innerTag.c_str());
                    failed = true;
                    break;
                }
            } else {
                BtError(BtStr("Unexpected key word \"") + innerTag + "\".");
                failed = true;
                break;
            }
        }
        if (!failed && (fileName.isNull() || fileName.length() == 0)) {
            BtError("No FILE_NAME specified.");
            failed = true;
        }
        if (failed) {
            BtError("Unable to read %s section.", tag.c_str());
            return false;
        }
        addInclude(fileName, bodyIdOffset);
    }
    return withIncludes ? processIncludes() : true;
}

bool BaBodyScalingSet::processIncludes() {
    if (includes.empty()) return true;
    std::vector<std::unique_ptr<BaBodyScalingSet>> loaded;
    for (const BaBodyScalingInclude& inc : includes) {
        auto sub = std::make_unique<BaBodyScalingSet>();
        BtIncludeChain::Entry link(scalingIncludeChain());
        if (!link.enter(inc.fileName.c_str()) || !sub->load(inc.fileName.c_str(), true)) {
            BtError("Unable to include sub-scaling.");
            return false;
        }
        loaded.push_back(std::move(sub));
    }
    BaBodyScalingSet accumulated(*this);
    accumulated.includes.clear();
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (!accumulated.combine(accumulated, *loaded[i], includes[i].bodyIdOffset)) {
            BtError("Unable to include sub-scaling.");
            return false;
        }
    }
    *this = accumulated;
    includes.clear();
    return true;
}

bool BaBodyScalingSet::load(const char* pathGiven, bool withIncludes) {
    // The path may be the name of one of this set's INCLUDE entries, which the read clears.
    // No path names no file: it is taken as the empty name, which the checks below refuse.
    const std::string ownPath = pathGiven ? pathGiven : "";
    const char* path = ownPath.c_str();
    // A set loaded with its includes is the first link of the include chain, so that a
    // file including itself is caught at once.
    BtIncludeChain::Entry self(scalingIncludeChain());
    if (withIncludes && scalingIncludeChain().depth() == 0) self.enter(path);
    if (!BtCheckReadable(path)) return false;
    // Only regular files: a pipe would wait for a writer that never comes.
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        BtError("\"%s\" is not a regular file.", path);
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    // Through the decompressing stream: the writer compresses names ending in ".gz" or ".Z".
    BtCompIFStream in;
    const BtMessage* before = BtGlobalMessages.head();
    BtOpenOwn(in, path, BtGlobalMessages);
    if ((BtGlobalMessages.head() != before && BtHasGlobalError()) || !in.is_open()) {
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    const bool ok = read(in, withIncludes);
    if (!in.close() || !ok) {
        BtError("Unable to read \"%s\".", path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

constexpr int kField = 15;

// Right-aligned in a field of 15; a number that fills the field gets one blank before it,
// so that numbers never run together.
void putField(std::string& out, const char* text, int len) {
    int pad = len < kField ? kField - len : 1;
    out.append(static_cast<size_t>(pad), ' ');
    out.append(text, static_cast<size_t>(len));
}

void putInt(std::string& out, int v) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    putField(out, buf, static_cast<int>(r.ptr - buf));
}

void putFloat(std::string& out, float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    putField(out, buf, static_cast<int>(r.ptr - buf));
}

bool finitePoint(const BtPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A number as the reader gets it back from its six decimals.
float asWritten(float v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    double back = 0.0;
    std::from_chars(buf, r.ptr, back);
    return static_cast<float>(back);
}

// The reader normalises a rotation row by its length, so a row that reads back with no
// length it can divide by (all zero to six decimals, or too long for a float) is refused.
bool rowReadsBack(const float row[3]) {
    const float x = asWritten(row[0]), y = asWritten(row[1]), z = asWritten(row[2]);
    const float length = std::sqrt(x * x + y * y + z * z);
    return length > 0.0f && std::isfinite(length);
}

void putPoint(std::string& out, float x, float y, float z) {
    putFloat(out, x);
    putFloat(out, y);
    putFloat(out, z);
    out.push_back('\n');
}

}  // namespace

bool BaBodyScalingSet::write(std::ostream& os) const {
    // Checked before anything is written: the reader refuses what does not pass.
    for (int id = 0; id < bodyScalings.count; ++id) {
        const BaBodyScaling* s = bodyScalings.data[id];
        if (!s) continue;
        // The reader files a record under the id it holds and takes ids from 1 up; a
        // scaling renumbered through its field alone would come back elsewhere, or twice
        // in one slot.
        if (s->bodyId != id || id < 1 || id > BaMaxBodyId) {
            if (s->bodyId != id)
                BtError("The body scaling in slot %d of the table is for body %d.", id, s->bodyId);
            else
                BtError("Body id %d of a body scaling is outside the range 1 to %d that a scaling file holds.",
                        s->bodyId, BaMaxBodyId);
            os.setstate(std::ios::failbit);
            return false;
        }
        bool finite = finitePoint(s->scaling) && finitePoint(s->otoCorrection);
        for (int r = 0; r < 3; ++r)
            finite = finite && finitePoint(BtPoint(s->rotation.m[r][0], s->rotation.m[r][1], s->rotation.m[r][2]));
        if (!finite) {
            BtError("The body scaling of body %d holds a number that is not finite.", s->bodyId);
            os.setstate(std::ios::failbit);
            return false;
        }
        for (int r = 0; r < 3; ++r) {
            if (!rowReadsBack(s->rotation.m[r])) {
                BtError("The scaling rotation matrix for body %d has a row of length 0 or beyond a float.",
                        s->bodyId);
                os.setstate(std::ios::failbit);
                return false;
            }
        }
    }
    BtStr dataDirVariable = BtDataDirVariable();
    std::vector<BtStr> includeNames;
    for (const BaBodyScalingInclude& inc : includes) {
        // The reader expands "$NAME" references and refuses an empty name: the name is
        // written so that its expansion gives it back (a leading data directory as its
        // variable where that does), or refused.
        BtStr name = inc.fileName;
        name.substituteEnv(dataDirVariable);
        if (!inc.fileName.isNull() && BtExpandEnv(name) != inc.fileName) name = inc.fileName;
        const bool readsBack = !name.isNull() && name.length() > 0 && BtExpandEnv(name) == inc.fileName;
        const BtTagValueForm form =
            BtTagValueWriteForm(std::string_view(name.c_str(), static_cast<size_t>(name.length())));
        if (!readsBack || (form != BtTagValueForm::AsIs && form != BtTagValueForm::TrailingBlank)) {
            BtError("The include file name \"%s\" cannot be written so that it reads back.",
                    BtBriefQuote(name).c_str());
            os.setstate(std::ios::failbit);
            return false;
        }
        includeNames.push_back(name);
    }
    std::string out(BaBodyScalingFileId);
    out += "\nv1.00\n";
    for (int id = 0; id < bodyScalings.count; ++id) {
        const BaBodyScaling* s = bodyScalings.data[id];
        if (!s) continue;
        putInt(out, 0);
        putInt(out, 0);
        putInt(out, s->bodyId);
        out.push_back('\n');
        putInt(out, s->weightedBodyId);
        out.push_back('\n');
        for (int r = 0; r < 3; ++r) putPoint(out, s->rotation.m[r][0], s->rotation.m[r][1], s->rotation.m[r][2]);
        putPoint(out, s->scaling.x, s->scaling.y, s->scaling.z);
        putInt(out, s->childBodyIds.count);
        for (int i = 0; i < s->childBodyIds.count; ++i) putInt(out, s->childBodyIds.data[i]);
        out.push_back('\n');
        if (out.size() > 65536) {
            os.write(out.data(), static_cast<std::streamsize>(out.size()));
            out.clear();
        }
    }
    for (int id = 0; id < bodyScalings.count; ++id) {
        const BaBodyScaling* s = bodyScalings.data[id];
        if (!s) continue;
        putInt(out, 0);
        putInt(out, s->bodyId);
        out.push_back('\n');
        putPoint(out, s->otoCorrection.x, s->otoCorrection.y, s->otoCorrection.z);
    }
    for (size_t i = 0; i < includes.size(); ++i) {
        const BaBodyScalingInclude& inc = includes[i];
        const BtStr& name = includeNames[i];
        out += "INCLUDE {\n  FILE_NAME: ";
        out.append(name.c_str(), static_cast<size_t>(name.length()));
        // A value ending in a backslash would carry on into the next line when read: a blank
        // after it ends the line there and is stripped again on reading.
        if (BtTagValueWriteForm(std::string_view(name.c_str(), static_cast<size_t>(name.length()))) ==
            BtTagValueForm::TrailingBlank)
            out += ' ';
        out += "\n  BODY_ID_OFFSET: ";
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, inc.bodyIdOffset);
        out.append(buf, r.ptr);
        out += "\n}\n";
    }
    os.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!os) {
        BtError("Unable to write the body scalings.");
        return false;
    }
    return true;
}

bool BaBodyScalingSet::save(const char* pathGiven) const {
    // No path names no file: it is taken as the empty name, which the check refuses.
    const char* path = pathGiven ? pathGiven : "";
    if (!BtCheckWritable(path)) return false;
    BtFileReplacer out;
    if (!out.open(path)) {
        BtError("Unable to open \"%s\".", path);
        return false;
    }
    if (!write(out.stream()) || !out.commit()) {
        BtError("Unable to save \"%s\".", path);
        return false;
    }
    return true;
}
