// Round trip of AMC motions, header and samples: a motion built from the fuzz bytes (names
// and texts from raw bytes, numbers from raw bits) is written; the writer refuses it (an
// error and a failed stream) or its text reads back without an error into an equal motion,
// compared after the format's own rules (below, in `expected`).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "asfamc/amc_const_text.h"
#include "asfamc/amc_motion.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/timecode.h"

namespace {

[[noreturn]] void fail(const char* why) {
    BtPrintGlobalMessages();
    fprintf(stderr, "round trip: %s\n", why);
    __builtin_trap();
}

BtStr maybeName(FuzzBytes& in) {
    return in.flag() ? FuzzStr(in.name()) : BtStr();
}

BaASFUnit unit(FuzzBytes& in) {
    BaASFUnit u;
    const uint8_t how = in.byte();
    u.code = static_cast<int>(how % 8) < 5 ? static_cast<int>(how % 4) : static_cast<int>(in.below(8));
    u.multiply = !(how & 0x10);
    u.factor = how & 0x20 ? in.realf() : 1.0f;
    return u;
}

BaAMCASFScale::ScaleOperation* operation(FuzzBytes& in) {
    switch (in.below(3)) {
        case 0:
            return new BaAMCASFScale::UniformFactor(in.realf());
        case 1:
            return new BaAMCASFScale::NonUniformFactor(in.realf(), in.realf(), in.realf());
        default:
            return new BaAMCASFScale::Direction(in.realf(), in.realf(), in.realf());
    }
}

void header(FuzzBytes& in, BaAMCMotion& m) {
    const uint8_t v = in.byte();
    m.version = v < 240 ? (v % 3 == 0 ? 1.1f : v % 3 == 1 ? 2.1f : 2.2f) : in.realf();
    if (in.below(4) == 0) m.comments = FuzzStr(in.flag() ? "#" + in.text(20) + "\n" : in.text(20));
    if (in.flag()) m.name = FuzzStr(in.name());
    if (in.below(4) == 0) m.asfPath = FuzzStr((in.flag() ? "/" : "") + in.name(24));  // relative: beside the motion
    if (in.below(4) == 0) m.documentation = FuzzStr(in.text(30));
    if (in.flag()) m.samplesPerSecond = in.realf();
    if (in.below(4) == 0) m.sampleOffset = in.i32();
    if (in.below(3) == 0) {
        m.startFrameUnknown = in.flag();
        m.startFrame = in.realf();
        m.endFrameUnknown = in.flag();
        m.endFrame = in.realf();
        m.frameRate = in.realf();
    }
    if (in.flag()) {
        m.units.mass = unit(in);
        m.units.length = unit(in);
        m.units.angle = unit(in);
    }
    if (in.below(4) == 0) {
        m.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>();
        m.effectiveUnits->length = unit(in);
        m.effectiveUnits->angle = unit(in);
        m.effectiveUnits->mass = unit(in);
    }
    m.dataFormat = in.flag() ? BaAMCHeader::FullySpecifiedByChannel : BaAMCHeader::FullySpecified;
    for (size_t i = 0, n = in.below(3); i < n; ++i) {
        BaAMCTimecodeSpec t;
        t.name = FuzzStr(in.name());
        t.rateUnknown = in.flag();
        t.rate = in.realf();
        t.dropFrameUnknown = in.flag();
        t.dropFrame = in.flag();
        for (size_t b = 0, k = in.below(3); b < k; ++b) t.bones.push_back(FuzzStr(in.name()));
        m.timecodeSpecs.push_back(t);
    }
    for (size_t i = 0, n = in.below(3); i < n; ++i) m.scales.push_back({in.realf(), maybeName(in)});
    for (size_t i = 0, n = in.below(3); i < n; ++i) {
        BaAMCTranslateOffset t;
        t.offset = BtPoint(in.realf(), in.realf(), in.realf());
        t.name = maybeName(in);
        m.translateOffsets.push_back(t);
    }
    for (size_t i = 0, n = in.below(3); i < n; ++i) {
        BaAMCRotateOffset r;
        r.angles = BtPoint(in.realf(), in.realf(), in.realf());
        r.name = maybeName(in);
        static const int kOrders[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
        const size_t o = in.below(7);
        for (int k = 0; k < 3; ++k) r.order.data[k] = o < 6 ? kOrders[o][k] : static_cast<int>(in.below(5));
        m.rotateOffsets.push_back(r);
    }
    for (size_t i = 0, n = in.below(3); i < n; ++i) {
        BaAMCASFScaleSet set;
        set.factor = in.flag() ? 1.0f : in.realf();
        set.name = maybeName(in);
        for (size_t k = 0, records = in.below(3); k < records; ++k) {
            BaAMCASFScale r;
            r.name = FuzzStr(in.name());
            r.compensation = static_cast<BaAMCASFScale::Compensation>(in.below(4));
            for (size_t j = 0, ops = in.below(3); j < ops; ++j) r.operations.push_back(operation(in));
            set.scales.push_back(r);
        }
        m.asfScales.push_back(set);
    }
    for (std::vector<BaAMCConstant*>* list : {&m.constants, &m.constantOverrides}) {
        for (size_t i = 0, n = in.below(3); i < n; ++i) {
            const BtStr name = FuzzStr(in.name());
            const BtStr bone = maybeName(in);
            if (in.flag())
                list->push_back(new BaAMCStrConstant(name, bone, FuzzStr(in.text(12))));
            else
                list->push_back(new BaAMCFloatConstant(name, bone, in.realf()));
        }
    }
}

void samples(FuzzBytes& in, BaAMCMotion& m) {
    std::vector<BtStr> names;
    for (size_t i = 0, n = in.below(4); i < n; ++i) names.push_back(FuzzStr(in.name()));
    m.setGroupNames(names);
    long long number = 0;
    const size_t count = in.below(4);
    for (size_t i = 0; i < count; ++i) {
        number += 1 + static_cast<int>(in.below(3));
        // Sometimes a raw number: repeated, below 1 or out of order, which the writer refuses
        // or the reader takes as it is.
        if (in.below(8) == 0) number = in.i32();
        BaAMCSample* s = m.appendSample(static_cast<int>(number));
        // Meta tags now and then: tags and values of any bytes (mostly plain names, so that
        // the writer's refusals leave some motions to read back), empty ones and repeated
        // tags included, or an empty list.
        if (in.below(4) == 0) {
            BaTagList& meta = s->meta.ensure();
            for (size_t k = 0, pairs = in.below(4); k < pairs; ++k) {
                const BtStr tag = in.flag() && meta.size() > 0 ? meta.begin()->tag : FuzzStr(in.name(10));
                meta.append(BaTagPair(tag, FuzzStr(in.flag() ? in.text(12) : in.name(12))));
            }
        }
        // Mostly one value per stream, fitting its rate; sometimes a value count or parts
        // that do not fit, raw packed values, fractions from raw bits.
        size_t values = m.timecodeSpecs.size();
        if (in.below(8) == 0) values = in.below(4);
        auto spec = m.timecodeSpecs.begin();
        for (size_t k = 0; k < values; ++k) {
            const BaAMCTimecodeSpec* t = spec != m.timecodeSpecs.end() ? &*spec++ : nullptr;
            const float rate = !t || t->rateUnknown ? 30.0f : t->rate;
            const int r = rate >= 1 && rate < 1000 ? static_cast<int>(std::floor(rate + 0.5f)) : 0;
            BaAMCTimecodeValue v;
            switch (in.below(6)) {
                case 0:
                    v.unknown = 1;
                    break;
                case 1:
                    v.timecode = static_cast<BtPackedTimecode>(in.i32());
                    break;
                case 2: {
                    BtTimecodeParts parts(static_cast<int>(in.i32() % 30), static_cast<int>(in.i32() % 70),
                                          static_cast<int>(in.i32() % 70), static_cast<int>(in.i32() % 200),
                                          static_cast<int>(in.below(158)));
                    parts.pack(&v.timecode);
                    break;
                }
                default: {
                    v.unknown = r < 1;
                    if (r >= 1) {
                        BtTimecodeParts parts(static_cast<int>(in.below(24)), static_cast<int>(in.below(60)),
                                              static_cast<int>(in.below(60)), static_cast<int>(in.below(static_cast<size_t>(r))), r);
                        parts.pack(&v.timecode);
                    }
                    break;
                }
            }
            v.fraction = in.flag() ? -1.0f : in.flag() ? static_cast<float>(in.below(10000)) / 10000.0f : in.realf();
            // Mostly the drop frame its stream gives.
            v.dropFrame = t && !t->rateUnknown && !t->dropFrameUnknown && in.below(4) != 0 ? t->dropFrame : in.flag();
            s->timecodes.push_back(v);
        }
        for (int g = 0; g < s->groups.count; ++g) {
            BtDArray<BaAMCChannelValue>& values = s->groups.data[g].values;
            values.setCount(static_cast<int>(in.below(4)));
            for (int k = 0; k < values.count; ++k) {
                BaAMCChannelValue& v = values.data[k];
                if (m.dataFormat == BaAMCHeader::FullySpecifiedByChannel) v.name = FuzzStr(in.name(8));
                switch (in.below(5)) {
                    case 0:
                        v.type = BaAMCChannelValue::String;
                        v.text = FuzzStr(in.text(10));
                        break;
                    case 1:
                        v.type = BaAMCChannelValue::Word;
                        v.text = FuzzStr(in.name(10));
                        break;
                    case 2:
                        v.unknown = true;
                        break;
                    default:
                        v.value = in.real();
                        break;
                }
            }
        }
    }
}

// What the reader gives back by the format's own rules: a version 1.1 text holds only
// the samples per second, the :asf-scale sections, the data format and the angle unit;
// the units written are the effective ones; unknown bounds and rates read as 0; neutral
// :asf-scale sections and records are left out; constants of one name and value are
// written on one line, so they read back side by side.
void expected(BaAMCMotion& m) {
    // A relative :asf path is read from the motion's folder.
    if (!m.asfPath.isNull() && !BtIsAbsolutePath(m.asfPath)) m.asfPath = BtReachedPath(m.asfPath.c_str(), "/fuzz");
    for (std::vector<BaAMCConstant*>* list : {&m.constants, &m.constantOverrides}) {
        // A version 1.1 text holds no constants (its writer lets repeated names and bones
        // pass); any other written text holds each name and bone once.
        if (m.version == 1.1f) break;
        std::vector<BaAMCConstantGroup> groups;
        BaAMCGroupConstants(groups, *list);
        std::vector<BaAMCConstant*> order;
        for (const BaAMCConstantGroup& g : groups) {
            if (g.bones.empty()) order.push_back(const_cast<BaAMCConstant*>(g.constant));
            for (const BtStr& bone : g.bones)
                for (BaAMCConstant* c : *list)
                    if (c->name == g.name && c->bone == bone) {
                        order.push_back(c);
                        break;
                    }
        }
        *list = order;
    }
    if (m.comments.length() == 0) m.comments.setNull();
    if (!(m.samplesPerSecond > 0)) m.samplesPerSecond = -1.0f;
    if (m.effectiveUnits) {
        m.units.mass = m.effectiveUnits->mass;
        m.units.length = m.effectiveUnits->length;
        m.units.angle = m.effectiveUnits->angle;
        m.effectiveUnits.reset();
    }
    // A unit without a code is not written: "none given".
    for (BaASFUnit* u : {&m.units.mass, &m.units.length, &m.units.angle})
        if (u->code == 0) *u = BaASFUnit();
    if (m.version == 1.1f) {
        const int angle = m.units.angle.code == 1 ? 1 : 2;
        BaAMCMotion v1;
        v1.comments = m.comments;
        v1.samplesPerSecond = m.samplesPerSecond;
        v1.dataFormat = m.dataFormat;
        v1.asfScales = m.asfScales;
        v1.units.angle = BaASFUnit{1.0f, true, angle};
        v1.groupNames = m.groupNames;
        v1.samples = m.samples;
        // Its samples hold no timecodes, and their values are read by position, without
        // channel names.
        for (int i = 0; i < v1.samples.count; ++i) {
            BaAMCSample& x = v1.samples.data[i];
            x.timecodes.clear();
            for (int g = 0; g < x.groups.count; ++g)
                for (int k = 0; k < x.groups.data[g].values.count; ++k) x.groups.data[g].values.data[k].name.setNull();
        }
        m = v1;
    }
    if (!(m.frameRate > 0)) {
        m.startFrameUnknown = m.endFrameUnknown = true;
        m.startFrame = m.endFrame = m.frameRate = 0;
    }
    if (m.startFrameUnknown) m.startFrame = 0;
    if (m.endFrameUnknown) m.endFrame = 0;
    for (BaAMCTimecodeSpec& t : m.timecodeSpecs) {
        if (t.rateUnknown) {
            t.rate = 0;
            t.dropFrameUnknown = true;
        }
        if (t.dropFrameUnknown) t.dropFrame = false;
    }
    for (auto s = m.asfScales.begin(); s != m.asfScales.end();) {
        if (!s->hasEffect()) {
            s = m.asfScales.erase(s);
            continue;
        }
        std::vector<BaAMCASFScale> kept;
        for (const BaAMCASFScale& r : s->scales)
            if (r.hasEffect()) kept.push_back(r);
        s->scales = kept;
        ++s;
    }
}

bool sameSamples(const BaAMCMotion& a, const BaAMCMotion& b) {
    if (a.samples.count != b.samples.count) return false;
    if (a.samples.count > 0 && a.groupNames.names != b.groupNames.names) return false;
    for (int i = 0; i < a.samples.count; ++i) {
        const BaAMCSample& x = a.samples.data[i];
        const BaAMCSample& y = b.samples.data[i];
        if (x.number != y.number || x.groups.count != y.groups.count || x.timecodes.size() != y.timecodes.size())
            return false;
        // A sample without pairs has no meta list in the text: an empty list reads back as none.
        const bool xMeta = x.meta && !x.meta->isEmpty(), yMeta = y.meta && !y.meta->isEmpty();
        if (xMeta != yMeta || (xMeta && *x.meta != *y.meta)) {
            fprintf(stderr, "sample %d meta: '%s' / '%s'\n", i, x.meta.toString(false).c_str(),
                    y.meta.toString(false).c_str());
            return false;
        }
        for (size_t t = 0; t < x.timecodes.size(); ++t) {
            BaAMCTimecodeValue u = x.timecodes[t], v = y.timecodes[t];
            // No fraction is written unless above 0; a value not known has no timecode; the
            // packed rate is the stream's.
            for (BaAMCTimecodeValue* w : {&u, &v}) {
                if (!(w->fraction > 0)) w->fraction = -1;
                BtTimecodeParts p;
                BtUnpackTimecode(&w->timecode, &p);
                p.rate = 0;
                p.pack(&w->timecode);
                if (w->unknown) w->timecode = 0;
            }
            if (!(u == v)) {
                BtStr a, b;
                x.timecodes[t].toString(a);
                y.timecodes[t].toString(b);
                fprintf(stderr, "sample %d timecode %d: %s / %s\n", i, static_cast<int>(t), a.c_str(), b.c_str());
                return false;
            }
        }
        for (int g = 0; g < x.groups.count; ++g) {
            const BtDArray<BaAMCChannelValue>& u = x.groups.data[g].values;
            const BtDArray<BaAMCChannelValue>& v = y.groups.data[g].values;
            if (u.count != v.count) return false;
            for (int k = 0; k < u.count; ++k) {
                BaAMCChannelValue p = u.data[k], q = v.data[k];
                if (p.unknown) p.value = 0, p.text.setNull(), p.type = q.type;
                if (!(p == q) || std::signbit(p.value) != std::signbit(q.value)) {
                    fprintf(stderr, "sample %d group %d value %d: %d %d '%s' %.17g / %d %d '%s' %.17g\n", i, g, k, p.type,
                            p.unknown, p.text.c_str(), p.value, q.type, q.unknown, q.text.c_str(), q.value);
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaAMCMotion m;
    header(in, m);
    samples(in, m);

    BtMessageList messages;
    std::ostringstream out;
    m.write(out, messages);
    if (BtHasError(messages) || !out) {
        if (!BtHasError(messages) || out) fail("a refusal without both an error and a failed stream");
        if (!out.str().empty()) {
            for (BtMessage* x = messages.head(); x; x = x->older()) fprintf(stderr, "%s\n", x->text().c_str());
            fail("a refused motion wrote text");
        }
        BtGlobalMessages.clear();
        return 0;
    }
    // A version 1.1 text names, in one warning, what it has no place for; nothing else is said
    // on a write that answered success.
    for (const BtMessage* x = messages.head(); x; x = x->older())
        if (m.version != 1.1f || x != messages.head() || x->hasOlder() || !x->isWarning() ||
            std::strncmp(x->text().c_str(), "The output holds no parts of an AMC header beyond version 1.1: ", 63) != 0)
            fail("a message on a write that answered success");

    // The header alone, its skeleton file left unread; then, where it names no skeleton
    // file (which the motion's read loads), the whole motion.
    BaAMCHeader head;
    {
        std::istringstream text(out.str());
        head.read(text, BtStr("/fuzz"), true);
    }
    if (BtHasGlobalError()) {
        fprintf(stderr, "%s", out.str().c_str());
        fail("the written header does not read back");
    }
    expected(m);
    BtDArray<BaAMCHeader::Difference> codes;
    m.differences(codes, head);
    if (codes.count != 0) {
        fprintf(stderr, "%s", out.str().c_str());
        for (int i = 0; i < codes.count; ++i) fprintf(stderr, "difference %d\n", static_cast<int>(codes.data[i]));
        for (const BaAMCHeader* h : {static_cast<const BaAMCHeader*>(&m), static_cast<const BaAMCHeader*>(&head)})
            for (const BaASFUnit* u : {&h->units.mass, &h->units.length, &h->units.angle})
                fprintf(stderr, "unit %d %d %.9g\n", u->code, u->multiply, static_cast<double>(u->factor));
        fail("the header reads back different");
    }
    if (m.asfPath.isNull()) {
        BaAMCMotion back;
        std::istringstream text(out.str());
        back.read(text, BtStr("/fuzz"), 0, 0.0f);
        if (BtHasGlobalError()) {
            fprintf(stderr, "%s", out.str().c_str());
            fail("the written text does not read back");
        }
        if (!sameSamples(m, back)) {
            fprintf(stderr, "%s", out.str().c_str());
            fail("the samples read back different");
        }
    }
    BtGlobalMessages.clear();
    return 0;
}
