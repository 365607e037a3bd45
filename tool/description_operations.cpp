#include "tool/description_operations.h"

// The model description layer is not part of this build yet: each operation ends with an
// error once its arguments have been checked.

int RunSetBaseTx(const SetBaseTxArgs&) {
    PostNotAvailable("setbasetx");
    EndRunOnError();
    return 1;
}

int RunSetBaseRot(const SetBaseRotArgs&) {
    PostNotAvailable("setbaserot");
    EndRunOnError();
    return 1;
}

int RunStripGeo(const ModelFiles&) {
    PostNotAvailable("stripgeo");
    EndRunOnError();
    return 1;
}

int RunUnflex(const ModelFiles&) {
    PostNotAvailable("unflex");
    EndRunOnError();
    return 1;
}

int RunUntexture(const ModelFiles&) {
    PostNotAvailable("untexture");
    EndRunOnError();
    return 1;
}

int RunRenumber(const RenumberArgs&) {
    PostNotAvailable("renumber");
    EndRunOnError();
    return 1;
}

int RunAddPrefix(const AddPrefixArgs&) {
    PostNotAvailable("addprefix");
    EndRunOnError();
    return 1;
}
