// Every description file among the test fixtures and fuzz seeds reads to the document it
// always read to: the messages, the written text and every stored number bit for bit are
// folded into one digest per file and compared with the digests kept in the data folder.
// With VARNEL_PRINT_DUMP_DIGESTS set the test prints the digest lines of every file.
// A stream is parsed through a window that holds the entry being read: through windows of
// every size the same files read as their whole text does.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "modeldata/md_reader.h"
#include "modeldata/tests/md_io_test_util.h"
#include "toolkit/tests/env_var_test_util.h"

namespace {

class Dump {
public:
    void text(const std::string& s) {
        m_out += s;
        m_out += '\n';
    }
    void number(std::uint64_t v) {
        m_out += std::to_string(v);
        m_out += ' ';
    }
    void real(float f) { number(std::bit_cast<std::uint32_t>(f)); }
    void point(const BtPoint& p) {
        real(p.x);
        real(p.y);
        real(p.z);
    }
    template <class T, class Fn>
    void array(const BtArray<T>& a, Fn fn) {
        number(static_cast<std::uint64_t>(a.count));
        for (int i = 0; i < a.count; ++i) fn(a.data[i]);
        m_out += '\n';
    }
    template <class T, class Fn>
    void list(const BaMDIndexList<T>& l, Fn fn) {
        array(l.values, fn);
        array(l.starts, [&](unsigned long s) { number(s); });
    }
    const std::string& str() const { return m_out; }

private:
    std::string m_out;
};

template <class T, class Fn>
void eachNode(const BtDoubleLinkedList& list, Fn fn) {
    for (const BtDLListNode* n = list.head; n; n = n->next)
        if (!n->deleted && n->data) fn(*static_cast<const T*>(n->data));
}

// The document of a model just read and the messages of the read.
std::string DumpOf(const BaMDModel& model, bool ok) {
    Dump d;
    d.text(ok ? "read" : "failed");
    for (const std::string& m : mdio::TakeMessagesWithKinds()) d.text(m);
    d.text(mdio::WriteText(model));
    mdio::TakeMessagesWithKinds();
    for (int i = 0; i < model.vertexSets.count; ++i) {
        const BaMDVertices& set = *model.vertexSets.data[i];
        d.array(set.coordinates, [&](const BtPoint& p) { d.point(p); });
        eachNode<BaMDFlexVEffects>(set.effects.flexEffects, [&](const BaMDFlexVEffects& f) {
            d.array(f.weights, [&](const BaMDFlexVEffects::Weight& w) {
                d.real(w.weight);
                d.number(static_cast<std::uint32_t>(w.vertex));
            });
        });
        eachNode<BaMDBlendVEffects>(set.effects.blendEffects, [&](const BaMDBlendVEffects& b) {
            d.array(b.vectors, [&](const BaMDBlendVEffects::Vector& v) {
                d.point(v.offset);
                d.number(static_cast<std::uint32_t>(v.vertex));
            });
        });
    }
    auto plain = [&](int v) { d.number(static_cast<std::uint32_t>(v)); };
    auto textured = [&](const BaMDTVertexIndex& v) {
        d.number(static_cast<std::uint32_t>(v.vertex));
        d.number(static_cast<std::uint32_t>(v.texCoord));
    };
    for (int i = 0; i < model.geometries.count; ++i) {
        const BaMDGeometry& g = *model.geometries.data[i];
        d.array(g.textureCoordinates, [&](const BaTextureCoords& t) {
            d.real(t.u);
            d.real(t.v);
        });
        eachNode<BaMDMaterialGroup>(g.materialGroups, [&](const BaMDMaterialGroup& m) {
            d.array(m.bones, [&](const BaMDBone& b) {
                d.point(b.start);
                d.point(b.end);
            });
            d.list(m.polygons, plain);
            d.list(m.triangleStrips, plain);
            d.list(m.texturedPolygons, textured);
            d.list(m.texturedTriangleStrips, textured);
            d.list(m.lines, plain);
        });
    }
    return d.str();
}

std::string DumpOf(const std::string& path) {
    BaMDModel model;
    const bool ok = mdio::ReadText(model, mdio::ReadFile(path));
    return DumpOf(model, ok);
}

std::string Digest(const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
    return out;
}

TEST(MdFixtureDump, EveryFixtureReadsToItsKnownDocument) {
    // Some seeds name $HOME/...: their digests hold this folder, not the user's.
    const EnvVar home("HOME", "/home/fixture");
    std::ifstream digests(VARNEL_TEST_DATA_DIR "/md_fixture_digests.txt");
    ASSERT_TRUE(digests) << "missing digest list";
    const bool print = std::getenv("VARNEL_PRINT_DUMP_DIGESTS") != nullptr;
    std::string line;
    int files = 0;
    while (std::getline(digests, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string file, digest;
        fields >> file >> digest;
        const std::string dump = DumpOf(std::string(VARNEL_SOURCE_DIR "/") + file);
        if (print) std::printf("%s %s\n", file.c_str(), Digest(dump).c_str());
        EXPECT_EQ(Digest(dump), digest) << file << " now reads to:\n" << dump.substr(0, 4000);
        ++files;
    }
    EXPECT_GT(files, 0);
}

// The files of the digest list, for the window test.
std::vector<std::string> DigestFiles() {
    std::ifstream digests(VARNEL_TEST_DATA_DIR "/md_fixture_digests.txt");
    std::vector<std::string> files;
    std::string line;
    while (std::getline(digests, line))
        if (!line.empty() && line[0] != '#') files.push_back(line.substr(0, line.find(' ')));
    return files;
}

std::string ParsedDump(std::string text, std::size_t window) {
    BtGlobalMessages.clear();
    BaMDModel model;
    if (window) {
        std::istringstream in(text);
        BaMDParseStream(model, in, BtStr(), window);
    } else {
        BaMDParseText(model, text.data(), text.data() + text.size(), BtStr());
    }
    return DumpOf(model, !BtHasGlobalError());
}

TEST(MdFixtureDump, EveryWindowOverAStreamReadsAsTheWholeText) {
    std::vector<std::string> texts;
    for (const std::string& file : DigestFiles()) texts.push_back(mdio::ReadFile(std::string(VARNEL_SOURCE_DIR "/") + file));
    // Lines that join and blocks cut off where a window may end.
    texts.push_back("BODIES: EXTERNAL\nCOMMENT: a \\\n  b\\\n\nCOMMENT {\r\n  X {\r\n  }\r\n}\r\nEND\n");
    texts.push_back("COMMENT {\n  a \\\n}\n  }\n}\nUNITS {\n");
    texts.push_back("COMMENT {\n  x\r}\n}\nCOMMENT: x \\");
    for (const std::string& text : texts) {
        const std::string whole = ParsedDump(text, 0);
        for (std::size_t window : {std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(64), std::size_t(1000)})
            ASSERT_EQ(ParsedDump(text, window), whole) << "window " << window << " over:\n" << text.substr(0, 2000);
    }
}

}  // namespace
