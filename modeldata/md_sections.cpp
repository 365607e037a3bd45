// The v2.00 model description's header check and version probe, and the readers of its
// UNITS, COORDINATE_SYSTEM, MATERIAL, TEXTURE, INCLUDE sections and COORDINATES lists.
#include "modeldata/md_sections.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "modeldata/image_names.h"
#include "modeldata/md_model.h"
#include "modeldata/md_write_check.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/data_file_header.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

const char* const BaMDFileIdentifier = "Zan Graphic Model File";

namespace {

const double kSupportedVersion = 2.0;

bool isTag(const BtStr& tag, const char* keyword) {
    return tag.compareNoCase(keyword) == 0;
}

void unrecognized(const BtStr& tag) {
    BtError("Unrecognized key word \"%s\".", BtBriefQuote(tag).c_str());
}

bool hasBlank(const BtStr& value) {
    return value.find(' ') || value.find('\t');
}

// The loop every section reader shares: `entry` handles one tag and returns false to stop;
// `atEnd` runs the end checks once the section's text is used up.
template <class Entry, class AtEnd>
void readSection(std::istream& in, bool wantLeafFlag, Entry entry, AtEnd atEnd) {
    for (;;) {
        BtStr tag;
        BtStr value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, wantLeafFlag ? &leaf : nullptr)) return;
        if (in.eof()) {
            atEnd();
            return;
        }
        if (!entry(tag, value, leaf)) return;
    }
}

// Runs `read` over a stream of its own holding the rest of `in`, which is then used up.
// The record being read may hold the very text `in` reads in place (a BtISStream over one
// of its names): the reader resets the record first, and would go on reading freed or
// rewritten text. The sections are small; the copy costs one pass over each.
template <class Read>
void readOwnCopy(std::istream& in, Read read) {
    std::string text;
    if (in.good() && in.rdbuf()) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::istringstream copy(std::move(text));
    copy.imbue(in.getloc());
    // A stream that had already failed or ended reads as it stood.
    if (!in.good()) copy.setstate(in.rdstate());
    in.setstate(std::ios_base::eofbit);
    read(static_cast<std::istream&>(copy));
}

// One number of a COORDINATES list, read from the stream buffer and converted with
// from_chars. Sets eofbit when the input ends (before or inside the number) and failbit
// when no number could be taken, as the stream's own number extraction would.
bool readNumber(std::istream& in, double& value) {
    std::istream::sentry ok(in);  // skips white space; sets eof and fail at the end
    if (!ok) return false;
    std::streambuf* sb = in.rdbuf();
    char text[256];
    int n = 0;
    bool overflow = false;
    for (;;) {
        int c = sb->sgetc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios_base::eofbit);
            break;
        }
        char ch = static_cast<char>(c);
        bool part = (ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-';
        if (!part) break;
        // Signs only lead the number or its exponent.
        if ((ch == '+' || ch == '-') && n > 0 && text[n - 1] != 'e' && text[n - 1] != 'E') break;
        if (n < static_cast<int>(sizeof text) - 1)
            text[n++] = ch;
        else
            overflow = true;
        sb->sbumpc();
    }
    const char* first = text;
    const char* last = text + n;
    if (first < last && *first == '+') ++first;
    double d = 0;
    auto result = std::from_chars(first, last, d);
    if (overflow || n == 0 || result.ec != std::errc() || result.ptr != last) {
        in.setstate(std::ios_base::failbit);
        return false;
    }
    value = d;
    return true;
}

}  // namespace

