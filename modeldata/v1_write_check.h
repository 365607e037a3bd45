// The checks made before a v1 record is written: the v1 reader refuses numbers that are
// not finite ("inf", "nan") and texture entries it cannot read, so each record writer
// refuses them, with an error and a failed stream, before it writes anything.
#pragma once

#include <iosfwd>

class BaVertex;
class Ba_VertexEffect;
class Ba_MatAttr;
class Ba_LightAttr;
class BaMaterial;
class BaLight;
class BaLightingModel;
class BaBodyObj;
class BaMuscle;
class BaTexture;
class BaPolygon;
struct BaTMesh;
struct BaTexturedTMesh;
struct BaFlexiblePolygon;
struct BaBone;
class BaMuscle;
class BtStr;

// Why the v1 reader would not give a name back as it stands; null when it would (and for
// a null name, which the callers refuse on their own). A body name read from a line of its
// own is cut at its line end and trimmed; a parent's name is written on a line the reader
// skips, which only a line feed breaks. A material name loses all its white space, and an
// empty one is named after its id. A muscle name is cut at its line end and at 78
// characters, and trimmed.
const char* BaV1BodyNameFault(const BtStr& name, bool onItsOwnLine);
const char* BaV1MaterialNameFault(const BtStr& name);
const char* BaV1MuscleNameFault(const BtStr& name);

// True when every number that the record writer writes of it is finite.
bool BaV1Finite(const Ba_VertexEffect& effect);
bool BaV1Finite(const BaVertex& vertex);
bool BaV1Finite(const Ba_MatAttr& attribute);
bool BaV1Finite(const Ba_LightAttr& attribute);
bool BaV1Finite(const BaMaterial& material);
bool BaV1Finite(const BaLight& light);
bool BaV1Finite(const BaLightingModel& model);
bool BaV1Finite(const BaBodyObj& body);

// The texture entry as the v1 reader takes it: an image file with a name (the other kinds
// of image are refused by the reader).
bool BaV1TextureWritable(const BaTexture& texture);

// The whole record as its writer writes it (a textured polygon with its coordinate pairs):
// true when the v1 reader reads it back; else an error is posted and false returned.
bool BaV1CheckRecord(const BaPolygon& polygon);
bool BaV1CheckRecord(const BaTMesh& mesh);
bool BaV1CheckRecord(const BaTexturedTMesh& mesh);
bool BaV1CheckRecord(const BaFlexiblePolygon& polygon);
bool BaV1CheckRecord(const BaBone& bone);
bool BaV1CheckRecord(const BaMaterial& material);
bool BaV1CheckRecord(const BaLight& light);
bool BaV1CheckRecord(const BaLightingModel& model);
bool BaV1CheckRecord(const BaBodyObj& body);
bool BaV1CheckRecord(const BaMuscle& muscle);

// The material's texture entries as the reader takes them (BaV1TextureWritable). The
// record writer keeps its placeholder forms of the other entries; the model file writer
// refuses them, as its reader would refuse the file.
bool BaV1CheckTextures(const BaMaterial& material);

// Fails the stream after a refused record; returns false.
bool BaV1FailStream(std::ostream& out);

// Posts "<what> holds a number that is not finite ..." and fails the stream; returns false.
bool BaV1RefuseNotFinite(std::ostream& out, const char* what);
