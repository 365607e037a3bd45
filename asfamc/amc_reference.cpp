// :asf-scale text, the embedded reference, loading the skeletons of a header and the
// check of a motion's channels against a skeleton.
#include "asfamc/amc_reference.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "asfamc/amc_const_text.h"
#include "asfamc/asf_dof_names.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/c_number.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"

// Reads tokens until a line end, the end of input or a section end, without keeping that last
// token; a line that has already ended gives an empty vector. A tokenizer failure also stops the
// loop, so callers check tok.failed() afterwards before using the tokens.
std::vector<BtStr> BaAMCReadLineTokens(BaASFTokenizer& tok) {
    std::vector<BtStr> tokens;
    char buf[BaASFTokenizer::kBufferSize];
    for (;;) {
        BaASFTokenKind k = tok.readToken(buf, sizeof buf);
        if (tok.failed() || k == BaASFTokenKind::LineEnd || k == BaASFTokenKind::End || k == BaASFTokenKind::SectionEnd)
            break;
        tokens.emplace_back(buf);
    }
    return tokens;
}

// The result cannot tell a parsed 0 from a failure, so callers detect failure through an error
// watch, as BaAMCReadASFScale does.
float BaAMCParseSectionFloat(const BtStr& text, const BtStr& what, const BtStr& keyword) {
    // The number at the start of the text; what follows it is ignored. Infinity and NaN are
    // refused all the same: no scale or direction can use them.
    const char* start = text.c_str();
    char* stop = nullptr;
    float v = BtCStrToF(start, &stop);
    // For example, "2.5cm" gives 2.5; "cm" leaves stop at start, so both errors are posted and 0
    // comes back.
    if (stop != start && std::isfinite(v)) return v;
    BtError("Invalid number.");
    BtError("Invalid value '%s' for %s in :%s section.", BtBriefQuote(text.c_str()).c_str(), what.c_str(),
            keyword.c_str());
    return 0;
}

