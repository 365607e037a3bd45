// Body-id edits of the model data that work on many bodies in one pass over the model:
// renumbering by a map, removing bodies, and dropping the references to bodies that leave
// a model.
#pragma once

#include <map>
#include <set>
#include <utility>
#include <vector>

class BaModelData;

// Renumbers bodies at once: the body under each key takes the mapped id, and every
// reference follows (element body ids, flexible polygons' other body ids, flex2 effects,
// muscle body lists, parent ids). One pass over the model whatever the number of bodies,
// so renumbering a whole model stays linear; callers that renumber many bodies use this
// instead of one changeBodyId per body. Keys that name no body still carry the references
// to them along. A map with a key or value outside 0..BaMaxBodyId, that sends two bodies
// to one id, moves the root, gives id 0 to another body or sends a body onto a body that
// keeps its id is refused with an error, and nothing changes. Trailing empty table slots
// are dropped (slot 0 stays).
bool BaChangeBodyIds(BaModelData& model, const std::map<int, int>& idMap);

// The same renumbering as pairs (old id, new id), so that a caller building a large one
// needs no tree node per body. Pairs in ascending order of old id are taken as they are;
// others are sorted first, the first pair given for an old id standing, as in a map.
using BaBodyIdPairs = std::vector<std::pair<int, int>>;
bool BaChangeBodyIds(BaModelData& model, const BaBodyIdPairs& idMap);

// Orders pairs by old id in place, keeping only the first pair given for each old id.
void BaSortBodyIdPairs(BaBodyIdPairs& pairs);

// Removes every reference to the given bodies from the model's elements and muscles:
// flex2 effects naming them are deleted, a flexible polygon bound to one of them is bound
// to its own body instead, and their ids leave every muscle's body list (a muscle left
// with no body is deleted). The bodies and their own elements are not touched. True when
// a flex2 effect was removed.
bool BaRemoveBodyReferences(BaModelData& model, const std::set<int>& bodyIds);

// Removes the bodies with the given ids as BaModelData::removeBody would one after the
// other in increasing id order (elements deleted, references dropped, children handed to
// the parent), but with one pass over the model's elements and vertices for all of them,
// so that removing many bodies stays linear. An id that names no body, or the root, is
// refused with an error, and nothing changes.
bool BaRemoveBodies(BaModelData& model, const std::set<int>& bodyIds);
