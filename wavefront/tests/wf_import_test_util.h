// The shared fixtures of the import tests: a model holding the material "red" (id 1), an
// empty description, and the process-wide messages and missing-name record emptied before
// and after each test; for the skin imports, a scratch folder that is also the home folder.
#pragma once

#include <gtest/gtest.h>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "toolkit/tests/env_var_test_util.h"
#include "wavefront/wf_import_material.h"
#include "wf_test_util.h"

class WfImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        BaMaterial red;
        red.name = "red";
        red.id = 1;
        model.addMaterial(red);
    }
    void TearDown() override { reset(); }

    static void reset() {
        BtGlobalMessages.clear();
        BaWFResetMissingMaterials();
        BaWFSuppressMissingMaterialWarning(false);
    }

    BaModelData model;
    BaMDModel description;
};

// The skin import's default material library is looked for in the home folder and through
// WF_MTL_LIB: the home folder is the test's scratch folder `dir`, and WF_MTL_LIB is unset, so
// that only a library the test writes there is found.
class WfSkinImportTest : public WfImportTest {
protected:
    ScratchDir dir;

private:
    EnvVar m_home{"HOME", dir.path().c_str()};
    EnvVar m_library{"WF_MTL_LIB", nullptr};
};
