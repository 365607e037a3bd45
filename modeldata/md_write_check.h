// The checks a description record's own writer makes before it writes anything: names the
// reader takes back from their lines as they are, and finite numbers. A refused record
// posts the reason on the global list; its writer then fails the stream and writes nothing.
#pragma once

#include <iosfwd>

struct BaMDBody;
struct BaMDCoordinateSystem;
struct BaMDMaterial;
struct BaMDInclude;
struct BaMDSliderGroup;
struct BaMDFlexVEffects;
struct BaMDBlendVEffects;
class BaMDVertexEffects;
class BaMDVertices;
class BaMDGeometry;
class BaMDMaterialGroup;
class BaMDModel;

bool BaMDCheckRecord(const BaMDBody& body);
// The material's name and numbers; its TEXTURE names are checked by the description writer.
bool BaMDCheckRecord(const BaMDMaterial& material);
bool BaMDCheckRecord(const BaMDInclude& include);
bool BaMDCheckRecord(const BaMDCoordinateSystem& coordSystem);
bool BaMDCheckRecord(const BaMDSliderGroup& group);
bool BaMDCheckRecord(const BaMDFlexVEffects& flex);
bool BaMDCheckRecord(const BaMDBlendVEffects& blend);
bool BaMDCheckRecord(const BaMDVertexEffects& effects);
bool BaMDCheckRecord(const BaMDVertices& vertices);
// The group alone: its texture-coordinate indices are checked by its geometry, which holds
// the coordinates.
bool BaMDCheckRecord(const BaMDMaterialGroup& group);
bool BaMDCheckRecord(const BaMDGeometry& geometry);
// The UNITS block: finite scales and the units words the reader takes.
bool BaMDCheckUnits(const BaMDModel& model);

// True while a writer works on `out`: a whole description (checked before its first line)
// or a record that checked its own parts. A record writer called by it does not check
// again.
bool BaMDWriterActiveOn(const std::ostream& out);

// True when the stream writes floats as the reader takes them: not in hexadecimal (the
// locale plays no part, numbers are written in the classic one). Else an error and false.
bool BaMDNumbersReadBack(const std::ostream& out);
