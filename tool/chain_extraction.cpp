#include "tool/chain_extraction.h"

#include "tool/operation_flow.h"

// The model data and mapping layers are not part of this build yet: the operation ends
// with an error once its arguments have been checked.
int RunExtractChain(const ExtractChainArgs&) {
    PostNotAvailable("extractchain");
    EndRunOnError();
    return 1;
}
