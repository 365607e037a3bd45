// The mapping file ("Zan Graphic Mapping File"): loading, reading, header checks, saving,
// writing and the body map record reader and writer. The section readers and the
// processing of included files are members of BaMapping.
#pragma once

#include <cstdio>
#include <iosfwd>

#include "mapping/mapping.h"
#include "toolkit/str.h"

// The identifier line of mapping files.
extern const char* const BaMappingFileId;
// Included mappings nest at most this deep.
constexpr int BaMaxMappingIncludeDepth = 64;
// The files one load of a mapping may open through its includes, itself included.
constexpr int BaMaxMappingIncludeLoads = 10000;

// Opens the path (compressed names transparently) and reads the mapping; true on success.
bool BaMappingLoad(BaMapping& mapping, const BtStr& path, bool processIncludes);
// Reads a whole mapping from the stream's position; failures are errors on the global
// list. The stream is left after the last entry read (after an "END:" entry other
// content may follow).
void BaMappingRead(BaMapping& mapping, std::istream& in, bool processIncludes);
// Header checks: the identifier line and a version whose integer part is 1.
bool BaMappingReadHeader(std::istream& in);
bool BaMappingReadHeader(const char* path);
bool BaMappingReadHeader(FILE* file);

// Writes the mapping to the path (compressed for a compression suffix, so that the loader,
// which decompresses such names, reads it back) through a temporary file that replaces the
// target only once everything was written. Nothing is written when the mapping cannot be
// written so that it reads back, or without a path; callers test BtHasError.
void BaMappingSave(const BaMapping& mapping, const char* path);
// Writes the mapping at the stream's position, without END. Writes nothing, with an error,
// when the mapping would not read back (see BaMappingCheckWritable). The file has no place
// for the body maps' scale variables and attributes: once the text is written (as once
// BaMappingSave has written the file), a warning names each with its count.
void BaMappingWrite(const BaMapping& mapping, std::ostream& out);
std::ostream& operator<<(std::ostream& out, const BaMapping& mapping);
// Whether the mapping can be written so that it reads back: body ids within the bounds
// and each mapped once, every DOF index at most once per chain, variable ids within the
// bounds, finite numbers, and names the sections can carry. The first problem is posted.
bool BaMappingCheckWritable(const BaMapping& mapping);

// One body map record into the map; the chain is put in canonical order.
bool BaUnlockedBodyMapRead(BaUnlockedBodyMap& map, std::istream& in);
// A new body map read from the stream; null (with the errors posted) on failure.
BaUnlockedBodyMap* BaUnlockedBodyMapRead(std::istream& in);
// One record; a chain that is not complete is written completed (missing DOFs locked).
void BaUnlockedBodyMapWrite(std::ostream& out, const BaUnlockedBodyMap& map);

// A mapping loaded for an include entry, with the entry's offsets; lives only while
// includes are processed.
class BaIncludedMapping : public BaMapping {
public:
    int bodyIdOffset = 0;
    int sysVarIdOffset = -1;
};
