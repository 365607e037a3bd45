// Writing ASF skeleton text.
#include "asfamc/asf_writer.h"

#include <strings.h>
#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_unit_readers.h"
#include "units/axis_order.h"
#include "units/documentation.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/app_dirs.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"

namespace {

void num(std::ostream& out, float v) {
    BaASFWriteFixed(out, 9, v);
}

// The text of a version 1.1 mass or length number m (the file gives 1/m as factor): at
// least 5 decimals, and as many more as it takes for 1/m to give the factor back. Empty
// when no text does.
std::string factor11(float factor) {
    char buf[96];
    float m0 = 1.0f / factor;
    std::string best;
    float candidates[5] = {m0, std::nextafter(m0, 0.0f), std::nextafter(m0, 3e38f),
                           std::nextafter(std::nextafter(m0, 0.0f), 0.0f),
                           std::nextafter(std::nextafter(m0, 3e38f), 3e38f)};
    for (float m : candidates) {
        if (!std::isfinite(m) || !(m > 0) || 1.0f / m != factor) continue;
        for (int d = 5; d < 60; ++d) {
            auto r = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::fixed, d);
            if (r.ec != std::errc()) break;
            float back = 0;
            std::from_chars(buf, r.ptr, back, std::chars_format::fixed);
            if (back > 0 && 1.0f / back == factor) {
                std::string s(buf, r.ptr);
                // The fewest digits that matter: 1000.00000 before 999.99994.
                auto digits = [](const std::string& t) { return t.find_last_not_of('0') + 1; };
                if (best.empty() || digits(s) < digits(best)) best = s;
                break;
            }
        }
    }
    return best;
}

// The text a value needs to stand for itself in a double-quoted string of the :skin
// section, whose reader resolves backslash escapes.
std::string escaped(const BtStr& text) {
    std::string s;
    for (const char* p = text.c_str(); *p; ++p) {
        if (*p == '"' || *p == '\\') s.push_back('\\');
        s.push_back(*p);
    }
    return s;
}

// The file value to write for a stored value that the reader converts (angles to radians,
// lengths to inches). The plain inverse conversion is a few units in the last place off, so
// that a value would drift on every save ("20" degrees written back as 19.999998093): of the
// floats next to it, the one whose text is shortest among those that the reader's own
// conversion turns back into the stored value is written. The plain inverse when none does.
template <class Back>
float readBackValue(float stored, float approx, Back back) {
    if (!std::isfinite(approx)) return approx;
    auto readsBack = [&](float c) {
        const float b = back(c);
        return b == stored && std::signbit(b) == std::signbit(stored);
    };
    auto textLength = [](float c) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, c);
        return r.ec == std::errc() ? r.ptr - buf : 64;
    };
    float best = approx;
    long bestLength = readsBack(approx) ? textLength(approx) : 1000;
    float lo = approx, hi = approx;
    for (int k = 0; k < 16; ++k) {
        lo = std::nextafter(lo, -INFINITY);
        hi = std::nextafter(hi, INFINITY);
        for (float c : {lo, hi}) {
            if (!std::isfinite(c) || !readsBack(c)) continue;
            const long n = textLength(c);
            if (n < bestLength) {
                best = c;
                bestLength = n;
            }
        }
    }
    return best;
}

// What a version 1.1 file holds of the units: the mass and length as numbers whose inverses
// the reader takes as kilogram and inch factors, and the angle as deg or rad without a
// factor. A 1.1 skeleton may hold other units (a 1.1 text read after a 2.1 one keeps the
// 2.1 units, as a read keeps them), so its values are written in these units, the ones
// the file is read back with, and come back as they were.
// A unit already in that form keeps its factor, written as the number whose inverse gives
// it back; any other is written as the number of file units per kilogram or inch (2.54
// for centimetres), whose inverse the reader then takes as the factor.
struct Unit11 {
    std::string text;  // empty when no text reads back
    float factor;
};
Unit11 unit11(const BaASFUnit& u, int code11, float perUnit) {
    if (u.code == code11 && u.multiply) return {factor11(u.factor), u.factor};
    if (!std::isfinite(perUnit) || !(perUnit > 0)) return {std::string(), 1.0f};
    std::ostringstream text;
    BaASFWriteFixed(text, 5, perUnit);
    const float factor = 1.0f / perUnit;
    if (!std::isfinite(factor) || !(factor > 0)) return {std::string(), 1.0f};
    return {text.str(), factor};
}
Unit11 mass11(const BaASFUnit& u) {
    return unit11(u, 3, u.fromKilograms(1.0f));
}
Unit11 length11(const BaASFUnit& u) {
    return unit11(u, 4, u.fromInches(1.0f));
}
float lengthFactor11(const BaASFUnit& u) {
    return u.code == 4 && u.multiply ? u.factor : length11(u).factor;
}

