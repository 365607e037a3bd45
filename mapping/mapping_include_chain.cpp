// The include chain of mapping files.
#include "mapping/mapping_include_chain.h"

#include "mapping/mapping_file.h"

BtIncludeChain& BaMappingIncludeChain() {
    static BtIncludeChain files("mapping", "mappings", BaMaxMappingIncludeDepth);
    return files;
}
