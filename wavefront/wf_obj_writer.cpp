// OBJ writer: text is built in a block buffer with to_chars and handed to the stream in
// large pieces.
#include "wavefront/wf_obj_writer.h"

#include <charconv>
#include <string>

#include "toolkit/file_replace.h"

namespace {

class Output {
public:
    explicit Output(std::ostream& out) : m_out(out) { m_text.reserve(kFlushAt + 4096); }
    ~Output() { flush(); }

    Output& operator<<(const char* s) {
        m_text.append(s);
        return maybeFlush();
    }
    Output& operator<<(const BtStr& s) {
        m_text.append(s.c_str(), std::size_t(s.length()));
        return maybeFlush();
    }
    Output& operator<<(char c) {
        m_text.push_back(c);
        return *this;
    }
    Output& integer(long long v) {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_text.append(buf, r.ptr);
        return *this;
    }
    // Six decimals, as printf "%.6f" writes the value.
    Output& real(float v) {
        char buf[64];
        const auto r = std::to_chars(buf, buf + sizeof buf, double(v), std::chars_format::fixed, 6);
        m_text.append(buf, r.ptr);
        return *this;
    }
    Output& groups(const BaWFGroupList& list) {
        m_text.push_back('g');
        for (const BaWFGroup* g : list) {
            m_text.push_back(' ');
            m_text.append(g->name.c_str(), std::size_t(g->name.length()));
        }
        m_text.push_back('\n');
        return maybeFlush();
    }
    Output& maybeFlush() {
        if (m_text.size() >= kFlushAt) flush();
        return *this;
    }
    void flush() {
        if (!m_text.empty()) m_out.write(m_text.data(), std::streamsize(m_text.size()));
        m_text.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 1 << 16;
    std::ostream& m_out;
    std::string m_text;
};

void writeCoords(Output& o, const char* keyword, const BaWFCoord& c) {
    o << keyword;
    o.real(c.x) << ' ';
    o.real(c.y) << ' ';
    o.real(c.z) << '\n';
    o.maybeFlush();
}

}  // namespace

void BaWFWriteObj(const BaWFObj& doc, std::ostream& out) {
    Output o(out);
    o << "# Wavefront object file\n#\n#\n\n";
    if (!doc.mtllib.isNull()) o << "\nmtllib " << doc.mtllib << '\n';

    const BaWFGroupList* lastGroups = nullptr;
    for (int i = 0; i < doc.vertexCount(); ++i) {
        const BaWFGroupList& g = doc.vertexGroups(i);
        if (!lastGroups || (&g != lastGroups && !BaWFSameGroups(g, *lastGroups))) {
            o.groups(g);
            lastGroups = &g;
        }
        writeCoords(o, "v ", doc.vertexCoord(i));
    }
    for (int i = 0; i < doc.texVertexCount(); ++i) writeCoords(o, "vt ", doc.texVertexCoord(i));
    for (int i = 0; i < doc.normalCount(); ++i) writeCoords(o, "vn ", doc.normalCoord(i));

    o << "# ";
    o.integer(doc.vertexCount()) << " vertices\n\n# 0 vertex parms\n\n# ";
    o.integer(doc.texVertexCount()) << " texture vertices\n\n# ";
    o.integer(doc.normalCount()) << " normals\n\n# default smoothing group\ns 1\n\n";

    // Material and group changes as the elements go; a missing material after a named one
    // is the library's default, so that the rest of the file keeps its meaning.
    const BtStr* material = nullptr;  // null: none in force
    static const BtStr kDefaultMaterial("default_material");
    const BaWFGroupList empty;
    const BaWFGroupList* groups = &empty;
    long long written = 0;
    for (int i = 0; i < doc.elementCount(); ++i) {
        const BaWFElementView e = doc.elementView(i);
        if (e.kind != 1 && e.kind != 2) continue;
        if (e.material.isNull()) {
            if (material && material != &kDefaultMaterial) {
                o << "usemtl " << kDefaultMaterial << '\n';
                material = &kDefaultMaterial;
            }
        } else if (!material || *material != e.material) {
            o << "usemtl " << e.material << '\n';
            material = &e.material;
        }
        if (&e.groups != groups && !BaWFSameGroups(e.groups, *groups)) {
            o.groups(e.groups);
            groups = &e.groups;
        }
        o << (e.kind == 2 ? 'f' : 'l');
        for (int k = 0; k < e.count; ++k) {
            o << ' ';
            o.integer(e.vertexIndices[k]);
            if (e.texIndices) {
                o << '/';
                o.integer(e.texIndices[k]);
            }
            if (e.normalIndices) {
                o << (e.texIndices ? "/" : "//");
                o.integer(e.normalIndices[k]);
            }
            if ((k & 15) == 15) o.maybeFlush();
        }
        o << '\n';
        o.maybeFlush();
        ++written;
    }
    o << "# ";
    o.integer(written) << " elements\n";
}

bool BaWFWriteObjFile(const BaWFObj& doc, const BtStr& path, BtMessageList& list) {
    BtFileReplacer file;
    if (!file.open(path.c_str(), list)) {
        list.addError("Unable to open '%s'.", path.c_str());
        return false;
    }
    BaWFWriteObj(doc, file.stream());
    if (!file.commit()) {
        list.addError("Unable to write '%s'.", path.c_str());
        return false;
    }
    return true;
}
