// OBJ groups to bodies: each group of an OBJ document goes to the model body its (rewritten)
// name names, elements that no group placed go to "stray_element_body"; with the forms that
// fill one body from a whole document or from one group, and their helpers.
#pragma once

#include <set>

#include "modeldata/body.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "toolkit/array.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"
#include "wavefront/wf_body_geometry.h"
#include "wavefront/wf_obj_file.h"

// The body that receives what no group placed.
inline constexpr const char* BaWFStrayBodyName = "stray_element_body";

// The core: model and description describe the same bodies and materials; new geometry is
// written into the description, new materials and the stray body go into both.
// A group's name is rewritten (prefix, then suffix; an empty replace text puts the
// replacement in front or behind) and the group goes to the body of that name when `link`
// (null: every body below the root) or one of its descendants has it. Elements are sorted
// into their groups once; an element whose groups map to one body several times goes into
// that body once (a second copy would only be a coincident duplicate face). Line elements
// are not imported; a warning gives their count. A unit scale that is not a finite number
// is refused with an error before anything is added; so do the other forms and the
// one-body imports below.
void BaWFImportGroupsAsBodies(BaModelData& model, BaMDModel& description, const BaWFObjFile& file, const BtStr& link,
                              const BtStr& replacePrefix, const BtStr& withPrefix, float unitScale,
                              const BtStr& replaceSuffix, const BtStr& withSuffix, bool transformToBody,
                              bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody);
// The model-data form. Only the skin's bodies, materials and geometry are added: what the
// model held stays as it was (ids, order, vertices), however large it is.
void BaWFImportGroupsAsBodies(BaModelData& model, const BaWFObjFile& file, const BtStr& link,
                              const BtStr& replacePrefix, const BtStr& withPrefix, float unitScale,
                              const BtStr& replaceSuffix, const BtStr& withSuffix, bool transformToBody,
                              bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody);
// The description form: a scratch model holds the description's header, materials and
// bodies; everything that matters lands in the description.
void BaWFImportGroupsAsBodies(BaMDModel& description, const BaWFObjFile& file, const BtStr& link,
                              const BtStr& replacePrefix, const BtStr& withPrefix, float unitScale,
                              const BtStr& replaceSuffix, const BtStr& withSuffix, bool transformToBody,
                              bool removeDuplicatePositions, bool reportRemovals, bool alwaysCreateStrayBody);

// The faces (every element that is not a line), surfaces and B-spline curves of `group`
// (the whole document when null) into the builder's body `bodyId`; with transformToBody
// the positions go through the inverse of the body's global frame. The used arrays, when
// given, must hold one entry per element, surface and curve; taken entries become true.
// Returns the number of faces imported.
int BaWFImportBodyElements(BaModelData& model, BaWFBodyGeometryBuilder& builder, const BaWFObjFile& file, int bodyId,
                           const BaWFGroup* group, bool transformToBody, float unitScale, BtArray<bool>* facesUsed,
                           BtArray<bool>* surfacesUsed, BtArray<bool>* curvesUsed, bool removeDuplicatePositions,
                           bool reportRemovals);

// The whole document into one body, positions as they are (times the unit scale). A body
// id the model lacks is an error and adds nothing.
void BaWFImportObjToBody(BaModelData& model, BaMDModel& description, int bodyId, const BaWFObjFile& file,
                         bool removeDuplicatePositions, float unitScale, bool reportRemovals);
void BaWFImportObjToBody(BaMDModel& description, int bodyId, const BaWFObjFile& file, bool removeDuplicatePositions,
                         float unitScale, bool reportRemovals);
void BaWFImportObjToBody(BaModelData& model, int bodyId, const BaWFObjFile& file, bool removeDuplicatePositions,
                         float unitScale, bool reportRemovals);

// One group into one body; returns the number of faces imported (0 for a body id the
// model lacks, with an error).
int BaWFImportGroupToBody(BaModelData& model, BaMDModel& description, const BaWFObjFile& file, int bodyId,
                          const BaWFGroup* group, float unitScale, bool transformToBody, bool removeDuplicatePositions,
                          bool reportRemovals);
int BaWFImportGroupToBody(BaMDModel& description, const BaWFObjFile& file, int bodyId, const BaWFGroup* group,
                          float unitScale, bool transformToBody, bool removeDuplicatePositions, bool reportRemovals);
int BaWFImportGroupToBody(BaModelData& model, const BaWFObjFile& file, int bodyId, const BaWFGroup* group,
                          float unitScale, bool transformToBody, bool removeDuplicatePositions, bool reportRemovals);

// True when the list holds the pointer.
bool BaWFGroupListContains(const BaWFGroupList& list, const BaWFGroup* group);
// Copy of the name of the body with that id; the null string when the model has none.
BtStr BaModelDataBodyName(const BaModelData& model, int id);
// The body's base frame times each ancestor's, parent first, up to but not including the
// reference body (id 0), which contributes nothing; the identity for the reference body
// itself. No body scale takes part.
void BaWFBodyGlobalFrame(BtCoordSystem& out, const BaGenericBody* body);
