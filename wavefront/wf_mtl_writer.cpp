// The MTL writer.
#include "wavefront/wf_mtl_writer.h"

#include <charconv>

#include "toolkit/file_replace.h"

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

}  // namespace

void BaWFWriteMtlStream(const BaWFMaterialLib& lib, std::ostream& out) {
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

bool BaWFWriteMtl(const BaWFMaterialLib& lib, const char* path, BtMessageList& list) {
    BtFileReplacer file;
    if (!file.open(path, list)) {
        list.addError("Unable to open '%s'.", path);
        return false;
    }
    BaWFWriteMtlStream(lib, file.stream());
    if (!file.commit()) {
        list.addError("Unable to write '%s'.", path);
        return false;
    }
    return true;
}
