#include "tool/operation_flow.h"

#include <cstdlib>
#include <vector>

#include "toolkit/message_list.h"

void EndRunOnError() {
    if (BtPrintGlobalMessages()) std::exit(1);
}

void* KeepToProcessEnd(void* object) {
    static std::vector<void*>* kept = new std::vector<void*>();
    kept->push_back(object);
    return object;
}
