// Public fields of the ASF tokenizer edited by hand between tokens, as a caller that hands
// it another input may: the tokens then come from the stream the field names, and nothing
// is read from the one before, which may be gone. Run it under valgrind or the address
// sanitizer to see the reads.
#include <memory>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include "asfamc/asf_tokenizer.h"
#include "toolkit/message_list.h"

namespace public_field_edits_test {

TEST(PublicFieldEdits, TokenizerStream) {
    struct Case {
        const char* name;
        const char* next;       // the stream the field is pointed at; null: the field is nulled
        bool dropFirst;         // the first stream is destroyed before the next token
        const char* expected;   // the words read after the edit, blank-separated
    };
    const Case cases[] = {
        {"pointed at another stream", "gamma delta", false, "gamma delta"},
        {"pointed at another stream, the first one gone", "gamma delta", true, "gamma delta"},
        {"pointed at an empty stream", "", false, ""},
        {"nulled", nullptr, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto first = std::make_unique<std::istringstream>("alpha beta");
        std::istringstream second(k.next ? k.next : "");
        BaASFTokenizer t(*first);
        char buffer[BaASFTokenizer::kBufferSize];
        ASSERT_EQ(t.readToken(buffer, sizeof buffer), BaASFTokenKind::Word);
        EXPECT_STREQ(buffer, "alpha");
        t.stream = k.next ? &second : nullptr;
        if (k.dropFirst) first.reset();
        std::string words;
        for (int n = 0; n < 10; n++) {
            const BaASFTokenKind kind = t.readTokenSkipLineEnds(buffer, sizeof buffer);
            if (kind == BaASFTokenKind::End) break;
            if (!words.empty()) words += ' ';
            words += buffer;
        }
        EXPECT_EQ(words, k.expected);
        EXPECT_TRUE(t.atEnd());
    }
    BtGlobalMessages.clear();
}

}  // namespace public_field_edits_test
