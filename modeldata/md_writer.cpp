// The writer of the v2.00 model description: one writer per record kind in the file's
// section order, and BaMDModel::save, which writes beside the target and renames.
//
// Text is gathered in a large buffer and numbers are formatted with std::to_chars in the
// stream's default notation (six significant digits, %g), so a large description costs
// no formatted stream operation per number.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "modeldata/image_names.h"
#include "modeldata/md_cache.h"
#include "modeldata/md_error_watch.h"
#include "modeldata/md_model.h"
#include "modeldata/md_write_check.h"
#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"

namespace {

void postError(const char* text) {
    BtError(BtStr(text));
}

// "00" to "99": the decimal digits of the numbers below 100, two by two.
const char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of n (below 100) without a leading zero.
inline char* smallText(char* p, unsigned n) {
    if (n < 10) {
        *p = static_cast<char>('0' + n);
        return p + 1;
    }
    std::memcpy(p, kPairs + 2 * n, 2);
    return p + 2;
}

// The decimal text of an int, as std::to_chars writes it; the values below 10^8 (every
// index of a real model) without a call.
inline char* decimalText(char* p, long value) {
    if (value < 0 || value >= 100000000) return std::to_chars(p, p + 24, value).ptr;
    unsigned u = static_cast<unsigned>(value);
    if (u < 100) return smallText(p, u);
    if (u < 10000) {
        p = smallText(p, u / 100);
        std::memcpy(p, kPairs + 2 * (u % 100), 2);
        return p + 2;
    }
    const unsigned high = u / 10000;
    const unsigned low = u % 10000;
    if (high < 100) {
        p = smallText(p, high);
    } else {
        p = smallText(p, high / 100);
        std::memcpy(p, kPairs + 2 * (high % 100), 2);
        p += 2;
    }
    std::memcpy(p, kPairs + 2 * (low / 100), 2);
    std::memcpy(p + 2, kPairs + 2 * (low % 100), 2);
    return p + 4;
}

// The common case of "%.6g" for a float: a magnitude from 1e-4 up to 1e6, written in fixed
// notation. The value is scaled to six digits in double precision, where the float is
// exact and the scaling by a power of ten errs by far less than 1e-9; a scaled value that
// close to a rounding tie, or one outside the fixed-notation range, returns null and is
// left to std::to_chars. Returns the end of the text written at p (at most 13 characters;
// up to 14 bytes from p may be overwritten).
char* formatFixed6(char* p, float value) {
    // kScale[5 - e] brings a value of decimal exponent e to six integer digits; kLow[e + 4]
    // is 10 to the e (the quotient 1 / 10^-e for negative e, as that rounds the same).
    static const double kScale[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    static const double kLow[10] = {1.0 / 1e4, 1.0 / 1e3, 1.0 / 1e2, 1.0 / 1e1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
    double a = static_cast<double>(value);
    if (!(a == a)) return nullptr;
    const bool negative = std::signbit(a);
    if (negative) a = -a;
    if (a < 1e-4 || a >= 1e6) return nullptr;  // zero and exponent notation included
    // e: the decimal exponent of a, from -4 to 5: the largest with a >= kLow[e + 4]. The
    // binary exponent gives it or one less (log10(2) is a little above 1233 / 4096); the
    // comparisons settle it.
    const int binary = static_cast<int>((std::bit_cast<std::uint32_t>(value) >> 23) & 0xff) - 127;  // a normal float
    int e = (binary * 1233) >> 12;
    if (e < -4) e = -4;
    if (e > 5) e = 5;
    while (e < 5 && a >= kLow[e + 5]) ++e;
    while (e > -4 && a < kLow[e + 4]) --e;
    const double scaled = a * kScale[5 - e];
    if (scaled < 100000.0 || scaled >= 1000000.0) return nullptr;
    const double whole = static_cast<double>(static_cast<unsigned>(scaled));  // floor: scaled > 0
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < 1e-7) return nullptr;
    const unsigned digits = static_cast<unsigned>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits >= 1000000) return nullptr;  // rounds up to the next power of ten
    const unsigned high = digits / 10000;
    const unsigned rest = digits - high * 10000;
    const unsigned middle = rest / 100;
    const unsigned low = rest - middle * 100;
    const int intDigits = e >= 0 ? e + 1 : 0;
    if (negative) *p++ = '-';
    if constexpr (std::endian::native == std::endian::little) {
        // The six digit characters in the low bytes of a word, first digit lowest, so that
        // the text goes out in whole-word stores (the buffer has room behind it).
        auto pair = [](unsigned n) {
            std::uint16_t two;
            std::memcpy(&two, kPairs + 2 * n, 2);
            return static_cast<std::uint64_t>(two);
        };
        const std::uint64_t word = pair(high) | pair(middle) << 16 | pair(low) << 32;
        // The last digit to write: trailing zeros of the fraction go (the first digit is
        // never zero).
        const std::uint64_t nonZero = word ^ 0x303030303030ull;
        int last = (63 - std::countl_zero(nonZero)) >> 3;
        if (e >= 0) {
            if (last < intDigits) {
                std::memcpy(p, &word, 8);
                return p + intDigits;
            }
            const std::uint64_t below = (1ull << (8 * intDigits)) - 1;
            const std::uint64_t text =
                (word & below) | static_cast<std::uint64_t>('.') << (8 * intDigits) | (word & ~below) << 8;
            std::memcpy(p, &text, 8);
            return p + last + 2;
        }
        // "0." and -e - 1 zeros, then the digits up to the last kept.
        std::memcpy(p, "0.000000", 8);
        std::memcpy(p + 1 - e, &word, 8);
        return p + (1 - e) + last + 1;
    } else {
        char d[6];
        std::memcpy(d, kPairs + 2 * high, 2);
        std::memcpy(d + 2, kPairs + 2 * middle, 2);
        std::memcpy(d + 4, kPairs + 2 * low, 2);
        int last = 5;  // the last digit to write: trailing zeros of the fraction go
        while (last >= intDigits && d[last] == '0') --last;
        if (e >= 0) {
            for (int i = 0; i < intDigits; ++i) *p++ = d[i];
            if (last >= intDigits) {
                *p++ = '.';
                for (int i = intDigits; i <= last; ++i) *p++ = d[i];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = e + 1; i < 0; ++i) *p++ = '0';
            for (int i = 0; i <= last; ++i) *p++ = d[i];
        }
        return p;
    }
}

class Writer;

// The writer working on a stream on this thread, newest first: a block writer called by
// another finds the caller's buffer and adds to it, so the text stays in order and a
// whole description costs no flush per record.
thread_local Writer* t_active = nullptr;

// Buffered text output onto a stream. The stream's state is what the writers test; the
// buffer goes to the stream when it is full and at the end of each block, inner blocks
// included (settled()), so that a failure is seen by the block whose text failed and
// each block posts its own message.
class Writer {
public:
    explicit Writer(std::ostream& out) : m_out(out), m_outer(t_active) {
        t_active = this;
        const std::ios_base::fmtflags f = out.flags();
        const std::ios_base::fmtflags special =
            std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos | std::ios_base::uppercase;
        const bool classic = out.getloc() == std::locale::classic();
        m_plainFloats = classic && (f & special) == 0 && out.precision() == 6;
    }
    ~Writer() {
        flush();
        t_active = m_outer;
    }
    Writer(const Writer&) = delete;