BaASFUnit angleAsWritten(const BaASFSkeleton& s) {
    if (s.versionKind != BaASFVersion11) return s.units.angle;
    return {1.0f, true, s.units.angle.code == 2 ? 2 : 1};
}

BaASFUnit lengthAsWritten(const BaASFSkeleton& s) {
    if (s.versionKind != BaASFVersion11) return s.units.length;
    return {lengthFactor11(s.units.length), true, 4};
}

float fileAngle(const BaASFSkeleton& s, float radians) {
    const BaASFUnit a = angleAsWritten(s);
    return readBackValue(radians, BaASFRadiansToAngle(a, radians),
                         [&a](float v) { return BaASFAngleToRadians(a, v); });
}

float fileLength(const BaASFUnit& unit, float inches) {
    return readBackValue(inches, unit.fromInches(inches), [&unit](float v) { return unit.toInches(v); });
}

BtStr substitutedPath(const BtStr& name) {
    bool replaced = false;
    return BtSubstituteEnv(name, BtDataDirVariable(), &replaced);
}

}  // namespace

void BaASFWriteUnit(std::ostream& out, const char* label, const char* name, const BaASFUnit& unit) {
    out << label << ' ' << name;
    unit.writeFactor(out);
}

void BaASFWriteDof(std::ostream& out, const BaASFDof& dof) {
    if (dof.group)
        out << dof.group->name.c_str();
    else
        BaASFWriteDofName(out, dof.code);
}

void BaASFWriteDofs(std::ostream& out, const BaASFDofList& list) {
    const auto& e = list.entries;
    for (size_t i = 0; i < e.size();) {
        const BaASFDofList* g = e[i].group;
        if (!g) {
            out << ' ';
            BaASFWriteDofName(out, e[i].code);
            ++i;
            continue;
        }
        size_t end = i;
        while (end < e.size() && e[end].group == g) ++end;
        out << ' ' << g->name.c_str();
        bool whole = end - i >= g->entries.size();
        for (size_t k = 0; whole && k < g->entries.size(); ++k)
            if (e[i + k].code != g->entries[k].code) whole = false;
        if (!whole) {
            out << " <";
            for (size_t k = i; k < end; ++k) {
                out << ' ';
                BaASFWriteDofName(out, e[k].code);
            }
            out << " >";
        }
        i = end;
    }
}

void BaASFWriteLimits(const BaASFLimits& limits, std::ostream& out, bool rotation, const BaASFSkeleton& skeleton) {
    auto value = [&](float v) { return rotation ? fileAngle(skeleton, v) : v; };
    auto one = [&](float v, char end) {
        if (v == -FLT_MAX)
            out << "-inf";
        else if (v == FLT_MAX)
            out << "inf";
        else
            num(out, value(v));
        out << end;
    };
    out << '(';
    one(limits.lower, ' ');
    one(limits.upper, ')');
    out << '\n';
}

void BaASFWriteLimits(const float* pair, std::ostream& out, bool rotation, const BaASFSkeleton& skeleton) {
    // No pair (a grouped entry whose group lacks the code) has no limits.
    BaASFWriteLimits(pair ? BaASFLimits{pair[0], pair[1]} : BaASFLimits{}, out, rotation, skeleton);
}

void BaASFWriteAngles(std::ostream& out, const std::array<float, 3>& angles, const BaASFSkeleton& skeleton) {
    for (int i = 0; i < 3; ++i) {
        if (i) out << ' ';
        num(out, fileAngle(skeleton, angles[i]));
    }
}

void BaASFWriteAngles(std::ostream& out, const BtArray<float>& angles, const BaASFSkeleton& skeleton) {
    for (int i = 0; i < angles.count; ++i) {
        if (i) out << ' ';
        num(out, fileAngle(skeleton, angles.data[i]));
    }
}

void BaASFWriteAttrs(std::ostream& out, const BaASFAttrList& attrs) {
    out << "attr";
    for (const auto& a : attrs)
        if (a) out << ' ' << a->name.c_str();
}

void BaASFWriteConsts(std::ostream& out, const BaASFConstList& consts) {
    out << "const";
    for (const auto& c : consts) {
        if (!c) continue;
        out << ' ' << c->name.c_str() << ' ';
        if (c->isString())
            out << '"' << static_cast<const BaASFStrConst&>(*c).value.c_str() << '"';
        else if (c->isBoolean())
            out << (static_cast<const BaASFBooleanConst&>(*c).value ? "\"true\"" : "\"false\"");
        else if (c->isFloat())
            num(out, static_cast<const BaASFFloatConst&>(*c).value);
    }
}

