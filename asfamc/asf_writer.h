// The ASF writer's pieces; BaASFSkeleton::save and ::write are defined with them. Each
// piece writes text only; the skeleton's write checks beforehand that the text will read
// back as the same skeleton.
#pragma once

#include <iosfwd>

#include "asfamc/asf_const.h"
#include "asfamc/asf_dof_list.h"
#include "asfamc/asf_skeleton.h"
#include "toolkit/array.h"

// A unit line's text after its indent: label, unit name, and "*" or "/" with the factor
// unless the unit is plain (factor 1, multiplying), so that the line reads back as the same unit.
void BaASFWriteUnit(std::ostream& out, const char* label, const char* name, const BaASFUnit& unit);
// :version, :name, :units and :documentation.
void BaASFWriteHeader(const BaASFSkeleton& skeleton, std::ostream& out);
// One :root section.
void BaASFWriteRoot(const BaASFRoot& root, std::ostream& out, const BaASFSkeleton& skeleton);
// One bone record of :bonedata.
void BaASFWriteBone(const BaASFBone& bone, std::ostream& out, const BaASFSkeleton& skeleton);
// The DOF names of a list, each after a blank (group notation for grouped entries).
void BaASFWriteDofs(std::ostream& out, const BaASFDofList& list);
// "(lower upper)" and a line end; rotation limits in the file's angle unit, others as stored.
void BaASFWriteLimits(const BaASFLimits& limits, std::ostream& out, bool rotation, const BaASFSkeleton& skeleton);
// The same for a pair held as two floats, lower then upper; a null pair has no limits.
void BaASFWriteLimits(const float* pair, std::ostream& out, bool rotation, const BaASFSkeleton& skeleton);
// Radian angles in the file's angle unit, blank-separated.
void BaASFWriteAngles(std::ostream& out, const std::array<float, 3>& angles, const BaASFSkeleton& skeleton);
// The same for every angle of an array.
void BaASFWriteAngles(std::ostream& out, const BtArray<float>& angles, const BaASFSkeleton& skeleton);
// "attr" and the names; "const" and the name/value pairs (strings between quotes).
void BaASFWriteAttrs(std::ostream& out, const BaASFAttrList& attrs);
void BaASFWriteConsts(std::ostream& out, const BaASFConstList& consts);
// A named DOF list as a begin/end block (no section of the format holds one).
void BaASFWriteDofGroup(const BaASFDofList& list, std::ostream& out, const BaASFSkeleton& skeleton);
// The group's name for a grouped entry, else the DOF name.
void BaASFWriteDof(std::ostream& out, const BaASFDof& dof);
