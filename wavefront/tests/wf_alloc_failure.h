// Failing an allocation on purpose: the wavefront test program replaces the global
// operator new, so that a test can make one chosen allocation fail, on whatever thread it
// happens.
#pragma once

// From now on allocations are counted, and the n-th of them (1: the next) fails with
// std::bad_alloc (a null pointer for the nothrow forms). 0 stops counting and failing.
void WfFailAllocation(long n);
// The allocations counted since the last WfFailAllocation.
long WfAllocationsCounted();
// Whether the chosen allocation has failed.
bool WfAllocationFailed();
// Whether an allocation after the failure found the OBJ reader's memory reserve still
// held: the reserve is given back before anything is reported.
bool WfReserveHeldAfterFailure();