void BaASFWriteDofGroup(const BaASFDofList& list, std::ostream& out, const BaASFSkeleton& skeleton) {
    out << "  begin\n    name " << list.name.c_str() << "\n    dof";
    BaASFWriteDofs(out, list);
    out << '\n';
    if (list.hasPlainDof()) {
        out << "    limits ";
        bool first = true;
        for (const BaASFDof& d : list.entries) {
            if (d.group) continue;
            if (!first) out << "           ";
            first = false;
            BaASFWriteLimits(BaASFLimits{d.lower, d.upper}, out, BaASFIsRotationDof(d.code), skeleton);
        }
    }
    out << "  end\n";
}

// The stream is tested after each part, so that a failure names what could not be written.
void BaASFWriteHeader(const BaASFSkeleton& s, std::ostream& out) {
    auto failed = [&out](const char* text) {
        if (!out.fail()) return false;
        BtError("%s", text);
        return true;
    };
    static const char* const versions[] = {"0.00", "1.10", "2.10", "2.20"};
    int kind = s.versionKind >= 0 && s.versionKind <= 3 ? s.versionKind : 0;
    out << ":version " << versions[kind] << '\n';
    if (failed("Unable to write version.")) return;
    if (!s.name.isNull()) {
        out << ":name " << s.name.c_str();
        if (failed("Unable to write skeleton name.")) return;
        out << '\n';
    }
    out << ":units\n";
    if (failed("Unable to write units.")) return;
    const BaASFUnits& u = s.units;
    if (kind == BaASFVersion11) {
        out << (u.angle.code == 2 ? "  angle rad\n" : "  angle deg\n");
        if (failed("Unable to write angle units.")) return;
        out << "  mass " << mass11(u.mass).text << '\n';
        if (failed("Unable to write mass conversion factor.")) return;
        out << "  length " << length11(u.length).text << '\n';
    } else {
        out << "  ";
        BaASFWriteUnit(out, "mass", BaASFMassUnitName(u.mass.code), u.mass);
        out << "\n  ";
        BaASFWriteUnit(out, "length", BaASFLengthUnitName(u.length.code), u.length);
        out << "\n  ";
        BaASFWriteUnit(out, "angle", BaASFAngleUnitName(u.angle.code), u.angle);
        out << '\n';
    }
    if (!s.documentation.isNull()) BaASFWriteDocumentation(out, s.documentation);
    failed("Unable to write documentation section.");
}

namespace {

// The optional lines of masses and rotation order, indented as the node's other lines.
void writeMasses(std::ostream& out, const BaASFNode& n, const char* indent) {
    if (n.bodymass > 0) {
        out << indent << "bodymass ";
        num(out, n.bodymass);
        out << '\n';
    }
    if (n.cofmass != -FLT_MAX) {
        out << indent << "cofmass ";
        num(out, n.cofmass);
        out << '\n';
    }
}

void writeTriple(std::ostream& out, float a, float b, float c) {
    num(out, a);
    out << ' ';
    num(out, b);
    out << ' ';
    num(out, c);
}

void writeRotorder(std::ostream& out, const BaASFNode& n, const char* indent) {
    if (n.rotorder.count != 3) return;
    out << indent << "rotorder ";
    BaASFWriteAxisOrder(out, n.rotorder);
    out << '\n';
}

}  // namespace

void BaASFWriteRoot(const BaASFRoot& r, std::ostream& out, const BaASFSkeleton& s) {
    out << ":root\n";
    if (s.versionKind != BaASFVersion11) {
        if (r.id > 0) {
            out << "  id ";
            BtWriteDecimal(out, r.id);  // whatever locale the stream carries
            out << '\n';
        }
        out << "  name " << r.name.c_str() << '\n';
    }
    writeMasses(out, r, "  ");
    out << "  axis ";
    BaASFWriteAxisOrder(out, r.axisOrder);
    out << '\n';
    writeRotorder(out, r, "  ");
    // Written also for an empty list, since the reader requires the keyword.
    out << "  order";
    BaASFWriteDofs(out, r.dofs);
    out << '\n';
    const BaASFUnit len = lengthAsWritten(s);
    out << "  position ";
    writeTriple(out, fileLength(len, r.position.x), fileLength(len, r.position.y), fileLength(len, r.position.z));
    out << "\n  orientation ";
    BaASFWriteAngles(out, r.orientation, s);
    out << '\n';
    if (!r.attributes.empty()) {
        out << "  ";
        BaASFWriteAttrs(out, r.attributes);
        out << '\n';
    }
    if (s.versionKind == BaASFVersion22 &&
        (std::fabs(r.scale[0] - 1.0f) > 0.0001f || std::fabs(r.scale[1] - 1.0f) > 0.0001f ||
         std::fabs(r.scale[2] - 1.0f) > 0.0001f)) {
        out << "  scale ";
        writeTriple(out, r.scale[0], r.scale[1], r.scale[2]);
        out << '\n';
    }
    if (!r.constants.empty()) {
        out << "  ";
        BaASFWriteConsts(out, r.constants);
        out << '\n';
    }
}

