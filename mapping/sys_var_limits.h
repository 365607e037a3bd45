// Bounds on the numbers that motion and mapping files carry: system-variable counts and
// ids, and frame counts. Checked before any of them sizes an allocation.
#pragma once

// System-variable counts and ids lie in 0..BaMaxSysVarId (id 0 means no variable).
constexpr int BaMaxSysVarId = 1000000;

// Frame ids run from 1 to this bound, so no file can hold more frames with unique ids.
constexpr int BaMaxFrameCount = 10000000;