    // The directory of the file written, for names written relative to it; null for the
    // working directory.
    BtStr outputDir;
    Writer& operator=(const Writer&) = delete;

    void put(const char* text, std::size_t n) {
        if (n > kCapacity - m_used) {
            flush();
            if (n > kCapacity) {
                m_out.write(text, static_cast<std::streamsize>(n));
                return;
            }
        }
        std::memcpy(m_buffer + m_used, text, n);
        m_used += n;
    }
    template <std::size_t N>
    void put(const char (&text)[N]) {
        put(text, N - 1);
    }
    void put(const char* text) { put(text, std::strlen(text)); }
    void put(char c) {
        if (m_used == kCapacity) flush();
        m_buffer[m_used++] = c;
    }
    // A null string writes nothing and fails the stream, as the string's own output does.
    void put(const BtStr& text) {
        if (text.isNull()) {
            flush();
            m_out.setstate(std::ios_base::badbit);
            return;
        }
        put(text.c_str(), static_cast<std::size_t>(text.length()));
    }

    // The text of a float (at most kFloatRoom characters at p) and of an int (at most
    // kIntRoom), as the stream writes them in its plain state.
    static constexpr std::size_t kFloatRoom = 32;
    static constexpr std::size_t kIntRoom = 24;
    static char* floatText(char* p, float value) {
        char* e = formatFixed6(p, value);
        if (!e) e = std::to_chars(p, p + kFloatRoom, static_cast<double>(value), std::chars_format::general, 6).ptr;
        return e;
    }
    static char* intText(char* p, long value) { return decimalText(p, value); }

    // Whether numbers may be formatted straight into the buffer.
    bool plainFloats() const { return m_plainFloats && m_out.width() == 0; }
    // Ints are always decimal (whatever base or locale the stream has): only a field width
    // set on the stream sends them through it.
    bool plainInts() const { return m_out.width() == 0; }
    // Room for n characters (n at most kCapacity) at the returned place; advance() then
    // takes the end of what was written there.
    char* room(std::size_t n) {
        if (kCapacity - m_used < n) flush();
        return m_buffer + m_used;
    }
    void advance(char* end) { m_used = static_cast<std::size_t>(end - m_buffer); }
    static constexpr std::size_t capacity() { return kCapacity; }

