// Environment access on top of toolkit/env.h, the sibling application mode, and the
// application base, data, configuration and data sub-directories with their defaults.
// Directory texts end in "/".
#pragma once

#include "toolkit/array.h"
#include "toolkit/env.h"
#include "toolkit/str.h"

// Environment access.
// Whether the variable is set (an empty value counts as set).
bool BtIsEnvSet(const char* name);
void BtUnsetEnv(const char* name);
// As BtGetEnv; when unset writes "Environment variable '<name>' not defined." to standard
// error and ends the process with status 1.
char* BtGetEnvOrExit(const char* name);
char* BtGetEnvOrExit(const char* name, BtAbstractEnv& env);
BtStr BtGetEnvStrOrExit(const char* name);
BtStr BtGetEnvStrOrExit(const char* name, BtAbstractEnv& env);
// setenv with overwrite, the value less one trailing "/".
void BtSetEnvWithoutSlash(const char* name, const BtStr& value);
// The ":"-separated entries in order, empty entries skipped.
BtDArray<BtStr> BtSplitSearchPath(const BtStr& list);

// Application mode and variable names.
bool BtSiblingMode();
// Switches to the sibling application's variables for good; the name becomes "Pellar".
void BtEnterSiblingMode();
const BtStr& BtAppName();
void BtSetAppName(const BtStr& name);
const BtStr& BtAppLabel();
void BtSetAppLabel(const BtStr& label);
BtStr BtMaterialLibraryVariable();
// Name of the variable that stands for the data (base) directory in saved paths.
BtStr BtDataDirVariable();
BtStr BtBaseDirVariable();
const char* BtHalvoDataDirName();
const char* BtZanDataDirName();
const char* BtPlDataDirName();
const char* BtHalvoDirName();
const char* BtZanDirName();
const char* BtPlDirName();
bool BtIsBaseDirVariableSet();
bool BtIsDataDirVariableSet();

// A view on the process-wide directory state (or on any other set of slots), with the
// environment to read.
class BtAppDirs {
public:
    // Answers HALVO_DATA_DIR and HALVO_DIR with the resolved directories (less one
    // trailing "/") and every other name from the view's environment; setting does nothing.
    class VirtualEnv : public BtAbstractEnv {
    public:
        explicit VirtualEnv(BtAppDirs* dirs) : dirs(dirs) {}
        char* getenv(const char* name) override;
        int setenv(const char* name, const char* value) override;

        BtAppDirs* dirs;
    };

    // The base directory, resolved and cached on the first request.
    BtStr& baseDir();
    // HALVO_DIR, PL_DIR (sibling mode), ZAN_DIR, else $HOME/Documents/halvo.
    BtStr lookupBaseDir();
    // The data directory; without a start-up value the default (base + workspace/default)
    // is stored and exported to ZAN_DATA_DIR, HALVO_DATA_DIR and PL_DATA_DIR.
    BtStr& dataDir();
    // The slot that holds the data directory: halvoDataDir when it has a value, else zanDataDir.
    BtStr& selectedDataDir();

    BtStr* halvoDataDir;
    BtStr* zanDataDir;
    BtStr* defaultDataDir;
    BtStr* baseDirCache;
    BtAbstractEnv* env;
    unsigned char* siblingFlag;
    BtStr* defaultBaseDir;
};

// The view on the process-wide state over the process environment.
BtAppDirs BtProcessAppDirs();

// Directories.
const BtStr& BtAppBaseDir();
const char* BtAppBaseDirCStr();
bool BtHasAppBaseDir();
bool BtIsBaseDirDefined();
void BtSetAppBaseDir(const char* dir);
void BtSetAppBaseDir(const BtStr& dir);
const BtStr& BtDataDir();
void BtSetDataDir(const BtStr& dir);
BtStr BtAppBinDir();
BtStr BtTclLibDir();
BtStr BtWorkspaceDir();
// A file: BtWorkspaceDir() + "dir_history".
BtStr BtDirHistoryFile();
BtStr BtAnimDir();
// H_CONFIG_DIR, else data directory + "default".
BtStr BtConfigDir();
// H_VOLUME_DIR, else data directory + "volume".
BtStr BtVolumeDir();
// The variable's value when set, else data directory + subDir; "/" appended when missing.
BtStr BtEnvOrDataSubDir(const char* variable, const char* subDir);
// "/" appended unless the last character is "/"; an empty path gives "/".
BtStr BtWithTrailingSlash(const BtStr& path);
// Keeps HALVO_KINLIVE_DIR and ZAN_KINLIVE_DIR equal; both /var/tmp/kinlive when unset.
void BtSetKinliveDirs();

// Data sub-directories: data directory + name + "/".
BtStr BtViewpointDir();
BtStr BtMarkerDir();
BtStr BtCdfDir();
BtStr BtFfdDir();
BtStr BtCspDir();
BtStr BtSliderProjectDir();
BtStr BtCharMapDir();
BtStr BtMasksDir();
BtStr BtThresholdsDir();
BtStr BtCameraDir();
BtStr BtAudioDir();
BtStr BtFlipbookDir();
BtStr BtMotionDir();
BtStr BtBvhDir();
BtStr BtHtrDir();
BtStr BtScalingDir();
BtStr BtDofDir();
BtStr BtModelDir();
BtStr BtCalibDir();
BtStr BtSubjectDir();
BtStr BtProbSpecDir();
BtStr BtCaptureDir();
