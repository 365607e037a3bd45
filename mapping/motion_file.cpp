// Motion files: header, load and save, prediction files, path helpers.
#include "mapping/motion_file.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "mapping/binary_record.h"
#include "mapping/motion_body.h"
#include "mapping/sys_var_limits.h"
#include "mapping/text_scan.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/data_file_header.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"

const char* const BaMotionTextFileId = "Zan System Variable File";
const char* const BaMotionBinaryFileId = "Zan System Variable File Binary";
const char* const BaMotionPredictionFileId = "Zan System Variable Prediction File";

namespace {

constexpr int kHeaderLineMax = 80;

// What a header check does with a file whose first line is no identifier of the kinds it
// checks for (an empty file, a longer line, another text): a read reports it; a predicate
// answers no without a word, as such a file is simply of another kind.
enum class OtherKind { Report, Quiet };

// The identifier line: at most 80 characters and the line end. False with "Error reading
// file." when it cannot be read or is longer (quietly for OtherKind::Quiet).
bool readIdLine(BaTextScan& scan, std::string& line, OtherKind otherKind) {
    line.clear();
    if (scan.atEnd()) {
        scan.get();
        scan.fail();
        if (otherKind == OtherKind::Report) BtError("Error reading file.");
        return false;
    }
    for (;;) {
        int c = scan.get();
        if (c == BaTextScan::kEnd || c == '\n') return true;
        if (static_cast<int>(line.size()) == kHeaderLineMax) {
            scan.fail();
            if (otherKind == OtherKind::Report) {
                // A whole text whose lines end in a carriage return alone is named so.
                BtPostDataFileStorage(line, BtGlobalMessages);
                BtError("Error reading file.");
            }
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

// After a quiet header check said no: a stream that could not be read is a failure all the
// same, and is reported.
void reportUnreadable(const std::istream& in) {
    if (in.bad()) BtError("Error reading file.");
}

// The version line's "v" and number; for a binary file also the line end after it.
bool readVersion(BaTextScan& scan, bool binary, float* version) {
    double v = 0.0;
    if (!scan.skip(1) || !scan.readDouble(&v)) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    if (binary) scan.get();
    if (std::floor(v) != std::floor(static_cast<double>(BaMotionFileVersion))) {
        BtError("Unsupported datafile version %.2f.  Application uses version %.2f.", v,
                static_cast<double>(BaMotionFileVersion));
        return false;
    }
    *version = static_cast<float>(v);
    return true;
}

bool readPredictionHeader(std::istream& in, OtherKind otherKind) {
    BaTextScan scan(in);
    std::string line;
    if (!readIdLine(scan, line, otherKind)) return false;
    // Compared as the line shows (an editor's byte-order mark and carriage return are no
    // part of it); a text stored otherwise is named rather than read.
    const std::string_view id(BaMotionPredictionFileId);
    const bool otherStorage = otherKind == OtherKind::Report ? BtPostDataFileStorage(line, BtGlobalMessages)
                                                             : BtDataFileStorageProblem(line) != nullptr;
    if (otherStorage || BtDataFileIdLineShown(line).substr(0, id.size()) != id) {
        if (otherKind == OtherKind::Report) BtError("Invalid datafile header id.");
        return false;
    }
    float version = 0.0f;
    return readVersion(scan, false, &version);
}

// Reads what is left of a decompressed file, so that its decompressor can finish.
void drainCompressed(BtCompIFStream& in) {
    if (!in.isCompressed()) return;
    in.clear();
    char buf[1024];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    }
}

void postInvalidHeader(const char* kindName) {
    BtError("Unable to validate datafile header.");
    BtError("%s", kindName);
}

// Walks the frame ids of a motion file whose header was read: visit(id) returns false to
// stop. False after an error (posted).
template <class Visit>
bool scanFrameIds(std::istream& in, int fileKind, bool checkCount, Visit visit) {
    int count = 0;
    int vars = 0;
    uint32_t recordSize = 0;
    if (fileKind == BaMotion::kBinaryFile) {
        if (!BaReadBinaryCounts(in, &count, &vars)) return false;
    } else {
        BaTextScan scan(in);
        if (!BaReadTextCounts(scan, &count, &vars)) return false;
    }
    if (checkCount && (count < 0 || count > BaMaxFrameCount)) {
        BtError("Invalid number of frames (%d) in the motion.", count);
        return false;
    }
    if (fileKind == BaMotion::kBinaryFile) {
        std::vector<unsigned char> chunk;
        BaChunkRead r = BaReadChunk(in, chunk);
        if (r != BaChunkRead::Ok) {
            if (r == BaChunkRead::NoLength) BtError("Unexpected end of file.");
            return false;
        }
        if (chunk.size() < 5) {
            BtError(chunk.empty() ? "Unable to read existence of timecode." : "Unable to read frame size.");
            return false;
        }
        recordSize = BaReadU32(chunk.data() + 1);
        std::vector<unsigned char> record;
        for (int i = 0; i < count; ++i) {
            if (recordSize > 0x7fffffffu || !BaReadRecordBytes(in, record, recordSize)) {
                BtError("Error reading %lld bytes.", static_cast<long long>(recordSize));
                return false;
            }
            if (recordSize < 4) {
                BtError("Unable to read frame id.");
                return false;
            }
            if (!visit(static_cast<int>(static_cast<int32_t>(BaReadU32(record.data()))))) return true;
        }
        return true;
    }
    BaTextScan scan(in);
    for (int i = 0; i < count; ++i) {
        int id = 0;
        // A carriage return left from the line before (CR LF line ends) is its line end's.
        if (scan.peek() == '\r') scan.get();
        if (!scan.skip(19) || !scan.readInt(&id)) {
            BtError("Unable to read frame number.");
            return false;
        }
        // The rest of the id line, the tag line and one line per value.
        for (int64_t line = 0; line < int64_t(vars) + 2; ++line) {
            if (!scan.skipLine()) {
                BtError("File read error.");
                return false;
            }
        }
        if (!visit(id)) return true;
    }
    return true;
}

// The motion header; *otherKind (when given) tells a file that is of another kind, for
// which nothing was posted under OtherKind::Quiet.
bool readMotionHeader(std::istream& in, float* version, int* fileKind, OtherKind quiet, bool* otherKind) {
    if (fileKind) *fileKind = 0;
    if (otherKind) *otherKind = false;
    BaTextScan scan(in);
    std::string line;
    int kind = 0;
    if (readIdLine(scan, line, quiet)) {
        // The identifier as the line shows it: an editor's byte-order mark and carriage
        // return are no part of it.
        const std::string_view shown = BtDataFileIdLineShown(line);
        if (shown == BaMotionBinaryFileId && shown.size() < std::string_view(line).size() && line.back() == '\r') {
            // Line ends turned into carriage returns and line feeds change the binary records
            // too, which no longer read.
            if (quiet == OtherKind::Report)
                BtError(
                    "The binary motion file's line ends were changed to carriage returns and line feeds, which "
                    "damages its binary records: it is not read.");
        } else if (shown == BaMotionBinaryFileId) {
            kind = BaMotion::kBinaryFile;
        } else if (shown == BaMotionTextFileId) {
            kind = BaMotion::kTextFile;
        } else if (quiet == OtherKind::Report) {
            BtPostDataFileStorage(line, BtGlobalMessages);
            BtError("Invalid datafile header id.");
        }
    }
    if (kind == 0) {
        if (otherKind) *otherKind = quiet == OtherKind::Quiet;
        return false;
    }
    float v = 0.0f;
    if (!readVersion(scan, kind == BaMotion::kBinaryFile, &v)) return false;
    if (version) *version = v;
    if (fileKind) *fileKind = kind;
    return true;
}

// scanFrameIds over the file at path, opened and its header checked first. With
// OtherKind::Quiet a readable file of another kind ends the scan without a word.
template <class Visit>
bool scanFileFrameIds(const char* path, bool checkCount, OtherKind quiet, Visit visit) {
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError(BtStr("Unable to open file '") + path + "'.");
        return false;
    }
    int kind = 0;
    bool ok = false;
    bool otherKind = false;
    if (readMotionHeader(in, nullptr, &kind, quiet, &otherKind))
        ok = scanFrameIds(in, kind, checkCount, visit);
    else if (otherKind)
        reportUnreadable(in);
    else
        postInvalidHeader("Invalid Zan System Variable File.");
    drainCompressed(in);
    in.close();
    return ok;
}

}  // namespace

bool BaMotionReadHeader(std::istream& in, float* version, int* fileKind) {
    return readMotionHeader(in, version, fileKind, OtherKind::Report, nullptr);
}

namespace {

// The frames a read into a full motion held, taken out of it and kept whole until the read
// has used up its stream, then deleted.
struct HeldMotionFrames {
    std::vector<BaFrame*> frames;
    explicit HeldMotionFrames(BtDArray<BaFrame*>& from) : frames(from.data, from.data + from.count) { from.clear(); }
    HeldMotionFrames(const HeldMotionFrames&) = delete;
    HeldMotionFrames& operator=(const HeldMotionFrames&) = delete;
    ~HeldMotionFrames() {
        for (BaFrame* f : frames) delete f;
    }
};

}  // namespace

bool BaMotion::read(std::istream& in) {
    float version = 0.0f;
    // The kind is taken only from a header that was accepted: a refused file leaves the
    // motion's frames, and so the kind they are saved in, as they were.
    int kind = 0;
    if (!BaMotionReadHeader(in, &version, &kind)) {
        postInvalidHeader("Not a valid Zan System Variable File.");
        return false;
    }
    fileKind = kind;
    // The stream may read a text the motion holds in place (a BtISStream over a frame's tag
    // value or a property), which the read empties or replaces while the stream is still to
    // be read: the old frames and properties live on until it is read.
    const HeldMotionFrames heldFrames(frames);
    const BaMotionProperties heldProperties(properties);
    return fileKind == kBinaryFile ? readBinaryBody(in) : readTextBody(in);
}

bool BaMotionLoad(BaMotion& motion, const char* pathArg) {
    // The path may be text the motion holds (a frame's tag value), which the read clears.
    const BtStr pathCopy(pathArg);
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    // The load judges only its own errors: one the caller left pending fails no good file.
    const BtMessageScope scope;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (BtHasGlobalError()) return false;
    if (in.fail()) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    // The file is read into a motion of its own and handed over only when the whole of it
    // read: a file that fails part-way, or a cancel, leaves the motion it was loaded into
    // as it was rather than emptied. Kind and properties start as the motion's, as the
    // reader leaves them where the file does not set them.
    BaMotion loaded;
    loaded.fileKind = motion.fileKind;
    loaded.properties = motion.properties;
    bool ok = loaded.read(in);
    if (!ok || BtHasGlobalError()) {
        BtError("Unable to read file '%s'.", path);
        ok = false;
    } else {
        motion.clear();
        for (int i = 0; i < loaded.frames.count; ++i) motion.frames.append(loaded.frames.data[i]);
        loaded.frames.setCount(0);  // the frames are the motion's now
        motion.numSysVars = loaded.numSysVars;
        motion.fileKind = loaded.fileKind;
        motion.properties = std::move(loaded.properties);
    }
    drainCompressed(in);
    if (!in.close()) ok = false;
    return ok;
}

bool BaMotionWriteHeader(std::ostream& out, int fileKind, BtMessageList& list) {
    // The file's lines have no fields: a width the caller left on the stream pads none.
    out.width(0);
    out << (fileKind == BaMotion::kTextFile ? BaMotionTextFileId : BaMotionBinaryFileId) << '\n';
    if (out.fail()) {
        list.addError("Unable to write data file id.");
        return false;
    }
    // The frame records after the header are written left-adjusted; the flags stay.
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    out.setf(std::ios_base::left, std::ios_base::adjustfield);
    out << "v1.00\n";
    if (out.fail()) {
        list.addError("Unable to write data file version.");
        return false;
    }
    return true;
}

bool BaMotionWrite(const BaMotion& motion, std::ostream& out, BtMessageList& list) {
    if (!BaMotionCheckWritable(motion, motion.fileKind, list)) {
        out.setstate(std::ios_base::failbit);  // refused: a caller testing the stream sees it too
        return false;
    }
    if (!BaMotionWriteHeader(out, motion.fileKind, list)) return false;
    if (motion.fileKind == BaMotion::kTextFile) return BaMotionWriteTextBody(motion, out, list);
    return BaMotionWriteBinaryBody(motion, out, list);
}

bool BaMotionSave(const BaMotion& motion, const char* path, BtMessageList& list) {
    // No path names no file: refused before the checks below read the name.
    if (!path) {
        list.addError("Unable to save file \"%s\".", "");
        return false;
    }
    if (!BtCheckWritable(path, list)) return false;
    // Checked before the target is touched, so a refused motion leaves no file behind.
    if (!BaMotionCheckWritable(motion, motion.fileKind, list)) return false;
    BtFileReplacer out;
    if (!out.open(path, list)) {
        list.addError("Unable to save file \"%s\".", path);
        return false;
    }
    if (!BaMotionWrite(motion, out.stream(), list)) {
        out.discard();
        return false;
    }
    return out.commit();
}

bool BaMotionReadPrediction(BaMotion& motion, std::istream& in) {
    if (!readPredictionHeader(in, OtherKind::Report)) {
        postInvalidHeader("Not a valid Zan System Variable Prediction File.");
        return false;
    }
    // The frame is read before the motion is emptied, so that a file whose frame fails
    // leaves the motion's frames as they were.
    BaFrame* frame = new BaFrame;
    if (!frame->readTextUncounted(in)) {
        BtError("Unable to read frame.");
        delete frame;
        return false;
    }
    motion.clear();
    motion.numSysVars = frame->count;
    motion.adoptFrame(frame);
    return true;
}

bool BaMotionLoadPrediction(BaMotion& motion, const char* pathArg) {
    // The path may be text the motion holds (a frame's tag value), which the read clears.
    const BtStr pathCopy(pathArg);
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    bool ok = BaMotionReadPrediction(motion, in);
    drainCompressed(in);
    if (!in.close()) ok = false;
    return ok;
}

bool BaMotionIsPredictionFile(const char* path) {
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    // A file of another kind is a no, without a word: the caller goes on to load it as
    // what it is. A prediction file whose version is refused is reported.
    const bool ok = readPredictionHeader(in, OtherKind::Quiet);
    if (!ok) reportUnreadable(in);
    drainCompressed(in);
    in.close();
    return ok;
}

bool BaMotionReadFileHeader(const char* path, float* version, int* fileKind) {
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    float v = 0.0f;
    int kind = 0;
    bool ok = BaMotionReadHeader(in, &v, &kind);
    drainCompressed(in);
    in.close();
    if (ok) {
        if (version) *version = v;
        if (fileKind) *fileKind = kind;
    }
    return ok;
}

bool BaMotionReadFileCounts(const char* path, int* numFrames, int* numSysVars) {
    if (!BtFileExists(BtStr(path), true)) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open file '%s'.", path);
        return false;
    }
    int kind = 0;
    bool ok = false;
    if (!BaMotionReadHeader(in, nullptr, &kind)) {
        postInvalidHeader("Not a valid Zan System Variable File.");
        BtError("Unable to read file '%s'.", path);
    } else if (kind == BaMotion::kBinaryFile) {
        ok = BaReadBinaryCounts(in, numFrames, numSysVars);
    } else {
        BaTextScan scan(in);
        ok = BaReadTextCounts(scan, numFrames, numSysVars);
    }
    drainCompressed(in);
    in.close();
    return ok;
}

bool BaMotionReadFrameIds(const char* path, BtArray<int>& frameIds) {
    // The array holds the ids the file gave, in file order, rather than being sized by the
    // file's frame count first and left with zeros after a failure: the count is outside
    // input (a short file may claim millions of frames), and a 0 would stand for a frame
    // id that no file holds. The false result tells the caller the list is short.
    frameIds.setCount(0);
    return scanFileFrameIds(path, true, OtherKind::Report, [&](int id) {
        frameIds.append(id);
        return true;
    });
}

bool BaMotionFileHasFrame(const char* path, int frameId) {
    bool found = false;
    // Asked of any file: one of another kind holds no frame, and that is no failure.
    scanFileFrameIds(path, false, OtherKind::Quiet, [&](int id) {
        found = id == frameId;
        return id < frameId;
    });
    return found;
}

std::ostream& operator<<(std::ostream& out, const BaMotion& motion) {
    for (int i = 0; i < motion.frames.count; ++i) {
        motion.frames.data[i]->writeText(out, BtGlobalMessages);
        out << '\n';
    }
    return out;
}
