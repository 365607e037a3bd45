// String streams, the plain output file stream and the number writers.
#include "toolkit/string_stream.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <locale>
#include <new>
#include <sstream>
#include <string>

#include "toolkit/signal_cleanup.h"

namespace {

constexpr int32_t kStep = 1024;

[[noreturn]] void growFailed() {
    std::cerr << "\nUnable to increase stream buffer size, aborting.\n";
    BtUndoRecordedAndAbort();
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BtSStreamBuf

BtSStreamBuf::BtSStreamBuf() {
    buffer = static_cast<char*>(std::malloc(kStep));
    if (buffer) {
        capacity = kStep;
        setp(buffer, buffer + capacity);
    }
}

BtSStreamBuf::BtSStreamBuf(const char* text) {
    if (!text) text = "";
    char* begin = const_cast<char*>(text);
    setg(begin, begin, begin + std::strlen(text));
}

BtSStreamBuf::~BtSStreamBuf() {
    releaseRetired();
    std::free(buffer);
}

void BtSStreamBuf::releaseRetired() {
    for (char* old : retired) std::free(old);
    retired.clear();
}

bool BtSStreamBuf::grow(int c) {
    // The text written so far runs from the start of the storage to the put position.
    int64_t used = pptr() ? pptr() - buffer : 0;
    int64_t old = capacity;
    // Doubling (at least 1024 more) keeps long texts linear to build.
    int64_t fresh = old + std::max<int64_t>(kStep, old);
    if (fresh > INT32_MAX) {
        fresh = INT32_MAX;
        if (fresh <= used + 1) {
            if (abortOnFailure) growFailed();
            return false;
        }
    }
    // A fresh block rather than realloc: the old one may hold the source of the write that
    // is growing the storage, so it stays until that write is over (xsputn).
    char* grown = static_cast<char*>(std::malloc(size_t(fresh)));
    if (grown) {
        try {
            retired.push_back(buffer);
        } catch (const std::bad_alloc&) {
            std::free(grown);
            grown = nullptr;
        }
    }
    if (!grown) {
        if (abortOnFailure) growFailed();
        return false;
    }
    if (used > 0) std::memcpy(grown, buffer, size_t(used));
    buffer = grown;
    capacity = int32_t(fresh);
    char* point = buffer + used;
    if (c != traits_type::eof()) *point++ = traits_type::to_char_type(c);
    setp(point, buffer + capacity);
    return true;
}

BtSStreamBuf::int_type BtSStreamBuf::overflow(int_type c) {
    if (!buffer) {
        if (abortOnFailure) {
            std::cerr << "\nUnable to allocate stream buffer, aborting.\n";
            BtUndoRecordedAndAbort();
        }
        return traits_type::eof();
    }
    if (pptr() == epptr()) return grow(c) ? traits_type::not_eof(c) : traits_type::eof();
    return 0;
}

std::streamsize BtSStreamBuf::xsputn(const char* s, std::streamsize n) {
    // The source may lie in the storage (`o << o.str()`) or in storage that the fill of a
    // padded insertion gave up just before; growth keeps both until the write is done.
    const std::streamsize written = std::basic_streambuf<char>::xsputn(s, n);
    releaseRetired();
    return written;
}

int BtSStreamBuf::sync() {
    return 0;
}

BtSStreamBuf::int_type BtSStreamBuf::underflow() {
    return traits_type::eof();
}

void BtSStreamBuf::setText(const char* text) {
    if (!buffer) return;
    if (!text) text = "";
    size_t n = std::strlen(text);
    if (n > size_t(INT32_MAX)) {
        if (abortOnFailure) growFailed();
        return;
    }
    if (int64_t(n) > capacity) {
        char* grown = static_cast<char*>(std::realloc(buffer, n));
        if (!grown) {
            if (abortOnFailure) growFailed();
            return;
        }
        buffer = grown;
        capacity = int32_t(n);
    }
    std::memmove(buffer, text, n);  // the text may be a piece of the written one
    setp(buffer, buffer + capacity);
    pbump(int(n));
}

void BtSStreamBuf::dumpPutArea() const {
    std::cerr << "Buffer is '";
    if (pbase() && pptr() > pbase()) std::cerr.write(pbase(), pptr() - pbase());
    std::cerr << "'\n";
}

char* BtSStreamBuf::str() {
    if (pptr() == epptr() && !grow(traits_type::eof())) {
        // Only without aborting: no room for the terminator, so the last byte gives way.
        if (!buffer || pptr() == buffer) return buffer;
        pptr()[-1] = '\0';
        return buffer;
    }
    *pptr() = '\0';
    return buffer;
}

// ---------------------------------------------------------------------------------------
// Streams

BtSStreamBase::BtSStreamBase() {
    init(&sbuf);
}

BtSStreamBase::BtSStreamBase(const char* text) : sbuf(text) {
    init(&sbuf);
}

BtSStreamBase::~BtSStreamBase() = default;

// The system's own texts are composed and read in the classic locale, whatever global
// locale the program set (the stream's init gives it the global one).
BtOSStream::BtOSStream() : BtSStreamBase(), std::ostream(&sbuf) {
    imbue(std::locale::classic());
}

BtOSStream::~BtOSStream() = default;

char* BtOSStream::str() {
    return sbuf.str();
}

BtISStream::BtISStream(const char* text) : BtSStreamBase(text), std::istream(&sbuf) {
    imbue(std::locale::classic());
}

BtISStream::~BtISStream() = default;

BtOFStream::~BtOFStream() = default;

// ---------------------------------------------------------------------------------------
// Number writers

namespace {

// True when the stream would format a number exactly as printf does: no flags beyond the
// defaults that change the digits, no width and the classic locale.
bool plainNumberFormat(const std::ostream& out, std::ios_base::fmtflags ignore) {
    const std::ios_base::fmtflags shaping =
        std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint | std::ios_base::uppercase;
    return (out.flags() & shaping & ~ignore) == 0 && out.width() == 0 && out.getloc() == std::locale::classic();
}

template <class T>
void insertClassic(std::ostream& out, T value) {
    if (out.getloc() == std::locale::classic()) {
        out << value;
        return;
    }
    // The stream's own formatting on a classic stand-in, whose text is then written.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.flags(out.flags());
    text.precision(out.precision());
    text.width(out.width());
    text.fill(out.fill());
    text << value;
    out.width(0);
    const std::string s = text.str();
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}

}  // namespace

void BtInsertClassic(std::ostream& out, double value) {
    insertClassic(out, value);
}

void BtInsertClassic(std::ostream& out, long long value) {
    insertClassic(out, value);
}

bool BtReadClassic(std::istream& in, double& value) {
    std::istream::sentry ready(in);  // skips the white space
    if (!ready) return false;
    std::ios classic(nullptr);  // only its flags and locale are used
    classic.imbue(std::locale::classic());
    std::ios_base::iostate state = std::ios_base::goodbit;
    std::use_facet<std::num_get<char>>(std::locale::classic())
        .get(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), classic, state, value);
    if (state != std::ios_base::goodbit) in.setstate(state);
    return !(state & std::ios_base::failbit);
}

void BtWriteDecimal(std::ostream& out, long long value) {
    char buffer[24];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.write(buffer, r.ptr - buffer);
}

void BtWriteDouble(std::ostream& out, double value) {
    char buffer[256];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 16);
    out.write(buffer, r.ptr - buffer);
}

void BtWriteFloat(std::ostream& out, float value) {
    // Hot in writers: with default formatting the digits come from to_chars, which gives
    // what the stream would.
    if (plainNumberFormat(out, std::ios_base::fixed)) {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, double(value), std::chars_format::general, 9);
        out.write(buffer, r.ptr - buffer);
        return;
    }
    std::ios_base::fmtflags flags = out.flags();
    std::streamsize precision = out.precision();
    out.unsetf(std::ios_base::fixed);
    out.precision(9);
    BtInsertClassic(out, double(value));
    out.flags(flags);
    out.precision(precision);
}

void BtWriteFixed(std::ostream& out, int decimals, double value) {
    if (decimals >= 0 && decimals <= 60 && plainNumberFormat(out, std::ios_base::floatfield)) {
        char buffer[400];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        if (r.ec == std::errc()) {
            out.write(buffer, r.ptr - buffer);
            return;
        }
    }
    std::ios_base::fmtflags flags = out.flags();
    std::streamsize precision = out.precision();
    out.precision(decimals);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    BtInsertClassic(out, value);
    out.flags(flags);
    out.precision(precision);
}

void BtWriteFixed(std::ostream& out, int decimals, float value) {
    BtWriteFixed(out, decimals, double(value));
}