// Works as a small state machine: "begin" opens a pair and resets the record, "end" checks it and
// appends a copy to set.scales, and any other keyword fills the open record. The first error posts
// a message and stops the read. Pairs completed before it stay in the set.
void BaAMCReadASFScale(std::istream& in, const BtStr& keywordGiven, BaAMCASFScaleSet& set) {
    // A copy: the keyword may be a text inside the set, which a new record moves.
    const BtStr keyword = keywordGiven;
    BaASFTokenizer tok(in);
    tok.sectionOpen = true;
    tok.noLinePrefix = true;
    char buf[BaASFTokenizer::kBufferSize];
    const char* kw = keyword.c_str();
    bool inPair = false;
    BaAMCASFScale record;
    BaMDErrorWatch watch;
    // With an argument, the format's first %s gets that argument and its second gets the keyword;
    // without one, the keyword fills the only %s.
    auto fail = [&](const char* fmt, const char* a = nullptr) {
        if (a)
            BtError(fmt, a, kw);
        else
            BtError(fmt, kw);
    };
    for (;;) {
        // Line ends are skipped, so a keyword and the next one may sit on any lines.
        BaASFTokenKind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (tok.failed()) break;
        BtStr t(buf);
        // Reaching the next keyword line is the normal finish; it is an error only while a pair is
        // still open.
        if (k == BaASFTokenKind::SectionEnd) {
            if (inPair) fail("Expected 'end' keyword in :%s section.");
            break;
        }
        // Only a Word token counts as the keyword, so a quoted "begin" falls through to the data
        // checks below.
        if (t.compareNoCase("begin") == 0 && k == BaASFTokenKind::Word) {
            if (inPair) {
                fail("Expected 'end' keyword in :%s section.");
                break;
            }
            inPair = true;
            // Without this reset, a pair would inherit the previous pair's name, compensation and
            // operations.
            record = BaAMCASFScale();
            continue;
        }
        if (t.compareNoCase("end") == 0 && k == BaASFTokenKind::Word) {
            if (!inPair) {
                fail("Unexpected 'end' encountered in :%s section.");
                break;
            }
            if (record.name.isNull()) {
                fail("Expecting name in begin/end pair of :%s section.");
                break;
            }
            // A scale-compensate line alone is not an operation, so a pair with only a name and
            // compensation is refused.
            if (record.operations.empty()) {
                fail("Expecting at least one factor or direction in begin/end pair of :%s section.");
                break;
            }
            set.scales.push_back(record);
            inPair = false;
            continue;
        }
        // Anything other than begin or end outside a pair stops the read here.
        if (!inPair) {
            fail("Data specified outside of begin/end pair in :%s section.");
            break;
        }
        if (t.compareNoCase("name") == 0) {
            if (!record.name.isNull()) {
                fail("Duplicate name specification in :%s section.");
                break;
            }
            // The name may be on the following line, since line ends are skipped; it must be a
            // plain word or a quoted text.
            BaASFTokenKind nk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (tok.failed()) break;
            if (nk != BaASFTokenKind::Word && nk != BaASFTokenKind::Quoted) {
                fail("Expecting name in begin/end pair of :%s section.");
                break;
            }
            record.name = buf;
        } else if (t.compareNoCase("factor") == 0) {
            // One value gives a uniform factor; three give x, y and z factors.
            std::vector<BtStr> v = BaAMCReadLineTokens(tok);
            if (tok.failed()) break;
            if (v.size() != 1 && v.size() != 3) {
                fail("Expecting one value or three values for factor in :%s section.");
                break;
            }
            float f[3] = {0, 0, 0};
            bool bad = false;
            // The loop stops at the first bad value, so "factor 1 0 1" reports only the 0. The
            // watch covers the whole read, but any earlier error has already ended the loop.
            for (size_t i = 0; i < v.size() && !bad; ++i) {
                f[i] = BaAMCParseSectionFloat(v[i], "factor", keyword);
                if (watch.posted())
                    bad = true;
                else if (f[i] == 0) {
                    fail("Invalid value '%s' for factor in :%s section.", v[i].c_str());
                    bad = true;
                }
            }
            if (bad) break;
            if (v.size() == 1)
                record.operations.push_back(new BaAMCASFScale::UniformFactor(f[0]));
            else
                record.operations.push_back(new BaAMCASFScale::NonUniformFactor(f[0], f[1], f[2]));
        } else if (t.compareNoCase("scale-compensate") == 0) {
            // A fresh record starts at CompensateNone, so a second scale-compensate line in the
            // same pair is caught here.
            if (record.compensation != BaAMCASFScale::CompensateNone) {
                fail("Duplicate scale-compensate specification in :%s section.");
                break;
            }
            std::vector<BtStr> v = BaAMCReadLineTokens(tok);
            if (tok.failed()) break;
            if (v.empty()) {
                fail("Expecting value for scale-compensate in :%s section.");
                break;
            }
            if (v.size() > 1) {
                fail("Unexpected value '%s' for scale-compensate in :%s section.", v[1].c_str());
                break;
            }
            // The value is matched without regard to case, so "Parent" and "PARENT" are both
            // accepted.
            if (v[0].compareNoCase("parent") == 0)
                record.compensation = BaAMCASFScale::CompensateParent;
            else if (v[0].compareNoCase("child") == 0)
                record.compensation = BaAMCASFScale::CompensateChild;
            else if (v[0].compareNoCase("both") == 0)
                record.compensation = BaAMCASFScale::CompensateBoth;
            else {
                fail("Invalid value '%s' for scale-compensate in :%s section.", v[0].c_str());
                break;
            }
        } else if (t.compareNoCase("direction") == 0) {
            std::vector<BtStr> v = BaAMCReadLineTokens(tok);
            if (tok.failed()) break;
            if (v.size() != 3) {
                fail("Expecting three values for direction in :%s section.");
                break;
            }
            float d[3];
            // Parsing stops after the first value that posts an error, so only that value is
            // reported.
            for (int i = 0; i < 3 && !watch.posted(); ++i) d[i] = BaAMCParseSectionFloat(v[i], "direction", keyword);
            if (watch.posted()) break;
            // A zero vector has no direction to scale along.
            if (d[0] == 0 && d[1] == 0 && d[2] == 0) {
                fail("A direction of (0, 0, 0) is not allowed in :%s section.");
                break;
            }
            record.operations.push_back(new BaAMCASFScale::Direction(d[0], d[1], d[2]));
        } else {
            fail("Unexpected '%s' encountered in :%s section.", buf);
            break;
        }
    }
}

