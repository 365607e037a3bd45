/*
 * Checks how `$NAME` references expand, how a leading directory is put back as `$NAME`, and how
 * variables are read and set through the process, a `BtSystemEnv` or an in-memory `MapEnv`. The
 * fixture saves each variable in `kNames` before a test and puts it back afterwards, so `setenv`
 * calls in one test do not reach the next.
 */
#include "toolkit/env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "toolkit/tests/scratch_test_util.h"

namespace {

using tktest::MapEnv;

// Saves the process variables a test touches and puts them back afterwards.
class EnvTest : public ::testing::Test {
protected:
    // A variable a test sets but that is missing here keeps its test value after the test ends.
    static constexpr const char* kNames[] = {"HOME", "VARNEL_TEST_A", "VARNEL_TEST_B", "VARNEL_TEST_EMPTY",
                                             "VARNEL_TEST_UNSET"};
    std::map<std::string, std::optional<std::string>> saved;

    void SetUp() override {
        for (const char* name : kNames) {
            const char* v = ::getenv(name);
            // `nullopt` records "unset", apart from "set to empty", so `TearDown` unsets rather
            // than sets `""`.
            saved[name] = v ? std::optional<std::string>(v) : std::nullopt;
        }
        ::unsetenv("VARNEL_TEST_UNSET");
    }
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
};

// Gives null its own text, so a null result never compares equal to an empty one.
std::string str(const BtStr& s) {
    return s.isNull() ? std::string("<null>") : std::string(s.c_str());
}

TEST_F(EnvTest, ExpandWithAndWithoutSlashes) {
    ::setenv("HOME", "/home/u/", 1);
    // `HOME` ends in a slash: `"/home/u/" + "/data"` loses the doubled slash here, but keeps it in
    // the `KeepSlashes` form below.
    EXPECT_EQ(str(BtExpandEnv(BtStr("$HOME/data"))), "/home/u/data");
    EXPECT_EQ(str(BtExpandEnvKeepSlashes(BtStr("$HOME/data"))), "/home/u//data");
    // An unset variable leaves its reference as written.
    EXPECT_EQ(str(BtExpandEnv(BtStr("$VARNEL_TEST_UNSET/x"))), "$VARNEL_TEST_UNSET/x");
    EXPECT_EQ(str(BtExpandEnv(BtStr("a$HOME"))), "a/home/u");
    // A trailing slash of the value is dropped even with nothing after it; `expandEnvKeepSlashes`
    // below keeps it.
    EXPECT_EQ(str(BtExpandEnv(BtStr("$HOME"))), "/home/u");

    BtStr s("$HOME/x $VARNEL_TEST_UNSET $HOME");
    s.expandEnv();
    EXPECT_EQ(str(s), "/home/u/x $VARNEL_TEST_UNSET /home/u");
    BtStr k("$HOME");
    k.expandEnvKeepSlashes();
    EXPECT_EQ(str(k), "/home/u/");
}

// A name ends at a slash or whitespace; `$AB` names another, unknown variable, and a `$` with no
// name after it stays literal.
TEST_F(EnvTest, ReferenceEndsAtSeparators) {
    MapEnv env;
    env.vars["A"] = "1";
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$A/b", "1/b"},    {"$A b", "1 b"}, {"$A\tb", "1\tb"}, {"$A\fb", "1\fb"}, {"$A\nb", "1\nb"},
        {"$AB/x", "$AB/x"}, {"$", "$"},      {"x$/y", "x$/y"},  {"", ""},          {"no refs", "no refs"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(BtExpandEnv(BtStr(c.in), env)), c.out) << c.in;
    // A null input stays null rather than becoming empty.
    EXPECT_TRUE(BtExpandEnv(BtStr(), env).isNull());
}

// A value that itself holds "$NAME" is taken as it is: one pass, no endless loop.
TEST_F(EnvTest, ValuesAreNotExpandedAgain) {
    MapEnv env;
    env.vars["A"] = "$A/x";  // would grow forever if re-expanded
    env.vars["B"] = "$C";
    env.vars["C"] = "c";
    EXPECT_EQ(str(BtExpandEnv(BtStr("$A/y"), env)), "$A/x/y");
    EXPECT_EQ(str(BtExpandEnv(BtStr("$B $C"), env)), "$C c");
    // One lookup each for `A`, `B` and `C`: values substituted in are never looked up again.
    EXPECT_EQ(env.lookups, 3);

    ::setenv("VARNEL_TEST_A", "$VARNEL_TEST_A", 1);
    EXPECT_EQ(str(BtExpandEnv(BtStr("$VARNEL_TEST_A"))), "$VARNEL_TEST_A");
}

TEST_F(EnvTest, SubstituteLeadingDirectory) {
    ::setenv("HOME", "/home/u", 1);
    const BtStr home("HOME");
    const struct {
        const char* in;
        const char* out;
        bool replaced;
    } cases[] = {
        {"/home/u/x/y", "$HOME/x/y", true},
        {"/home/u", "$HOME", true},
        {"/home/u/", "$HOME", true},
        {"/home/u//x", "$HOME/x", true},
        {"/tmp/x", "/tmp/x", false},
        // The value must end at a directory boundary.
        {"/home/user/x", "/home/user/x", false},
    };
    // `"/home/u//x"` gives `"$HOME/x"`, so slashes after the matched value collapse into one.
    for (const auto& c : cases) {
        BtStr s(c.in);
        EXPECT_EQ(s.substituteEnv(home), c.replaced) << c.in;
        EXPECT_EQ(str(s), c.out) << c.in;
    }

    ::setenv("HOME", "/home/u/", 1);  // trailing slashes of the value do not matter
    bool replaced = false;
    // With `HOME` set to `"/home/u/"`, the prefix `"/home/u"` still matches.
    EXPECT_EQ(str(BtSubstituteEnv(BtStr("/home/u/a"), home, &replaced)), "$HOME/a");
    EXPECT_TRUE(replaced);
    EXPECT_EQ(str(BtSubstituteEnv(BtStr("/other"), home, &replaced)), "/other");
    EXPECT_FALSE(replaced);

    BtStr unset("/x");
    EXPECT_FALSE(unset.substituteEnv(BtStr("VARNEL_TEST_UNSET")));
    EXPECT_EQ(str(unset), "/x");
}

TEST_F(EnvTest, SubstituteThenExpandGivesThePathBack) {
    MapEnv env;
    env.vars["D"] = "/data/ws/";
    // `"/data/wsx/a"` is left unsubstituted, since `"ws"` does not end at a directory boundary,
    // and it still expands back unchanged.
    for (const char* path : {"/data/ws/models/a.mdl", "/data/ws", "/data/wsx/a"}) {
        BtStr s(path);
        s.substituteEnv(BtStr("D"), env);
        EXPECT_EQ(str(BtExpandEnv(s, env)), path);
    }
}

TEST_F(EnvTest, GetAndSet) {
    ::setenv("VARNEL_TEST_EMPTY", "", 1);
    // Set to empty reads as a non-null, zero-length string; unset reads as null.
    BtStr empty = BtGetEnvStr("VARNEL_TEST_EMPTY");
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.length(), 0);
    EXPECT_TRUE(BtGetEnvStr("VARNEL_TEST_UNSET").isNull());
    EXPECT_EQ(BtGetEnv("VARNEL_TEST_UNSET"), nullptr);

    EXPECT_EQ(BtSetEnv("VARNEL_TEST_B", "v1"), 0);
    char* v = BtGetEnv("VARNEL_TEST_B");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v, "v1");
    // The test releases the string from `BtGetEnv` with `free`.
    free(v);

    BtSystemEnv sys;
    EXPECT_EQ(sys.setenv("VARNEL_TEST_B", "v2"), 0);  // overwrites
    EXPECT_EQ(str(BtGetEnvStr("VARNEL_TEST_B", sys)), "v2");

    MapEnv mem;
    mem.setenv("X", "y");
    EXPECT_EQ(str(BtGetEnvStr("X", mem)), "y");
}

}  // namespace
