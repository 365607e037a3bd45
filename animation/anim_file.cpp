#include "animation/anim_file.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/data_file_header.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/str_util.h"
#include "toolkit/tag_node.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

namespace {

const char kIdentifier[] = "Zan Animation File";
const float kVersion = 1.0f;
// Sub-animation files read in one load, all levels together: a file that names another
// many times at every level must not make the load run for ever.
const int kMaxFilesPerLoad = 10000;

BtStr expanded(const BtStr& text) {
    BtStr s(text);
    s.expandEnv();
    return s;
}

bool readEntryFrom(std::istream& in, BtStr& tag, BtStr& value, bool& leaf, bool& ok) {
    ok = BtReadTag(in, tag, value, &leaf);
    return ok && in;
}

// The frame offset is taken where it is used, as 0 when it is no whole number: a file that
// gives another (a frame number beyond the int range, 12.5, a note after it) would be played
// at offset 0 without a word. False, with the error posted, for such a FRAME_OFFSET tag; an
// empty one stands for 0.
bool animFrameOffsetValid(const BaAnimData& anim) {
    const BtTagNode* tag = anim.findTag(BtStr("FRAME_OFFSET"));
    int offset = 0;
    if (!tag || tag->value().length() == 0 || tag->value().toInt(&offset)) return true;
    BtError("Invalid value \"%s\" for FRAME_OFFSET.", BtBriefQuote(tag->value()).c_str());
    return false;
}

// A stream of its own over the rest of `in`, which is then used up. A reader whose record
// holds the very text `in` reads in place (a BtISStream over one of its names) would, once
// it replaces that text, go on reading freed or rewritten text; the files read so are small.
void readAnimRestInto(std::istream& in, std::istringstream& copy) {
    std::string text;
    if (in.good() && in.rdbuf()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    copy.imbue(in.getloc());
    copy.str(std::move(text));
    // A stream that had already failed or ended reads as it stood.
    if (!in.good()) copy.setstate(in.rdstate());
    in.setstate(std::ios_base::eofbit);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header and small readers

bool BaAnimReadHeader(std::istream& in, float* version) {
    char line[80];
    if (!in.getline(line, sizeof line)) {
        // A line too long to be an identifier may be a whole text whose lines end in a
        // carriage return alone: the refusal says so.
        BtPostDataFileStorage(std::string_view(line, static_cast<size_t>(in.gcount())), BtGlobalMessages);
        BtError("Unable to read from file.");
        return false;
    }
    // What was read, NUL bytes included (getline counted the line end it took), as the file
    // shows it: an editor's byte-order mark is no part of the identifier; a text stored
    // otherwise is refused with its cause.
    const std::string_view read(line, static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1));
    const std::string_view id(kIdentifier, sizeof kIdentifier - 1);
    if (BtPostDataFileStorage(read, BtGlobalMessages) || BtDataFileIdLineShown(read).substr(0, id.size()) != id) {
        BtError("Invalid datafile type.");
        return false;
    }
    char v = 0;
    if (!(in >> v)) {
        BtError("Unable to read version identifier.");
        return false;
    }
    if (v != 'v') {
        BtError("Version identifier not found.");
        return false;
    }
    // The number is taken locale-free from the characters that can make one up.
    in >> std::ws;
    char digits[32];
    int n = 0;
    while (n < int(sizeof digits) - 1) {
        int c = in.peek();
        if (c == std::char_traits<char>::eof() || !std::strchr("0123456789+-.eE", c)) break;
        digits[n++] = char(in.get());
    }
    float number = 0.0f;
    const char* start = digits + (n > 0 && digits[0] == '+' ? 1 : 0);
    auto result = std::from_chars(start, digits + n, number);
    if (n == 0 || result.ec != std::errc() || result.ptr == start) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    in.clear(in.rdstate() & ~std::ios::failbit);
    in.ignore(80, '\n');
    if (number > kVersion || int(number) != int(kVersion)) {
        BtError("Unsupported datafile version %.2f. Application supports version %.2f.", double(number),
                double(kVersion));
        return false;
    }
    if (version) *version = number;
    return true;
}

int BaAnimParseUnits(const char* value, const BtStr& keyword) {
    BtStr text(value);
    text.trimRight();
    if (text == "SkeletonUnits") return BaAnimData::SkeletonUnits;
    if (text == "Centimeters") return BaAnimData::Centimeters;
    if (text == "Inches") return BaAnimData::Inches;
    BtError("Invalid value for %s.", keyword.c_str());
    return BaAnimData::SkeletonUnits;
}

namespace {

// The UNITS block of a skin: false with the error posted.
bool readSkinUnits(const BtStr& text, BaASFUnit& units) {
    BaASFUnit read{1.0f, true, 0};
    std::istringstream in(text.c_str());
    BtStr tag, value;
    bool leaf, ok;
    while (readEntryFrom(in, tag, value, leaf, ok)) {
        if (tag == "TYPE") {
            read.code = BaASFParseLengthUnit(value);
            if (read.code == 0) {
                BtError("Invalid value for TYPE.");
                return false;
            }
        } else if (tag == "OPERATION") {
            if (value == "MULTIPLY_BY") {
                read.multiply = true;
            } else if (value == "DIVIDE_BY") {
                read.multiply = false;
            } else {
                BtError("Invalid value for OPERATION.");
                return false;
            }
        } else if (tag == "FACTOR") {
            BtStr rest(value);
            if (!BtStrReadFloat(rest, &read.factor)) {
                BtError("Unable to read value for FACTOR.");
                return false;
            }
            if (read.factor < 0.0001f) {
                BtError("Invalid value for FACTOR.");
                return false;
            }
        }
    }
    if (!ok) return false;
    units = read;
    return true;
}

}  // namespace

void BaAnimReadSkin(std::istream& section, BaASFSkin& skin) {
    std::istringstream in;
    readAnimRestInto(section, in);
    BtStr tag, value;
    bool leaf, ok;
    while (readEntryFrom(in, tag, value, leaf, ok)) {
        if (tag == "PATH") {
            skin.path.name = expanded(value);
            skin.path.mtime = 0;
        } else if (tag == "NAME") {
            skin.name = value;
        } else if (tag == "LINK") {
            skin.link = value;
        } else if (tag == "UNITS") {
            if (!readSkinUnits(value, skin.units)) {
                BtError("Unable to read UNITS section.");
                return;
            }
        } else if (tag == "NAME_FILTER") {
            BaMDErrorWatch watch;
            std::istringstream filter(value.c_str());
            BaAnimReadNameFilter(filter, skin);
            if (watch.posted()) {
                BtError("Unable to read NAME_FILTER section.");
                return;
            }
        }
    }
    if (!ok) return;
    if (skin.path.name.isNull())
        BtError("No PATH specified.");
    else if (skin.name.isNull())
        BtError("No NAME specified.");
    else if (skin.link.isNull())
        BtError("No LINK specified.");
}

void BaAnimReadNameFilter(std::istream& in, BaASFSkin& skin) {
    static const char* const keys[] = {"REPLACE_PREFIX", "WITH_PREFIX", "REPLACE_SUFFIX", "WITH_SUFFIX"};
    BtStr texts[4];
    BtStr tag, value;
    bool leaf, ok;
    while (readEntryFrom(in, tag, value, leaf, ok)) {
        for (int i = 0; i < 4; ++i) {
            if (tag != keys[i]) continue;
            BtStr rest(value);
            if (!BtStrReadDoubleQuoted(rest, texts[i], BtGlobalMessages)) {
                BtError("Unable to read value for %s.", keys[i]);
                return;
            }
        }
    }
    if (!ok) return;
    skin.replacePrefix = texts[0];
    skin.withPrefix = texts[1];
    skin.replaceSuffix = texts[2];
    skin.withSuffix = texts[3];
}

// ---------------------------------------------------------------------------------------
// Reading

void BaAnimData::read(const char* path) {
    // The path may be a text of this composition (its own path, a source), which the
    // read clears.
    const std::string ownText = path ? path : "";
    path = ownText.c_str();
    if (!BtCheckReadable(path)) return;
    // Through the decompressing stream: the writer compresses names ending in ".gz" or ".Z".
    BtCompIFStream in;
    const BtMessage* before = BtGlobalMessages.head();
    BtOpenOwn(in, path, BtGlobalMessages);
    if ((BtGlobalMessages.head() != before && BtHasGlobalError()) || !in.is_open()) {
        BtError("Unable to open '%s'.", path);
        return;
    }
    BaMDErrorWatch watch;
    read(in);
    if (!in.close() && !watch.posted()) BtError("Unable to read '%s'.", path);
    // Only a complete read leaves the composition clean: after a failure it does not
    // match any file.
    if (!watch.posted()) setModified(false);
}

void BaAnimData::read(std::istream& file) {
    std::istringstream in;
    readAnimRestInto(file, in);
    clear();
    // clear() keeps these settings, but a second file read into a composition must not
    // inherit the first file's: each file read starts from their defaults.
    kind = KindNative;
    replaceTransformsWithAmcValues = false;
    replaceFrameOffsetWithAmcValue = false;
    additionalSkins.clear();
    enabledSkinsGiven = false;
    enabledSkins.clear();
    audio.enabled = true;
    audio.timecodeRate = BtTimecodeRate29_97;
    if (!BaAnimReadHeader(in, nullptr)) {
        BtError("File is not a valid animation file.");
        return;
    }
    readBodyText(in);
}

void BaAnimData::readBody(std::istream& rest) {
    std::istringstream in;
    readAnimRestInto(rest, in);
    readBodyText(in);
}

void BaAnimData::readBodyText(std::istream& in) {
    kind = KindUndecided;
    // The streams are public: a caller may have renamed or replaced them since the index by
    // name was built. It is built again once for the body, and kept from entry to entry.
    dropStreamIndex();
    BaMDErrorWatch watch;
    BtStr tag, value;
    bool leaf;
    for (;;) {
        if (!BtReadTag(in, tag, value, &leaf)) return;
        if (!in) break;
        readEntryChecked(BtStr(tag.c_str() ? tag.c_str() : ""), BtStr(value.c_str() ? value.c_str() : ""), leaf);
        if (watch.posted()) break;
    }
    if (kind == KindUndecided) kind = KindNative;
    BtPoint scratch;
    if (!watch.posted()) translation(scratch);
    if (!watch.posted()) rotation(scratch);
    if (!watch.posted()) scale(scratch);
    if (!watch.posted()) animFrameOffsetValid(*this);
    if (!watch.posted() && audio.offset.isSet()) setFrameOffset(audio.offset.get());
}

namespace {

enum class PathTime { Compressed, Plain, PlainIfPresent, CompressedIfPresent };

void storePath(BtPath& path, const BtStr& value, bool stripSuffix, PathTime time) {
    BtStr text = expanded(value);
    if (stripSuffix) text = BtStripCompressionSuffix(text.c_str(), nullptr);
    path.name = text;
    path.mtime = 0;
    switch (time) {
        case PathTime::Compressed:
            path.update(true);
            break;
        case PathTime::Plain:
            path.update(false);
            break;
        case PathTime::PlainIfPresent:
            if (BtFileExists(path.name, false)) path.update(false);
            break;
        case PathTime::CompressedIfPresent:
            if (BtFileExists(path.name, true)) path.update(true);
            break;
    }
}

}  // namespace

void BaAnimData::readEntry(const char* keyword, const char* value, bool isLeaf) {
    // One entry from a caller, who may have edited the streams since the last one.
    const BtStr key(keyword ? keyword : ""), text(value ? value : "");
    dropStreamIndex();
    readEntryChecked(key, text, isLeaf);
}

void BaAnimData::readEntryChecked(const BtStr& keyword, const BtStr& value, bool isLeaf) {
    struct PathKeyword {
        const char* keyword;
        BtPath BaAnimData::*path;
        int mixing;  // -1: none
        int impliedKind;
        bool storeEmpty;
        bool stripSuffix;
        PathTime time;
    };
    static const PathKeyword pathKeywords[] = {
        {"MODEL", &BaAnimData::modelFile, 0, 0, false, true, PathTime::Compressed},
        {"MAPPING", &BaAnimData::mappingFile, 0, 0, false, false, PathTime::PlainIfPresent},
        {"MOTION", &BaAnimData::motionFile, 0, 0, false, true, PathTime::Compressed},
        {"SCALING", &BaAnimData::scalingFile, 0, 0, false, false, PathTime::PlainIfPresent},
        {"EMGMAP", &BaAnimData::emgMapFile, 0, -1, true, false, PathTime::PlainIfPresent},
        {"EMGDATA", &BaAnimData::emgDataFile, 0, -1, true, false, PathTime::PlainIfPresent},
        {"ASF", &BaAnimData::asfFile, 1, 1, false, false, PathTime::PlainIfPresent},
        {"AMC", &BaAnimData::amcFile, 1, 1, false, true, PathTime::Compressed},
        {"HTR", &BaAnimData::htrFile, 2, 2, false, false, PathTime::CompressedIfPresent},
        {"BVH", &BaAnimData::bvhFile, 3, 3, false, false, PathTime::CompressedIfPresent},
        {"SKIN", &BaAnimData::skinFile, -1, -1, false, true, PathTime::Compressed},
    };
    BaMDErrorWatch watch;
    int implied = -1;
    bool audioBlock = false;

    const PathKeyword* pk = nullptr;
    for (const PathKeyword& k : pathKeywords)
        if (keyword == k.keyword) pk = &k;

    if (pk) {
        if (value.length() == 0 && !pk->storeEmpty) return;
        // SCALING is stored before its mixing test.
        bool early = pk->path == &BaAnimData::scalingFile;
        if (early) storePath(this->*pk->path, value, pk->stripSuffix, pk->time);
        if (pk->mixing >= 0 && checkKindMixing(pk->mixing)) return;
        if (!early) storePath(this->*pk->path, value, pk->stripSuffix, pk->time);
        implied = pk->impliedKind;
    } else if (keyword == "FRAME_RATE") {
        double rate = 0.0;
        if (!value.toDouble(&rate, false) || !std::isfinite(float(rate))) {
            BtError("Invalid value \"%s\" for FRAME_RATE.", value.c_str());
            return;
        }
        frameRateValue = float(rate);
    } else if (keyword == "NOTES") {
        if (checkKindMixing(KindNative)) return;
        notes = value;
        kind = KindNative;
        return;
    } else if (keyword == "PARENT_BODY") {
        parentBodyName = value;
    } else if (keyword == "AUDIO") {
        if (isLeaf) {
            BtStr file = expanded(value);
            if (file != audio.file.name) {
                audio.file.name = file;
                audio.file.mtime = 0;
                audio.modified = true;
            }
        } else {
            readAudio(value.c_str());
            audioBlock = true;
        }
    } else if (keyword == "ANIMATION") {
        if (isLeaf) {
            BaAnimData* sub = addSubAnimation();
            sub->ownPath = expanded(value);
        } else {
            auto sub = std::make_unique<BaAnimData>();
            sub->m_readDepth = m_readDepth + 1;
            if (sub->m_readDepth >= kMaxNesting) {
                BtError("Inlined sub animations are nested deeper than %d levels.", kMaxNesting);
            } else {
                std::istringstream in(value.c_str());
                sub->readBody(in);
            }
            if (watch.posted()) {
                BtError("Unable to read inlined sub animation.");
                return;
            }
            subAnimations.push_back(std::move(sub));
        }
    } else if (keyword == "SKIN_UNITS" || keyword == "LINEAR_UNITS") {
        int units = BaAnimParseUnits(value.c_str(), keyword);
        if (watch.posted()) return;
        if (keyword == "SKIN_UNITS") {
            skinUnits = units;
        } else if (units == SkeletonUnits) {
            BtError("Invalid value for LINEAR_UNITS.");
            return;
        } else {
            linearUnits = units;
        }
    } else if (keyword == "ENABLED_SKINS") {
        enabledSkins.clear();
        BtStr rest(value);
        for (;;) {
            BtStr token = rest.cutToken(" \t\r\n");
            if (token.length() == 0) break;
            int index;
            if (token.toInt(&index) && index >= 0) enabledSkins.push_back(index);
        }
        enabledSkinsGiven = true;
    } else if (keyword == "REPLACE_TRANSFORMS_WITH_AMC_VALUES" || keyword == "REPLACE_FRAME_OFFSET_WITH_AMC_VALUE") {
        BtStr rest(value);
        bool flag = false;
        if (!BtStrReadBool(rest, flag)) {
            BtError("Invalid value for %s.", keyword.c_str());
            return;
        }
        if (keyword == "REPLACE_TRANSFORMS_WITH_AMC_VALUES")
            replaceTransformsWithAmcValues = flag;
        else
            replaceFrameOffsetWithAmcValue = flag;
    } else if (keyword == "TIMECODE_STREAM") {
        if (!readTimecodeStream(value)) return;
    } else if (keyword == "ADDITIONAL_SKINS") {
        if (!readAdditionalSkins(value)) return;
    } else {
        storeUserTag(keyword, value, isLeaf);
        if (watch.posted()) BtError("Unable to read user defined data.");
        return;
    }

    if (watch.posted() && !audioBlock) return;
    if (kind == KindUndecided) kind = implied;
    if (kind == KindBvh && skinUnits == int(SkeletonUnits) && !watch.posted())
        BtError("BVH animations can not have SKIN_UNITS set to SkeletonUnits.");
}

void BaAnimData::storeUserTag(const BtStr& keywordGiven, const BtStr& valueGiven, bool isLeaf) {
    // Either text may live in the tag tree that this changes.
    const BtStr keyword(keywordGiven), value(valueGiven);
    if (!isLeaf) {
        BtTagNode* node = tags.addChild(keyword);
        std::istringstream in(value.c_str());
        node->read(in);
        return;
    }
    if (keyword.length() == 0) {
        BtError("Expecting tag name before ':' character.");
        return;
    }
    if (keyword == "WAVEFRONT_OBJ" && value.length() > 0) {
        wavefrontObjFile.name = expanded(value);
        wavefrontObjFile.mtime = 0;
        wavefrontObjFile.update(false);
        BtStr text(wavefrontObjFile.name);
        text.substituteEnv(BtDataDirVariable());
        tags.setValue(keyword, text);
        return;
    }
    tags.setValue(keyword, value);
}

void BaAnimData::readAudio(const char* blockText) {
    BtStr rest(blockText ? blockText : "");
    rest.trimLeft();
    while (rest.length() > 0) {
        BtStr line = rest.cutLine();
        rest.trimLeft();
        if (line.length() == 0) continue;
        auto valueAfter = [&](const char* word) {
            BtStr v = line.mid(int(std::strlen(word)));
            v.trimLeft();
            v.trimRight();
            return v;
        };
        if (line.comparePrefix("FILENAME:") == 0) {
            BtStr file = valueAfter("FILENAME:");
            file.expandEnv();
            if (file != audio.file.name) {
                audio.file.name = file;
                audio.file.mtime = 0;
                audio.modified = true;
            }
        } else if (line.comparePrefix("OFFSET:") == 0) {
            int offset;
            if (!valueAfter("OFFSET:").toInt(&offset)) {
                BtError("Invalid value for OFFSET in AUDIO section.");
                return;
            }
            if (audio.offset != offset) {
                audio.offset = offset;
                audio.modified = true;
            }
        } else if (line.comparePrefix("ENABLED:") == 0) {
            BtStr v = valueAfter("ENABLED:");
            bool enabled = false;
            if (!BtStrReadBool(v, enabled)) {
                BtError("Invalid value for ENABLED in AUDIO section.");
                return;
            }
            if (enabled != audio.enabled) {
                audio.enabled = enabled;
                audio.modified = true;
            }
        } else if (line.comparePrefix("TIMECODE_RATE:") == 0) {
            BtStr v = valueAfter("TIMECODE_RATE:");
            int rate = 0;
            if (!BtStrReadTimecodeRate(v, &rate)) {
                BtError("Invalid value for TIMECODE_RATE in AUDIO section.");
                return;
            }
            if (rate != audio.timecodeRate) {
                audio.timecodeRate = rate;
                audio.modified = true;
            }
        } else {
            int colon;
            BtStr word = line.find(':', &colon) ? line.left(colon) : line;
            BtError("Invalid keyword \"%s\" in AUDIO section.", word.c_str());
            return;
        }
    }
}

bool BaAnimData::readTimecodeStream(const BtStr& text) {
    BaMDErrorWatch watch;
    BtTimecodeStream stream;
    std::istringstream in(text.c_str());
    BtStr tag, value;
    bool leaf, ok;
    bool complete = true;
    while (readEntryFrom(in, tag, value, leaf, ok)) {
        if (tag == "NAME" && leaf) {
            stream.name = value;
            stream.name.removeWhiteSpace();
        } else if (tag == "BODIES") {
            stream.bodies.clear();
            BtStr rest(value);
            for (;;) {
                BtStr body = rest.cutToken(" \t\r\n");
                if (body.length() == 0) break;
                body.removeWhiteSpace();
                stream.bodies.append(body);
            }
        } else if (tag == "FRAMES_PER_SECOND") {
            float fps = 0.0f;
            if (value == "unknown") {
                stream.framesPerSecond = 0.0f;
            } else if (value.toFloat(&fps, false)) {
                stream.framesPerSecond = fps;
            } else {
                BtError("Invalid value \"%s\" for FRAMES_PER_SECOND.", value.c_str());
                complete = false;
                break;
            }
        } else if (tag == "DROP_FRAME") {
            bool drop = false;
            if (value == "unknown") {
                stream.dropFrame = -1;
            } else if (value.toBool(&drop)) {
                stream.dropFrame = drop ? 1 : 0;
            } else {
                BtError("Invalid value \"%s\" for DROP_FRAME.", value.c_str());
                complete = false;
                break;
            }
        }
    }
    if (complete && ok && stream.name.length() == 0) BtError("No NAME specified.");
    if (watch.posted()) {
        BtError("Unable to read TIMECODE_STREAM section.");
        return false;
    }
    const int slot = streamSlot(stream.name);
    if (slot >= 0) {
        timecodeStreams.data[slot] = stream;
    } else {
        timecodeStreams.append(stream);
        setModified(true);
    }
    return true;
}

bool BaAnimData::readAdditionalSkins(const BtStr& text) {
    BaMDErrorWatch watch;
    std::vector<BaASFSkin> skins;
    std::istringstream in(text.c_str());
    BtStr tag, value;
    bool leaf, ok;
    while (readEntryFrom(in, tag, value, leaf, ok)) {
        if (tag != "SKIN") continue;
        BaASFSkin skin;
        skin.units.code = 2;  // a skin section's length unit is centimetres unless it says
        std::istringstream section(value.c_str());
        BaAnimReadSkin(section, skin);
        if (watch.posted()) {
            BtError("Unable to read SKIN section.");
            break;
        }
        skins.push_back(std::move(skin));
    }
    if (watch.posted()) {
        BtError("Unable to read ADDITIONAL_SKINS section.");
        return false;
    }
    additionalSkins = std::move(skins);
    return true;
}

// ---------------------------------------------------------------------------------------
// Sub-animation files

namespace {

struct FileId {
    dev_t dev;
    ino_t ino;
    bool operator==(const FileId& o) const { return dev == o.dev && ino == o.ino; }
};

bool fileId(const BtStr& path, FileId& id) {
    struct stat st;
    if (path.isNull() || ::stat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

}  // namespace

// The files open along the way down, by identity (so that two names of one file are
// one file) and, for names that cannot be examined, by text.
struct BaAnimData::LoadState {
    std::vector<FileId> ids;
    std::vector<BtStr> texts;
    int depth = 0;
    int filesRead = 0;

    void push(const BtStr& path) {
        FileId id;
        if (fileId(path, id))
            ids.push_back(id);
        else
            texts.push_back(path);
    }
    bool contains(const BtStr& path) const {
        FileId id;
        if (fileId(path, id)) {
            for (const FileId& open : ids)
                if (open == id) return true;
            return false;
        }
        for (const BtStr& open : texts)
            if (open == path) return true;
        return false;
    }
};

void BaAnimData::loadSubAnimationFiles() {
    BtList<BtStr> chain;
    loadSubAnimationFiles(chain);
}

void BaAnimData::loadSubAnimationFiles(const BtList<BtStr>& chain) {
    LoadState state;
    BtDLListReadCursor c(&chain);
    for (; !c.atEnd; c.next()) state.push(*static_cast<const BtStr*>(c.data()));
    loadSubAnimationFilesIn(state);
}

bool BaAnimData::loadSubAnimationFilesIn(LoadState& state) {
    size_t idsBefore = state.ids.size();
    size_t textsBefore = state.texts.size();
    if (!ownPath.isNull()) {
        state.push(ownPath);
        ++state.depth;
    }
    bool ok = true;
    for (size_t i = 0; ok && i < subAnimations.size(); ++i) {
        BaAnimData& sub = *subAnimations[i];
        if (!sub.ownPath.isNull()) {
            BtStr path = sub.ownPath;
            if (state.contains(path)) {
                // Not read; its own load below still runs, and leaves it clean.
                BtWarning(BtStr("Cannot add animation ") + path + " as a sub-animation of itself.");
                ok = sub.loadSubAnimationFilesIn(state);
                continue;
            }
            if (state.depth >= kMaxNesting) {
                BtError("Sub-animation files are nested deeper than %d levels at \"%s\".", kMaxNesting, path.c_str());
                ok = false;
                break;
            }
            // A name in a file must not make the load wait on a pipe or read a device
            // without end.
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
                BtError("Sub-animation \"%s\" is not a regular file.", path.c_str());
                ok = false;
                break;
            }
            if (++state.filesRead > kMaxFilesPerLoad) {
                BtError("More than %d sub-animation files to read at \"%s\".", kMaxFilesPerLoad, path.c_str());
                ok = false;
                break;
            }
            // Read aside and taken in only whole: a file that fails leaves the sub-animation
            // as it was, its path included, so that a save still names the file rather than
            // writing what was read before the error in its place.
            BaAnimData fresh;
            BaMDErrorWatch watch;
            fresh.read(path.c_str());
            if (watch.posted()) {
                ok = false;
                break;
            }
            fresh.ownPath = path;
            fresh.copyValuesTo(sub);
            sub.subAnimations = std::move(fresh.subAnimations);
        }
        ok = sub.loadSubAnimationFilesIn(state);
    }
    if (!ownPath.isNull()) --state.depth;
    state.ids.resize(idsBefore);
    state.texts.resize(textsBefore);
    if (ok) setModified(false);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Writing

void BaAnimWriteIndent(std::ostream& out, int level) {
    for (int i = 0; i < level; ++i) out.write("  ", 2);
}

namespace {

// Writes what render gives only when it posted no error: a value the reader would not give
// back is refused before anything reaches the stream, which is then failed.
template <class Render>
void writeChecked(std::ostream& out, Render render) {
    std::ostringstream text;
    BaMDErrorWatch watch;
    render(static_cast<std::ostream&>(text));
    if (watch.posted() || !text) {
        out.setstate(std::ios::failbit);
        return;
    }
    const std::string written = text.str();
    out.write(written.data(), static_cast<std::streamsize>(written.size()));
}

}  // namespace

void BaAnimWriteFloat(std::ostream& out, float value) {
    // The reader refuses "inf" and "nan"; the save that called this is abandoned.
    if (!std::isfinite(value)) {
        BtError("A number to be written is not finite.");
        out.setstate(std::ios::failbit);
        return;
    }
    char text[32];
    auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    float back = 0.0f;
    std::from_chars(text, r.ptr, back);
    if (back != value) r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    out.write(text, r.ptr - text);
}

void BaAnimWriteUnits(std::ostream& out, int units) {
    static const char* const words[] = {"SkeletonUnits", "Centimeters", "Inches"};
    if (units >= 0 && units <= 2) out << words[units] << '\n';
}

namespace {

// A leaf value and its line end. A value of several lines (a leaf continued with
// backslashes in the file it came from) is written the same way, each line but the last
// followed by a backslash, empty lines included, so that it reads back unchanged.
// Whether a tag value reads back as it is: the tag writer joins the lines of a value with
// backslashes and leaves out empty ones, the reader strips white space around the whole
// value and ends a line at a carriage return inside a block.
bool tagValueReadsBack(const BtStr& value) {
    if (value.isNull()) return true;
    const char* p = value.c_str();
    const size_t n = static_cast<size_t>(value.length());
    if (std::memchr(p, '\r', n)) return false;
    if (!std::memchr(p, '\n', n)) return BtTagValueWriteForm(std::string_view(p, n)) != BtTagValueForm::Unwritable;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\v'; };
    return !space(p[0]) && !space(p[n - 1]) && std::string_view(p, n).find("\n\n") == std::string_view::npos;
}

// The first node below `node` that has both a value and children, or null.
const BtTagNode* valueWithTagsBelow(const BtTagNode& node) {
    for (const BtTagNode& child : node.children()) {
        if (!child.value().isNull() && child.childCount() != 0) return &child;
        if (const BtTagNode* bad = valueWithTagsBelow(child)) return bad;
    }
    return nullptr;
}

// The first node of the tree whose value would not read back, or null.
const BtTagNode* unwritableTag(const BtTagNode& node) {
    if (!tagValueReadsBack(node.value())) return &node;
    for (const BtTagNode& child : node.children())
        if (const BtTagNode* bad = unwritableTag(child)) return bad;
    return nullptr;
}

// Where a line of a value ends: at a line feed, or at a carriage return, which the block
// reader takes for a line end as well.
const char* lineEnd(const char* p, const char* end) {
    while (p < end && *p != '\n' && *p != '\r') ++p;
    return p;
}

// A single line that ends in "{" gets an empty continuation line, which keeps it a value
// inside a block (where it would open a nested block).
void writeValueText(std::ostream& out, const BtStr& text) {
    const char* p = text.c_str();
    const char* end = p + text.length();
    const char* eol = lineEnd(p, end);
    if (eol == end) {
        const BtTagValueForm form = BtTagValueWriteForm(std::string_view(p, static_cast<size_t>(end - p)));
        if (form == BtTagValueForm::Unwritable) {
            // Blanks the reader strips, or a "{" before a comment: no text reads back as it.
            BtError("The text \"%s\" cannot be written so that it reads back.", BtBriefQuote(text).c_str());
            out.setstate(std::ios::failbit);
            return;
        }
        out.write(p, end - p);
        if (form == BtTagValueForm::EmptyContinuation) out.write("\\\n", 2);
        // A last backslash would join the next line; a blank after it is stripped again.
        if (form == BtTagValueForm::TrailingBlank) out.put(' ');
        out.put('\n');
        return;
    }
    // The reader drops white space around a value and takes a carriage return for a line
    // end: a value of several lines that starts or ends with white space, or holds a
    // carriage return, would not read back as it is.
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    bool writable = !space(p[0]) && !space(end[-1]) && !std::memchr(p, '\r', static_cast<size_t>(end - p));
    // Inside a block (a sub-animation's) the first line is read as a line of its own: one
    // with a "{" before a comment would open a block there. The writer does not know the
    // level it writes at, so such a text is refused at every level.
    for (const char* c = p; writable && c < eol; ++c) {
        if (*c != '{') continue;
        const char* k = c + 1;
        while (k < eol && (*k == ' ' || *k == '\t')) ++k;
        writable = !(k < eol && *k == '#');
    }
    if (!writable) {
        BtError("The text \"%s\" cannot be written so that it reads back.", BtBriefQuote(text).c_str());
        out.setstate(std::ios::failbit);
        return;
    }
    for (;;) {
        out.write(p, eol - p);
        if (eol == end) break;
        out.write("\\\n", 2);
        p = eol + 1;
        eol = lineEnd(p, end);
    }
    // As above: a last line ending in a backslash would join the next line.
    if (end > text.c_str() && end[-1] == '\\') out.put(' ');
    out.put('\n');
}

}  // namespace

namespace {
void writeSkinText(std::ostream& out, const BaASFSkin& skin, int level);
}  // namespace

namespace {

// The text a path is written as. The reader expands "$NAME" references: a leading data
// directory is written as its variable where that expands back to the name, the name itself
// where it expands to itself. False when neither does (a name holding a reference to a set
// variable would read back as another file).
bool pathText(const BtStr& path, BtStr& text) {
    text = path;
    text.substituteEnv(BtDataDirVariable());
    if (path.isNull() || expanded(text) == path) return true;
    text = path;
    return expanded(text) == path;
}

}  // namespace

void BaAnimWritePath(std::ostream& out, const BtStr& path) {
    BtStr text;
    if (!pathText(path, text)) {
        BtError("The file name \"%s\" cannot be written so that it reads back.", BtBriefQuote(path).c_str());
        out.setstate(std::ios::failbit);
        return;
    }
    writeValueText(out, text);
}

void BaAnimWriteSkin(std::ostream& outGiven, const BaASFSkin& skin, int level) {
    writeChecked(outGiven, [&](std::ostream& out) { writeSkinText(out, skin, level); });
}

namespace {

void writeSkinText(std::ostream& out, const BaASFSkin& skin, int level) {
    // The reader refuses a factor below 0.0001 (and one that is not a number).
    if (!(skin.units.factor >= 0.0001f) || !std::isfinite(skin.units.factor)) {
        BtError("Invalid value for FACTOR.");
        out.setstate(std::ios::failbit);
        return;
    }
    // The reader requires the three (an empty text is one).
    const char* missing = skin.path.name.isNull() ? "No PATH specified."
                          : skin.name.isNull()    ? "No NAME specified."
                          : skin.link.isNull()    ? "No LINK specified."
                                                  : nullptr;
    if (missing) {
        BtError("%s", missing);
        out.setstate(std::ios::failbit);
        return;
    }
    auto line = [&](int l, const char* text) {
        BaAnimWriteIndent(out, l);
        out << text;
    };
    line(level, "SKIN {\n");
    line(level + 1, "PATH: ");
    BaAnimWritePath(out, skin.path.name);
    line(level + 1, "NAME: ");
    writeValueText(out, skin.name);
    line(level + 1, "LINK: ");
    writeValueText(out, skin.link);
    line(level + 1, "UNITS {\n");
    // A unit without name is left out rather than written as an empty TYPE, which the
    // reader refuses; reading the block back gives the same unit.
    BtStr type = BaASFFormatLengthUnit(skin.units);
    if (type.isNull() && skin.units.code != 0) {
        // A code without a name would read back as 0 (no unit given).
        BtError("Invalid value for TYPE.");
        out.setstate(std::ios::failbit);
        return;
    }
    if (!type.isNull()) {
        line(level + 2, "TYPE: ");
        out << type << '\n';
    }
    line(level + 2, skin.units.multiply ? "OPERATION: MULTIPLY_BY\n" : "OPERATION: DIVIDE_BY\n");
    line(level + 2, "FACTOR: ");
    BaAnimWriteFloat(out, skin.units.factor);
    out << '\n';
    line(level + 1, "}\n");

    // Texts that were given are written, empty ones too, so that the filter reads back
    // as it was (a text not given reads back as not given).
    const BtStr* texts[] = {&skin.replacePrefix, &skin.withPrefix, &skin.replaceSuffix, &skin.withSuffix};
    static const char* const keys[] = {"REPLACE_PREFIX", "WITH_PREFIX", "REPLACE_SUFFIX", "WITH_SUFFIX"};
    bool any = false;
    for (const BtStr* t : texts) any = any || !t->isNull();
    for (const BtStr* t : texts) {
        // Quoted on one line of a block: a line end or carriage return would end the line.
        if (!t->isNull() && std::strpbrk(t->c_str(), "\r\n")) {
            BtError("The name filter text \"%s\" cannot be written so that it reads back.", BtBriefQuote(*t).c_str());
            out.setstate(std::ios::failbit);
            return;
        }
    }
    if (any) {
        line(level + 1, "NAME_FILTER {\n");
        BtTagWriter writer(out, level + 2);
        for (int i = 0; i < 4; ++i)
            if (!texts[i]->isNull()) writer.writeQuoted(BtStr(keys[i]), *texts[i]);
        line(level + 1, "}\n");
    }
    line(level, "}\n");
}

}  // namespace

namespace {

// Notes go into a block unchanged unless a line would read as something else there: a
// closing brace (which would end the block early), an opening brace at a line's end
// (which would open a nested block that swallows the rest of the file) or a comment.
bool notesFitBlock(const BtStr& notes) {
    const char* p = notes.c_str();
    const char* end = p + notes.length();
    // The block reader drops the white space that starts a line and skips empty lines,
    // and a carriage return ends a line there.
    if (std::memchr(p, '\r', static_cast<size_t>(end - p))) return false;
    while (p < end) {
        const char* eol = lineEnd(p, end);
        // A line ending in a backslash would join the next one.
        if (eol == p || *p == ' ' || *p == '\t' || *p == '\f' || *p == '\v' || eol[-1] == '\\') return false;
        const char* q = p;
        while (q < eol && (*q == ' ' || *q == '\t')) ++q;
        if (q < eol && (*q == '}' || *q == '#')) return false;
        for (const char* b = q; b < eol; ++b) {
            if (*b != '{') continue;
            const char* r = b + 1;
            while (r < eol && (*r == ' ' || *r == '\t' || *r == '\r')) ++r;
            if (r == eol || *r == '#') return false;
        }
        p = eol + 1;
    }
    return true;
}

void writeNotes(std::ostream& out, const BtStr& notes, int level) {
    if (!notesFitBlock(notes)) {
        // As a block adds a line end to the notes, the value form leaves out their last
        // line ends (which the reader would strip): notes differ by them alone.
        int n = notes.length();
        while (n > 0 && notes[n - 1] == '\n') --n;
        BaAnimWriteIndent(out, level);
        out << "NOTES: ";
        writeValueText(out, notes.left(n));
        return;
    }
    BaAnimWriteIndent(out, level);
    out << "NOTES {\n";
    out.write(notes.c_str(), notes.length());
    int n = notes.length();
    if (n > 0 && notes[n - 1] != '\n') out.put('\n');
    out << "}\n";
}

}  // namespace

namespace {

// A name that the reader's removal of white space leaves as it is, and not empty.
bool oneWord(const BtStr& name) {
    if (name.isNull() || name.length() == 0) return false;
    BtStr word(name);
    word.removeWhiteSpace();
    return word == name;
}

bool isTableKeyword(const BtStr& key) {
    static const char* const keywords[] = {
        "MODEL",
        "MAPPING",
        "MOTION",
        "SCALING",
        "FRAME_RATE",
        "NOTES",
        "EMGMAP",
        "EMGDATA",
        "ASF",
        "AMC",
        "HTR",
        "BVH",
        "SKIN",
        "PARENT_BODY",
        "AUDIO",
        "ANIMATION",
        "SKIN_UNITS",
        "LINEAR_UNITS",
        "ENABLED_SKINS",
        "REPLACE_TRANSFORMS_WITH_AMC_VALUES",
        "REPLACE_FRAME_OFFSET_WITH_AMC_VALUE",
        "TIMECODE_STREAM",
        "ADDITIONAL_SKINS",
    };
    for (const char* k : keywords)
        if (key == k) return true;
    return false;
}

// The keyword that the reader takes for the nth (1-based) node keyed `key` at the top of
// the tag tree (a path of one component: the key and, from the second on, the index), or
// false when there is none (a key with a dot, or one ending in digits that would be read
// as an index).
bool indexedKeyword(const BtStr& key, int nth, BtStr& keyword) {
    if (key.isNull() || key.length() == 0 || std::memchr(key.c_str(), '.', static_cast<size_t>(key.length())))
        return false;
    const BtStr candidates[] = {nth == 1 ? key : BtStr(key).append(std::to_string(nth).c_str()),
                                BtStr(key).append(std::to_string(nth).c_str())};
    for (const BtStr& c : candidates) {
        BtStr split;
        int index = 0;
        BtTagSplitIndex(c, &split, &index);
        if (index == nth && split == key) {
            keyword = c;
            return true;
        }
    }
    return false;
}

}  // namespace

struct BaAnimData::EntryMark {
    std::streamoff end;   // where the entry's text ends
    const char* message;  // posted when the stream fails on it
};

namespace {

// Composes the text whole (a refused value leaves the stream untouched), then hands it to
// the stream entry by entry, testing the stream after each: a failure posts the message of
// the entry it failed on, and the text after the last entry with a message of its own the
// general one.
template <class Compose>
void writeComposed(std::ostream& out, Compose compose) {
    std::ostringstream text;
    std::vector<BaAnimData::EntryMark> marks;
    {
        BaMDErrorWatch watch;
        compose(static_cast<std::ostream&>(text), marks);
        if (watch.posted() || !text) {
            out.setstate(std::ios::failbit);
            return;
        }
    }
    const std::string written = text.str();
    marks.push_back({static_cast<std::streamoff>(written.size()), "Unable to write the animation file."});
    std::streamoff from = 0;
    for (const BaAnimData::EntryMark& mark : marks) {
        if (mark.end < from) continue;
        out.write(written.data() + from, static_cast<std::streamsize>(mark.end - from));
        from = mark.end;
        if (!out) {
            BtError("%s", mark.message);
            return;
        }
    }
}

}  // namespace

void BaAnimData::write(std::ostream& out) const {
    if (!out) {
        BtError("Unable to write header version.");
        return;
    }
    writeComposed(out, [&](std::ostream& text, std::vector<EntryMark>& marks) {
        BtWriteDataFileHeader(text, kIdentifier, kVersion);
        marks.push_back({static_cast<std::streamoff>(text.tellp()), "Unable to write header version."});
        writeBodyText(text, 0, marks);
    });
}

void BaAnimData::writeBody(std::ostream& out, int level) const {
    writeComposed(out, [&](std::ostream& text, std::vector<EntryMark>& marks) { writeBodyText(text, level, marks); });
}

void BaAnimData::writeBodyText(std::ostream& out, int level, std::vector<EntryMark>& marks) const {
    // The writing ends at the first entry that fails, so that its message stays the newest:
    // an inline sub-animation after it writes and posts nothing.
    if (!out) return;
    auto key = [&](int l, const char* text) {
        BaAnimWriteIndent(out, l);
        out << text;
    };
    auto pathLine = [&](const char* k, const BtPath& path) {
        if (path.name.isNull()) return;
        key(level, k);
        BaAnimWritePath(out, path.name);
    };
    auto failed = [&](const char* message) {
        if (out) {
            marks.push_back({static_cast<std::streamoff>(out.tellp()), message});
            return false;
        }
        BtError("%s", message);
        return true;
    };
    auto frameRate = [&] {
        if (frameRateValue.isUnset()) return;
        key(level, "FRAME_RATE: ");
        BaAnimWriteFloat(out, frameRateValue.get());
        out << '\n';
    };
    auto unitsLine = [&](const char* k, const BtOptional<int>& units) {
        if (units.isUnset()) return;
        // A code without a word has no line that reads back as it: refused, as the reader
        // refuses a word it does not know.
        if (units.get() < 0 || units.get() > 2) {
            BtError("Invalid value for %.*s.", int(std::strlen(k)) - 2, k);
            out.setstate(std::ios::failbit);
            return;
        }
        key(level, k);
        BaAnimWriteUnits(out, units.get());
    };

    if (!parentBodyName.isNull()) {
        key(level, "PARENT_BODY: ");
        writeValueText(out, parentBodyName);
        if (!out) return;
    }
    // Each entry that can fail is followed by a test of the stream; a failed stream posts
    // the entry's message and ends the writing.
    auto path = [&](const char* k, const BtPath& p, const char* message) {
        pathLine(k, p);
        return !failed(message);
    };
    auto skinUnitsLine = [&] {
        unitsLine("SKIN_UNITS: ", skinUnits);
        return !failed("Unable to write SKIN_UNITS entry.");
    };
    switch (kind) {
        case KindNative:
            if (!path("MODEL: ", modelFile, "Unable to write model.") ||
                !path("MAPPING: ", mappingFile, "Unable to write mapping.") ||
                !path("MOTION: ", motionFile, "Unable to write motion.") ||
                !path("SCALING: ", scalingFile, "Unable to write scaling."))
                return;
            frameRate();
            pathLine("EMGMAP: ", emgMapFile);
            pathLine("EMGDATA: ", emgDataFile);
            if (!notes.isNull()) writeNotes(out, notes, level);
            break;
        case KindAsf:
            if (!path("ASF: ", asfFile, "Unable to write ASF entry.") ||
                !path("AMC: ", amcFile, "Unable to write AMC entry.") || !skinUnitsLine())
                return;
            if (!additionalSkins.empty()) {
                key(level, "ADDITIONAL_SKINS {\n");
                for (const BaASFSkin& skin : additionalSkins) {
                    BaAnimWriteSkin(out, skin, level + 1);
                    if (!out) return;
                }
                key(level, "}\n");
            }
            if (enabledSkinsGiven) {
                // The reader skips a negative index.
                for (int index : enabledSkins) {
                    if (index < 0) {
                        BtError("Invalid skin index %d for ENABLED_SKINS.", index);
                        out.setstate(std::ios::failbit);
                        return;
                    }
                }
                key(level, "ENABLED_SKINS: ");
                for (size_t i = 0; i < enabledSkins.size(); ++i) out << (i ? " " : "") << enabledSkins[i];
                out << '\n';
                if (failed("Unable to write ENABLED_SKINS entry.")) return;
            }
            // The two REPLACE flags of the kind they belong to, and FRAME_RATE of every kind,
            // are written (where a plain save would leave them out), so that a save and a
            // read give them back instead of dropping them.
            if (replaceTransformsWithAmcValues) key(level, "REPLACE_TRANSFORMS_WITH_AMC_VALUES: true\n");
            if (replaceFrameOffsetWithAmcValue) key(level, "REPLACE_FRAME_OFFSET_WITH_AMC_VALUE: true\n");
            frameRate();
            break;
        case KindHtr:
            if (!path("HTR: ", htrFile, "Unable to write HTR entry.") ||
                !path("SKIN: ", skinFile, "Unable to write SKIN entry.") || !skinUnitsLine())
                return;
            frameRate();
            break;
        case KindBvh:
            if (skinUnits == int(SkeletonUnits)) {
                BtError("BVH animations can not have SKIN_UNITS set to SkeletonUnits.");
                out.setstate(std::ios::failbit);
                return;
            }
            if (!bvhFile.name.isNull()) {
                if (!path("BVH: ", bvhFile, "Unable to write BVH entry.")) return;
                // The reader takes Centimeters and Inches alone here.
                if (linearUnits != Centimeters && linearUnits != Inches) {
                    BtError("Invalid value for LINEAR_UNITS.");
                    out.setstate(std::ios::failbit);
                    return;
                }
                unitsLine("LINEAR_UNITS: ", BtOptional<int>(linearUnits));
                if (failed("Unable to write LINEAR_UNITS entry.")) return;
            }
            if (!path("SKIN: ", skinFile, "Unable to write SKIN entry.") || !skinUnitsLine()) return;
            frameRate();
            break;
        default:
            // No entry of the file gives another kind: it would read back as a native one.
            BtError("Invalid animation kind %d.", kind);
            out.setstate(std::ios::failbit);
            return;
    }
    if (!out) return;

    if (!audio.file.name.isNull()) {
        // The block's lines are taken one by one: a name of several lines goes into the
        // leaf form, which is read before the block and kept by it.
        // So does a name that needs more than its plain text on its line (a last "{" would
        // open a nested block, a last backslash join the next line).
        const char* name = audio.file.name.c_str();
        BtStr written;
        pathText(audio.file.name, written);
        bool oneLine = !std::strpbrk(name, "\r\n") &&
                       BtTagValueWriteForm(std::string_view(written.c_str(), static_cast<size_t>(written.length()))) ==
                           BtTagValueForm::AsIs;
        if (!oneLine) {
            key(level, "AUDIO: ");
            BaAnimWritePath(out, audio.file.name);
        }
        key(level, "AUDIO {\n");
        if (oneLine) {
            key(level + 1, "FILENAME: ");
            BaAnimWritePath(out, audio.file.name);
        }
        key(level + 1, audio.enabled ? "ENABLED: true\n" : "ENABLED: false\n");
        // An index outside the rate table has no name to write (the reader would give back
        // the default rate), and the table's lookups abort on the reserved index: refused
        // before any lookup.
        if (audio.timecodeRate < BtTimecodeRate23_976 || audio.timecodeRate > BtTimecodeRate60) {
            BtError("Invalid value for TIMECODE_RATE in AUDIO section.");
            out.setstate(std::ios::failbit);
            return;
        }
        BtStr rate = BtTimecodeRateName(audio.timecodeRate);
        if (audio.timecodeRate != BtTimecodeRate29_97) {
            key(level + 1, "TIMECODE_RATE: ");
            out << rate << '\n';
        }
        key(level, "}\n");
    }

    // The reader takes a stream's name and bodies without white space, refuses an empty
    // name and lets a second stream of a name replace the first: what it would change is
    // refused.
    for (int i = 0; i < timecodeStreams.count; ++i) {
        const BtTimecodeStream& s = timecodeStreams.data[i];
        if (!oneWord(s.name)) {
            BtError("The timecode stream name \"%s\" is not one word.", BtBriefQuote(s.name).c_str());
            out.setstate(std::ios::failbit);
            return;
        }
        for (int j = 0; j < i; ++j) {
            if (timecodeStreams.data[j].name == s.name) {
                BtError("Two timecode streams are named \"%s\".", s.name.c_str());
                out.setstate(std::ios::failbit);
                return;
            }
        }
        if (s.dropFrame < -1 || s.dropFrame > 1) {
            // Written as false, it would read back as 0.
            BtError("Invalid value \"%d\" for DROP_FRAME.", int(s.dropFrame));
            out.setstate(std::ios::failbit);
            return;
        }
        for (int b = 0; b < s.bodies.count; ++b) {
            if (!oneWord(s.bodies.data[b])) {
                BtError("The body name \"%s\" of timecode stream \"%s\" is not one word.",
                        BtBriefQuote(s.bodies.data[b]).c_str(), s.name.c_str());
                out.setstate(std::ios::failbit);
                return;
            }
        }
    }
    for (int i = 0; i < timecodeStreams.count; ++i) {
        const BtTimecodeStream& s = timecodeStreams.data[i];
        if (s.name == "master" && s.bodies.count == 0 && s.framesPerSecond == 30.0f && s.dropFrame == 0) continue;
        key(level, "TIMECODE_STREAM {\n");
        key(level + 1, "NAME: ");
        writeValueText(out, s.name);
        bool bodiesFitBlock = true;
        for (int b = 0; b < s.bodies.count; ++b) {
            const BtStr& body = s.bodies.data[b];
            int n = body.length();
            // A last backslash would join the next line (the closing brace, for the last
            // name); "{#" would open a nested block.
            if (n > 0 && (body[0] == '}' || body[0] == '#' || body[n - 1] == '{' || body[n - 1] == '\\' ||
                          std::strstr(body.c_str(), "{#")))
                bodiesFitBlock = false;
        }
        if (!bodiesFitBlock) {
            // A name that would close, open or comment out a line of the block goes into
            // the leaf form, which the reader takes as well.
            BtStr list("");
            for (int b = 0; b < s.bodies.count; ++b) list.append(b ? " " : "").append(s.bodies.data[b].c_str());
            key(level + 1, "BODIES: ");
            writeValueText(out, list);
        } else if (s.bodies.count > 0) {
            key(level + 1, "BODIES {\n");
            for (int b = 0; b < s.bodies.count; ++b) {
                key(level + 2, "");
                out << s.bodies.data[b] << '\n';
            }
            key(level + 1, "}\n");
        }
        key(level + 1, "FRAMES_PER_SECOND: ");
        if (s.framesPerSecond == 0.0f)
            out << "unknown";
        else
            BaAnimWriteFloat(out, s.framesPerSecond);
        out << '\n';
        key(level + 1, s.dropFrame == -1  ? "DROP_FRAME: unknown\n"
                       : s.dropFrame == 1 ? "DROP_FRAME: true\n"
                                          : "DROP_FRAME: false\n");
        key(level, "}\n");
    }

    for (const auto& sub : subAnimations) {
        if (!out) return;
        if (sub->ownPath.isNull()) {
            key(level, "ANIMATION {\n");
            sub->writeBodyText(out, level + 1, marks);
            key(level, "}\n");
        } else {
            key(level, "ANIMATION: ");
            BaAnimWritePath(out, sub->ownPath);
        }
    }
    if (!out) return;

    // The placement tags and the frame offset are parsed when a file is read: one the reader
    // would refuse is refused here.
    {
        BaMDErrorWatch watch;
        BtPoint scratch;
        translation(scratch);
        if (!watch.posted()) rotation(scratch);
        if (!watch.posted()) scale(scratch);
        if (!watch.posted()) animFrameOffsetValid(*this);
        if (watch.posted()) {
            out.setstate(std::ios::failbit);
            return;
        }
    }
    if (const BtTagNode* bad = unwritableTag(tags)) {
        BtError("The value of \"%s\" cannot be written so that it reads back.", BtBriefQuote(bad->key()).c_str());
        out.setstate(std::ios::failbit);
        return;
    }
    // A node with a value is written as that value alone: tags below it would be lost
    // without a word, so such a tree is refused.
    if (const BtTagNode* bad = valueWithTagsBelow(tags)) {
        BtError("The tag \"%s\" has a value and tags below it; the file can hold only one of them.",
                BtBriefQuote(bad->key()).c_str());
        out.setstate(std::ios::failbit);
        return;
    }
    // At this level the reader takes a leaf's keyword as a path into the tree and a block's
    // as a new node of that key: the n-th node of a key is written as a leaf under the key
    // with its index (K2 for the second K), and every block, an empty one too, under its
    // own key. Inside a block the tree's writer writes keys as they stand.
    BtTagWriter writer(out, level);
    const std::vector<BtTagNode>& children = tags.children();
    for (size_t i = 0; i < children.size(); ++i) {
        const BtTagNode& child = children[i];
        const BtStr& k = child.key();
        if (isTableKeyword(k)) {
            BtError("The tag \"%s\" cannot be written: the animation file reads it as an entry of its own.",
                    BtBriefQuote(k).c_str());
            out.setstate(std::ios::failbit);
            return;
        }
        if (child.value().isNull()) {
            // A dot would make a path of the block's keyword.
            if (k.isNull() || std::memchr(k.c_str(), '.', static_cast<size_t>(k.length()))) {
                BtError("The key \"%s\" cannot be written so that it reads back.", BtBriefQuote(k).c_str());
                out.setstate(std::ios::failbit);
                return;
            }
            child.write(writer);
            if (!out) return;
            continue;
        }
        int nth = 1;
        for (size_t j = 0; j < i; ++j) nth += children[j].key() == k;
        BtStr keyword;
        if (!indexedKeyword(k, nth, keyword) ||
            std::string_view(child.value().c_str(), static_cast<size_t>(child.value().length()))
                    .find_first_not_of('\n') == std::string_view::npos) {
            // No keyword names this node, or its value (empty) would remove it.
            BtError("The key \"%s\" cannot be written so that it reads back.", BtBriefQuote(k).c_str());
            out.setstate(std::ios::failbit);
            return;
        }
        writer.writeValue(keyword, child.value().c_str());
        if (!out) return;
    }
}

namespace {

bool saveTo(const BaAnimData& anim, const char* path, const char* createMessage) {
    BtFileReplacer file;
    if (!file.open(path)) {
        BtError(createMessage, path);
        return false;
    }
    BaMDErrorWatch watch;
    anim.write(file.stream());
    if (watch.posted()) {
        file.discard();
        return false;
    }
    return file.commit();
}

}  // namespace

bool BaAnimData::save(const char* path) {
    if (!saveTo(*this, path ? path : "", "Unable to create '%s'.")) return false;
    setModified(false);
    return true;
}

bool BaAnimData::save(const BtStr& path) {
    if (!saveTo(*this, path.c_str(), "Unable to create \"%s\".")) return false;
    setModified(false);
    return true;
}