// Writes one ":asf-scale" line per set that has an effect, then a begin/name/end block per scale
// with an effect. This is the same layout that BaAMCReadASFScale reads.
void BaAMCWriteASFScales(std::ostream& out, const std::list<BaAMCASFScaleSet>& sets) {
    for (const BaAMCASFScaleSet& s : sets) {
        if (!s.hasEffect()) continue;
        out << ":asf-scale ";
        BaASFWriteFixed(out, 4, s.factor);
        if (!s.name.isNull()) out << ' ' << s.name.c_str();
        out << '\n';
        for (const BaAMCASFScale& r : s.scales) {
            if (!r.hasEffect()) continue;
            out << "  begin\n    name " << r.name.c_str() << '\n';
            // The table is indexed by the compensation value. Only values 1 to 3 produce a line,
            // so a record without compensation writes no scale-compensate line.
            static const char* const comp[] = {nullptr, "parent", "child", "both"};
            if (r.compensation > 0 && r.compensation < 4)
                out << "    scale-compensate " << comp[r.compensation] << '\n';
            for (const BaAMCASFScale::ScaleOperation* op : r.operations) {
                if (!op) continue;  // an empty entry is no operation (the header writer refuses it)
                float v[3];
                int n = 3;
                // Any operation that is neither kind of factor is written as a direction.
                if (op->isUniformFactor()) {
                    out << "    factor ";
                    v[0] = static_cast<const BaAMCASFScale::UniformFactor*>(op)->factor;
                    n = 1;
                } else if (op->isNonUniformFactor()) {
                    out << "    factor ";
                    const auto* f = static_cast<const BaAMCASFScale::NonUniformFactor*>(op);
                    v[0] = f->x, v[1] = f->y, v[2] = f->z;
                } else {
                    out << "    direction ";
                    const auto* d = static_cast<const BaAMCASFScale::Direction*>(op);
                    v[0] = d->x, v[1] = d->y, v[2] = d->z;
                }
                // A uniform factor writes one value; the other kinds write three values separated
                // by single spaces.
                for (int i = 0; i < n; ++i) {
                    if (i) out << ' ';
                    BaASFWriteGeneral(out, v[i]);
                }
                out << '\n';
            }
            out << "  end\n";
        }
    }
}

// Collects every line until the end marker or the end of the stream. Reaching the end of the
// stream without a marker is not an error.
bool BaAMCReadReferenceText(std::istream& in, BtStr& text) {
    std::string collected;
    std::string line;
    for (;;) {
        if (!std::getline(in, line)) {
            if (in.bad() || !in.eof()) {
                BtError("Read error.");
                return false;
            }
            break;
        }
        // The first two characters are a quick filter before the case-insensitive match. Only the
        // first 18 characters are compared, so ":asf-reference-end" followed by other text still
        // ends the section.
        if (line.size() >= 18 && line[0] == ':' && (line[1] == 'a' || line[1] == 'A') &&
            BtStr(line.data(), 18).compareNoCase(":ASF-REFERENCE-END") == 0)
            break;
        // Every kept line gets a line feed, including a last input line that had none.
        collected += line;
        collected += '\n';
    }
    // The end line was consumed; a section that ran to the end leaves the stream at its end.
    if (!collected.empty()) text.assign(collected.data(), static_cast<int>(collected.size()));
    // When no line was collected, text keeps its previous value.
    return true;
}

void BaAMCHeader::loadReferences() {
    deleteASFSkeleton();
    deleteReferenceSkeleton();
    if (version < 2.1f) return;
    if (!asfPath.isNull()) {
        BaMDErrorWatch watch;
        auto s = std::make_unique<BaASFSkeleton>();
        s->load(asfPath.c_str());
        if (watch.posted()) {
            BtError("Unable to read the ASF file specified in the AMC.");
            return;
        }
        asfSkeleton = std::move(s);
    }
    if (asfReferenceText.isNull()) return;
    BaMDErrorWatch watch;
    auto s = std::make_unique<BaASFSkeleton>();
    BtISStream in(asfReferenceText.c_str());
    s->read(in, baseDirectory);
    if (watch.posted()) {
        BtError("Unable to read ASF reference specified in the AMC.");
        return;
    }
    referenceSkeleton = std::move(s);
}

// DOF codes that BaASFDofName names as null are skipped, and so are null attributes.
void BaAMCReferenceChannels(std::map<BtStr, std::vector<BtStr>>& table, const BaASFNode& node) {
    BtStr key = node.name.isNull() ? BtStr("root") : node.name;
    // Returns before building the channel list, so a repeated name does no work.
    if (table.count(key)) return;
    std::vector<BtStr> channels;
    for (const BaASFDof& d : node.dofs.entries) {
        BtStr n = BaASFDofName(d.code);
        if (!n.isNull()) channels.push_back(n);
    }
    for (const auto& a : node.attributes)
        if (a) channels.push_back(a->name);
    table.emplace(key, std::move(channels));
}

