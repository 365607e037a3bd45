/*
 * Tests how the application's base and data directories are resolved from the environment. The
 * BtAppDirs view points at storage the test owns, so each test can read or empty those slots by
 * hand, and it reads variables through a MapEnv instead of the real process environment. The
 * process-wide functions keep their state for the life of the process, so each of their scenarios
 * runs in a child process. A child runs the disabled AppDirsChild test, picks its branch from the
 * case name that runCase passes in VARNEL_CHILD_CASE, and writes name=value lines that the parent
 * compares as one string.
 */
#include "toolkit/app_dirs.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "toolkit/tests/scratch_test_util.h"
#include "toolkit/tests/test_child.h"

namespace {

using tktest::MapEnv;
using tktest::str;

// Storage the view's pointers refer to; it must outlive every BtAppDirs made from it. A slot left
// empty is resolved on demand, and one set by hand stands as the value.
struct Slots {
    BtStr halvoData, zanData, defaultData, base, defaultBase;
    unsigned char sibling = 0;
    // Wires every pointer of a fresh view to these slots; the sibling flag comes from `sibling`,
    // so a case can set it before the view is made.
    BtAppDirs view(BtAbstractEnv* env) {
        BtAppDirs dirs;
        dirs.halvoDataDir = &halvoData;
        dirs.zanDataDir = &zanData;
        dirs.defaultDataDir = &defaultData;
        dirs.baseDirCache = &base;
        dirs.env = env;
        dirs.siblingFlag = &sibling;
        dirs.defaultBaseDir = &defaultBase;
        return dirs;
    }
};

// With only HOME set, the base is HOME plus "Documents/halvo/" and the data directory is the base
// plus "workspace/default/". Resolving it exports the path under all three data variables without
// the trailing slash and fills the zanData slot with the slashed form.
TEST(AppDirsTest, ViewResolvesBaseAndDataDirectories) {
    MapEnv env;
    env.vars["HOME"] = "/home/ann";
    Slots slots;
    BtAppDirs dirs = slots.view(&env);
    EXPECT_EQ(str(dirs.baseDir()), "/home/ann/Documents/halvo/");
    EXPECT_EQ(str(dirs.dataDir()), "/home/ann/Documents/halvo/workspace/default/");
    EXPECT_EQ(env.vars["ZAN_DATA_DIR"], "/home/ann/Documents/halvo/workspace/default");
    EXPECT_EQ(env.vars["HALVO_DATA_DIR"], "/home/ann/Documents/halvo/workspace/default");
    EXPECT_EQ(env.vars["PL_DATA_DIR"], "/home/ann/Documents/halvo/workspace/default");
    EXPECT_EQ(str(slots.zanData), "/home/ann/Documents/halvo/workspace/default/");

    // The first request fixes the base directory.
    env.vars["HALVO_DIR"] = "/elsewhere";
    // HALVO_DIR would take precedence if it were read again, so an unchanged result shows the
    // cached slot is used.
    EXPECT_EQ(str(dirs.baseDir()), "/home/ann/Documents/halvo/");

    // The virtual environment answers the two directory variables from the resolved view without
    // their trailing slash and passes other names through to env. Each value is a malloc'd copy
    // the caller frees. Its setenv leaves the MapEnv untouched.
    BtAppDirs::VirtualEnv virtualEnv(&dirs);
    char* value = virtualEnv.getenv("HALVO_DATA_DIR");
    EXPECT_STREQ(value, "/home/ann/Documents/halvo/workspace/default");
    free(value);
    value = virtualEnv.getenv("HALVO_DIR");
    EXPECT_STREQ(value, "/home/ann/Documents/halvo");
    free(value);
    value = virtualEnv.getenv("HOME");
    EXPECT_STREQ(value, "/home/ann");
    free(value);
    EXPECT_EQ(virtualEnv.getenv("UNSET"), nullptr);
    virtualEnv.setenv("HOME", "/changed");
    EXPECT_EQ(env.vars["HOME"], "/home/ann");
}

// The base directory is cached in a slot the view points at: the first request fixes it
// (later changes of the environment do not move it), and a slot a caller empties by hand is
// resolved again from the environment of the moment.
TEST(AppDirsTest, TheCachedBaseDirectoryAgainstHandEdits) {
    MapEnv env;
    env.vars["HALVO_DIR"] = "/first";
    Slots slots;
    BtAppDirs dirs = slots.view(&env);
    EXPECT_EQ(str(dirs.baseDir()), "/first/");
    env.vars["HALVO_DIR"] = "/second";
    EXPECT_EQ(str(dirs.baseDir()), "/first/");
    slots.base = BtStr();
    EXPECT_EQ(str(dirs.baseDir()), "/second/");
    slots.base = "/by/hand/";
    EXPECT_EQ(str(dirs.baseDir()), "/by/hand/");
}

// Precedence of the base directory: HALVO_DIR over ZAN_DIR, and in sibling mode PL_DIR over
// ZAN_DIR but still under HALVO_DIR. Without any of them it falls back to HOME's Documents folder,
// and a HOME with no value gives "/Documents/halvo/". A HOME ending in "/" gives no doubled slash.
TEST(AppDirsTest, BaseDirectoryChoice) {
    struct Case {
        std::map<std::string, std::string> vars;
        bool sibling;
        const char* base;
    };
    const Case cases[] = {
        {{}, false, "/Documents/halvo/"},
        {{{"HOME", "/h/"}}, false, "/h/Documents/halvo/"},
        {{{"HALVO_DIR", "/a"}, {"ZAN_DIR", "/z"}}, false, "/a/"},
        {{{"ZAN_DIR", "/z/"}, {"PL_DIR", "/p"}}, false, "/z/"},
        {{{"ZAN_DIR", "/z/"}, {"PL_DIR", "/p"}}, true, "/p/"},
        {{{"HALVO_DIR", "/a"}, {"PL_DIR", "/p"}}, true, "/a/"},
        {{{"HALVO_DIR", ""}}, false, "/"},  // set, though empty
    };
    for (const Case& c : cases) {
        MapEnv env;
        env.vars = c.vars;
        Slots slots;
        slots.sibling = c.sibling;
        BtAppDirs dirs = slots.view(&env);
        EXPECT_EQ(str(dirs.baseDir()), c.base);
    }
}

// Start-up values already in the slots are used as they are, with a slash added, and nothing is
// exported. The halvoData slot wins over zanData even after a first request, so the data directory
// is not frozen the way the base is.
TEST(AppDirsTest, DataDirectoryFromStartUpValues) {
    MapEnv env;
    Slots slots;
    slots.zanData = "/zan";
    BtAppDirs dirs = slots.view(&env);
    EXPECT_EQ(str(dirs.dataDir()), "/zan/");
    EXPECT_TRUE(env.vars.empty());  // nothing exported when a variable was set
    slots.halvoData = "/halvo/";
    EXPECT_EQ(str(dirs.dataDir()), "/halvo/");
}

// Empty pieces of a search path, whether leading, doubled or trailing, are dropped and the slashes
// inside a piece are kept. An empty path or one of separators only gives no pieces.
TEST(AppDirsTest, PathHelpers) {
    EXPECT_EQ(str(BtWithTrailingSlash(BtStr("/a"))), "/a/");
    EXPECT_EQ(str(BtWithTrailingSlash(BtStr("/a/"))), "/a/");
    EXPECT_EQ(str(BtWithTrailingSlash(BtStr(""))), "/");

    BtDArray<BtStr> parts = BtSplitSearchPath(BtStr("::/a::b/:"));
    ASSERT_EQ(parts.count, 2);
    EXPECT_EQ(str(parts.data[0]), "/a");
    EXPECT_EQ(str(parts.data[1]), "b/");
    EXPECT_EQ(BtSplitSearchPath(BtStr()).count, 0);
    EXPECT_EQ(BtSplitSearchPath(BtStr(":::")).count, 0);

    EXPECT_STREQ(BtHalvoDataDirName(), "HALVO_DATA_DIR");
    EXPECT_STREQ(BtZanDataDirName(), "ZAN_DATA_DIR");
    EXPECT_STREQ(BtPlDataDirName(), "PL_DATA_DIR");
    EXPECT_STREQ(BtHalvoDirName(), "HALVO_DIR");
    EXPECT_STREQ(BtZanDirName(), "ZAN_DIR");
    EXPECT_STREQ(BtPlDirName(), "PL_DIR");
}

// Uses the real process environment, hence a name no other code sets. BtSetEnvWithoutSlash strips
// exactly one trailing slash ("/x//" becomes "/x/") and an empty value stays empty and set.
TEST(AppDirsTest, EnvironmentAccess) {
    const char* name = "VARNEL_APP_DIRS_TEST_VAR";
    unsetenv(name);
    EXPECT_FALSE(BtIsEnvSet(name));
    setenv(name, "", 1);
    EXPECT_TRUE(BtIsEnvSet(name));
    BtSetEnvWithoutSlash(name, BtStr("/x/y/"));
    EXPECT_STREQ(getenv(name), "/x/y");
    BtSetEnvWithoutSlash(name, BtStr("/x//"));
    EXPECT_STREQ(getenv(name), "/x/");
    BtSetEnvWithoutSlash(name, BtStr(""));
    EXPECT_STREQ(getenv(name), "");
    char* value = BtGetEnvOrExit(name);
    EXPECT_STREQ(value, "");
    free(value);
    EXPECT_EQ(str(BtGetEnvStrOrExit(name)), "");
    BtUnsetEnv(name);
    EXPECT_FALSE(BtIsEnvSet(name));
}

// The process-wide directories, each scenario in a fresh process with its own environment.
TEST(AppDirsChild, DISABLED_Run) {
    // The DISABLED_ prefix keeps the scenarios out of a normal run; they run only as children
    // started by runCase.
    std::string c = TestChildCase();
    // Writes "(unset)" for a missing variable so it differs from a set but empty one.
    auto env = [](const char* name) {
        const char* v = getenv(name);
        return std::string(v ? v : "(unset)");
    };
    if (c == "defaults") {
        TestChildWrite("dataVarSet", std::to_string(BtIsDataDirVariableSet()));
        TestChildWrite("baseVarSet", std::to_string(BtIsBaseDirVariableSet()));
        TestChildWrite("base", str(BtAppBaseDir()));
        TestChildWrite("baseC", BtAppBaseDirCStr());
        TestChildWrite("data", str(BtDataDir()));
        TestChildWrite("ZAN_DATA_DIR", env("ZAN_DATA_DIR"));
        TestChildWrite("HALVO_DATA_DIR", env("HALVO_DATA_DIR"));
        TestChildWrite("PL_DATA_DIR", env("PL_DATA_DIR"));
        // Written a second time: the call to BtDataDir above exported the data variables, so the
        // flag now reads 1 where the first line read 0.
        TestChildWrite("dataVarSet", std::to_string(BtIsDataDirVariableSet()));
        TestChildWrite("bin", str(BtAppBinDir()));
        TestChildWrite("tcllib", str(BtTclLibDir()));
        TestChildWrite("workspace", str(BtWorkspaceDir()));
        TestChildWrite("history", str(BtDirHistoryFile()));
        TestChildWrite("anim", str(BtAnimDir()));
        TestChildWrite("config", str(BtConfigDir()));
        TestChildWrite("volume", str(BtVolumeDir()));
        TestChildWrite("capture", str(BtCaptureDir()));
        TestChildWrite("dataVar", str(BtDataDirVariable()));
        TestChildWrite("baseVar", str(BtBaseDirVariable()));
        TestChildWrite("name", str(BtAppName()));
        TestChildWrite("label", str(BtAppLabel()));
        TestChildWrite("mtl", str(BtMaterialLibraryVariable()));
    } else if (c == "plain") {
        TestChildWrite("base", str(BtAppBaseDir()));
        TestChildWrite("baseVar", str(BtBaseDirVariable()));
        TestChildWrite("data", str(BtDataDir()));
        TestChildWrite("model", str(BtModelDir()));
        TestChildWrite("dataVar", str(BtDataDirVariable()));
        TestChildWrite("config", str(BtConfigDir()));
    } else if (c == "late") {
        // Set after the first request, so the expected data directory still comes from HOME; only
        // the explicit setters below move it.
        setenv("HALVO_DATA_DIR", "/late", 1);
        TestChildWrite("data", str(BtDataDir()));
        BtSetDataDir(BtStr("/set"));
        TestChildWrite("set", str(BtDataDir()));
        TestChildWrite("viewpoint", str(BtViewpointDir()));
        BtSetAppBaseDir("/newbase");
        TestChildWrite("base", str(BtAppBaseDir()));
        BtSetAppName(BtStr("Tool"));
        BtSetAppLabel(BtStr("Label"));
        TestChildWrite("name", str(BtAppName()) + "," + str(BtAppLabel()));
    } else if (c == "sibling") {
        // Sibling mode switches the name, the variable names and the base precedence; the parent's
        // expectations cover its effect on PL_DIR.
        BtEnterSiblingMode();
        TestChildWrite("sibling", std::to_string(BtSiblingMode()));
        TestChildWrite("name", str(BtAppName()));
        TestChildWrite("base", str(BtAppBaseDir()));
        TestChildWrite("baseVar", str(BtBaseDirVariable()));
        TestChildWrite("dataVar", str(BtDataDirVariable()));
        TestChildWrite("mtl", str(BtMaterialLibraryVariable()));
        TestChildWrite("baseVarSet", std::to_string(BtIsBaseDirVariableSet()));
    } else if (c == "kinlive") {
        // The two kinlive variables end up equal. A value copied from one to the other loses its
        // trailing slash, HALVO_KINLIVE_DIR wins when both are set, and without either both get
        // "/var/tmp/kinlive".
        BtSetKinliveDirs();
        TestChildWrite("HALVO_KINLIVE_DIR", env("HALVO_KINLIVE_DIR"));
        TestChildWrite("ZAN_KINLIVE_DIR", env("ZAN_KINLIVE_DIR"));
    } else if (c == "exit") {
        // BtGetEnvOrExit ends the process for a missing variable, so "reached" is never written.
        free(BtGetEnvOrExit("NOT_THERE"));
        TestChildWrite("reached", "yes");
    }
}

// Takes env by value to append the case selector. The child's stderr goes to *err when asked, and
// a child that did not exit normally fails the test.
std::string runCase(const char* name, std::vector<std::string> env, std::string* err = nullptr) {
    env.push_back(std::string("VARNEL_CHILD_CASE=") + name);
    TestChild child = RunTestChild("AppDirsChild.DISABLED_Run", env);
    if (err) *err = child.err;
    EXPECT_TRUE(WIFEXITED(child.status)) << child.err;
    return child.out;
}

TEST(AppDirsTest, DefaultsFromHome) {
    EXPECT_EQ(runCase("defaults", {"HOME=/home/ann"}),
              "dataVarSet=0\n"
              "baseVarSet=0\n"
              "base=/home/ann/Documents/halvo/\n"
              "baseC=/home/ann/Documents/halvo/\n"
              "data=/home/ann/Documents/halvo/workspace/default/\n"
              "ZAN_DATA_DIR=/home/ann/Documents/halvo/workspace/default\n"
              "HALVO_DATA_DIR=/home/ann/Documents/halvo/workspace/default\n"
              "PL_DATA_DIR=/home/ann/Documents/halvo/workspace/default\n"
              "dataVarSet=1\n"
              "bin=/home/ann/Documents/halvo/bin/\n"
              "tcllib=/home/ann/Documents/halvo/tcllib/\n"
              "workspace=/home/ann/Documents/halvo/workspace/default/.workspace/\n"
              "history=/home/ann/Documents/halvo/workspace/default/.workspace/dir_history\n"
              "anim=/home/ann/Documents/halvo/workspace/default/anim/\n"
              "config=/home/ann/Documents/halvo/workspace/default/default/\n"
              "volume=/home/ann/Documents/halvo/workspace/default/volume/\n"
              "capture=/home/ann/Documents/halvo/workspace/default/capture/\n"
              "dataVar=HALVO_DATA_DIR\n"
              "baseVar=HALVO_DIR\n"
              "name=Undefined\n"
              "label=(null)\n"
              "mtl=WF_MTL_LIB\n");
    // Only the first line is compared: 23 characters are "base=/Documents/halvo/" and its newline,
    // the base with no HOME set.
    EXPECT_EQ(runCase("plain", {}).substr(0, 23), "base=/Documents/halvo/\n");
}

TEST(AppDirsTest, VariablesSetAtStartUp) {
    // The base comes from HALVO_DIR although ZAN_DIR is also set. The model directory is derived
    // from the data directory, while H_CONFIG_DIR replaces the derived config directory.
    EXPECT_EQ(runCase("plain", {"HALVO_DIR=/h", "ZAN_DIR=/z", "HALVO_DATA_DIR=/d", "H_CONFIG_DIR=/etc/x"}),
              "base=/h/\nbaseVar=ZAN_DIR\ndata=/d/\nmodel=/d/model/\ndataVar=HALVO_DATA_DIR\nconfig=/etc/x/\n");
    // With ZAN_DATA_DIR alone, the data directory and the reported data variable both come from
    // it, and the config directory is derived as data plus "default/".
    EXPECT_EQ(runCase("plain", {"ZAN_DATA_DIR=/zd/"}),
              "base=/Documents/halvo/\nbaseVar=HALVO_DIR\ndata=/zd/\nmodel=/zd/model/\ndataVar=ZAN_DATA_DIR\n"
              "config=/zd/default/\n");
}

TEST(AppDirsTest, LaterChangesOfTheVariablesDoNotMoveTheDataDirectory) {
    EXPECT_EQ(runCase("late", {"HOME=/home/ann"}),
              "data=/home/ann/Documents/halvo/workspace/default/\n"
              "set=/set/\n"
              "viewpoint=/set/viewpoint/\n"
              "base=/newbase/\n"
              "name=Tool,Label\n");
}

TEST(AppDirsTest, SiblingMode) {
    EXPECT_EQ(runCase("sibling", {"PL_DIR=/p", "ZAN_DIR=/z"}),
              "sibling=1\nname=Pellar\nbase=/p/\nbaseVar=PL_DIR\ndataVar=PL_DATA_DIR\nmtl=PL_MTL_LIB\nbaseVarSet=1\n");
    // The 34 characters run through "base=/h/\n" and "bas": HALVO_DIR still takes precedence over
    // PL_DIR in sibling mode.
    EXPECT_EQ(runCase("sibling", {"PL_DIR=/p", "HALVO_DIR=/h"}).substr(0, 34), "sibling=1\nname=Pellar\nbase=/h/\nbas");
}

TEST(AppDirsTest, KinliveDirectoriesKeptEqual) {
    EXPECT_EQ(runCase("kinlive", {"ZAN_KINLIVE_DIR=/k/"}), "HALVO_KINLIVE_DIR=/k\nZAN_KINLIVE_DIR=/k/\n");
    EXPECT_EQ(runCase("kinlive", {"HALVO_KINLIVE_DIR=/h/", "ZAN_KINLIVE_DIR=/k"}),
              "HALVO_KINLIVE_DIR=/h/\nZAN_KINLIVE_DIR=/h\n");
    EXPECT_EQ(runCase("kinlive", {}), "HALVO_KINLIVE_DIR=/var/tmp/kinlive\nZAN_KINLIVE_DIR=/var/tmp/kinlive\n");
}

// Calls RunTestChild directly because the exit status must be exactly 1 and the stderr text is
// checked in full; nothing may reach stdout.
TEST(AppDirsTest, MissingRequiredVariableEndsTheProcess) {
    TestChild child = RunTestChild("AppDirsChild.DISABLED_Run", {"VARNEL_CHILD_CASE=exit"});
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(WEXITSTATUS(child.status), 1);
    EXPECT_EQ(child.out, "");
    EXPECT_EQ(child.err, "Environment variable 'NOT_THERE' not defined.\n");
}

}  // namespace
