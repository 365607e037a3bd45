// Environment access, application mode and the application directories.
#include "toolkit/app_dirs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "toolkit/str_util.h"
#include "toolkit/system.h"

namespace {

// Process-wide directory state. The data-directory variables count with the values the
// process had at start-up; the forced construction below takes them then.
struct AppState {
    // Both data-directory slots are filled from the environment here, once. Later setenv calls on
    // HALVO_DATA_DIR or ZAN_DATA_DIR therefore never reach selectedDataDir; BtSetDataDir writes
    // the slot directly instead.
    AppState()
        : appName("Undefined"), halvoDataDir(BtGetEnvStr("HALVO_DATA_DIR")), zanDataDir(BtGetEnvStr("ZAN_DATA_DIR")) {}

    // Set to nonzero by BtEnterSiblingMode, and nothing here clears it. BtAppDirs reads it through
    // a pointer, so lookupBaseDir sees the mode current at the call.
    unsigned char siblingFlag = 0;
    BtStr appName;
    BtStr appLabel;
    BtStr halvoDataDir;
    BtStr zanDataDir;
    // Filled by the first dataDir call that finds the selected slot null, and reused by later
    // calls.
    BtStr defaultDataDir;
    // Cache behind BtAppDirs::baseDir: null until first resolved, then kept with its trailing "/"
    // whatever HALVO_DIR, PL_DIR or ZAN_DIR become.
    BtStr baseDir;
    BtStr defaultBaseDir;
};

// A function-local static, so the state is built on first use even when another start-up
// initialiser asks for it first.
AppState& state() {
    static AppState s;
    return s;
}

// Calling state() during static initialisation fixes the two data-directory slots at the start-up
// environment, before main can change it.
[[maybe_unused]] const bool g_stateAtStartUp = (state(), true);

BtSystemEnv g_systemEnv;

// Drops one slash only: "a//" gives "a/", and "/" gives an empty string.
BtStr withoutOneSlash(const BtStr& value) {
    int n = value.length();
    if (n > 0 && value.c_str()[n - 1] == '/') return value.left(n - 1);
    return value;
}

// The copy comes from strdup, so whoever receives it releases it with free.
char* mallocCopy(const BtStr& s) {
    return strdup(s.c_str());
}

}  // namespace

bool BtIsEnvSet(const char* name) {
    return getenv(name) != nullptr;
}

void BtUnsetEnv(const char* name) {
    unsetenv(name);
}

[[noreturn]] static void notDefined(const char* name) {
    fprintf(stderr, "Environment variable '%s' not defined.\n", name);
    exit(1);
}

char* BtGetEnvOrExit(const char* name) {
    char* value = BtGetEnv(name);
    if (value == nullptr) notDefined(name);
    return value;
}

char* BtGetEnvOrExit(const char* name, BtAbstractEnv& env) {
    char* value = env.getenv(name);
    if (value == nullptr) notDefined(name);
    return value;
}

// Exits only when BtGetEnvStr gives a null string; a set but empty value is returned.
BtStr BtGetEnvStrOrExit(const char* name) {
    BtStr value = BtGetEnvStr(name);
    if (value.isNull()) notDefined(name);
    return value;
}

BtStr BtGetEnvStrOrExit(const char* name, BtAbstractEnv& env) {
    BtStr value = BtGetEnvStr(name, env);
    if (value.isNull()) notDefined(name);
    return value;
}

void BtSetEnvWithoutSlash(const char* name, const BtStr& value) {
    setenv(name, withoutOneSlash(value).c_str(), 1);
}

// Each pass cuts the next ":"-delimited token from rest. A null rest or token ends the loop, so
// entries keep their order.
BtDArray<BtStr> BtSplitSearchPath(const BtStr& list) {
    BtDArray<BtStr> entries;
    BtStr rest = list;
    while (!rest.isNull()) {
        BtStr entry = rest.cutToken(":");
        if (entry.isNull()) break;
        entries.append(entry);
    }
    return entries;
}

bool BtSiblingMode() {
    return state().siblingFlag != 0;
}