void BaASFWriteBone(const BaASFBone& b, std::ostream& out, const BaASFSkeleton& s) {
    out << "  begin\n";
    if (b.id > 0) {
        out << "    id ";
        BtWriteDecimal(out, b.id);  // whatever locale the stream carries
        out << '\n';
    }
    out << "    name " << b.name.c_str() << "\n    direction ";
    writeTriple(out, b.direction.x, b.direction.y, b.direction.z);
    out << "\n    length ";
    num(out, fileLength(lengthAsWritten(s), b.length));
    out << "\n    axis ";
    BaASFWriteAngles(out, b.axisAngles, s);
    out << ' ';
    BaASFWriteAxisOrder(out, b.axisOrder);
    out << '\n';
    writeMasses(out, b, "    ");
    writeRotorder(out, b, "    ");
    if (b.parentScaleCompensate.isSet() && b.parentScaleCompensate.get() != (b.parentBone != nullptr))
        out << "    parent-scale-compensate " << (b.parentScaleCompensate.get() ? "true" : "false") << '\n';
    if (!b.dofs.isEmpty()) {
        out << "    dof";
        BaASFWriteDofs(out, b.dofs);
        out << '\n';
        if (b.dofs.hasPlainDof()) {
            out << "    limits";
            bool first = true;
            for (const BaASFDof& d : b.dofs.entries) {
                if (d.group) continue;
                out << (first ? " " : "           ");
                first = false;
                BaASFWriteLimits(BaASFLimits{d.lower, d.upper}, out, BaASFIsRotationDof(d.code), s);
            }
        }
    }
    if (!b.attributes.empty()) {
        out << "    ";
        BaASFWriteAttrs(out, b.attributes);
        out << '\n';
    }
    if (!b.constants.empty()) {
        out << "    ";
        BaASFWriteConsts(out, b.constants);
        out << '\n';
    }
    out << "  end\n";
}

namespace {

// ---- what the reader would refuse or read differently ----

bool isSeparatorChar(char c) {
    return std::strchr(" \t\n\v\f\r(),<>#", c) != nullptr;
}

// One token of at most 1024 characters: a word, "<" or ">", or a closed quoted string.
bool isToken(const BtStr& s);

bool isWord(const BtStr& s) {
    if (s.isNull() || s.length() == 0 || s.length() > 1024 || s.c_str()[0] == '"') return false;
    for (const char* p = s.c_str(); *p; ++p)
        if (isSeparatorChar(*p)) return false;
    return true;
}

// A double-quoted token as the tokenizer hands it out, ending at its last character.
bool isClosedQuoted(const BtStr& s) {
    int n = s.length();
    if (n < 2 || n > 1024 || s.c_str()[0] != '"') return false;
    int backslashes = 0;
    for (int i = 1; i < n; ++i) {
        char c = s.c_str()[i];
        if (c == '\n') return false;
        if (c == '"' && backslashes % 2 == 0) return i == n - 1;
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return false;
}

bool isToken(const BtStr& s) {
    return isWord(s) || s == "<" || s == ">" || isClosedQuoted(s);
}

// Text that stands between double quotes as written and reads back the same.
bool fitsQuotes(const BtStr& s) {
    int backslashes = 0;
    for (const char* p = s.c_str(); *p; ++p) {
        if (*p == '\n' || (*p == '"' && backslashes % 2 == 0)) return false;
        backslashes = *p == '\\' ? backslashes + 1 : 0;
    }
    return backslashes % 2 == 0 && s.length() + 2 <= 1024;
}

bool validAxisOrder(const BtArray<int>& order) {
    if (order.count != 3) return false;
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) {
        int a = order.data[i];
        if (a < 1 || a > 3 || seen[a]) return false;
        seen[a] = true;
    }
    return true;
}

bool validUnit(const BaASFUnit& u, const char* (*nameOf)(int)) {
    return u.code > 0 && nameOf(u.code) && std::isfinite(u.factor) && u.factor > 0;
}

class Check {
public:
    explicit Check(const BaASFSkeleton& s) : m_s(s) {}

