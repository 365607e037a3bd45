#include "tool/hierarchy_operations.h"

#include "toolkit/message_list.h"

// The scene model is not part of this build yet: each operation ends with an error once
// its arguments have been checked.

int RunRemoveBodies(const RemoveBodiesOptions&, const ModelFiles&) {
    PostNotAvailable("removebodies");
    return BtPrintMessages(BtGlobalMessages) ? 1 : 0;
}

int RunRemoveChain(const RemoveChainArgs&) {
    PostNotAvailable("removechain");
    EndRunOnError();
    return 1;
}

int RunReparent(const ReparentArgs&, std::ostream& errorStream) {
    PostNotAvailable("reparent");
    return BtPrintMessages(BtGlobalMessages, errorStream) ? 1 : 0;
}
