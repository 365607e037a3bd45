// BaAMCMotion: an AMC motion in memory: its header, the table of DOF group names and the
// samples, with look-ups and edits by sample number and the operations on the samples'
// timecode sub-frames.
#pragma once

#include <functional>
#include <set>
#include <vector>

#include "asfamc/amc_header.h"
#include "asfamc/amc_sample.h"
#include "toolkit/array.h"
#include "toolkit/str_util.h"

class BaAMCMotion : public BaAMCHeader {
public:
    BaAMCMotion() = default;
    BaAMCMotion(const BaAMCMotion& other);
    BaAMCMotion& operator=(const BaAMCMotion& other);
    ~BaAMCMotion() = default;

    // The header's clear, an empty table, no samples.
    void clear();

    // Replaces the samples and attaches them to this motion's table (also when it is empty).
    void setSamples(const BtDArray<BaAMCSample>& list);
    // An empty sample with that number and one empty group per name; valid until the
    // samples change.
    BaAMCSample* appendSample(int number);

    // Rebuild the table and re-attach every sample.
    void setGroupNames(const std::vector<BtStr>& names);
    void setGroupNames(const BtList<BtStr>& names);
    void setGroupNames(const BtArray<BtStr>& names);
    // Renames the groups (index rebuilt), the header's names and the bones of constants
    // and overrides. Nothing when the rule changes nothing.
    void rename(const BtAffixRule& rule);

    // Text (amc_file.cpp). read replaces the whole motion once every sample is read; a
    // read that fails or is canceled leaves it as it was. maxSamples 0 reads all; dropFraction drops
    // that part of the samples, evenly spread. Failures are errors on the global list.
    void read(std::istream& in, const BtStr& directory, int maxSamples, float dropFraction);
    void read(std::istream& in, const BtStr& directory, float dropFraction) { read(in, directory, 0, dropFraction); }
    // Header and first sample; the rest of the input is read and dropped.
    void readFirstSample(std::istream& in, const BtStr& directory);
    void write(std::ostream& out, BtMessageList& messages) const;
    // Reports values that cannot be written back (non-finite numbers, unreadable texts).
    void checkValues(BtMessageList& messages) const;

    // Sub-frames: fractions of the named stream's values become -1.
    void clearSubframes(const BtStr& stream);
    void keepSubframes(const BtArray<BtStr>& streams);
    // Names of the streams with a fraction above 0 in some sample, in the streams' order.
    void subframeStreams(BtDArray<BtStr>& out) const;

    // Look-ups by number; the samples are in ascending order of their numbers.
    int indexOfNumber(int number) const;
    BaAMCSample* sampleWithNumber(int number);
    // The n-th existing number above (below) `number`; `number` itself for n = 0; -1 when
    // there is none.
    int numberAfter(int number, int n) const;
    int numberBefore(int number, int n) const;
    // The closest existing number; a tie goes up for direction 0 and down for 1. Another
    // direction posts "Invalid search direction." and gives -1: failures are reported, so a
    // wrong argument does not end the process.
    int nearestNumber(int number, int direction) const;
    // Removes the samples with the listed numbers (any order, repeats and missing numbers
    // allowed). With renumber, each kept sample loses one per listed number below it, a
    // missing one included. Returns how many distinct listed numbers from 1 up lie at or
    // below the last sample's number (the ones below 1 name no frame).
    int removeSamples(const BtArray<int>& numbers, bool renumber);
    // Keeps the samples numbered from first to last (either order); as removeSamples.
    int cropSamples(int first, int last, bool renumber);

    BaAMCDOFGroupNames groupNames;
    BtDArray<BaAMCSample> samples;

private:
    void attachAll();
    // Position of the first sample numbered above (at or above, when inclusive) `number`.
    int lowerPosition(int number, bool inclusive) const;
    // Drops the samples marked in `remove`; with renumber a kept sample's number goes down
    // by below(number).
    int dropMarked(const std::vector<char>& remove, bool renumber, const std::function<int(int)>& below);
};