// Also overwrites any name given earlier by BtSetAppName.
void BtEnterSiblingMode() {
    state().siblingFlag = 1;
    state().appName = "Pellar";
}

const BtStr& BtAppName() {
    return state().appName;
}

void BtSetAppName(const BtStr& name) {
    state().appName = name;
}

const BtStr& BtAppLabel() {
    return state().appLabel;
}

void BtSetAppLabel(const BtStr& label) {
    state().appLabel = label;
}

BtStr BtMaterialLibraryVariable() {
    return BtSiblingMode() ? BtStr("PL_MTL_LIB") : BtStr("WF_MTL_LIB");
}

// Sibling mode names PL_DATA_DIR. Otherwise HALVO_DATA_DIR is named unless only ZAN_DATA_DIR is
// set, so with neither set the answer is HALVO_DATA_DIR. The live environment is read, not the
// start-up slots.
BtStr BtDataDirVariable() {
    if (BtSiblingMode()) return BtStr(BtPlDataDirName());
    if (BtIsEnvSet(BtHalvoDataDirName()) || !BtIsEnvSet(BtZanDataDirName())) return BtStr(BtHalvoDataDirName());
    return BtStr(BtZanDataDirName());
}

// Outside sibling mode ZAN_DIR is named whenever it is set, even when HALVO_DIR is set too.
BtStr BtBaseDirVariable() {
    if (BtSiblingMode()) return BtStr(BtPlDirName());
    return BtStr(BtIsEnvSet(BtZanDirName()) ? BtZanDirName() : BtHalvoDirName());
}

const char* BtHalvoDataDirName() {
    return "HALVO_DATA_DIR";
}
const char* BtZanDataDirName() {
    return "ZAN_DATA_DIR";
}
const char* BtPlDataDirName() {
    return "PL_DATA_DIR";
}
const char* BtHalvoDirName() {
    return "HALVO_DIR";
}
const char* BtZanDirName() {
    return "ZAN_DIR";
}
const char* BtPlDirName() {
    return "PL_DIR";
}

// PL_DIR counts only in sibling mode; HALVO_DIR and ZAN_DIR count in either mode.
bool BtIsBaseDirVariableSet() {
    return (BtSiblingMode() && BtIsEnvSet(BtPlDirName())) || BtIsEnvSet(BtHalvoDirName()) || BtIsEnvSet(BtZanDirName());
}

// True once either start-up slot had a value, or BtSetDataDir or dataDir's default stored one. The
// current environment is not consulted.
bool BtIsDataDirVariableSet() {
    BtAppDirs dirs = BtProcessAppDirs();
    return !dirs.selectedDataDir().isNull();
}

// --- BtAppDirs ---

char* BtAppDirs::VirtualEnv::getenv(const char* name) {
    // Both answers are strdup copies the caller frees. Asking for HALVO_DATA_DIR may store and
    // export the default data directory through the view's own env.
    if (strcmp(name, "HALVO_DATA_DIR") == 0) return mallocCopy(withoutOneSlash(dirs->dataDir()));
    if (strcmp(name, "HALVO_DIR") == 0) return mallocCopy(withoutOneSlash(dirs->baseDir()));
    return dirs->env->getenv(name);
}

// Drops every assignment and reports 0.
int BtAppDirs::VirtualEnv::setenv(const char*, const char*) {
    return 0;
}

BtStr& BtAppDirs::baseDir() {
    // Resolved once: HALVO_DIR=/opt/h gives "/opt/h/". The reference lets BtSetAppBaseDir
    // overwrite the cache directly.
    if (baseDirCache->isNull()) *baseDirCache = BtWithTrailingSlash(lookupBaseDir());
    return *baseDirCache;
}

