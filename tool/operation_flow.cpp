#include "tool/operation_flow.h"

#include <cstdlib>

#include "toolkit/message_list.h"

void EndRunOnError() {
    if (BtPrintGlobalMessages()) std::exit(1);
}

void PostNotAvailable(const char* word) { BtError("The operation %s is not available yet.", word); }
