// Matching two models body by body: the same tree shape where mapped bodies are, the same
// base frames within 0.001 and equivalent body maps, with a correspondence of body names.
#pragma once

#include <map>

#include "toolkit/str.h"

class BaAnimMapping;
class BaBody;
class BaGenericBody;
class BaModelData;

// Every element of the upper-left 3x3 of the two base frames within 0.001.
bool BaSameBaseRotation(const BaGenericBody& p, const BaGenericBody& q);
// x, y and z of the two base origins each within 0.001.
bool BaSameBaseOrigin(const BaGenericBody& p, const BaGenericBody& q);

// Matches the children of p (in the first model) with those of q (in the second),
// recursively, adding each pair's names to `names`. Subtrees without mapped bodies are not
// compared. With freeTranslations, origins are not compared for a body whose map has an
// unlocked translation. Only the chosen candidate's subtree names are kept.
bool BaMatchBodies(const BaBody& p, const BaBody& q, const BaAnimMapping& mapA, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>& names, bool freeTranslations);

// True when the two models describe the same skeleton. On success a non-null `names`
// receives the correspondence from each matched name of a to its name in b; on failure it
// is left as it was.
bool BaMatchModels(const BaModelData& a, const BaAnimMapping& mapA, const BaModelData& b, const BaAnimMapping& mapB,
                   std::map<BtStr, BtStr>* names, bool freeTranslations);
