// The AMC motion object: copying, samples, names and the edits by sample number.
#include "asfamc/amc_motion.h"

#include <algorithm>
#include <functional>

#include "toolkit/message_list.h"

BaAMCMotion::BaAMCMotion(const BaAMCMotion& o) : BaAMCHeader(o), groupNames(o.groupNames), samples(o.samples) {
    attachAll();
}

BaAMCMotion& BaAMCMotion::operator=(const BaAMCMotion& o) {
    if (this == &o) return *this;
    clear();
    BaAMCHeader::operator=(o);
    groupNames = o.groupNames;
    samples = o.samples;
    attachAll();
    return *this;
}

void BaAMCMotion::clear() {
    BaAMCHeader::clear();
    groupNames.names.clear();
    groupNames.index.clear();
    samples.clear();
}

void BaAMCMotion::attachAll() {
    for (int i = 0; i < samples.count; ++i) samples.data[i].attachNames(groupNames);
}

void BaAMCMotion::setSamples(const BtDArray<BaAMCSample>& list) {
    samples = list;
    // Attached also to an empty table: samples taken from another motion would otherwise
    // keep pointing at that motion's table, and read it once that motion is gone.
    attachAll();
}

BaAMCSample* BaAMCMotion::appendSample(int number) {
    BaAMCSample s;
    s.number = number;
    s.setGroupCount(groupNames.count());
    samples.append(s);
    BaAMCSample* p = &samples.data[samples.count - 1];
    p->attachNames(groupNames);
    return p;
}

// Attached also to an empty table: the groups' names pointed into the table's old names.
void BaAMCMotion::setGroupNames(const std::vector<BtStr>& names) {
    groupNames.set(names);
    attachAll();
}

void BaAMCMotion::setGroupNames(const BtList<BtStr>& names) {
    groupNames.set(names);
    attachAll();
}

void BaAMCMotion::setGroupNames(const BtArray<BtStr>& names) {
    setGroupNames(std::vector<BtStr>(names.data, names.data + names.count));
}

void BaAMCMotion::rename(const BtAffixRule& rule) {
    if (rule.oldPrefix == rule.newPrefix && rule.oldSuffix == rule.newSuffix) return;
    for (BtStr& n : groupNames.names) n = rule.apply(n);
    groupNames.reindex();
    BaAMCHeader::rename(rule);
    // Constants and overrides name the same roots and bones as the groups.
    for (std::vector<BaAMCConstant*>* v : {&constants, &constantOverrides})
        for (BaAMCConstant* c : *v)
            if (!c->bone.isNull()) c->bone = rule.apply(c->bone);
}

void BaAMCMotion::clearSubframes(const BtStr& stream) {
    int i = -1;
    if (!findTimecodeSpec(stream, &i)) return;
    for (int k = 0; k < samples.count; ++k) {
        BaAMCSample& s = samples.data[k];
        if (static_cast<int>(s.timecodes.size()) > i) s.timecodes[i].fraction = -1.0f;
    }
}

void BaAMCMotion::keepSubframes(const BtArray<BtStr>& streams) {
    std::vector<BtStr> drop;
    for (const BaAMCTimecodeSpec& t : timecodeSpecs) {
        bool keep = false;
        for (int i = 0; i < streams.count && !keep; ++i) keep = streams.data[i] == t.name;
        if (!keep) drop.push_back(t.name);
    }
    for (const BtStr& n : drop) clearSubframes(n);
}

void BaAMCMotion::subframeStreams(BtDArray<BtStr>& out) const {
    out.clear();
    size_t n = timecodeSpecs.size();
    if (n == 0) return;
    std::vector<char> flag(n, 0);
    size_t set = 0;
    for (int k = 0; k < samples.count && set < n; ++k) {
        const BaAMCSample& s = samples.data[k];
        for (size_t j = 0; j < n && j < s.timecodes.size(); ++j)
            if (!flag[j] && s.timecodes[j].fraction > 0) {
                flag[j] = 1;
                ++set;
            }
    }
    size_t j = 0;
    for (const BaAMCTimecodeSpec& t : timecodeSpecs)
        if (flag[j++]) out.append(t.name);
}

int BaAMCMotion::indexOfNumber(int number) const {
    int lo = 0, hi = samples.count - 1;
    while (lo <= hi) {
        int probe = lo + (hi - lo) / 2;
        int d = samples.data[probe].number;
        if (d == number) return probe;
        if (number < d)
            hi = probe - 1;
        else
            lo = probe + 1;
    }
    return -1;
}

