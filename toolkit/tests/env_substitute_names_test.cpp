// Substituting a variable into a path writes only references that expanding reads back as
// the same variable: names holding a character that ends a reference are refused.
#include <string>

#include <gtest/gtest.h>

#include "scratch_test_util.h"
#include "toolkit/env.h"

namespace env_substitute_names {

using tktest::MapEnv;
using tktest::str;

struct Row {
    const char* name;
    bool substituted;
};

TEST(EnvSubstituteNames, SubstitutedTextExpandsBackToThePath) {
    const Row rows[] = {
        {"DATA", true},     {"X$Y", true},      {"D1_x", true},    {"A B", false},
        {"A\tB", false},    {"A\fB", false},    {"A\nB", false},   {"A/B", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        MapEnv env;
        env.vars[r.name] = "/data";
        // The names the refused ones would be read as, pointing elsewhere.
        env.vars["A"] = "/other";
        bool replaced = !r.substituted;
        BtStr text = BtSubstituteEnv(BtStr("/data/f"), BtStr(r.name), env, &replaced);
        EXPECT_EQ(replaced, r.substituted);
        if (r.substituted)
            EXPECT_EQ(str(text), std::string("$") + r.name + "/f");
        else
            EXPECT_EQ(str(text), "/data/f");
        EXPECT_EQ(str(BtExpandEnv(text, env)), "/data/f");

        BtStr inPlace("/data/f");
        EXPECT_EQ(inPlace.substituteEnv(BtStr(r.name), env), r.substituted);
        EXPECT_EQ(str(BtExpandEnv(inPlace, env)), "/data/f");
    }
}

}  // namespace env_substitute_names
