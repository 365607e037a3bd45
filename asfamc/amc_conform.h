// Conforming an AMC motion to its ASF skeleton: the :asf-scale sections checked against
// the skeleton's roots and bones, and every channel value given the type the skeleton
// expects (DOF values floats, attribute values as their ".type" constants say).
#pragma once

#include "asfamc/amc_motion.h"
#include "asfamc/asf_skeleton.h"

// Sets the header's effective units, checks the :asf-scale sections, then converts the
// values (against the embedded reference skeleton when the header has one). Failures are
// errors on the global list.
void BaAMCConformToASF(BaAMCMotion& motion, const BaASFSkeleton& skeleton);
// Converts the values of every sample. A DOF value that is not a number is an error and
// leaves the motion unchanged; attribute values that had to change are named in warnings.
void BaAMCConvertValuesToASFTypes(BaAMCMotion& motion, const BaASFSkeleton& skeleton);