bool BaMDReadFileHeader(std::istream& in, float* version, BtMessageList& list) {
    char line[80];
    in.getline(line, sizeof line);
    if (in.fail() || in.bad()) {
        // A line too long to be an identifier may be a whole text whose lines end in a
        // carriage return alone: the refusal says so.
        BtPostDataFileStorage(std::string_view(line, static_cast<size_t>(in.gcount())), list);
        BtAddError(list, "Unable to read from file.");
        return false;
    }
    // What was read, NUL bytes included (getline counted the line end it took), as the file
    // shows it: an editor's byte-order mark and a carriage return before the line end are
    // no part of the identifier. The line passes when the identifier begins with it.
    const std::string_view read(line, static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1));
    const std::string_view shown = BtDataFileIdLineShown(read);
    if (BtPostDataFileStorage(read, list) || std::string_view(BaMDFileIdentifier).substr(0, shown.size()) != shown) {
        BtAddError(list, "Invalid datafile type.");
        return false;
    }
    char v = 0;
    if (!(in >> v)) {
        BtAddError(list, "Unable to read version identifier.");
        return false;
    }
    if (v != 'v') {
        BtAddError(list, "Version identifier not found.");
        return false;
    }
    double number = 0;
    if (!BtReadClassic(in, number)) {
        BtAddError(list, "Unable to read datafile version number.");
        return false;
    }
    if (number > kSupportedVersion || std::floor(number) != kSupportedVersion) {
        BtAddError(list, "Unsupported datafile version %.2f. Application supports version %.2f.", number,
                   kSupportedVersion);
        return false;
    }
    if (version) *version = static_cast<float>(number);
    return true;
}

bool BaMDReadFileVersion(const char* path, float* version, BtMessageList& list) {
    BtCompIFStream in;
    BtOpenOwn(in, path, list);
    if (in.fail() || !in.is_open()) return false;
    bool ok = BaMDReadFileHeader(in, version, list);
    if (in.isCompressed()) {
        // Drain the pipe so that the background decompressor can finish.
        in.clear();
        char chunk[1024];
        while (in.read(chunk, sizeof chunk)) {
        }
    }
    in.close();
    return ok;
}

void BaMDModel::readUnits(std::istream& in) {
    readOwnCopy(in, [this](std::istream& text) { readUnitsText(text); });
}

void BaMDModel::readUnitsText(std::istream& in) {
    readSection(
        in, false,
        [this](const BtStr& tag, BtStr& value, bool) {
            bool isLength = isTag(tag, "LENGTH");
            if (!isLength && !isTag(tag, "ANGLE")) {
                unrecognized(tag);
                return false;
            }
            const char* word = isLength ? "LENGTH" : "ANGLE";
            float scale = 0;
            if (!BtStrReadFloat(value, &scale, BtGlobalMessages)) {
                BtError("Unable to read %s scale factor.", word);
                return false;
            }
            BtStr units = BtStrReadIdentifier(value, BtGlobalMessages);
            if (units.isNull()) {
                BtError("Unable to read %s units.", word);
                return false;
            }
            bool known = isLength ? (isTag(units, "INCHES") || isTag(units, "METERS"))
                                  : (isTag(units, "DEGREES") || isTag(units, "RADIANS"));
            if (!known) {
                BtError("Unsupported %s units \"%s\".", word, BtBriefQuote(units).c_str());
                return false;
            }
            if (isLength) {
                lengthUnits = units;
                lengthScale = scale;
            } else {
                angleUnits = units;
                angleScale = scale;
            }
            return true;
        },
        [] {});
}

void BaMDModel::writeUnits(std::ostream& out) const {
    // Written on its own, the block is checked first: a scale or word its reader refuses is
    // not written (an error and a failed stream). The description writer has checked it.
    if (!BaMDWriterActiveOn(out) && !(BaMDNumbersReadBack(out) && BaMDCheckUnits(*this))) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out << "UNITS {" << '\n';
    out << "  LENGTH: ";
    BtInsertClassic(out, lengthScale);
    out << " " << lengthUnits << '\n';
    out << "  ANGLE: ";
    BtInsertClassic(out, angleScale);
    out << " " << angleUnits << '\n';
    out << "}" << '\n';
}