    bool run() {
        const BaASFSkeleton& s = m_s;
        int kind = s.versionKind;
        if (kind < 1 || kind > 3) return refuse("A skeleton of version kind %d cannot be written.", kind);
        for (const auto& r : s.roots)
            if (!r) return refuse("A root of the skeleton is missing.");
        for (const auto& b : s.bones)
            if (!b) return refuse("A bone of the skeleton is missing.");
        if (!s.name.isNull() && !isToken(s.name))
            return refuse("The skeleton name \"%s\" is not one word.", s.name.c_str());
        if (!checkUnits()) return false;
        if (!s.documentation.isNull() &&
            (s.documentation.find('#') || s.documentation.find("\r\n") || s.documentation.endsWith("\r")))
            return refuse("The documentation holds a character its reader drops.");
        // The reader drops a common indent, among others: what it would change is refused.
        if (!s.documentation.isNull() && !BaASFDocumentationReadsBack(s.documentation))
            return refuse("The documentation does not read back as it is.");
        if (kind == 1 && s.roots.size() > 1) return refuse("A version 1.1 skeleton has one root at most.");
        for (const auto& r : s.roots) m_rootSet.insert(r.get());
        for (const auto& b : s.bones) {
            m_boneSet.insert(b.get());
            if (b->parentBone) m_parents.insert(b->parentBone);
        }
        // The hierarchy names the links; a link to a node of another skeleton (a bone copied
        // in by hand) names a node the text does not hold, and may point at a node that is
        // gone, so it is refused before any link is followed.
        for (const auto& b : s.bones)
            if ((b->parentBone && !m_boneSet.count(b->parentBone)) || (b->root && !m_rootSet.count(b->root)))
                return refuse("The bone \"%s\" is linked to a node of another skeleton.", b->name.c_str());
        for (const auto& r : s.roots)
            if (!checkRoot(*r)) return false;
        for (const auto& b : s.bones)
            if (!checkBone(*b)) return false;
        if (!checkSkins()) return false;
        return true;
    }

private:
    bool refuse(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        BtVAddError(BtGlobalMessages, format, args);
        va_end(args);
        return false;
    }

    bool finite(float v) { return std::isfinite(v); }
    // Finite in the file's angle unit, and again in radians once read back from there.
    bool finiteAngle(float v) {
        const BaASFUnit unit = angleAsWritten(m_s);
        const float a = BaASFRadiansToAngle(unit, v);
        return finite(a) && finite(BaASFAngleToRadians(unit, a));
    }

    bool checkUnits() {
        const BaASFUnits& u = m_s.units;
        if (!validUnit(u.mass, BaASFMassUnitName) || !validUnit(u.length, BaASFLengthUnitName) ||
            !validUnit(u.angle, BaASFAngleUnitName))
            return refuse("A unit without a valid code or factor cannot be written.");
        // Version 1.1 writes every unit as its header gives it (the mass and length as
        // numbers of kilograms and inches), so any valid unit can be written.
        if (m_s.versionKind == 1 && (mass11(u.mass).text.empty() || length11(u.length).text.empty()))
            return refuse("A version 1.1 unit factor has no text that reads back.");
        return true;
    }

    bool checkName(const BaASFNode& n) {
        if (!isToken(n.name) || n.name.c_str()[0] == ':' ||
            (strcasecmp(n.name.c_str(), "end") == 0 && (n.isRoot() || m_parents.count(&n))))
            return refuse("A node name must be one word: \"%s\".", n.name.c_str());
        if (!m_names.insert(n.name.c_str()).second)
            return refuse("More than one node is named \"%s\".", n.name.c_str());
        if (n.id > 0 && !m_ids.insert(n.id).second) return refuse("More than one node has id %d.", n.id);
        return true;
    }

    bool checkNode(const BaASFNode& n) {
        const char* name = n.name.c_str();
        int kind = m_s.versionKind;
        if (n.rotorder.count != 0 && !validAxisOrder(n.rotorder))
            return refuse("Invalid rotation order of \"%s\".", name);
        if (kind == 1 && (n.rotorder.count || !n.constants.empty() || !n.attributes.empty()))
            return refuse("Rotation orders, constants and attributes of \"%s\" need version 2.1.", name);
        bool seenCode[11] = {};
        for (const BaASFDof& d : n.dofs.entries) {
            if (d.group) return refuse("The DOF group of \"%s\" cannot be written.", name);
            if (d.code < 1 || d.code > 10) return refuse("Invalid DOF code %d of \"%s\".", d.code, name);
            if (d.code >= BaASFDofSX && kind < 3) return refuse("Scale DOFs of \"%s\" need version 2.2.", name);
            if (seenCode[d.code]) return refuse("A DOF of \"%s\" is given twice.", name);
            seenCode[d.code] = true;
        }
        if (n.rotorder.count == 3) {
            int pos = 0;
            const BtDArray<int> axes = n.dofs.rotationAxes();
            for (int i = 0; i < axes.count; ++i) {
                const int axis = axes.data[i];
                while (pos < 3 && n.rotorder.data[pos] != axis) ++pos;
                if (pos >= 3) return refuse("The DOFs of \"%s\" conflict with its rotation order.", name);
            }
        }
        if (!finite(n.bodymass) || (n.cofmass != -FLT_MAX && !finite(n.cofmass)))
            return refuse("A mass of \"%s\" is not finite.", name);
        std::unordered_set<std::string>& seen = m_seen;
        seen.clear();
        for (const auto& c : n.constants) {
            if (!c || !isToken(c->name) || !seen.insert(c->name.c_str()).second)
                return refuse("A constant of \"%s\" has no name of its own.", name);
            bool overridable = c->name.endsWith(".overridable");
            bool type = c->name.endsWith(".type");
            if (c->isString()) {
                if (overridable || !fitsQuotes(static_cast<const BaASFStrConst&>(*c).value))
                    return refuse("The string constant \"%s\" cannot be written.", c->name.c_str());
            } else if (c->isBoolean()) {
                if (!overridable) return refuse("The boolean constant \"%s\" cannot be written.", c->name.c_str());
            } else if (c->isFloat()) {
                if (overridable || type || !finite(static_cast<const BaASFFloatConst&>(*c).value))
                    return refuse("The number constant \"%s\" cannot be written.", c->name.c_str());
            } else {
                return refuse("The constant \"%s\" has no kind that can be written.", c->name.c_str());
            }
        }
        seen.clear();
        for (const auto& a : n.attributes)
            if (!a || !isToken(a->name) || !seen.insert(a->name.c_str()).second)
                return refuse("An attribute of \"%s\" has no name of its own.", name);
        return true;
    }

