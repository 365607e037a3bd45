// The plain records of a model description that name things: BODY with its coordinate
// system, SLIDER_GROUP, MATERIAL with its TEXTURE blocks, and INCLUDE.
#pragma once

#include <string_view>

#include <iosfwd>

#include "toolkit/array.h"
#include "toolkit/optional.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BtCoordSystem;
class BtFloatArray;
class BaMaterial;
struct BaMDText;

// The default rotation order of a BODY: z, then y, then x (axis numbers 3, 2, 1).
extern const int BaMDDefaultRotationOrder[3];

// A body's base frame relative to its parent.
struct BaMDCoordinateSystem {
    float translation[3] = {0.0f, 0.0f, 0.0f};
    // Angles about x, y and z, in this order whatever the rotation order, in radians.
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    // Axis numbers (1 x, 2 y, 3 z) in order of application; the first is applied first.
    BtArray<int> rotationOrder;

    BaMDCoordinateSystem();
    // Translation from the frame's origin, angles for the default order.
    explicit BaMDCoordinateSystem(const BtCoordSystem& frame);

    // rotation := the first three values (fewer values leave the rest as they are).
    void setRotation(const BtFloatArray& angles);

    // Reads a COORDINATE_SYSTEM section's inner text; errors go to the global list.
    void read(std::istream& in);
    // Writes the indented COORDINATE_SYSTEM block; false after posting the error.
    bool write(std::ostream& out) const;
};

// The record of a body's base frame into `record`. A frame whose 3x3 is not a rotation (a
// scale or a shear, as a v1 model's matrix may hold) keeps only its rotation; a warning
// with the body's name says so. A frame holding a number that is not finite has no record:
// false, with the error the description writer posts for such a number (its angles would
// come out finite and wrong).
bool BaMDBodyFrameRecord(const BtCoordSystem& frame, const BtStr& bodyName, BaMDCoordinateSystem& record);

// True when every character of `text` may stand in a body name as the reader takes it:
// printable, no blank and no line end (codes 33 to 126).
bool BaMDBodyNameTextValid(std::string_view text);

// True for the parent word of root bodies, "GLOBAL" in any case: the reader never takes a
// body of that name for a parent, so no body may carry it.
bool BaMDIsReservedBodyName(std::string_view text);
inline bool BaMDIsReservedBodyName(const BtStr& text) {
    return BaMDIsReservedBodyName(std::string_view(text.c_str(), static_cast<size_t>(text.length())));
}

// A BODY section.
struct BaMDBody {
    BtStr name;
    BtOptional<int> id;  // unset when the section gave no ID
    BaMDCoordinateSystem coordSystem;
    BtStr parentName;  // "GLOBAL" for a child of the model's root

    // The 4x4 base frame (rotation from the angles and order, origin from the translation).
    void getCoordSystem(BtCoordSystem& out) const;

    // Posts "<text> for body "<name>"." (or "<text>." without a name) as a global error.
    void reportError(const char* text) const;
    void error(const char* text) const { reportError(text); }

    // The section readers and writers: the reader fills a fresh record from the inner
    // text of its block (a stream, or text the reader owns and may rewrite in place);
    // each returns false after posting its error on the global list.
    bool read(std::istream& in);
    bool read(const BaMDText& text);
    bool write(std::ostream& out) const;
};

// A SLIDER_GROUP section: slider names in file order and the index that sorts them.
struct BaMDSliderGroup {
    BtStr name;
    BtDArray<BtStr> sliders;
    // sliders[sortedIndex[k]] is the k-th name in ascending byte order.
    BtDArray<int> sortedIndex;

    BaMDSliderGroup() = default;
    // A copy gets an index in step with its names, also when the source's was left stale
    // by a caller that edited `sliders` directly.
    BaMDSliderGroup(const BaMDSliderGroup& other);
    BaMDSliderGroup& operator=(const BaMDSliderGroup& other);

