// Changing the motion of one body (optionally with its descendants) from another motion,
// by solving poses or variable by variable, optionally as a change on top of a base
// motion; and the checks that the two bodies' maps correspond.
#pragma once

#include <map>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/list.h"

class BaAnimMapping;
class BaGenericBody;
class BaMotion;

// One use of a system variable by a DOF.
struct BaSysVarUsage {
    int sysVarId = 0;
    int orderCode = 0;         // 0 rx, 1 ry, 2 rz, 3 tx, 4 ty, 5 tz by the DOF's own kind
    float coefficient = 1.0f;  // 1 for a simple DOF, the term's coefficient for a combination
    int bodyId = 0;
};

// Usages by variable id, ascending.
using BaSysVarUsageMap = std::map<int, std::vector<BaSysVarUsage>>;
// The same with the usages of a variable in a list.
using BaSysVarUsageLists = std::map<int, BtList<BaSysVarUsage>>;
// Source variable ids, and in parallel the destination variables each one goes to.
using BaSysVarSources = BtDArray<int>;
using BaSysVarDestinations = BtDArray<BtDArray<int>>;

// DOF codes of a filter: translation axis a gives a, rotation axis a gives 3 + a.
enum { BaDofCodeTx = 0, BaDofCodeTy, BaDofCodeTz, BaDofCodeRx, BaDofCodeRy, BaDofCodeRz };

// Destination frames destinationFirstId .. destinationLastId from the source frames with
// the same offset from sourceFirstId. Without a filter by copying poses, with a filter
// variable by variable (matched by usage, else strictly by chain position). With a base
// motion the pose copied is applied as a change (in `mode`, as the pose deltas) onto the
// base frame of the same id; a frame whose base frame is missing is skipped. Bodies that
// do not correspond are reported and nothing changes (false).
bool BaChangeBodyMotion(const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                        BaMotion& destinationMotion, const BaGenericBody& sourceBody,
                        const BaAnimMapping& sourceMapping, const BaMotion& sourceMotion, int destinationFirstId,
                        int destinationLastId, int sourceFirstId, bool withDescendants, const BaMotion* baseMotion,
                        int mode, const BtArray<int>* dofFilter);

// True when not recursive or the child counts of every pair of the two trees match; the
// first mismatch is posted as an error.
bool BaCheckChildCounts(const BaGenericBody& sourceBody, const BaGenericBody& destinationBody, bool recursive);
// pairs[source id] = destination id (an existing key keeps its value), for the bodies and,
// when recursive, their children pair by pair; false, without a message, when child
// counts differ.
bool BaPairBodies(std::map<int, int>& pairs, const BaGenericBody& destinationBody, const BaGenericBody& sourceBody,
                  bool recursive);
// The usages of the unheld variables by the DOFs whose code the filter holds, appended to
// the list of their variable (a new variable gets a new list).
void BaCollectSysVarUsage(BaSysVarUsageMap& usage, const BaGenericBody& body, const BaAnimMapping& mapping,
                          bool recursive, const BtArray<int>& filter);
void BaCollectSysVarUsage(BaSysVarUsageLists& usage, const BaGenericBody& body, const BaAnimMapping& mapping,
                          bool recursive, const BtArray<int>& filter);
// Pairs variables whose usages agree in paired body, order code and coefficient; false
// when a usage is ambiguous beyond what the unique matches resolve. Posts nothing.
bool BaMatchSysVarsByUsage(BaSysVarSources& sources, BaSysVarDestinations& destinations,
                           const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                           const BaGenericBody& sourceBody, const BaAnimMapping& sourceMapping, bool recursive,
                           const BtArray<int>& filter);
// Pairs variables position by position in the two chains, posting an error for each body
// pair whose chains or child counts do not correspond.
void BaMatchSysVarsByPosition(BaSysVarSources& sources, BaSysVarDestinations& destinations,
                              const BaGenericBody& destinationBody, const BaAnimMapping& destinationMapping,
                              const BaGenericBody& sourceBody, const BaAnimMapping& sourceMapping, bool recursive,
                              const BtArray<int>& filter);
void BaAddSysVarPair(BaSysVarSources& sources, BaSysVarDestinations& destinations, int sourceId, int destinationId);
