// Helpers of the element record tests: the global message list as texts, a stream buffer
// that takes only so many characters, and the record read/write round trip.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "toolkit/message_list.h"

// The texts of the global list, newest first.
inline std::vector<std::string> GlobalTexts() {
    std::vector<std::string> texts;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older()) texts.emplace_back(m->text().c_str());
    return texts;
}

inline std::string NewestText() {
    const BtMessage* m = BtGlobalMessages.head();
    return m ? std::string(m->text().c_str()) : std::string();
}

// Every test starts and ends with an empty global list.
class ElementTest : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// Accepts `limit` characters, then fails every write: a disk that fills up mid-record.
class LimitedBuf : public std::streambuf {
public:
    explicit LimitedBuf(size_t limit) : m_limit(limit) {}
    const std::string& text() const { return m_text; }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (m_text.size() >= m_limit) return traits_type::eof();
        m_text.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize i = 0;
        for (; i < n && m_text.size() < m_limit; ++i) m_text.push_back(s[i]);
        return i;
    }

private:
    size_t m_limit;
    std::string m_text;
};

// For every length of output shorter than the whole record, the writer must report the
// failure with an error, never success.
template <class WriteFn>
void ExpectEveryShortWriteFails(const std::string& full, WriteFn write) {
    for (size_t limit = 0; limit < full.size(); ++limit) {
        BtGlobalMessages.clear();
        LimitedBuf buf(limit);
        std::ostream out(&buf);
        const bool ok = write(out);
        EXPECT_FALSE(ok) << "output cut after " << limit << " characters";
        EXPECT_TRUE(BtHasGlobalError()) << "output cut after " << limit << " characters";
        EXPECT_EQ(buf.text(), full.substr(0, limit));
    }
    BtGlobalMessages.clear();
}

// The global messages (newest first) that a writer leaves when its output is cut after
// `limit` characters.
template <class WriteFn>
std::vector<std::string> MessagesAfterCut(size_t limit, WriteFn write) {
    BtGlobalMessages.clear();
    LimitedBuf buf(limit);
    std::ostream out(&buf);
    EXPECT_FALSE(write(out)) << "output cut after " << limit << " characters";
    std::vector<std::string> texts = GlobalTexts();
    BtGlobalMessages.clear();
    return texts;
}

// Every prefix that ends before the record's last field has begun must fail to read with
// an error; none may crash.
template <class ReadFn>
void ExpectEveryTruncationFails(const std::string& full, ReadFn read) {
    size_t end = full.find_last_not_of(" \t\r\n");
    size_t lastStart = full.find_last_of(" \t\r\n", end);
    lastStart = lastStart == std::string::npos ? 0 : lastStart + 1;
    for (size_t n = 0; n <= lastStart; ++n) {
        BtGlobalMessages.clear();
        std::istringstream in(full.substr(0, n));
        EXPECT_FALSE(read(in)) << "input cut after " << n << " characters";
        EXPECT_TRUE(BtHasGlobalError()) << "input cut after " << n << " characters";
    }
    BtGlobalMessages.clear();
}