    bool checkRoot(const BaASFRoot& r) {
        const BaASFSkeleton& s = m_s;
        if (s.versionKind == 1 && r.name != "root") return refuse("The root of version 1.1 is named \"root\".");
        if (!checkName(r) || !checkNode(r)) return false;
        const char* name = r.name.c_str();
        if (!validAxisOrder(r.axisOrder)) return refuse("Invalid axis order of root \"%s\".", name);
        // Scales within 0.0001 of 1 are left out on purpose and read back as 1.
        bool unitScale = true;
        for (float v : r.scale) {
            if (!finite(v)) return refuse("The scale of root \"%s\" is not finite.", name);
            if (std::fabs(v - 1.0f) > 0.0001f) unitScale = false;
        }
        if (!unitScale && s.versionKind < 3) return refuse("The scale of root \"%s\" needs version 2.2.", name);
        const BaASFUnit len = lengthAsWritten(s);
        for (float v : {len.fromInches(r.position.x), len.fromInches(r.position.y), len.fromInches(r.position.z)})
            if (!finite(v) || !finite(len.toInches(v))) return refuse("The position of root \"%s\" is not finite in the file's unit.", name);
        for (float v : r.orientation)
            if (!finiteAngle(v)) return refuse("The orientation of root \"%s\" is not finite.", name);
        return true;
    }

    bool checkBone(const BaASFBone& b) {
        const BaASFSkeleton& s = m_s;
        if (!checkName(b) || !checkNode(b)) return false;
        const char* name = b.name.c_str();
        if (!validAxisOrder(b.axisOrder)) return refuse("Invalid axis order of bone \"%s\".", name);
        if (!b.root && !b.parentBone) return refuse("The bone \"%s\" has no place in the hierarchy.", name);
        if (b.parentScaleCompensate.isSet() && s.versionKind < 3 &&
            b.parentScaleCompensate.get() != (b.parentBone != nullptr))
            return refuse("parent-scale-compensate of \"%s\" needs version 2.2.", name);
        if (!finite(b.direction.x) || !finite(b.direction.y) || !finite(b.direction.z) ||
            !finite(lengthAsWritten(s).fromInches(b.length)) ||
            !finite(lengthAsWritten(s).toInches(lengthAsWritten(s).fromInches(b.length))))
            return refuse("The direction or length of bone \"%s\" is not finite.", name);
        for (float v : b.axisAngles)
            if (!finiteAngle(v)) return refuse("The axis of bone \"%s\" is not finite.", name);
        for (const BaASFDof& d : b.dofs.entries) {
            bool rot = BaASFIsRotationDof(d.code);
            auto ok = [&](float v) { return v == -FLT_MAX || v == FLT_MAX || (rot ? finiteAngle(v) : finite(v)); };
            if (!ok(d.lower) || !ok(d.upper) || !(d.lower <= d.upper))
                return refuse("The limits of bone \"%s\" cannot be written.", name);
        }
        // The parent links must not loop, or the hierarchy cannot be read back. A walk ends
        // at a bone an earlier one found to lead to the top, so a long chain is walked once.
        size_t steps = 0;
        m_walk.assign(1, &b);
        for (const BaASFBone* p = b.parentBone; p && !m_topped.count(p); p = p->parentBone) {
            if (++steps > s.bones.size()) return refuse("The bone \"%s\" is its own ancestor.", name);
            m_walk.push_back(p);
        }
        m_topped.insert(m_walk.begin(), m_walk.end());
        return true;
    }

