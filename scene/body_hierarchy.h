// Walks over a body tree through the generic body interface: global coordinate systems,
// ancestor tests, root paths and common ancestors. They serve model-data and scene bodies.
#pragma once

#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"

class BaGenericBody;

// diag(s_b)·B_b·diag(s_p)·B_p·… up to, not including, the body with id 0; the identity for
// body 0 itself. A parent chain that ends (or loops) before id 0 stops there.
void BagBodyGlobalCoordSystem(const BaGenericBody* body, BtCoordSystem& out);
// The same system from the parent's, already known: diag(s_b)·B_b·parentGlobal, one product,
// for walks that go parent first. A child of body 0 gets diag(s_b)·B_b exactly.
void BagBodyChildGlobalCoordSystem(const BaGenericBody* body, const BtCoordSystem& parentGlobal, BtCoordSystem& out);
// b is a proper ancestor of a (body 0 never counts); ids are compared.
bool BagBodyIsDescendant(const BaGenericBody* a, const BaGenericBody* b);
// a is a proper ancestor of b.
bool BagBodyIsAncestor(const BaGenericBody* a, const BaGenericBody* b);
// The path from the body with id 0 (when reached) down to the body; the list form empties
// the list first.
void BagBodyRootPath(BtArray<const BaGenericBody*>& path, const BaGenericBody* body);
void BagBodyRootPath(BtList<const BaGenericBody*>& path, const BaGenericBody* body);
// The deepest body on both root paths; null when none.
const BaGenericBody* BagBodyCommonAncestor(const BaGenericBody* a, const BaGenericBody* b);
void BagBodyCommonAncestor(const BaGenericBody*& out, const BaGenericBody* a, const BaGenericBody* b);
// The common ancestor of every body of the list; null for an empty list.
const BaGenericBody* BagBodyCommonAncestorOfList(const BaGenericBody*& out, const BtArray<const BaGenericBody*>& list);
const BaGenericBody* BagBodyCommonAncestorOfList(const BaGenericBody*& out, const BtList<const BaGenericBody*>& list);
