// Linked into every test program: each starts from the same surroundings whatever the user's
// own are. The system's configuration variables are unset and HOME names a folder that does not
// exist, so that no expected text or file depends on a user's settings or home folder (a texture
// under HALVO_DATA_DIR is written through the variable; a default.mtl in HOME joins every OBJ
// import), and nothing a test runs reads or writes in the real home folder. Tests of these variables
// set them themselves; test children keep the environment their test gave them.
#include <cstdlib>
#include <initializer_list>

namespace {

struct TestSurroundings {
    TestSurroundings() {
        // A test child (test_child.h) runs with exactly the environment its test prepared.
        if (getenv("VARNEL_CHILD_OUT")) return;
        for (const char* name : {"HALVO_DATA_DIR", "ZAN_DATA_DIR", "PL_DATA_DIR", "HALVO_DIR", "ZAN_DIR", "PL_DIR",
                                 "HALVO_KINLIVE_DIR", "ZAN_KINLIVE_DIR", "HALVO_TCL", "WF_MTL_LIB", "PL_MTL_LIB"})
            unsetenv(name);
        setenv("HOME", "/nonexistent", 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) unsetenv(name);
        // Mesa keeps compiled shaders in the user's real home folder (found through the password
        // file, not HOME) unless told not to.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        setenv("MESA_GLSL_CACHE_DISABLE", "true", 1);
    }
};

const TestSurroundings surroundings;

}  // namespace
