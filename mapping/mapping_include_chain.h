// The chain of mapping files being loaded through includes, which refuses a file that
// includes itself (directly or through others) and nesting beyond the bound.
#pragma once

#include "toolkit/include_chain.h"

BtIncludeChain& BaMappingIncludeChain();
