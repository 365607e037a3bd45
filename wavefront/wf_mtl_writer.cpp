// The MTL writer.
#include "wavefront/wf_mtl_writer.h"

#include <charconv>
#include <cmath>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_text.h"

namespace {

// Six significant digits as a stream writes them by default; nine (always enough for a
// float) when six would read back as another value.
void writeNumber(std::ostream& out, float value) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    float back = 0.0f;
    const auto parsed = std::from_chars(buf, res.ptr, back);
    if (parsed.ec != std::errc() || back != value)
        res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 9);
    out.write(buf, res.ptr - buf);
}

void writeColor(std::ostream& out, const char* keyword, const BtOptional<BtFColor>& color) {
    if (color.isUnset()) return;
    out << keyword << ' ';
    writeNumber(out, color.get().red);
    out << ' ';
    writeNumber(out, color.get().green);
    out << ' ';
    writeNumber(out, color.get().blue);
    out << '\n';
}

void writeValue(std::ostream& out, const char* keyword, const BtOptional<float>& value) {
    if (value.isUnset()) return;
    out << keyword << ' ';
    writeNumber(out, value.get());
    out << '\n';
}

void writeMap(std::ostream& out, const char* prefix, const BtStr& name) {
    if (!name.isNull()) out << prefix << name << '\n';
}

// Every name as the reader would take it back, or an error naming the first that it
// would not.
bool checkMtlNames(const BaWFMaterialLib& lib, BtMessageList& list) {
    for (int i = 0; i < lib.materials.count; ++i) {
        const BaWFMaterial* m = lib.materials.data[i];
        if (!m) continue;
        const std::string name = BaWFShownName(BaWFTextOf(m->name));
        if (!BaWFWordReadsBack(BaWFTextOf(m->name))) {
            list.addError(
                "Material name \"%s\" cannot be written: an MTL material name cannot be empty, contain white "
                "space, start with '#' or end in a backslash.",
                name.c_str());
            return false;
        }
        // A value that is not a finite number is written as text the reader refuses.
        const char* bad = nullptr;
        for (auto [keyword, color] : {std::pair("Ka", &m->ambient), std::pair("Kd", &m->diffuse),
                                      std::pair("Ks", &m->specular)}) {
            if (color->isSet() && !(std::isfinite(color->get().red) && std::isfinite(color->get().green) &&
                                    std::isfinite(color->get().blue)))
                bad = bad ? bad : keyword;
        }
        if (m->shininess.isSet() && !std::isfinite(m->shininess.get())) bad = bad ? bad : "Ns";
        if (m->dissolve.isSet() && !std::isfinite(m->dissolve.get())) bad = bad ? bad : "d";
        if (bad) {
            list.addError("Material \"%s\" cannot be written: its %s value is not a finite number.", name.c_str(),
                          bad);
            return false;
        }
        for (const BtStr* map : {&m->textureMap, &m->alphaMap, &m->reflectionMap}) {
            if (map->isNull() || BaWFMapNameReadsBack(BaWFTextOf(*map))) continue;
            list.addError(
                "Map name \"%s\" of material \"%s\" cannot be written: a map name cannot be empty, start or end "
                "with white space, contain a line end, start with an option or hold a \"#\" at its start or after a "
                "blank (a comment there).",
                BaWFShownName(BaWFTextOf(*map)).c_str(), name.c_str());
            return false;
        }
    }
    return true;
}

void writeMaterials(const BaWFMaterialLib& lib, std::ostream& out) {
    bool first = true;
    for (int i = 0; i < lib.materials.count; ++i) {
        const BaWFMaterial* m = lib.materials.data[i];
        if (!m) continue;
        if (!first) out << '\n';
        first = false;
        out << "newmtl " << m->name << '\n';
        writeColor(out, "Ka", m->ambient);
        writeColor(out, "Kd", m->diffuse);
        writeColor(out, "Ks", m->specular);
        writeValue(out, "Ns", m->shininess);
        writeValue(out, "d", m->dissolve);
        writeMap(out, "map_Kd ", m->textureMap);
        writeMap(out, "map_d ", m->alphaMap);
        writeMap(out, "refl -type sphere ", m->reflectionMap);
    }
}

}  // namespace

void BaWFWriteMtlStream(const BaWFMaterialLib& lib, std::ostream& out) {
    try {
        // What the reader would take back otherwise is refused before anything is written:
        // the stream fails, and the reason goes where a caller without a list finds it.
        if (!checkMtlNames(lib, BtGlobalMessages)) {
            out.setstate(std::ios_base::failbit);
            return;
        }
        out.width(0);  // the text has its own layout: a width left on the stream pads none of it
        writeMaterials(lib, out);
    } catch (const std::bad_alloc&) {
        // Out of memory: reported, never thrown to the caller; the stream fails.
        BtError("Memory allocation error.");
        out.setstate(std::ios_base::failbit);
    }
}

bool BaWFWriteMtl(const BaWFMaterialLib& lib, const char* path, BtMessageList& list) {
    BtFileReplacer file;
    try {
        // The check's own messages say why: nothing is added to them.
        if (!BtCheckWritable(path, list)) return false;
        if (!checkMtlNames(lib, list)) {
            list.addError("Unable to write '%s'.", path);
            return false;
        }
        if (!file.open(path, list)) {
            list.addError("Unable to open '%s'.", path);
            return false;
        }
        writeMaterials(lib, file.stream());
        if (!file.commit()) {
            list.addError("Unable to write '%s'.", path);
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: reported like any failed write, the target untouched.
        file.discard();
        list.addError("Memory allocation error.");
        list.addError("Unable to write '%s'.", path);
        return false;
    }
    return true;
}