    void setSliders(const BtArray<BtStr>& names);
    // Position of the named slider in `sliders`, or -1: a binary search over sortedIndex,
    // whose hit is confirmed in `sliders`; a miss is settled by a plain search, since a
    // direct edit of the names may have left the index stale.
    int findSlider(const BtStr& name) const;
    // True when sortedIndex orders every position of `sliders` once.
    bool sortedIndexInStep() const;
    // Rebuilds sortedIndex when it is not in step with `sliders`.
    void refreshSortedIndex();
    int indexOf(const BtStr& name) const { return findSlider(name); }

    // Sliders are read sorted and without repeats. Writing posts nothing.
    bool read(std::istream& in);
    bool read(const BaMDText& text);
    void write(std::ostream& out) const;
};

// strcmp order of two names (a null name before every other); the order of slider names.
int BaMDCompareNames(const BtStr& a, const BtStr& b);

// A TEXTURE block of a MATERIAL.
struct BaMDTexture {
    enum { Decal2D = 0, Environment2D = 1, CubeEnvironment = 2 };

    BtStr name;                // the image file
    BtStr alphaOverrideImage;  // null when none
    int type = Decal2D;
    int unit = -1;  // -1: unset

    // The names as the file read gave them and what they resolved to then (null for
    // names that came from elsewhere). A writer told its file's folder writes a relative
    // name ("$" ones included) as it was read into the folder it was read from, and into
    // another folder leads it from there to the same file: a "$" name whose variables give
    // a relative name is then written expanded, so that it does not hang on the variable's
    // later value (one that gives an absolute name keeps its text). A writer not told its
    // folder writes the names as stored (one under the data directory with its variable).
    BtStr nameText, nameRead;
    BtStr alphaOverrideText, alphaOverrideRead;

    // Reads a TEXTURE block's inner text; relative names are joined to `dir` when it is
    // not null. Errors go to the global list.
    void read(std::istream& in, const BtStr& dir);
    // The indented TEXTURE block; a name under the data directory is written with the
    // directory's variable.
    void write(std::ostream& out) const;

private:
    // read, over a stream that holds a copy of the block's text.
    void readText(std::istream& in, const BtStr& dir);
};

// A MATERIAL section; every optional field is unset until the section gives it.
struct BaMDMaterial {
    BtStr name;
    BtOptional<BtPoint> emission, ambient, diffuse, specular;  // red, green, blue
    BtOptional<float> shininess;
    BtOptional<float> alpha;  // 1 = opaque
    BtDArray<BaMDTexture> textures;

    // Reads a MATERIAL section's inner text; `dir` is handed to the TEXTURE reader.
    void read(std::istream& in, const BtStr& dir);
    // False after posting the error.
    bool write(std::ostream& out) const;

    // The model-data material with the set fields as attributes and the textures with their
    // units; transparent when alpha is set and below 1.
    BaMaterial toMaterial() const;
    // The other direction; image kinds and the transparent flag stay behind.
    void setFromMaterial(const BaMaterial& material);
    // All six attributes set to the default material's, name "default_material";
    // textures stay (default_materials.cpp).
    void setDefaults();

private:
    // read, over a stream that holds a copy of the section's text.
    void readText(std::istream& in, const BtStr& dir);
};

// An INCLUDE section.
struct BaMDInclude {
    BtStr fileName;  // environment variables expanded; null until given
    // FILE_NAME as the file gave it, before expansion (null for a record made by hand): a
    // description taken from the model data cache expands it again, so that a variable
    // changed since the file was first read names the file it names now.
    BtStr writtenFileName;
    int bodyIdOffset = 0;
    BtStr bodyNameSuffix = "";  // empty, not null

    void read(std::istream& in);
    // One INCLUDE block indented by two blanks (as nested in another block); false after
    // posting the error when the stream failed.
    bool write(std::ostream& out) const;

private:
    // read, over a stream that holds a copy of the section's text.
    void readText(std::istream& in);
};
