// Access to a frame's values by system-variable id, bounded by the frame's value count.
#include "mapping/held_sys_vars.h"

#include "mapping/frame.h"

bool BaFrameHasSysVar(const BaFrame& frame, int sysVarId) {
    return sysVarId >= 1 && sysVarId <= frame.count;
}

float BaFrameSysVarValue(const BaFrame& frame, int sysVarId) {
    return BaFrameHasSysVar(frame, sysVarId) ? frame.data[sysVarId - 1].value : 0.0f;
}

void BaFrameSetSysVarValue(BaFrame& frame, int sysVarId, float value) {
    if (BaFrameHasSysVar(frame, sysVarId)) frame.data[sysVarId - 1].value = value;
}
