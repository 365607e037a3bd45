// Which bodies of a model a mapping moves, the unlocked degrees of freedom of a body map,
// and the transfer of a mapping and its motion to a model with the same body ids but other
// base frames.
#pragma once

class BaBody;
class BaMapping;
class BaModelData;
class BaMotion;
class BaUnlockedTransform;
class BaUnlockedTransformList;
class BtDoubleLinkedList;

// dofs[i - 1] = the map's transform of DOF index i (1 to 6: tx, ty, tz, rx, ry, rz) when it
// is unlocked, else null; all null for a null map.
void BaGetUnlockedDofs(BaUnlockedTransform* dofs[6], const BaUnlockedTransformList* map);

// A body is mapped when the mapping has a map for its id with an unlocked translation or
// rotation.
bool BaIsBodyMapped(const BaMapping& mapping, int bodyId);

// True when a body below `body` (not the body itself) is mapped.
bool BaHasMappedDescendant(const BaBody& body, const BaMapping& mapping);

// Appends, in child order and depth first, every mapped child of `body` and, below each
// unmapped child, its own top mapped bodies; nothing below a mapped body is visited. Each
// entry's data is a new BaBody* cell (BaBody**) that the caller deletes.
void BaCollectTopMappedBodies(BtDoubleLinkedList& out, const BaBody& body, const BaMapping& mapping);
// The same from the model's root (nothing for an empty body table).
void BaCollectTopMappedBodies(BtDoubleLinkedList& out, const BaModelData& model, const BaMapping& mapping);

// Rewrites the old mapping and motion for newModel: outMotion becomes the old motion's
// frames with new values only; for each body of newModel (that oldModel has too) that is
// mapped or whose base rotation differs, a map of three translations (unlocked when the old
// map had any) and rotations z, y, x is added to outMapping, its values giving the body
// the old global motion at every frame.
void BaRetargetMotion(BaMapping& outMapping, BaMotion& outMotion, const BaModelData& newModel,
                      const BaModelData& oldModel, const BaMapping& oldMapping, const BaMotion& oldMotion);
