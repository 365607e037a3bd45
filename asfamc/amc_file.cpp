// Reading and writing whole AMC texts and files.
#include "asfamc/amc_file.h"

#include <sys/stat.h>

#include <climits>
#include <istream>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "asfamc/amc_header_io.h"
#include "asfamc/amc_reference.h"
#include "asfamc/amc_sample_text.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/str_util.h"

namespace {

// Sample numbers seen so far. Numbers usually rise, which needs no set; the set is built
// only once a number does not.
class NumberSet {
public:
    // False when the number was seen before.
    bool insert(int number, const BtDArray<BaAMCSample>& samples, int kept) {
        if (!m_useSet) {
            if (kept == 0 || number > m_max) {
                m_max = number;
                return true;
            }
            m_useSet = true;
            m_set.reserve(static_cast<size_t>(kept) * 2);
            for (int i = 0; i < kept; ++i) m_set.insert(samples.data[i].number);
        }
        return m_set.insert(number).second;
    }

private:
    bool m_useSet = false;
    int m_max = 0;
    std::unordered_set<int> m_set;
};

// Whether a message was posted on `list` since `before` and the newest is an error.
bool postedError(const BtMessageList& list, const BtMessage* before) {
    return list.head() != before && BtHasError(list);
}

// A copy of a sample named by `table`: for a sample of the motion that points at another
// table. Its groups' values are copied, none of its names read.
BaAMCSample attachedCopy(const BaAMCSample& sample, const BaAMCDOFGroupNames& table) {
    BaAMCSample copy(sample);
    copy.attachNames(table);
    return copy;
}

// Whether the group whose line ended the input unended (-1: none) holds as many values as
// in the first sample; posts the error of a line cut half-way.
bool lastLineWhole(const BaAMCSample& sample, const BaAMCSample& first, const BaAMCDOFGroupNames& names, int group) {
    if (group < 0 || group >= first.groups.count || group >= sample.groups.count) return true;
    const int have = sample.groups.data[group].values.count;
    const int want = first.groups.data[group].values.count;
    if (have >= want) return true;
    const size_t at = static_cast<size_t>(group);
    BtError("The input ends inside sample %d, in the line of \"%s\", which holds %d values where sample %d holds %d: "
            "the file is cut short.",
            sample.number, at < names.names.size() ? BtBriefQuote(names.names[at]).c_str() : "", have, first.number,
            want);
    return false;
}

// The motion's text, refused (an error on messages, the stream failed) when it would not
// read back.
void writeMotionText(const BaAMCMotion& m, std::ostream& out, BtMessageList& messages) {
    const BtMessage* before = messages.head();
    // The names and values are checked before anything is written, so that a refusal
    // leaves the stream failed and holding nothing of the motion.
    if (m.samples.count > 0) {
        std::set<BtStr> seen;
        for (const BtStr& n : m.groupNames.names) {
            BtStr key = n;
            key.toUpper();
            if (!BaAMCGroupNameReadsBack(n) || !seen.insert(key).second) {
                messages.addError("Unable to write the group name \"%s\".", n.c_str());
                out.setstate(std::ios_base::failbit);
                return;
            }
        }
    }
    m.checkValues(messages);
    {
        BaAMCSampleWriter check(m, messages);
        for (int i = 0; i < m.samples.count && !postedError(messages, before); ++i)
            check.checkTimecodes(m.samples.data[i]);
    }
    for (int i = 1; i < m.samples.count && !postedError(messages, before); ++i)
        if (m.samples.data[i].groups.count != m.samples.data[i - 1].groups.count)
            messages.addError(
                "The number of skeleton nodes in sample %d differs from the number of skeleton nodes in previous "
                "samples.",
                m.samples.data[i].number);
    // Numbers the reader refuses, with its own words.
    {
        NumberSet numbers;
        for (int i = 0; i < m.samples.count && !postedError(messages, before); ++i) {
            const int n = m.samples.data[i].number;
            if (n < 1)
                messages.addError("Invalid sample number \"%d\". Sample numbers cannot be less than 1.", n);
            else if (!numbers.insert(n, m.samples, i))
                messages.addError("Sample %d specified more than once.", n);
        }
    }
    if (postedError(messages, before)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    m.BaAMCHeader::write(out, messages);
    if (postedError(messages, before)) return;
    BaAMCSampleWriter writer(m, messages);
    std::string text;
    text.reserve(1 << 17);
    auto flush = [&]() {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
        if (out.fail()) {
            messages.addError("Unable to write sample.");
            return false;
        }
        return true;
    };
    for (int i = 0; i < m.samples.count; ++i) {
        const BaAMCSample& s = m.samples.data[i];
        // A refusal leaves the stream failed as well as reported. A sample that points at
        // another motion's table (which may be gone) is written under this motion's own,
        // which names every sample of it.
        if (s.groupNames != &m.groupNames ? !writer.append(text, attachedCopy(s, m.groupNames))
                                          : !writer.append(text, s)) {
            flush();
            // On the given list, where the writers report every other failure: on the global
            // list it would pass unseen by a caller that tests the list it gave.
            messages.addError("Unable to write sample.");
            out.setstate(std::ios_base::failbit);
            return;
        }
        if (i > 0 && s.groups.count != m.samples.data[i - 1].groups.count) {
            flush();
            messages.addError(
                "The number of skeleton nodes in sample %d differs from the number of skeleton nodes in previous "
                "samples.",
                s.number);
            out.setstate(std::ios_base::failbit);
            return;
        }
        if (text.size() >= (1 << 16) && !flush()) return;
    }
    flush();
}

// What a version 1.1 text has no place for (it holds the samples per second, the data format,
// the angle unit, the :asf-scale sections and the samples' values and meta tags): the
// header's other parts and the samples' timecodes. Empty when the motion holds none of them,
// or is of another version.
std::string version11LeftOut(const BaAMCMotion& m) {
    if (m.version != 1.1f) return std::string();
    std::vector<std::string> parts;
    auto count = [&parts](size_t n, const char* what) {
        if (n > 0) parts.push_back(std::to_string(n) + " " + what);
    };
    if (!m.name.isNull()) parts.push_back("the name");
    if (!m.documentation.isNull()) parts.push_back("the documentation");
    if (!m.asfPath.isNull()) parts.push_back("the :asf path");
    if (!m.asfReferenceText.isNull()) parts.push_back("the embedded reference skeleton");
    if (m.sampleOffset != 0) parts.push_back("the sample offset");
    if (m.frameRate > 0) parts.push_back("the frame range");
    // The header's own units; those a reference skeleton lends are the skeleton's to keep.
    if (m.units.mass.code != 0 || m.units.length.code != 0) parts.push_back("the mass and length units");
    count(m.timecodeSpecs.size(), "timecode specifications");
    count(m.scales.size(), ":scale entries");
    count(m.rotateOffsets.size(), ":rotate-offset entries");
    count(m.translateOffsets.size(), ":translate-offset entries");
    count(m.constants.size(), "constants");
    count(m.constantOverrides.size(), "constant overrides");
    size_t timed = 0;
    for (int i = 0; i < m.samples.count; ++i) timed += !m.samples.data[i].timecodes.empty();
    if (timed > 0) parts.push_back("the timecodes of " + std::to_string(timed) + " samples");
    if (parts.empty()) return std::string();
    std::string list;
    for (size_t k = 0; k < parts.size(); ++k) list += (k == 0 ? "" : k + 1 == parts.size() ? " and " : ", ") + parts[k];
    return "The output holds no parts of an AMC header beyond version 1.1: " + list + " of the input are left out.";
}

}  // namespace

namespace {

// Reads the rest of the input and drops it, so that a decompressor feeding it can finish.
void drainInput(std::istream& in) {
    in.clear();
    char sink[1024];
    while (in.read(sink, sizeof sink) || in.gcount() == static_cast<std::streamsize>(sizeof sink)) {
    }
}

// The read of BaAMCMotion::read; with `drain`, the rest of the input is read and dropped
// before the motion read takes m's place, as the stream may read a text m holds in place.
void readMotion(BaAMCMotion& m, std::istream& in, const BtStr& directory, int maxSamples, float dropFraction,
                bool drain) {
    BaAMCHeader scratch;
    if (!BaAMCReadHeader(in, &scratch, directory, false)) {
        BtError("Unable to read AMC header.");
        return;
    }
    // The samples and their names are read apart and take the motion's place only once
    // every sample is read: a read that fails or is canceled part-way leaves the motion,
    // and every sample and group a caller holds of it, as it was.
    BtDArray<BaAMCSample> got;
    BaAMCDOFGroupNames names;
    BaAMCSampleReader reader(in, scratch);
    int kept = 0;
    long long consumed = 0;
    int next = INT_MIN;
    bool adjusted = false;
    NumberSet seen;
    // Computed in double from the single-precision fraction, so that long motions drop
    // evenly: the kept count stays within one of keep x count.
    const double keep = 1.0 - static_cast<double>(dropFraction);
    bool failed = false;
    // The samples read while the names table was still empty: the one that filled it
    // read its groups before their names had their final place.
    int lastFirst = -1;
    for (;;) {
        if (kept >= got.count) {
            // Geometric growth: the array doubles its capacity.
            got.setCount(kept + 1);
        }
        if (names.count() == 0) lastFirst = kept;
        bool atEnd = false;
        if (!reader.read(got.data[kept], names, &adjusted, next, &next, &atEnd)) {
            BtError("Unable to read sample.");
            failed = true;
            break;
        }
        if (atEnd) break;
        int number = got.data[kept].number;
        if (!seen.insert(number, got, kept)) {
            BtError("Sample %d specified more than once.", number);
            failed = true;
            break;
        }
        ++kept;
        // The input may end right after the number of the next sample (its line without a
        // line end): that sample is still read, as it is when its line has one, rather than
        // dropped without a word.
        const bool ended = in.eof() && next == 0;
        // A file cut short (or still being written) may end in the middle of a group line:
        // a last line without its line end that holds fewer values than the first sample
        // gives that group is such a cut, refused rather than taken as whole.
        if (ended && kept >= 2 && !lastLineWhole(got.data[kept - 1], got.data[0], names, reader.unendedGroup())) {
            failed = true;
            break;
        }
        if (ended || (maxSamples != 0 && kept == maxSamples)) break;
        if (kept % 20 == 0 && BtCheckCanceled()) {
            failed = true;
            break;
        }
        ++consumed;
        bool skippedToEnd = false;
        while (keep * static_cast<double>(consumed) < static_cast<double>(kept)) {
            if (!reader.skip(next, &next)) {
                BtError("Unable to skip sample.");
                failed = true;
                break;
            }
            ++consumed;
            if (in.eof() && next == 0) {
                skippedToEnd = true;
                break;
            }
        }
        if (failed || skippedToEnd) break;
    }
    if (failed) return;
    got.setCount(kept);
    // The reference check runs on the read motion before it takes this one's place: a file
    // it refuses leaves the motion as it was, like any other failed read.
    BaAMCMotion loaded;
    loaded.BaAMCHeader::operator=(scratch);
    // Swapping moves no name: the groups keep pointing at the names they were read with.
    loaded.groupNames.names.swap(names.names);
    loaded.groupNames.index.swap(names.index);
    BaAMCSwapArrays(loaded.samples, got);
    // Later samples point at their names already (the reader sets them once the table is
    // complete), so only their table pointer is set: their groups stay untouched, which
    // spares a cache miss per sample.
    for (int i = 0; i <= lastFirst && i < loaded.samples.count; ++i) loaded.samples.data[i].attachNames(loaded.groupNames);
    if (adjusted) BtWarning("Timecode sample values were adjusted to conform to their specification's frame rates.");
    if (loaded.dataFormat == BaAMCMotion::FullySpecifiedByChannel) {
        const BaMDErrorWatch checked;
        for (int i = lastFirst + 1; i < loaded.samples.count; ++i) loaded.samples.data[i].groupNames = &loaded.groupNames;
        if (loaded.referenceSkeleton)
            BaAMCCheckReference(loaded, *loaded.referenceSkeleton, false);
        else if (loaded.asfSkeleton)
            BaAMCCheckReference(loaded, *loaded.asfSkeleton, true);
        if (checked.posted()) return;
    }
    if (drain) drainInput(in);
    m.clear();
    m.BaAMCHeader::operator=(loaded);
    m.groupNames.names.swap(loaded.groupNames.names);
    m.groupNames.index.swap(loaded.groupNames.index);
    BaAMCSwapArrays(m.samples, loaded.samples);
    for (int i = 0; i < m.samples.count; ++i) m.samples.data[i].groupNames = &m.groupNames;
    std::set<BtStr> changed;
    if (BaAMCFixTimecodeDropFrame(m, changed)) {
        BtWarning("Incorrect drop frame indicator in timecode value.");
        BtStr text("Improper timecode values were modified for the following timecode specs:");
        for (const BtStr& n : changed) {
            text.append(" ");
            text.append(n.c_str());
        }
        BtWarning(text);
    }
}

}  // namespace

void BaAMCMotion::read(std::istream& in, const BtStr& directory, int maxSamples, float dropFraction) {
    readMotion(*this, in, directory, maxSamples, dropFraction, false);
}

void BaAMCMotion::readFirstSample(std::istream& in, const BtStr& directory) {
    // The input is drained before the sample read takes this motion's place (and after a
    // read that failed, which leaves the motion as it was).
    readMotion(*this, in, directory, 1, 0.0f, true);
    drainInput(in);
}

void BaAMCMotion::write(std::ostream& out, BtMessageList& messages) const {
    const BtMessage* before = messages.head();
    writeMotionText(*this, out, messages);
    // Only a written text has lost anything.
    const std::string leftOut = version11LeftOut(*this);
    if (!leftOut.empty() && !postedError(messages, before) && out) messages.addWarning(BtStr(leftOut.c_str()));
}

void BaAMCMotion::checkValues(BtMessageList& messages) const {
    const BtMessage* before = messages.head();
    for (int i = 0; i < samples.count; ++i) {
        const BaAMCSample& s = samples.data[i];
        if (s.groupNames != &groupNames)
            attachedCopy(s, groupNames).checkValues(*this, messages);
        else
            s.checkValues(*this, messages);
        if (postedError(messages, before)) return;
    }
}

void BaAMCLoad(BaAMCMotion& motion, const char* pathText, float dropFraction) {
    // A copy: the path may be a text of the motion, which the read replaces.
    const BtStr pathCopy(pathText);
    const char* path = pathText ? pathCopy.c_str() : nullptr;
    // Only errors posted during this load count, not one the caller left on the global list.
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (watch.posted()) return;
    if (in.fail()) {
        BtError("Unable to open \"%s\".", path);
        return;
    }
    BtStr dir = BaAMCFileDirectory(path);
    if (!dir.isNull()) motion.read(in, dir, dropFraction);
    in.close();
    if (watch.posted()) BtError("Unable to read \"%s\".", path);
}

void BaAMCLoadFirstSample(BaAMCMotion& motion, const char* pathText) {
    const BtStr pathCopy(pathText);  // as for BaAMCLoad
    const char* path = pathText ? pathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open '%s'.", path);
        return;
    }
    BtStr dir = BaAMCFileDirectory(path);
    if (!dir.isNull()) motion.readFirstSample(in, dir);
    in.close();
    if (watch.posted()) BtError("Unable to read '%s'.", path);
}

