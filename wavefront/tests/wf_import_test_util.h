// The shared fixture of the import tests: a model holding the material "red" (id 1), an
// empty description, and the process-wide messages and missing-name record emptied before
// and after each test.
#pragma once

#include <gtest/gtest.h>

#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/message_list.h"
#include "wavefront/wf_import_material.h"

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
