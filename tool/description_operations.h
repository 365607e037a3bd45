// The operations that edit a model description alone: setbasetx, setbaserot, stripgeo,
// unflex, untexture, renumber and addprefix. Each returns the exit status.
#pragma once

#include "tool/operation_flow.h"

struct SetBaseTxArgs {
    const char* pattern;  // body name glob
    float value;          // new x translation
    const char* imdl;
    const char* omdl;
};

struct SetBaseRotArgs {
    const char* pattern;  // body name glob
    float rx, ry, rz;     // new rotation angles, radians
    const char* imdl;
    const char* omdl;
};

struct RenumberArgs {
    const char* matchModel;  // null without -match
    const char* imdl;
    const char* omdl;
};

struct AddPrefixArgs {
    const char* prefix;
    const char* imdl;
    const char* omdl;
};

int RunSetBaseTx(const SetBaseTxArgs& args);
int RunSetBaseRot(const SetBaseRotArgs& args);
int RunStripGeo(const ModelFiles& files);
int RunUnflex(const ModelFiles& files);
int RunUntexture(const ModelFiles& files);
int RunRenumber(const RenumberArgs& args);
int RunAddPrefix(const AddPrefixArgs& args);