void BaAMCSave(const BaAMCMotion& motion, const char* path, BtMessageList& messages) {
    const BtMessage* before = messages.head();
    if (!BtCheckWritable(path, messages)) return;
    motion.checkValues(messages);
    if (postedError(messages, before)) {
        struct stat st;
        if (stat(path, &st) == 0)
            messages.addError(
                "The AMC data one or more invalid floating point values, save aborted.  The existing "
                "file \"%s\" has not be overwritten.",
                path);
        else
            messages.addError("The AMC data has one or more invalid floating point values, save aborted.");
        return;
    }
    // Every sample is checked before anything is written, so a refused save leaves the
    // file as it was.
    for (int i = 1; i < motion.samples.count; ++i) {
        if (motion.samples.data[i].groups.count != motion.samples.data[i - 1].groups.count) {
            messages.addError(
                "The number of skeleton nodes in sample %d differs from the number of skeleton nodes in previous "
                "samples.",
                motion.samples.data[i].number);
            messages.addError("Unable to write \"%s\".", path);
            return;
        }
    }
    BtFileReplacer out;
    if (!out.open(path, messages)) {
        messages.addError("Unable to create \"%s\".", path);
        return;
    }
    writeMotionText(motion, out.stream(), messages);
    if (postedError(messages, before) || !out.commit()) {
        out.discard();
        messages.addError("Unable to write \"%s\".", path);
        return;
    }
    // Only a written file has lost anything.
    const std::string leftOut = version11LeftOut(motion);
    if (!leftOut.empty()) messages.addWarning(BtStr(leftOut.c_str()));
}