    // The written path must read back as itself: variables expand to what they stood for,
    // and the token holds it whole. A refusal names its cause and what the user can do, as
    // skin paths are stored absolute: a skeleton read from a folder whose path holds such a
    // character cannot be written anywhere until it is moved.
    bool checkPath(const BtPath& p, bool quoted) {
        const BtStr& n = p.name;
        if (n.isNull() || n.length() == 0) return refuse("A skin path is empty.");
        if (const char* at = std::strchr(n.c_str(), '\n')) return refusePath(n, "it holds a line end", at);
        if (n.length() > 1000)
            return refuse("The skin path \"%s\" cannot be written: it is %d characters long, and skin paths are "
                          "written up to 1000. Move the skeleton and its skins to a folder with a shorter path.",
                          BtBriefQuote(n).c_str(), n.length());
        // The reader's normal form ("/a/" reads as "/a").
        if (!BtIsAbsolutePath(n) || BtAbsolutePath(n.c_str(), "/") != n)
            return refuse("The skin path \"%s\" cannot be written: it is not an absolute path in normal form, as "
                          "the reader stores skin paths. Give the skin's path from the root folder.",
                          n.c_str());
        BtStr written = substitutedPath(n);
        if (BtExpandEnv(written) != n)
            return refusePath(n, "it holds a \"$\" that the reader would take for a variable",
                              std::strrchr(written.c_str(), '$'));
        for (const char* c = written.c_str(); *c; ++c) {
            if (quoted ? *c != '"' : !isSeparatorChar(*c)) continue;
            if (quoted) return refusePath(n, "it holds a double quote, which would end the quoted path", c);
            BtStr what;
            if (*c == ' ')
                what = "a blank";
            else if (*c == '\t')
                what = "a tab";
            else if (std::isprint(static_cast<unsigned char>(*c)))
                what.format("\"%c\"", *c);
            else
                what.format("the control character %d", *c);
            BtStr cause;
            cause.format("it holds %s, where the reader would end a version 1.1 skin path", what.c_str());
            return refusePath(n, cause.c_str(), c);
        }
        return true;
    }

    // `at` points at the character in the path as written: in the skin's own file name it
    // is renamed, in a folder the skeleton and its skins move.
    bool refusePath(const BtStr& path, const char* cause, const char* at) {
        const char* remedy = at && !std::strchr(at, '/')
                                 ? "Give the skin file a name without it."
                                 : "Move the skeleton and its skins to a folder whose path has none.";
        // A path near the limit is quoted briefly, so that the message keeps its cause.
        return refuse("The skin path \"%s\" cannot be written: %s. %s",
                      path.length() > 700 ? BtBriefQuote(path).c_str() : path.c_str(), cause, remedy);
    }

    bool checkSkins() {
        const BaASFSkeleton& s = m_s;
        if (s.versionKind == 1 && !s.skins.empty()) return refuse("Skin entries need version 2.1.");
        if (s.versionKind != 1 && !s.skinPaths.empty()) return refuse("Plain skin paths need version 1.1.");
        for (const BtPath& p : s.skinPaths)
            if (!checkPath(p, false)) return false;
        for (const auto& k : s.skins) {
            if (!k || !isToken(k->name) || (!k->link.isNull() && !isToken(k->link)))
                return refuse("A skin entry's name or link is not one word.");
            if (!validUnit(k->units, BaASFLengthUnitName)) return refuse("A skin entry's unit cannot be written.");
            for (const BtStr* t : {&k->replacePrefix, &k->withPrefix, &k->replaceSuffix, &k->withSuffix})
                if (t->find('\n')) return refuse("A skin entry's prefix or suffix holds a line end.");
            if (k->replacePrefix.isNull() != k->withPrefix.isNull() ||
                k->replaceSuffix.isNull() != k->withSuffix.isNull())
                return refuse("A skin entry's prefix or suffix lacks its replacement.");
            if (!checkPath(k->path, true)) return false;
        }
        return true;
    }