    void putFloat(float value) {
        if (!plainFloats()) {
            flush();
            BtInsertClassic(m_out, value);
            return;
        }
        advance(floatText(room(kFloatRoom), value));
    }
    void putInt(long value) {
        if (!plainInts()) {
            flush();
            char text[kIntRoom];
            m_out << std::string_view(text, static_cast<std::size_t>(intText(text, value) - text));
            return;
        }
        advance(intText(room(kIntRoom), value));
    }
    // Numbers separated by single blanks.
    void putFloats(const float* values, int n) {
        for (int i = 0; i < n; ++i) {
            if (i) put(' ');
            putFloat(values[i]);
        }
    }
    void putPoint(const BtPoint& p) {
        putFloat(p.x);
        put(' ');
        putFloat(p.y);
        put(' ');
        putFloat(p.z);
    }

    void flush() {
        if (m_used) {
            m_out.write(m_buffer, static_cast<std::streamsize>(m_used));
            m_used = 0;
        }
    }
    // The stream's state as far as the text has reached it (all of it, for a writer of
    // a block written on its own).
    bool good() {
        if (flushBeforeTest) flush();
        return m_out.good();
    }
    bool flushBeforeTest = false;
    // The stream's state once all the text so far has reached it.
    bool settled() {
        flush();
        return m_out.good();
    }
    std::ostream& stream() { return m_out; }

private:
    static constexpr std::size_t kCapacity = 1 << 16;

    std::ostream& m_out;
    Writer* m_outer;
    char m_buffer[kCapacity];
    std::size_t m_used = 0;
    bool m_plainFloats = true;
};

// The writer of a block written on `out`: the one already working on that stream, or one
// of its own, which flushes when the block is done.
class BlockWriter {
public:
    explicit BlockWriter(std::ostream& out) {
        if (t_active && &t_active->stream() == &out) {
            m_writer = t_active;
        } else {
            m_own.emplace(out);
            m_own->flushBeforeTest = true;
            m_writer = &*m_own;
        }
    }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    Writer& operator*() { return *m_writer; }

private:
    std::optional<Writer> m_own;
    Writer* m_writer = nullptr;
};

}  // namespace

bool BaMDWriterActiveOn(const std::ostream& out) {
    return t_active && &t_active->stream() == &out;
}

bool BaMDNumbersReadBack(const std::ostream& out) {
    // Floats follow the stream's notation and precision in the classic locale (whatever
    // locale the stream carries); hexadecimal floats would not be read back.
    if ((out.flags() & std::ios_base::floatfield) != (std::ios_base::fixed | std::ios_base::scientific)) return true;
    BtError("The stream writes numbers in a form the reader does not take (hexadecimal); nothing is written.");
    return false;
}

