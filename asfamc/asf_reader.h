// The file-level ASF reader: version probes and the readers of the :hierarchy and version
// 1.1 :skin sections. BaASFSkeleton::load and ::read are defined with them.
#pragma once

#include <iosfwd>
#include <memory>
#include <vector>

#include "asfamc/asf_node_readers.h"
#include "asfamc/asf_skeleton.h"
#include "asfamc/asf_tokenizer.h"
#include "toolkit/array.h"
#include "toolkit/file.h"
#include "toolkit/str.h"

// Opens a file and reads only its :version section. Failures are errors on the global list.
bool BaASFReadFileVersion(const char* path, float* version);
// The same on an open stream.
bool BaASFReadVersion(std::istream& in, float* version);
// Reads a :hierarchy section and links the bones of the index (the skeleton read so far).
void BaASFReadHierarchy(BaASFTokenizer& tok, const BaASFNodeIndex& index);
// The same over the roots and bones read so far.
void BaASFReadHierarchy(BaASFTokenizer& tok, std::vector<std::unique_ptr<BaASFRoot>>& roots,
                        std::vector<std::unique_ptr<BaASFBone>>& bones);
void BaASFReadHierarchy(BaASFTokenizer& tok, BtDArray<BaASFRoot*>& roots, BtDArray<BaASFBone*>& bones);
// Reads a version 1.1 :skin section: every token is a skin file path, made absolute against
// baseDir (null: the working directory).
void BaASFReadSkinPaths(BaASFTokenizer& tok, std::vector<BtPath>& paths, const BtStr& baseDir);
void BaASFReadSkinPaths(BaASFTokenizer& tok, BtDArray<BtPath>& paths, const BtStr& baseDir);
