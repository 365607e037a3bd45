// Readers of the ASF :root and :bonedata sections, of DOF lists and of the const and attr
// lines that roots and bones share.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "toolkit/array.h"

// Names and ids of the nodes read so far, so that the checks of every section span the
// whole skeleton without scanning it.
struct BaASFNodeIndex {
    std::unordered_map<std::string, BaASFRoot*> roots;
    std::unordered_map<std::string, BaASFBone*> bones;
    std::unordered_set<int> rootIds;
    std::unordered_set<int> boneIds;

    void addRoot(BaASFRoot* root);
    void addBone(BaASFBone* bone);
    // The index of what a skeleton holds, or of the roots and bones given (null entries
    // left out).
    void rebuild(const BaASFSkeleton& skeleton);
    void rebuild(const std::vector<std::unique_ptr<BaASFRoot>>& rootList,
                 const std::vector<std::unique_ptr<BaASFBone>>& boneList);
    void rebuild(const BtDArray<BaASFRoot*>& rootList, const BtDArray<BaASFBone*>& boneList);
};

// Reads one :root section (after its keyword) into root, up to and including the section
// end; the skeleton gives the units. Failures are errors on the global list.
void BaASFReadRoot(BaASFTokenizer& tok, const BaASFSkeleton& skeleton, BaASFRoot& root);
// Reads a :bonedata section and appends its bones to the skeleton and the index. Names and
// ids must be unique across the skeleton, not only within one section: bones are found by
// name (hierarchy, motions) and by id, so a second bone of a name or id from another
// section could never be told apart, and the writer refuses such a skeleton.
void BaASFReadBoneData(BaASFTokenizer& tok, BaASFSkeleton& skeleton, BaASFNodeIndex& index);
// The same with the roots and bones read so far (usually the skeleton's own) and the
// skeleton whose units convert the values; the section's bones are appended to `bones`.
void BaASFReadBoneData(BaASFTokenizer& tok, std::vector<std::unique_ptr<BaASFRoot>>& roots,
                       std::vector<std::unique_ptr<BaASFBone>>& bones, const BaASFSkeleton& skeleton);
// The same for arrays of pointers whose owner is the caller: the section's bones are
// appended to `bones` and belong to the caller from then on; a bone that fails is deleted.
void BaASFReadBoneData(BaASFTokenizer& tok, BtDArray<BaASFRoot*>& roots, BtDArray<BaASFBone*>& bones,
                       const BaASFSkeleton& skeleton);
// Appends DOF entries to the list; the buffer (kBufferSize characters) then holds the
// token that ended the list.
void BaASFReadDofs(BaASFTokenizer& tok, BaASFDofList& list, char* buffer);