// Builds the list with the vector overload into an empty one-entry map, so one.begin() is that
// node's entry, and then copies it into a BtDArray.
void BaAMCReferenceChannels(std::map<BtStr, BtDArray<BtStr>>& table, const BaASFNode& node) {
    BtStr key = node.name.isNull() ? BtStr("root") : node.name;
    if (table.count(key)) return;
    std::map<BtStr, std::vector<BtStr>> one;
    BaAMCReferenceChannels(one, node);
    BtDArray<BtStr> channels;
    for (const BtStr& c : one.begin()->second) channels.append(c);
    table.emplace(key, channels);
}

// Joins the names with single spaces in the set's order; an empty set gives an empty, non-null
// text.
BtStr BaAMCJoinNames(const std::set<BtStr>& names) {
    BtStr r("");
    bool first = true;
    for (const BtStr& n : names) {
        if (!first) r.append(" ");
        r.append(n.c_str());
        first = false;
    }
    return r;
}

// Builds the channel table from the roots, then the bones, where the first entry of a name wins.
// Each group of every sample is then checked for a known name, an equal channel count and the same
// channel order. In error mode, the first difference posts an error and returns without checking
// the remaining samples.
void BaAMCCheckReference(BaAMCMotion& motion, const BaASFSkeleton& skeleton, bool asWarnings) {
    std::map<BtStr, std::vector<BtStr>> table;
    for (const auto& r : skeleton.roots)
        if (r) BaAMCReferenceChannels(table, *r);
    for (const auto& b : skeleton.bones)
        if (b) BaAMCReferenceChannels(table, *b);
    std::set<BtStr> missing, more, fewer, order;
    static const std::vector<BtStr> kNone;
    for (int k = 0; k < motion.samples.count; ++k) {
        // A sample that points at another motion's table (which may be gone) is attached to
        // this motion's own, which names every sample of it.
        if (motion.samples.data[k].groupNames != &motion.groupNames) motion.samples.data[k].attachNames(motion.groupNames);
        const BaAMCSample& s = motion.samples.data[k];
        for (int g = 0; g < s.groups.count; ++g) {
            const BaAMCDOFGroup& group = s.groups.data[g];
            const BtStr* name = BaAMCGroupName(s, g);
            BtStr n = name ? *name : BtStr();
            auto it = table.find(n);
            if (it == table.end()) {
                if (!asWarnings) {
                    BtError(
                        "The amc specifies a root/node named \"%s\" that doesn't have channels in the REFERENCE-ASF.",
                        n.c_str());
                    return;
                }
                missing.insert(n);
                // In warning mode, the unknown name is entered with no channels, so later samples
                // find it. A group of that name that has values is then also listed under "fewer".
                it = table.emplace(n, kNone).first;
            }
            const std::vector<BtStr>& e = it->second;
            // h counts the sample's values, and gcount counts the reference's channels. For
            // example, 3 reference channels and 2 values mark the bone under "more", and only the
            // first 2 names are compared.
            int h = group.values.count;
            int gcount = static_cast<int>(e.size());
            if (h < gcount) {
                if (!asWarnings) {
                    BtError("The ASF-REFERENCE specifies more channels for \"%s\" than exist in the amc for sample %d.",
                            n.c_str(), s.number);
                    return;
                }
                more.insert(n);
            }
            if (gcount < h) {
                if (!asWarnings) {
                    BtError(
                        "The ASF-REFERENCE specifies fewer channels for \"%s\" than exist in the amc for sample %d.",
                        n.c_str(), s.number);
                    return;
                }
                fewer.insert(n);
            }
            int both = h < gcount ? h : gcount;
            // Only the positions both lists share are compared. The first mismatch marks the bone
            // and ends the comparison for that group.
            for (int j = 0; j < both; ++j)
                if (!(e[j] == group.values.data[j].name)) {
                    if (!asWarnings) {
                        BtError("The ASF-REFERENCE channel order for \"%s\" does not match sample %d of the amc.",
                                n.c_str(), s.number);
                        return;
                    }
                    order.insert(n);
                    break;
                }
        }
    }
    // In error mode, reaching this point means every sample matched.
    if (!asWarnings) return;
    const std::pair<std::set<BtStr>*, const char*> sums[] = {
        {&missing, "The following bones are specified in the amc but don't have channels in the reference ASF: "},
        {&more, "The reference ASF specifies more channels for the following bones than exist in the AMC: "},
        {&fewer, "The reference ASF specifies fewer channels for the following bones than exist in the AMC: "},
        {&order, "The reference ASF channel order for the following bones do not match the AMC: "}};
    // Each non-empty category produces one warning listing its bones.
    for (const auto& [set, lead] : sums)
        if (!set->empty()) BtWarning(BtStr(lead) + BaAMCJoinNames(*set));
}