namespace {

// Fails the stream of a record refused before anything was written.
bool refuseRecord(std::ostream& out) {
    out.setstate(std::ios_base::failbit);
    return false;
}

// A record written on its own is checked first (a writer already working on the stream
// has checked it): false after the refusal.
template <class Record>
bool recordWritable(std::ostream& out, const Record& record) {
    if (BaMDWriterActiveOn(out) || (BaMDNumbersReadBack(out) && BaMDCheckRecord(record))) return true;
    return refuseRecord(out);
}

// A path with a leading data directory written as "$" and the variable's name.
BtStr dataDirPath(const BtStr& path, const BtStr& variable) {
    if (path.isNull()) return path;
    BtStr copy = path;
    copy.substituteEnv(variable);
    return copy;
}

// The image names of a TEXTURE as they will be written for a file in outputDir: each must
// be one that the TEXTURE reader takes and its line gives back. Else an error naming the
// field, the material (when known) and the reader's reason, and false.
bool textureWritable(const BaMDTexture& t, const BaMDMaterial* m, const BtStr& outputDir, const BtStr& variable) {
    auto refuse = [m](const char* field, const BtStr& text, const char* reason) {
        if (m)
            BtError("TEXTURE %s \"%s\" of MATERIAL \"%s\" cannot be written: %s", field, BtBriefQuote(text).c_str(),
                    BtBriefQuote(m->name).c_str(), reason);
        else
            BtError("TEXTURE %s \"%s\" cannot be written: %s", field, BtBriefQuote(text).c_str(), reason);
        return false;
    };
    auto asIs = [](const BtStr& text) {
        return BtTagValueWriteForm(std::string_view(text.c_str(), static_cast<std::size_t>(text.length()))) ==
               BtTagValueForm::AsIs;
    };
    const char* const kEmpty = "An empty name would read back as the folder of the model file.";
    // A "$" the writer does not mean (one of a folder's name) would be read as a variable.
    auto strayVariable = [&](const char* field, const BtStr& written, const BtStr& current, const BtStr& text,
                             const BtStr& read) {
        const BtStr stray = BaImageNameStrayVariable(current, text, read, outputDir, variable);
        if (stray.isNull()) return true;
        const std::string reason = "\"" + std::string(BtBriefQuote(stray).c_str()) + "\" would be read as a variable.";
        return refuse(field, written, reason.c_str());
    };
    const BtStr name = BaImageNameToWrite(t.name, t.nameText, t.nameRead, outputDir, variable);
    if (name.isNull()) return refuse("NAME", BtStr(""), "No NAME specified in TEXTURE section.");
    if (name.length() == 0) return refuse("NAME", name, kEmpty);
    if (std::strpbrk(name.c_str(), " \t")) return refuse("NAME", name, "TEXTURE names cannot contain spaces.");
    if (!asIs(name)) return refuse("NAME", name, "Its line would not read back as it is.");
    if (!strayVariable("NAME", name, t.name, t.nameText, t.nameRead)) return false;
    const BtStr alpha = BaImageNameToWrite(t.alphaOverrideImage, t.alphaOverrideText, t.alphaOverrideRead, outputDir, variable);
    if (!alpha.isNull()) {
        if (alpha.length() == 0) return refuse("ALPHA_OVERRIDE_IMAGE", alpha, kEmpty);
        if (!asIs(alpha)) return refuse("ALPHA_OVERRIDE_IMAGE", alpha, "Its line would not read back as it is.");
        if (!strayVariable("ALPHA_OVERRIDE_IMAGE", alpha, t.alphaOverrideImage, t.alphaOverrideText,
                           t.alphaOverrideRead))
            return false;
    }
    return true;
}

bool texturesWritable(const BaMDMaterial& m, const BtStr& outputDir, const BtStr& variable) {
    for (int k = 0; k < m.textures.count; ++k)
        if (!textureWritable(m.textures.data[k], &m, outputDir, variable)) return false;
    return true;
}

// The TEXTURE names of every written MATERIAL (textureWritable).
bool texturesWritable(const BaMDModel& model, const BtStr& outputDir) {
    if (model.materialsExternal) return true;
    const BtStr variable = BtDataDirVariable();
    for (int i = 0; i < model.materials.count; ++i) {
        const BaMDMaterial* m = model.materials.data[i];
        if (m && !texturesWritable(*m, outputDir, variable)) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Block writers. Each returns false after posting its error.

bool BaMDCoordinateSystem::write(std::ostream& out) const {
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDCoordinateSystem& cs = *this;
    w.put("  COORDINATE_SYSTEM {\n    TRANSLATION: ");
    w.putFloats(cs.translation, 3);
    w.put("\n    ROTATION: ");
    w.putFloats(cs.rotation, 3);
    for (int k = 0; k < cs.rotationOrder.count; ++k) {
        switch (cs.rotationOrder.data[k]) {
            case 1:
                w.put(" X");
                break;
            case 2:
                w.put(" Y");
                break;
            case 3:
                w.put(" Z");
                break;
            default:
                break;
        }
    }
    w.put("\n  }\n");
    if (!w.settled()) {
        postError("Error writing file.");
        return false;
    }
    return true;
}

// Posts the writer's one failure message once the stream has failed.
static bool stillGood(Writer& w) {
    if (w.good()) return true;
    postError("Unable to write file.");
    return false;
}

// The same at the end of a block, or before an inner block, with all the text so far
// on the stream.
static bool settledGood(Writer& w) {
    if (w.settled()) return true;
    postError("Unable to write file.");
    return false;
}

bool BaMDBody::write(std::ostream& out) const {
    if (!BaMDCheckRecord(*this)) return refuseRecord(out);
    if (!BaMDWriterActiveOn(out) && !BaMDNumbersReadBack(out)) return refuseRecord(out);
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDBody& body = *this;
    w.put("BODY {\n  NAME: ");
    w.put(body.name);
    w.put('\n');
    if (body.id.isSet()) {
        w.put("  ID: ");
        w.putInt(body.id.get());
        w.put('\n');
    }
    if (!settledGood(w)) return false;
    if (!body.coordSystem.write(w.stream())) {
        postError("Unable to write COORDINATE_SYSTEM section.");
        return false;
    }
    w.put("  PARENT_NAME: ");
    w.put(body.parentName);
    w.put("\n}\n");
    if (!settledGood(w)) return false;
    return true;
}

void BaMDTexture::write(std::ostream& out) const {
    // Refused with an error although the writer returns nothing: a name its reader would
    // not give back is not written.
    if (!BaMDWriterActiveOn(out) && !textureWritable(*this, nullptr, BtStr(), BtDataDirVariable())) {
        refuseRecord(out);
        return;
    }
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDTexture& texture = *this;
    const BtStr dataDirVariable = BtDataDirVariable();
    w.put("  TEXTURE {\n    NAME: ");
    w.put(BaImageNameToWrite(texture.name, texture.nameText, texture.nameRead, w.outputDir, dataDirVariable));
    w.put('\n');
    if (!texture.alphaOverrideImage.isNull()) {
        w.put("    ALPHA_OVERRIDE_IMAGE: ");
        w.put(BaImageNameToWrite(texture.alphaOverrideImage, texture.alphaOverrideText, texture.alphaOverrideRead, w.outputDir,
                        dataDirVariable));
        w.put('\n');
    }
    if (texture.unit > 0) {
        w.put("    UNIT: ");
        w.putInt(texture.unit);
        w.put('\n');
    }
    if (texture.type == BaMDTexture::Environment2D)
        w.put("    TYPE: 2D_ENV\n");
    else if (texture.type == BaMDTexture::CubeEnvironment)
        w.put("    TYPE: CUBE_ENV\n");
    w.put("  }\n");
}

bool BaMDMaterial::write(std::ostream& out) const {
    if (!BaMDCheckRecord(*this)) return refuseRecord(out);
    // A material written on its own writes its texture names as they are (no output folder).
    if (!BaMDWriterActiveOn(out) &&
        !(BaMDNumbersReadBack(out) && texturesWritable(*this, BtStr(), BtDataDirVariable())))
        return refuseRecord(out);
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDMaterial& material = *this;
    w.put("MATERIAL {\n  NAME: ");
    w.put(material.name);
    w.put('\n');
    const BtOptional<BtPoint>* colours[4] = {&material.emission, &material.ambient, &material.diffuse,
                                             &material.specular};
    static const char* const colourLines[4] = {"  EMISSION: ", "  AMBIENT: ", "  DIFFUSE: ", "  SPECULAR: "};
    for (int k = 0; k < 4; ++k) {
        if (colours[k]->isUnset()) continue;
        w.put(colourLines[k]);
        w.putPoint(colours[k]->get());
        w.put('\n');
    }
    if (material.shininess.isSet()) {
        w.put("  SHININESS: ");
        w.putFloat(material.shininess.get());
        w.put('\n');
    }
    if (material.alpha.isSet()) {
        w.put("  ALPHA: ");
        w.putFloat(material.alpha.get());
        w.put('\n');
    }
    for (int i = 0; i < material.textures.count; ++i) material.textures.data[i].write(w.stream());
    w.put("}\n");
    if (!settledGood(w)) return false;
    return true;
}

void BaMDSliderGroup::write(std::ostream& out) const {
    // A group written on its own that its reader would read back otherwise is refused: an
    // error and a failed stream, although a slider group's writer otherwise posts nothing.
    if (!recordWritable(out, *this)) return;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDSliderGroup& group = *this;
    w.put("SLIDER_GROUP {\n  NAME: ");
    w.put(group.name);
    w.put("\n  SLIDERS {\n");
    for (int i = 0; i < group.sliders.count; ++i) {
        w.put("    ");
        w.put(group.sliders.data[i]);
        w.put('\n');
    }
    w.put("  }\n}\n");
    // Not tested here: a failure shows at the next test of the stream.
    w.flush();
}

bool BaMDBlendVEffects::write(std::ostream& out) const {
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDBlendVEffects& blend = *this;
    w.put("    BLEND {\n      SLIDER_GROUP: ");
    w.put(blend.sliderGroup);
    w.put("\n      SLIDER_NAME: ");
    w.put(blend.sliderName);
    w.put("\n      VECTORS {\n");
    for (int i = 0; i < blend.vectors.count; ++i) {
        const BaMDBlendVEffects::Vector& v = blend.vectors.data[i];
        w.put("        ");
        w.putPoint(v.offset);
        w.put(' ');
        w.putInt(v.vertex);
        w.put('\n');
        if (!stillGood(w)) return false;
    }
    w.put("      }\n    }\n");
    if (!settledGood(w)) return false;
    return true;
}

bool BaMDFlexVEffects::write(std::ostream& out) const {
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDFlexVEffects& flex = *this;
    w.put("    FLEX {\n      BODY: ");
    w.put(flex.body);
    w.put("\n      WEIGHTS {\n");
    const bool plain = w.plainFloats() && w.plainInts();
    for (int i = 0; i < flex.weights.count; ++i) {
        const BaMDFlexVEffects::Weight& weight = flex.weights.data[i];
        if (plain) {
            char* p = w.room(10 + Writer::kFloatRoom + Writer::kIntRoom);
            std::memcpy(p, "        ", 8);
            p = Writer::floatText(p + 8, weight.weight);
            *p++ = ' ';
            p = Writer::intText(p, weight.vertex);
            *p++ = '\n';
            w.advance(p);
        } else {
            w.put("        ");
            w.putFloat(weight.weight);
            w.put(' ');
            w.putInt(weight.vertex);
            w.put('\n');
        }
        if (!stillGood(w)) return false;
    }
    w.put("      }\n    }\n");
    if (!settledGood(w)) return false;
    return true;
}

bool BaMDVertexEffects::write(std::ostream& out) const {
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDVertexEffects& effects = *this;
    for (BtDLListNode* n = effects.blendEffects.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        if (!static_cast<const BaMDBlendVEffects*>(n->data)->write(w.stream())) {
            postError("Unable to write BLEND effect.");
            return false;
        }
    }
    for (BtDLListNode* n = effects.flexEffects.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        if (!static_cast<const BaMDFlexVEffects*>(n->data)->write(w.stream())) {
            postError("Unable to write FLEX effect.");
            return false;
        }
    }
    return true;
}

bool BaMDVertices::write(std::ostream& out) const {
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDVertices& vertices = *this;
    w.put("VERTICES {\n");
    if (!vertices.name.isNull()) {
        w.put("  NAME: ");
        w.put(vertices.name);
        w.put('\n');
    }
    if (vertices.coordinates.count > 0) {
        w.put("  COORDINATES {\n");
        const bool plain = w.plainFloats();
        for (int i = 0; i < vertices.coordinates.count; ++i) {
            const BtPoint& point = vertices.coordinates.data[i];
            if (plain) {
                char* p = w.room(6 + 3 * Writer::kFloatRoom);
                std::memcpy(p, "    ", 4);
                p = Writer::floatText(p + 4, point.x);
                *p++ = ' ';
                p = Writer::floatText(p, point.y);
                *p++ = ' ';
                p = Writer::floatText(p, point.z);
                *p++ = '\n';
                w.advance(p);
            } else {
                w.put("    ");
                w.putPoint(point);
                w.put('\n');
            }
            if (!stillGood(w)) return false;
        }
        w.put("  }\n");
    }
    if (!vertices.effects.isEmpty()) {
        w.put("  EFFECTS {\n");
        if (!settledGood(w)) return false;
        if (!vertices.effects.write(w.stream())) {
            postError("Unable to write EFFECTS section.");
            return false;
        }
        w.put("  }\n");
    }
    w.put("}\n");
    if (!settledGood(w)) return false;
    return true;
}

static char* indexText(char* p, int v) {
    return Writer::intText(p, v);
}
static char* indexText(char* p, const BaMDTVertexIndex& v) {
    p = Writer::intText(p, v.vertex);
    *p++ = '/';
    return Writer::intText(p, v.texCoord);
}

static void writeIndex(Writer& w, int v) {
    w.putInt(v);
}
static void writeIndex(Writer& w, const BaMDTVertexIndex& v) {
    w.putInt(v.vertex);
    w.put('/');
    w.putInt(v.texCoord);
}

// The entries of one element, joined by single blanks.
template <class T>
static void writeIndices(Writer& w, const T* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (i) w.put(' ');
        writeIndex(w, values[i]);
    }
}

void BaMDWriteIndices(std::ostream& out, const int* values, int count) {
    BlockWriter block(out);
    writeIndices(*block, values, count);
}

void BaMDWriteTexturedIndices(std::ostream& out, const BaMDTVertexIndex* values, int count) {
    BlockWriter block(out);
    writeIndices(*block, values, count);
}

// One block of elements, one element per line; false when the stream failed.
template <class T>
static bool writeIndexList(Writer& w, const char* opening, const BaMDIndexList<T>& list) {
    const int elements = list.numElements();
    if (elements == 0) return true;
    w.put(opening);
    // A line of at most this many entries is formatted straight into the buffer.
    constexpr std::size_t kEntryRoom = 2 * Writer::kIntRoom + 2;
    const std::size_t directEntries = w.plainInts() ? (Writer::capacity() - 8) / kEntryRoom : 0;
    for (int k = 0; k < elements; ++k) {
        BaMDIndexView<T> element = list.element(k);
        if (static_cast<std::size_t>(element.count) <= directEntries) {
            char* p = w.room(7 + static_cast<std::size_t>(element.count) * kEntryRoom);
            std::memcpy(p, "      ", 6);
            p += 6;
            for (int i = 0; i < element.count; ++i) {
                if (i) *p++ = ' ';
                p = indexText(p, element.data[i]);
            }
            *p++ = '\n';
            w.advance(p);
        } else {
            w.put("      ");
            writeIndices(w, element.data, element.count);
            w.put('\n');
        }
        if (!stillGood(w)) return false;
    }
    w.put("    }\n");
    return true;
}

namespace {
// An element list whose starts do not divide its values would be written with elements
// short, empty or left out: refused before anything is written.
bool refuseListsOutOfStep(std::ostream& out, const BaMDMaterialGroup& group) {
    if (group.indexListsInStep()) return false;
    BtError("MATERIAL_GROUP \"%s\" cannot be written: the starts of an element list do not divide its indices.",
            BtBriefQuote(group.material).c_str());
    out.setstate(std::ios_base::failbit);
    return true;
}
}  // namespace

bool BaMDMaterialGroup::write(std::ostream& out, bool withBones) const {
    if (refuseListsOutOfStep(out, *this)) return false;
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDMaterialGroup& group = *this;
    w.put("  MATERIAL_GROUP {\n    MATERIAL: ");
    w.put(group.material);
    w.put('\n');
    if (withBones && group.bones.count > 0) {
        w.put("    BONES {\n");
        for (int i = 0; i < group.bones.count; ++i) {
            w.put("      ");
            w.putPoint(group.bones.data[i].start);
            w.put(' ');
            w.putPoint(group.bones.data[i].end);
            w.put('\n');
        }
        w.put("    }\n");
    }
    if (w.settled()) {
        if (!writeIndexList(w, "    POLYGONS {\n", group.polygons) ||
            !writeIndexList(w, "    TEXTURED_POLYGONS {\n", group.texturedPolygons) ||
            !writeIndexList(w, "    TRIANGLE_STRIPS {\n", group.triangleStrips) ||
            !writeIndexList(w, "    TEXTURED_TRIANGLE_STRIPS {\n", group.texturedTriangleStrips) ||
            !writeIndexList(w, "    LINES {\n", group.lines))
            return false;
        // The reader takes the width of the group's lines: left out, every width would read
        // back as 1. The default is not written, nor is a width the reader would not keep.
        if (group.lineWidth > 1) {
            w.put("    LINE_WIDTH: ");
            w.putInt(group.lineWidth);
            w.put('\n');
        }
    }
    w.put("  }\n");
    if (!settledGood(w)) return false;
    return true;
}

bool BaMDGeometry::write(std::ostream& out, bool withBones) const {
    for (BtDLListNode* n = materialGroups.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        if (refuseListsOutOfStep(out, *static_cast<const BaMDMaterialGroup*>(n->data))) return false;
    }
    if (!recordWritable(out, *this)) return false;
    BlockWriter block(out);
    Writer& w = *block;
    const BaMDGeometry& geometry = *this;
    w.put("GEOMETRY {\n  BODY: ");
    w.put(geometry.body);
    w.put('\n');
    if (!geometry.vertices.isNull()) {
        w.put("  VERTICES: ");
        w.put(geometry.vertices);
        w.put('\n');
    }
    if (!settledGood(w)) return false;
    if (geometry.textureCoordinates.count > 0) {
        w.put("  TEXTURE_COORDINATES {\n");
        for (int i = 0; i < geometry.textureCoordinates.count; ++i) {
            const BaTextureCoords& tc = geometry.textureCoordinates.data[i];
            w.put("    ");
            w.putFloat(tc.u);
            w.put(' ');
            w.putFloat(tc.v);
            w.put('\n');
            if (!stillGood(w)) return false;
        }
        w.put("  }\n");
        if (!settledGood(w)) return false;
    }
    for (BtDLListNode* n = geometry.materialGroups.head; n; n = n->next) {
        if (n->deleted || !n->data) continue;
        const BaMDMaterialGroup& group = *static_cast<const BaMDMaterialGroup*>(n->data);
        // Without bones, a group that holds nothing else is left out.
        if (!withBones && !group.hasIndexedElements()) continue;
        if (!group.write(w.stream(), withBones)) {
            postError("Unable to write MATERIAL_GROUP section.");
            return false;
        }
    }
    w.put("}\n");
    return settledGood(w);
}

// The description writes its own INCLUDE blocks at the top level; this one is indented
// for a block nested in another.
bool BaMDInclude::write(std::ostream& out) const {
    if (!BaMDCheckRecord(*this)) return refuseRecord(out);
    BlockWriter block(out);
    Writer& w = *block;
    w.put("  INCLUDE {\n    FILE_NAME: ");
    w.put(dataDirPath(fileName, BtDataDirVariable()));
    w.put("\n    BODY_ID_OFFSET: ");
    w.putInt(bodyIdOffset);
    w.put("\n    BODY_NAME_SUFFIX: ");
    w.put(bodyNameSuffix);
    w.put("\n  }\n");
    return settledGood(w);
}

static bool writeVerticesAndGeometryBlocks(Writer& w, const BaMDModel& model) {
    for (int i = 0; i < model.vertexSets.count; ++i) {
        if (!model.vertexSets.data[i]) continue;
        if (!model.vertexSets.data[i]->write(w.stream())) {
            postError("Unable to write VERTICES section.");
            return false;
        }
    }
    for (int i = 0; i < model.geometries.count; ++i) {
        const BaMDGeometry* geometry = model.geometries.data[i];
        if (!geometry) continue;
        bool ok;
        if (model.bodiesExternal) {
            // External bodies: only element geometry, without bones.
            if (!geometry->hasElements()) continue;
            ok = geometry->write(w.stream(), false);
        } else {
            ok = geometry->write(w.stream(), true);
        }
        if (!ok) {
            postError("Unable to write GEOMETRY section.");
            return false;
        }
    }
    return true;
}

static bool writeModel(Writer& w, const BaMDModel& model) {
    w.put("Zan Graphic Model File\nv2.00\n");
    if (w.good()) {
        if (model.bodiesExternal) w.put("BODIES: EXTERNAL\n");
        if (model.materialsExternal) w.put("MATERIALS: EXTERNAL\n");
        if (!model.combineVertexNormals) w.put("COMBINE_VERTEX_NORMALS: false\n");
        w.flush();
        model.writeUnits(w.stream());
    }
    if (!stillGood(w)) return false;
    if (!model.bodiesExternal) {
        for (int i = 0; i < model.bodies.count; ++i) {
            if (!model.bodies.data[i]) continue;
            if (!model.bodies.data[i]->write(w.stream())) {
                postError("Unable to write BODY section.");
                return false;
            }
        }
    }
    const BtStr dataDirVariable = BtDataDirVariable();
    if (!model.materialsExternal) {
        for (int i = 0; i < model.materials.count; ++i) {
            if (!model.materials.data[i]) continue;
            if (!model.materials.data[i]->write(w.stream())) {
                postError("Unable to write MATERIAL section.");
                return false;
            }
        }
    }
    for (int i = 0; i < model.sliderGroups.count; ++i)
        if (model.sliderGroups.data[i]) model.sliderGroups.data[i]->write(w.stream());
    if (!writeVerticesAndGeometryBlocks(w, model)) return false;
    for (int i = 0; i < model.includes.count; ++i) {
        const BaMDInclude* include = model.includes.data[i];
        if (!include) continue;
        w.put("INCLUDE {\n  FILE_NAME: ");
        w.put(dataDirPath(include->fileName, dataDirVariable));
        w.put("\n  BODY_ID_OFFSET: ");
        w.putInt(include->bodyIdOffset);
        w.put("\n  BODY_NAME_SUFFIX: ");
        w.put(include->bodyNameSuffix);
        w.put("\n}\n");
    }
    // The last blocks are not tested on their own: a failure there shows here.
    w.flush();
    w.stream().flush();
    if (!stillGood(w)) return false;
    return true;
}

bool BaMDModel::write(std::ostream& out) const {
    return write(out, BtStr());
}

bool BaMDModel::write(std::ostream& out, const BtStr& outputDir) const {
    // Nothing is written that the reader would refuse (inf, nan, names that open blocks);
    // the stream fails as well as the message is posted.
    if (!BaMDNumbersReadBack(out) || !checkWritable() || !texturesWritable(*this, outputDir)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    out.width(0);  // the text has its own layout: a width left on the stream pads none of it
    Writer w(out);
    w.outputDir = outputDir;
    return writeModel(w, *this);
}

namespace {
bool writeBeside(std::ostream& out, const BaMDModel& model, const BtStr& outputDir) {
    Writer w(out);
    w.outputDir = outputDir;
    return writeModel(w, model);  // checked by the caller
}
}  // namespace

bool BaMDModel::writeVerticesAndGeometry(std::ostream& out) const {
    // A part of a description: its references lie in the other parts.
    if (!BaMDNumbersReadBack(out) || !checkWritable(false)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    out.width(0);  // the text has its own layout: a width left on the stream pads none of it
    Writer w(out);
    if (!writeVerticesAndGeometryBlocks(w, *this)) return false;
    // Each block has tested its own text; a stream that had failed before any block (or
    // with none to write) is a failure too.
    return settledGood(w);
}

static void storeAsSaved(const BaMDModel& model, const char* path);

bool BaMDModel::save(const char* path) const {
    if (!path || !*path) {
        BtError("Unable to open '%s'.", path ? path : "");
        return false;
    }
    if (!BtCheckWritable(path, BtGlobalMessages)) {
        BtError("Unable to open '%s'.", path);
        return false;
    }
    // Checked before the target is touched; the writer would refuse it anyway.
    const BtStr outputDir = BtFileDirName(path).isNull() ? BtStr(".") : BtFileDirName(path);
    if (!checkWritable() || !texturesWritable(*this, outputDir)) {
        BtError("Unable to write '%s'.", path);
        return false;
    }
    // A failed save leaves the target, which may be the input, as it was.
    BtFileReplacer out;
    BaMDErrorWatch opening;
    if (!out.open(path, BtGlobalMessages) || opening.posted()) {
        BtError("Unable to open '%s'.", path);
        return false;
    }
    if (!writeBeside(out.stream(), *this, outputDir)) {
        out.discard();
        BtError("Unable to write '%s'.", path);
        return false;
    }
    if (!out.commit()) {
        BtError("Unable to write '%s'.", path);
        return false;
    }
    storeAsSaved(*this, path);
    return true;
}

// With a cache installed, what it keeps for the saved path is what reading the saved file
// gives, not this description: written into another folder, its relative texture names
// were written for that folder and read back against it. The file is read again through
// the cache (its stale entry dropped, the text parsed and stored), quietly: a file this
// save just wrote reads back, and if it did not, nothing is kept. A description that is
// itself the cache's entry for the path is left alone (the read would drop it from under
// this call); that entry is stale now and goes at the next lookup.
static void storeAsSaved(const BaMDModel& model, const char* path) {
    BaModelDataCache* cache = BaModelDataCache::global();
    if (!cache) return;
    const auto held = cache->entries.find(BtStr(path));
    if (held != cache->entries.end() && &held->second.model == &model) return;
    BtMessageScope quiet(BtMessageScope::dropNew);
    BaMDModel saved;
    saved.load(path, false);
}