// Tried in order: HALVO_DIR, then PL_DIR only in sibling mode, then ZAN_DIR, then the default.
BtStr BtAppDirs::lookupBaseDir() {
    BtStr value = BtGetEnvStr("HALVO_DIR", *env);
    if (!value.isNull()) return value;
    if (*siblingFlag) {
        value = BtGetEnvStr("PL_DIR", *env);
        if (!value.isNull()) return value;
    }
    value = BtGetEnvStr("ZAN_DIR", *env);
    if (!value.isNull()) return value;
    // The default is built once and kept. An unset HOME makes "/" the home, which is then joined
    // with "Documents" and "halvo".
    if (defaultBaseDir->isNull()) {
        BtStr home = BtGetEnvStr("HOME", *env);
        home = home.isNull() ? BtStr("/") : BtWithTrailingSlash(home);
        *defaultBaseDir = BtJoinPath(BtJoinPath(home, "Documents"), "halvo");
    }
    return *defaultBaseDir;
}

BtStr& BtAppDirs::selectedDataDir() {
    // A reference into the shared state, so assigning through it changes what every later view
    // sees.
    return halvoDataDir->isNull() ? *zanDataDir : *halvoDataDir;
}

BtStr& BtAppDirs::dataDir() {
    BtStr& slot = selectedDataDir();
    if (slot.isNull()) {
        // The base directory joined with "workspace" and then "default", computed once; a later
        // BtSetAppBaseDir does not change it.
        if (defaultDataDir->isNull()) *defaultDataDir = BtJoinPath(BtJoinPath(baseDir(), "workspace"), "default");
        slot = *defaultDataDir;
        // Exported under all three names so that later environment reads in this process find the
        // same directory.
        env->setenv("ZAN_DATA_DIR", slot.c_str());
        env->setenv("HALVO_DATA_DIR", slot.c_str());
        env->setenv("PL_DATA_DIR", slot.c_str());
    }
    // The "/" is appended to the stored slot itself, so it stays; an empty slot becomes "/".
    if (slot.length() == 0 || slot.c_str()[slot.length() - 1] != '/') slot.append("/");
    return slot;
}

// Each call builds a new view of pointers into the one AppState, so changes through any view are
// seen by all.
BtAppDirs BtProcessAppDirs() {
    AppState& s = state();
    BtAppDirs dirs;
    dirs.halvoDataDir = &s.halvoDataDir;
    dirs.zanDataDir = &s.zanDataDir;
    dirs.defaultDataDir = &s.defaultDataDir;
    dirs.baseDirCache = &s.baseDir;
    dirs.env = &g_systemEnv;
    dirs.siblingFlag = &s.siblingFlag;
    dirs.defaultBaseDir = &s.defaultBaseDir;
    return dirs;
}

// --- directories ---

const BtStr& BtAppBaseDir() {
    // The returned reference outlives dirs because it points into AppState, not into the view.
    BtAppDirs dirs = BtProcessAppDirs();
    return dirs.baseDir();
}

const char* BtAppBaseDirCStr() {
    return BtAppBaseDir().c_str();
}

bool BtHasAppBaseDir() {
    return !BtAppBaseDir().isNull();
}

bool BtIsBaseDirDefined() {
    return BtHasAppBaseDir();
}

// Replaces the cache without lookupBaseDir; an already built defaultDataDir keeps the old base.
void BtSetAppBaseDir(const BtStr& dir) {
    BtAppDirs dirs = BtProcessAppDirs();
    dirs.baseDir() = BtWithTrailingSlash(dir);
}

void BtSetAppBaseDir(const char* dir) {
    BtSetAppBaseDir(BtStr(dir));
}

const BtStr& BtDataDir() {
    BtAppDirs dirs = BtProcessAppDirs();
    return dirs.dataDir();
}

// Writes whichever slot selectedDataDir picks now: halvoDataDir if it has a value, else
// zanDataDir. No variable is exported.
void BtSetDataDir(const BtStr& dir) {
    BtAppDirs dirs = BtProcessAppDirs();
    dirs.selectedDataDir() = BtWithTrailingSlash(dir);
}

// Base "/opt/h/" and "bin" give that join with a trailing "/" ensured.
static BtStr baseSubDir(const char* name) {
    return BtWithTrailingSlash(BtJoinPath(BtAppBaseDir(), name));
}

static BtStr dataSubDir(const char* name) {
    return BtWithTrailingSlash(BtJoinPath(BtDataDir(), name));
}

