// The include chain of mapping files.
#include "mapping/mapping_include_chain.h"

#include "mapping/mapping_file.h"

BtIncludeChain& BaMappingIncludeChain() {
    static BtIncludeChain files("mapping", "mappings", BaMaxMappingIncludeDepth);
    // Includes that fan out (each file naming the next twice) end early, not after hours.
    static const bool bounded = (files.setLoadLimit(BaMaxMappingIncludeLoads, "files"), true);
    (void)bounded;
    return files;
}