    const BaASFSkeleton& m_s;
    std::unordered_set<std::string> m_names;
    std::unordered_set<int> m_ids;
    std::unordered_set<const BaASFNode*> m_parents;  // bones that start a hierarchy line
    std::unordered_set<const BaASFRoot*> m_rootSet;  // this skeleton's own nodes
    std::unordered_set<const BaASFBone*> m_boneSet;
    std::unordered_set<std::string> m_seen;          // names of one node's constants or attributes
    std::unordered_set<const BaASFBone*> m_topped;   // bones whose parent links end
    std::vector<const BaASFBone*> m_walk;            // one bone's links, checked together
};

// The :hierarchy section. Bones placed under a bone before any root line (no root) come
// first, so that they read back without one.
void writeHierarchy(const BaASFSkeleton& s, std::ostream& out) {
    std::unordered_map<const BaASFBone*, size_t> order;
    for (size_t i = 0; i < s.bones.size(); ++i) order[s.bones[i].get()] = i;
    // Per root (null for none): the parents in bone order, each with its children.
    struct Group {
        std::vector<const BaASFBone*> top;  // children of the root itself
        std::vector<const BaASFBone*> parents;
        std::unordered_map<const BaASFBone*, std::vector<const BaASFBone*>> children;
    };
    std::unordered_map<const BaASFRoot*, Group> groups;
    for (const auto& b : s.bones) {
        Group& g = groups[b->root];
        if (!b->parentBone) {
            g.top.push_back(b.get());
            continue;
        }
        auto& c = g.children[b->parentBone];
        if (c.empty()) g.parents.push_back(b->parentBone);
        c.push_back(b.get());
    }
    auto writeParents = [&](Group& g) {
        std::sort(g.parents.begin(), g.parents.end(),
                  [&](const BaASFBone* a, const BaASFBone* b) { return order[a] < order[b]; });
        for (const BaASFBone* p : g.parents) {
            out << "    " << p->name.c_str();
            // The parent's first child leads its line, the others follow in bone order: the
            // reader takes the first child of a parent's line as its firstChild, so the bone
            // order alone could hand that link to another child.
            std::vector<const BaASFBone*>& children = g.children[p];
            auto first = std::find(children.begin(), children.end(), p->firstChild);
            if (first != children.end()) std::rotate(children.begin(), first, first + 1);
            for (const BaASFBone* c : children) out << ' ' << c->name.c_str();
            out << '\n';
        }
    };
    out << ":hierarchy\n  begin\n";
    auto none = groups.find(nullptr);
    if (none != groups.end()) writeParents(none->second);
    for (const auto& r : s.roots) {
        Group& g = groups[r.get()];
        out << "    " << r->name.c_str();
        for (const BaASFBone* c : g.top) out << ' ' << c->name.c_str();
        out << '\n';
        writeParents(g);
    }
    out << "  end\n";
}

void writeSkins(const BaASFSkeleton& s, std::ostream& out) {
    for (const BtPath& p : s.skinPaths) out << ":skin " << substitutedPath(p.name).c_str() << '\n';
    if (s.skins.empty()) return;
    out << ":skin\n";
    for (const auto& k : s.skins) {
        out << "  begin\n    name " << k->name.c_str() << '\n';
        if (!k->link.isNull()) out << "    link " << k->link.c_str() << '\n';
        out << "    ";
        BaASFWriteUnit(out, "units", BaASFLengthUnitName(k->units.code), k->units);
        out << '\n';
        if (!k->replacePrefix.isNull())
            out << "    prefix \"" << escaped(k->replacePrefix) << "\" \"" << escaped(k->withPrefix) << "\"\n";
        if (!k->replaceSuffix.isNull())
            out << "    suffix \"" << escaped(k->replaceSuffix) << "\" \"" << escaped(k->withSuffix) << "\"\n";
        out << "    path \"" << substitutedPath(k->path.name).c_str() << "\"\n";
        out << "  end\n";
    }
}

// Copies one finished section to the stream; false with the message when the stream fails.
bool emit(std::ostream& out, const std::ostringstream& text, const char* failure) {
    const std::string_view s = text.view();  // the section in place, not a copy of it
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
    if (!out) BtError("%s", failure);
    return static_cast<bool>(out);
}

}  // namespace

void BaASFSkeleton::write(std::ostream& out) const {
    // A refused skeleton leaves the stream failed as well as reported.
    if (!Check(*this).run()) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    out.width(0);  // the text has its own layout: a width left on the stream pads none of it
    // The header goes straight to the stream, which it tests part by part; each later
    // section is made in full, then written and the stream tested.
    {
        // Only errors this write posts count: an error the caller left on the global list is
        // not a failure of the writing, and would otherwise refuse every later write.
        BaMDErrorWatch watch;
        BaASFWriteHeader(*this, out);
        if (watch.posted()) {
            BtError("Unable to write header info.");
            return;
        }
    }
    std::ostringstream rootText, boneText, rest;
    for (const auto& r : roots) BaASFWriteRoot(*r, rootText, *this);
    if (!bones.empty()) {
        boneText << ":bonedata\n";
        for (const auto& b : bones) BaASFWriteBone(*b, boneText, *this);
    }
    writeHierarchy(*this, rest);
    writeSkins(*this, rest);
    if (!emit(out, rootText, "Unable to write root.") || !emit(out, boneText, "Unable to write bone.")) return;
    rest.flush();
    if (!emit(out, rest, "Unable to write hierarchy.")) return;
    out.flush();
    if (!out) BtError("Unable to write hierarchy.");
}

void BaASFSkeleton::save(const char* path) const {
    // An unwritable path ends with the check's own reasons; "Unable to open" is left for a
    // stream that fails although the path looked writable.
    if (!BtCheckWritable(path, BtGlobalMessages)) return;
    BaMDErrorWatch watch;
    BtFileReplacer file;
    if (!file.open(path, BtGlobalMessages)) {
        BtError("Unable to open '%s'.", path);
        return;
    }
    write(file.stream());
    if (watch.posted() || !file.commit()) {
        file.discard();
        BtError("Unable to write '%s'.", path);
    }
}
