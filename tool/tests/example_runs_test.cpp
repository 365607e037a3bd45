// The example runs the README gives on the bundled arm (examples/): each writes the model
// and mapping its golden files hold, so the commands a newcomer copies keep working.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tool/tests/operation_run_util.h"

namespace {

using optest::OperationCase;

class ExampleRunTest : public ::testing::TestWithParam<OperationCase> {};

TEST_P(ExampleRunTest, WritesWhatTheDocumentsShow) {
    optest::ScratchDir dir;
    ASSERT_FALSE(dir.path().empty());
    optest::RunOperationCase(GetParam(), dir);
}

const OperationCase kExampleRuns[] = {
    // The pose straightens the elbow: the upper arm, forearm and hand are turned a quarter
    // turn about z so that their axes lie along the world's, and their rotations move to
    // the matching axes of the mapping; the two that turn the other way are named.
    {"AutoGs",
     {"autogs", "data/../../../examples/arm.mdl", "data/../../../examples/arm.map",
      "data/../../../examples/arm_pose.txt", "@arm_aligned.mdl", "@arm_aligned.map"},
     "\n\nWARNING: The output mapping turns or moves 2 degrees of freedom the other way\n"
     "         for the same values (a pose of the input motion matches the input only\n"
     "         where they are 0): the x rotation of body upper_arm, now about its y\n"
     "         axis, on variable 7; the x rotation of body hand, now about its y\n"
     "         axis, on variable 11.\n\n",
     0,
     {{"arm_aligned.mdl", "example_arm_aligned_out.mdl"}, {"arm_aligned.map", "example_arm_aligned_out.map"}}},
    // The arm below the torso as a model of its own, bodies 1 to 3 and variables 1 to 6.
    {"ExtractChain",
     {"extractchain", "-renumber_bodies", "-renumber_sysvars", "upper_arm", "data/../../../examples/arm.mdl",
      "@upper_arm.mdl", "data/../../../examples/arm.map", "@upper_arm.map"},
     "",
     0,
     {{"upper_arm.mdl", "example_upper_arm_out.mdl"}, {"upper_arm.map", "example_upper_arm_out.map"}}},
};

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRunTest, ::testing::ValuesIn(kExampleRuns),
                         [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.label); });

}  // namespace