BtStr BtAppBinDir() {
    return baseSubDir("bin");
}

BtStr BtTclLibDir() {
    return baseSubDir("tcllib");
}

BtStr BtWorkspaceDir() {
    return dataSubDir(".workspace");
}

// BtWorkspaceDir already ends in "/", so plain concatenation gives a path inside it.
BtStr BtDirHistoryFile() {
    return BtWorkspaceDir() + "dir_history";
}

BtStr BtAnimDir() {
    return dataSubDir("anim");
}

// The variable is read from the live environment on each call; only a missing "/" is added.
BtStr BtEnvOrDataSubDir(const char* variable, const char* subDir) {
    BtStr value = BtGetEnvStr(variable);
    if (!value.isNull()) return BtWithTrailingSlash(value);
    return dataSubDir(subDir);
}

BtStr BtConfigDir() {
    return BtEnvOrDataSubDir("H_CONFIG_DIR", "default");
}

BtStr BtVolumeDir() {
    return BtEnvOrDataSubDir("H_VOLUME_DIR", "volume");
}

// "a" gives "a/", "a/" stays as it is, and "" gives "/".
BtStr BtWithTrailingSlash(const BtStr& path) {
    int n = path.length();
    if (n == 0) return BtStr("/");
    if (path.c_str()[n - 1] == '/') return path;
    return path + "/";
}

// HALVO_KINLIVE_DIR wins when both are set: ZAN_KINLIVE_DIR is overwritten with it, less one
// trailing "/". With neither set, both get BtTempDir joined with "kinlive".
void BtSetKinliveDirs() {
    BtStr halvo = BtGetEnvStr("HALVO_KINLIVE_DIR");
    if (!halvo.isNull()) {
        BtSetEnvWithoutSlash("ZAN_KINLIVE_DIR", halvo);
        return;
    }
    BtStr zan = BtGetEnvStr("ZAN_KINLIVE_DIR");
    if (!zan.isNull()) {
        BtSetEnvWithoutSlash("HALVO_KINLIVE_DIR", zan);
        return;
    }
    BtStr dir = BtJoinPath(BtTempDir(), "kinlive");
    BtSetEnv("HALVO_KINLIVE_DIR", dir.c_str());
    BtSetEnv("ZAN_KINLIVE_DIR", dir.c_str());
}

// Each of these calls dataDir, so the first call may store and export the default data directory.
BtStr BtViewpointDir() {
    return dataSubDir("viewpoint");
}
BtStr BtMarkerDir() {
    return dataSubDir("marker");
}
BtStr BtCdfDir() {
    return dataSubDir("cdf");
}
BtStr BtFfdDir() {
    return dataSubDir("ffd");
}
BtStr BtCspDir() {
    return dataSubDir("csp");
}
BtStr BtSliderProjectDir() {
    return dataSubDir("sliderproject");
}
BtStr BtCharMapDir() {
    return dataSubDir("charmap");
}
BtStr BtMasksDir() {
    return dataSubDir("masks");
}
BtStr BtThresholdsDir() {
    return dataSubDir("thresholds");
}
BtStr BtCameraDir() {
    return dataSubDir("camera");
}
BtStr BtAudioDir() {
    return dataSubDir("audio");
}
BtStr BtFlipbookDir() {
    return dataSubDir("flipbook");
}
BtStr BtMotionDir() {
    return dataSubDir("motion");
}
BtStr BtBvhDir() {
    return dataSubDir("bvh");
}
BtStr BtHtrDir() {
    return dataSubDir("htr");
}
BtStr BtScalingDir() {
    return dataSubDir("scaling");
}
BtStr BtDofDir() {
    return dataSubDir("dof");
}
BtStr BtModelDir() {
    return dataSubDir("model");
}
BtStr BtCalibDir() {
    return dataSubDir("calib");
}
BtStr BtSubjectDir() {
    return dataSubDir("subject");
}
BtStr BtProbSpecDir() {
    return dataSubDir("probspec");
}
BtStr BtCaptureDir() {
    return dataSubDir("capture");
}