void BaMDCoordinateSystem::read(std::istream& in) {
    for (int i = 0; i < 3; ++i) translation[i] = rotation[i] = -1.0f;
    if (rotationOrder.count != 3) rotationOrder.setCount(3);
    for (int i = 0; i < 3; ++i) rotationOrder.data[i] = -1;
    bool haveTranslation = false;
    bool haveRotation = false;
    readSection(
        in, true,
        [&](const BtStr& tag, BtStr& value, bool) {
            if (isTag(tag, "TRANSLATION")) {
                BtPoint p;
                if (!BtStrReadPoint(value, p, BtGlobalMessages)) {
                    BtError("Unable to read value for TRANSLATION.");
                    return false;
                }
                translation[0] = p.x;
                translation[1] = p.y;
                translation[2] = p.z;
                haveTranslation = true;
                return true;
            }
            if (isTag(tag, "ROTATION")) {
                BtPoint p;
                if (!BtStrReadPoint(value, p, BtGlobalMessages)) {
                    BtError("Unable to read value for ROTATION.");
                    return false;
                }
                rotation[0] = p.x;
                rotation[1] = p.y;
                rotation[2] = p.z;
                bool given[3] = {false, false, false};
                // Each entry gives the whole order: one that names fewer than three axes is
                // refused, not completed from an earlier entry's letters.
                int order[3] = {-1, -1, -1};
                static const char* const letters[3] = {"X", "Y", "Z"};
                for (int k = 0; k < 3; ++k) {
                    BtStr axis = BtStrReadIdentifier(value, BtGlobalMessages);
                    if (axis.isNull()) return false;
                    for (int a = 0; a < 3; ++a) {
                        if (!isTag(axis, letters[a])) continue;
                        if (given[a]) {
                            BtError(
                                "The \"%s\" component of the rotation order is specified more than once in the "
                                "COORDINATE_SYSTEM section.",
                                letters[a]);
                            return false;
                        }
                        given[a] = true;
                        order[k] = a + 1;
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    if (order[k] == -1) {
                        BtError("The rotation order has not been fully specified.");
                        return false;
                    }
                }
                for (int k = 0; k < 3; ++k) rotationOrder.data[k] = order[k];
                haveRotation = true;
                return true;
            }
            BtError("Unrecognized key word \"%s\" in COORDINATE_SYSTEM section.", BtBriefQuote(tag).c_str());
            return false;
        },
        [&] {
            if (!haveTranslation)
                BtError("No TRANSLATION specified in COORDINATE_SYSTEM section.");
            else if (!haveRotation)
                BtError("No ROTATION specified in COORDINATE_SYSTEM section.");
        });
}

void BaMDMaterial::read(std::istream& in, const BtStr& directory) {
    // The directory as it is at the call: it may be one of the strings being read into.
    const BtStr dir = directory;
    readOwnCopy(in, [&](std::istream& text) { readText(text, dir); });
}

void BaMDMaterial::readText(std::istream& in, const BtStr& dir) {
    *this = BaMDMaterial();  // a record read twice holds the second read only
    static const char* const colourTags[4] = {"EMISSION", "AMBIENT", "DIFFUSE", "SPECULAR"};
    BtOptional<BtPoint>* colours[4] = {&emission, &ambient, &diffuse, &specular};
    readSection(
        in, true,
        [&](const BtStr& tag, BtStr& value, bool leaf) {
            if (isTag(tag, "NAME")) {
                if (!leaf) {
                    BtError("Invalid value for NAME in MATERIAL section.");
                    return false;
                }
                if (hasBlank(value)) {
                    BtError("Material names cannot contain spaces.");
                    BtError("Invalid value for NAME in MATERIAL section.");
                    return false;
                }
                name = value;
                return true;
            }
            for (int k = 0; k < 4; ++k) {
                if (!isTag(tag, colourTags[k])) continue;
                BtPoint p;
                if (!BtStrReadPoint(value, p, BtGlobalMessages)) {
                    BtError("Unable to read value for %s.", colourTags[k]);
                    return false;
                }
                colours[k]->set(p);
                return true;
            }
            bool isShininess = isTag(tag, "SHININESS");
            if (isShininess || isTag(tag, "ALPHA")) {
                float f = 0;
                if (!BtStrReadFloat(value, &f, BtGlobalMessages)) {
                    BtError("Unable to read value for %s.", isShininess ? "SHININESS" : "ALPHA");
                    return false;
                }
                (isShininess ? shininess : alpha).set(f);
                return true;
            }
            if (isTag(tag, "TEXTURE")) {
                BaMDTexture texture;
                BtISStream block(value.c_str());
                texture.read(block, dir);
                if (BtHasGlobalError()) {
                    BtError("Unable to read TEXTURE section.");
                    return false;
                }
                textures.append(texture);
                return true;
            }
            if (isTag(tag, "VERTEX_SHADER") || isTag(tag, "FRAGMENT_SHADER")) return true;
            unrecognized(tag);
            return false;
        },
        [this] {
            if (name.isNull()) BtError("No NAME specified in MATERIAL section.");
        });
}

void BaMDTexture::read(std::istream& in, const BtStr& directory) {
    // The directory as it is at the call: it may be one of the names being read into.
    const BtStr dir = directory;
    readOwnCopy(in, [&](std::istream& text) { readText(text, dir); });
}

void BaMDTexture::readText(std::istream& in, const BtStr& dir) {
    *this = BaMDTexture();  // a record read twice holds the second read only
    readSection(
        in, true,
        [&](const BtStr& tag, BtStr& value, bool leaf) {
            if (isTag(tag, "NAME")) {
                if (!leaf) {
                    BtError("Invalid value for NAME in TEXTURE section.");
                    return false;
                }
                if (hasBlank(value)) {
                    BtError("TEXTURE names cannot contain spaces.");
                    BtError("Invalid value for NAME in TEXTURE section.");
                    return false;
                }
                name = BaImageNameRead(value, dir);
                nameText = value;
                nameRead = name;
                return true;
            }
            if (isTag(tag, "ALPHA_OVERRIDE_IMAGE")) {
                if (!leaf) {
                    BtError("Invalid value for ALPHA_OVERRIDE_IMAGE in TEXTURE section.");
                    return false;
                }
                alphaOverrideImage = BaImageNameRead(value, dir);
                alphaOverrideText = value;
                alphaOverrideRead = alphaOverrideImage;
                return true;
            }
            if (isTag(tag, "TYPE")) {
                if (leaf && isTag(value, "2D_DECAL")) {
                    type = Decal2D;
                } else if (leaf && isTag(value, "CUBE_ENV")) {
                    type = CubeEnvironment;
                } else if (leaf && isTag(value, "2D_ENV")) {
                    type = Environment2D;
                } else {
                    BtError("Invalid value for TYPE in TEXTURE section.");
                    return false;
                }
                return true;
            }
            if (isTag(tag, "UNIT")) {
                if (!leaf) {
                    BtError("Invalid value for UNIT in TEXTURE section.");
                    return false;
                }
                int n = 0;
                if (!BtStrReadInt(value, &n, BtGlobalMessages)) {
                    BtError("Unable to read value for UNIT in TEXTURE section.");
                    return false;
                }
                unit = n;
                return true;
            }
            if (isTag(tag, "S_ATTRIBUTES") || isTag(tag, "T_ATTRIBUTES")) {
                type = Environment2D;
                return true;
            }
            unrecognized(tag);
            return false;
        },
        [this] {
            if (name.isNull()) BtError("No NAME specified in TEXTURE section.");
        });
}

void BaMDInclude::read(std::istream& in) {
    readOwnCopy(in, [this](std::istream& text) { readText(text); });
}

void BaMDInclude::readText(std::istream& in) {
    fileName.setNull();
    writtenFileName.setNull();
    bodyIdOffset = 0;
    bodyNameSuffix = "";
    readSection(
        in, true,
        [this](const BtStr& tag, BtStr& value, bool) {
            if (isTag(tag, "FILE_NAME")) {
                writtenFileName = value;
                fileName = BtExpandEnv(value);
                return true;
            }
            if (isTag(tag, "BODY_ID_OFFSET")) {
                int n = 0;
                if (!BtStrReadInt(value, &n, BtGlobalMessages)) {
                    BtError("Invalid value for %s.", BtBriefQuote(tag.c_str()).c_str());
                    return false;
                }
                bodyIdOffset = n;
                return true;
            }
            if (isTag(tag, "BODY_NAME_SUFFIX")) {
                // The suffix ends up in body names, which must read back.
                if (!BaMDBodyNameTextValid(std::string_view(value.c_str(), value.length()))) {
                    BtError("Body name suffix \"%s\" has invalid characters.", BtBriefQuote(value).c_str());
                    return false;
                }
                bodyNameSuffix = value;
                return true;
            }
            unrecognized(tag);
            return false;
        },
        [this] {
            if (fileName.isNull()) BtError("No FILE_NAME specified.");
        });
}

bool BaMDReadPoint(std::istream& in, BtPoint& point) {
    // Stored as a float: a value that would be an infinity as a float fails, as "inf" does.
    // The bound is half a step beyond the largest float, which itself rounds down to it (a
    // stream writing nine digits writes it as 3.40282347e+38, above FLT_MAX as a double).
    constexpr double kFloatRoundsToInfinity = 3.4028235677973366e38;
    auto inFloatRange = [](double v) { return std::fabs(v) < kFloatRoundsToInfinity; };
    double x = 0, y = 0, z = 0;
    readNumber(in, x);
    if (in.eof()) return false;  // the normal end of the list
    if (in.fail() || !inFloatRange(x)) {
        BtError("Error reading X coordinate.");
        return false;
    }
    if (!readNumber(in, y) || !inFloatRange(y)) {
        BtError("Error reading Y coordinate.");
        return false;
    }
    if (!readNumber(in, z) || !inFloatRange(z)) {
        BtError("Error reading Z coordinate.");
        return false;
    }
    point.set(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return true;
}

void BaMDVertices::readCoordinates(std::istream& in) {
    // Amortised growth: a million vertices are read in linear time.
    coordinates.clear();
    BtPoint p;
    while (BaMDReadPoint(in, p)) coordinates.append(p);
}

bool BaMDMaterialGroup::checkVertexIndices(int numVertices, BtMessageList& list) const {
    auto firstAbove = [numVertices](const auto& entries, auto vertexOf, int* bad) {
        for (int i = 0; i < entries.count; ++i) {
            int v = vertexOf(entries.data[i]);
            if (v > numVertices) {
                *bad = v;
                return true;
            }
        }
        return false;
    };
    auto plain = [](int v) { return v; };
    auto textured = [](const BaMDTVertexIndex& e) { return e.vertex; };
    int bad = 0;
    if (firstAbove(polygons.values, plain, &bad)) {
        BtAddError(list, "A POLYGON references a vertex (%d) that does not exist.", bad);
        return false;
    }
    if (firstAbove(texturedPolygons.values, textured, &bad)) {
        BtAddError(list, "A TEXTURED_POLYGON references a vertex (%d) that does not exist.", bad);
        return false;
    }
    if (firstAbove(triangleStrips.values, plain, &bad)) {
        BtAddError(list, "A TRIANGLE_STRIP references a vertex (%d) that does not exist.", bad);
        return false;
    }
    if (firstAbove(texturedTriangleStrips.values, textured, &bad)) {
        BtAddError(list, "A TEXTURED_TRIANGLE_STRIP references a vertex (%d) that does not exist.", bad);
        return false;
    }
    if (firstAbove(lines.values, plain, &bad)) {
        BtAddError(list, "A LINE references a vertex (%d) that does not exist.", bad);
        return false;
    }
    return true;
}