BaAMCSample* BaAMCMotion::sampleWithNumber(int number) {
    int i = indexOfNumber(number);
    return i < 0 ? nullptr : &samples.data[i];
}

int BaAMCMotion::lowerPosition(int number, bool inclusive) const {
    const BaAMCSample* b = samples.data;
    const BaAMCSample* e = samples.data + samples.count;
    const BaAMCSample* p = inclusive
                               ? std::partition_point(b, e, [&](const BaAMCSample& s) { return s.number < number; })
                               : std::partition_point(b, e, [&](const BaAMCSample& s) { return s.number <= number; });
    return static_cast<int>(p - b);
}

int BaAMCMotion::numberAfter(int number, int n) const {
    if (n == 0) return number;
    if (n < 0 || samples.count == 0) return -1;
    long long pos = static_cast<long long>(lowerPosition(number, false)) + n - 1;
    return pos < samples.count ? samples.data[pos].number : -1;
}

int BaAMCMotion::numberBefore(int number, int n) const {
    if (n == 0) return number;
    if (n < 0 || samples.count == 0) return -1;
    long long pos = static_cast<long long>(lowerPosition(number, true)) - n;
    return pos >= 0 ? samples.data[pos].number : -1;
}

int BaAMCMotion::nearestNumber(int number, int direction) const {
    if (direction != 0 && direction != 1) {
        BtError("Invalid search direction.");
        return -1;
    }
    if (indexOfNumber(number) >= 0) return number;
    int p = numberBefore(number, 1);
    int q = numberAfter(number, 1);
    if (q == -1) return p;
    if (p == -1) return q;
    long long dp = static_cast<long long>(number) - p;
    long long dq = static_cast<long long>(q) - number;
    if (dp < dq) return p;
    if (dq < dp) return q;
    return direction == 0 ? q : p;
}

int BaAMCMotion::dropMarked(const std::vector<char>& remove, bool renumber, const std::function<int(int)>& below) {
    int removed = 0;
    int out = 0;
    for (int k = 0; k < samples.count; ++k) {
        if (remove[k]) {
            ++removed;
            continue;
        }
        if (renumber) samples.data[k].number -= below(samples.data[k].number);
        if (out != k) samples.data[out] = std::move(samples.data[k]);
        ++out;
    }
    samples.setCount(out);
    attachAll();
    return removed;
}

// A listed number stands for a frame whether or not a sample has it: with renumber, every
// kept sample moves down by one per listed number below it, so that a removed stretch
// closes also where it held no sample. Numbers below 1 name no frame and repeats count
// once, so that no kept sample can end below 1 or share its number.
int BaAMCMotion::removeSamples(const BtArray<int>& numbers, bool renumber) {
    if (numbers.count <= 0 || samples.count == 0) return 0;
    std::vector<int> listed;
    listed.reserve(static_cast<size_t>(numbers.count));
    for (int i = 0; i < numbers.count; ++i)
        if (numbers.data[i] >= 1) listed.push_back(numbers.data[i]);
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    std::vector<char> remove(samples.count, 0);
    for (int k = 0; k < samples.count; ++k)
        remove[k] = std::binary_search(listed.begin(), listed.end(), samples.data[k].number);
    const int lastNumber = samples.data[samples.count - 1].number;
    const int passed = static_cast<int>(std::upper_bound(listed.begin(), listed.end(), lastNumber) - listed.begin());
    dropMarked(remove, renumber, [&](int number) {
        return static_cast<int>(std::lower_bound(listed.begin(), listed.end(), number) - listed.begin());
    });
    return passed;
}

// As removeSamples of the numbers 1 to first - 1 and last + 1 to the last sample's number,
// counted rather than listed, so that a far range costs nothing.
int BaAMCMotion::cropSamples(int first, int last, bool renumber) {
    if (first > last) std::swap(first, last);
    if (samples.count == 0) return 0;
    std::vector<char> remove(samples.count, 0);
    for (int k = 0; k < samples.count; ++k) {
        int d = samples.data[k].number;
        remove[k] = d < first || d > last;
    }
    const long long lastNumber = samples.data[samples.count - 1].number;
    const long long lowRun = std::min<long long>(std::max<long long>(static_cast<long long>(first) - 1, 0), lastNumber);
    const long long highRun = last < lastNumber ? lastNumber - std::max(last, 0) : 0;
    // Every kept sample lies above the whole low run.
    const int shift = static_cast<int>(std::max<long long>(static_cast<long long>(first) - 1, 0));
    dropMarked(remove, renumber, [shift](int) { return shift; });
    return static_cast<int>(lowRun + highRun);
}
