// One small skin and its material library stored each way the programs that write OBJ and
// MTL files store them (line ends, a byte-order mark, tabs, comments after every
// statement, continued lines, keywords in capitals, compression): every form reads to the
// document and library of the plain form, and the skin import gives the same model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modeldata/md_model.h"
#include "toolkit/file_replace.h"
#include "wavefront/wf_mtl_reader.h"
#include "wavefront/wf_obj_file.h"
#include "wavefront/wf_skin_import.h"
#include "wf_import_test_util.h"
#include "wf_test_util.h"

namespace {

const std::string kPlainObj =
    "mtllib lib.mtl\n"
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vn 0 0 1\n"
    "g arm\n"
    "usemtl red\n"
    "f 1/1/1 2/2/1 3/3/1\n"
    "g leg hand\n"
    "usemtl blue\n"
    "f -4 -2 -1\n"
    "cstype bspline\n"
    "deg 1\n"
    "curv 0 1 1 2\n"
    "parm u 0 0 1 1\n"
    "end\n";

const std::string kPlainMtl =
    "newmtl red\n"
    "Kd 1 0 0\n"
    "d 0.5\n"
    "map_Kd skin.png\n"
    "newmtl blue\n"
    "Ka 0 0 0.5\n"
    "Kd 0 0 1\n"
    "Ns 20\n";

using Form = std::function<std::string(const std::string&)>;

// Each line of a text through `f` (lines without their line feed).
std::string eachLine(const std::string& text, const std::function<std::string(const std::string&)>& f) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out += f(line) + "\n";
    return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

struct Storage {
    const char* what;
    Form obj, mtl;  // the MTL as the same program stores it
};

const Form kAsIs = [](const std::string& t) { return t; };

std::vector<Storage> storages() {
    const Form crlf = [](const std::string& t) { return replaceAll(t, "\n", "\r\n"); };
    const Form cr = [](const std::string& t) { return replaceAll(t, "\n", "\r"); };
    const Form mark = [](const std::string& t) { return "\xEF\xBB\xBF" + t; };
    const Form tabs = [](const std::string& t) { return replaceAll(t, " ", "\t"); };
    const Form comments = [](const std::string& t) {
        return eachLine(t, [](const std::string& l) { return l + "   # note " + l; });
    };
    const Form indented = [](const std::string& t) {
        return eachLine(t, [](const std::string& l) { return " \t" + l; });
    };
    const Form spaced = [](const std::string& t) {
        return eachLine(t, [](const std::string& l) { return l + "\n\n# " + l + "\n"; });
    };
    // A continuation before the last word of every statement of three words or more.
    const Form continued = [](const std::string& t) {
        return eachLine(t, [](const std::string& l) {
            const std::size_t blank = l.rfind(' ');
            if (std::count(l.begin(), l.end(), ' ') < 2) return l;
            return l.substr(0, blank) + " \\\n  " + l.substr(blank + 1);
        });
    };
    const Form capitals = [](const std::string& t) {
        return eachLine(t, [](const std::string& l) {
            std::string out = l;
            for (std::size_t i = 0; i < out.size() && out[i] != ' '; ++i)
                out[i] = char(std::toupper(static_cast<unsigned char>(out[i])));
            return out;
        });
    };
    const Form unended = [](const std::string& t) { return t.substr(0, t.size() - 1); };
    const Form windows = [=](const std::string& t) { return mark(crlf(tabs(comments(t)))); };
    return {
        {"as is", kAsIs, kAsIs},
        {"CR LF", crlf, crlf},
        {"a carriage return alone", cr, cr},
        {"a byte-order mark", mark, mark},
        {"tabs", tabs, tabs},
        {"a comment after every statement", comments, comments},
        {"indented", indented, indented},
        {"empty lines and comments between", spaced, spaced},
        {"continued lines", continued, kAsIs},
        {"keywords in capitals", capitals, capitals},
        {"no final line end", unended, unended},
        {"all of a Windows tool's habits", windows, windows},
        {"continued and in capitals, CR alone", [=](const std::string& t) { return cr(capitals(continued(t))); },
         [=](const std::string& t) { return cr(capitals(t)); }},
    };
}

// Everything a document holds that a form could change, as text.
std::string describeDocument(const BaWFObj& doc) {
    std::ostringstream out;
    out << "mtllib " << (doc.mtllib.isNull() ? "<null>" : doc.mtllib.c_str()) << "\n";
    for (int i = 0; i < doc.vertexCount(); ++i) {
        out << "v " << doc.vertexCoord(i).x << " " << doc.vertexCoord(i).y << " " << doc.vertexCoord(i).z;
        for (const BaWFGroup* g : doc.vertexGroups(i)) out << " [" << g->name.c_str() << "]";
        out << "\n";
    }
    for (int i = 0; i < doc.texVertexCount(); ++i)
        out << "vt " << doc.texVertexCoord(i).x << " " << doc.texVertexCoord(i).y << "\n";
    for (int i = 0; i < doc.normalCount(); ++i) out << "vn " << doc.normalCoord(i).z << "\n";
    for (int i = 0; i < doc.elementCount(); ++i) {
        const BaWFElement e = doc.element(i);
        out << "e" << e.kind << " " << (e.material.isNull() ? "<null>" : e.material.c_str());
        for (std::size_t k = 0; k < e.vertexIndices.size(); ++k)
            out << " " << e.vertexIndices[k] << "/" << (e.texIndices.empty() ? 0 : e.texIndices[k]) << "/"
                << (e.normalIndices.empty() ? 0 : e.normalIndices[k]);
        for (const BaWFGroup* g : e.groups) out << " [" << g->name.c_str() << "]";
        out << "\n";
    }
    for (const BaWFCurveEntry& c : doc.bsplineCurves) {
        out << "curve " << c.degree << " " << c.curve.startU << " " << c.curve.endU;
        for (int v : c.curve.vertexIndices) out << " " << v;
        for (float p : c.curve.parameters) out << " " << p;
        out << "\n";
    }
    return out.str();
}

// The materials of a library as text.
std::string describeLibrary(const BaWFMaterialLib& lib) {
    std::ostringstream out;
    for (int i = 0; i < lib.materials.count; ++i) {
        const BaWFMaterial& m = *lib.materials.data[i];
        out << m.name.c_str();
        for (const auto* c : {&m.ambient, &m.diffuse, &m.specular})
            if (c->isSet()) out << " (" << c->get().red << " " << c->get().green << " " << c->get().blue << ")";
        if (m.dissolve.isSet()) out << " d " << m.dissolve.get();
        if (m.shininess.isSet()) out << " Ns " << m.shininess.get();
        if (!m.textureMap.isNull()) out << " map " << m.textureMap.c_str();
        out << "\n";
    }
    return out.str();
}

class StoredForms : public WfSkinImportTest {
protected:
    // The skin imported into a model of the bodies arm, leg and hand, as the model's
    // description gives it; the messages of the import in `messages`.
    std::string imported(const std::string& obj, std::vector<std::string>& messages) {
        BaModelData skinned;
        skinned.addRootBody();
        skinned.addBody(1, 0, "arm", BtCoordSystem::identity);
        skinned.addBody(2, 0, "leg", BtCoordSystem::identity);
        skinned.addBody(3, 2, "hand", BtCoordSystem::identity);
        BtGlobalMessages.clear();
        BaSkinFileParams skin;
        skin.path = obj.c_str();
        BaWFImportSkin(skinned, skin, nullptr, true, true, false);
        messages = messageTexts(BtGlobalMessages);
        BtGlobalMessages.clear();
        // Texture names within the scratch folder, whatever its path holds (a blank there
        // is a name the description does not write).
        const std::string folder = dir.path() + "/";
        for (BtListIterator<BaMaterial*> it(skinned.materials); !it.atEnd(); ++it) {
            for (int t = 0; t < (*it)->textures.count; ++t) {
                BtStr& name = (*it)->textures.data[t].fileName;
                const std::string text = name.isNull() ? "" : name.c_str();
                if (text.rfind(folder, 0) == 0) name = ("./" + text.substr(folder.size())).c_str();
            }
        }
        BaMDModel description;
        description.setFromModelData(skinned, false);
        std::ostringstream out;
        EXPECT_TRUE(description.write(out)) << messagesText(BtGlobalMessages);
        return out.str();
    }
};

TEST_F(StoredForms, EveryFormReadsAndImportsAsThePlainFile) {
    const std::string obj = dir.file("skin.obj");
    writeText(obj, kPlainObj);
    writeText(dir.file("lib.mtl"), kPlainMtl);
    BaWFObjFile plain;
    BtMessageList list;
    ASSERT_FALSE(plain.read(obj.c_str(), list));
    ASSERT_FALSE(list.hasMessages()) << messagesText(list);
    const std::string document = describeDocument(plain);
    const std::string materials = describeLibrary(plain.library);
    ASSERT_EQ(plain.library.count(), 2);
    ASSERT_EQ(plain.bsplineCurves.size(), 1u);
    std::vector<std::string> messages;
    const std::string model = imported(obj, messages);
    ASSERT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    // The faces found their bodies and materials: the red one textured.
    ASSERT_NE(model.find("skin.png"), std::string::npos);

    for (const Storage& s : storages()) {
        SCOPED_TRACE(s.what);
        writeText(obj, s.obj(kPlainObj));
        writeText(dir.file("lib.mtl"), s.mtl(kPlainMtl));
        BaWFObjFile file;
        list.clear();
        EXPECT_FALSE(file.read(obj.c_str(), list));
        EXPECT_FALSE(list.hasMessages()) << messagesText(list);
        EXPECT_EQ(describeDocument(file), document);
        EXPECT_EQ(describeLibrary(file.library), materials);
        EXPECT_EQ(imported(obj, messages), model);
        EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
    }

    // Compressed, as the system's own writer compresses.
    {
        BtFileReplacer out;
        ASSERT_TRUE(out.open(dir.file("packed.obj.gz").c_str(), list));
        out.stream() << kPlainObj;
        ASSERT_TRUE(out.commit());
    }
    writeText(dir.file("lib.mtl"), kPlainMtl);
    BaWFObjFile packed;
    list.clear();
    EXPECT_FALSE(packed.read(dir.file("packed.obj.gz").c_str(), list));
    EXPECT_FALSE(list.hasMessages()) << messagesText(list);
    EXPECT_EQ(describeDocument(packed), document);
    EXPECT_EQ(imported(dir.file("packed.obj.gz"), messages), model);
}

// The known case: a comment after the library's name was taken as part of the name, the
// library was not found and every face got the default material.
TEST_F(StoredForms, CommentAfterTheLibraryName) {
    writeText(dir.file("a.mtl"), "newmtl red\nKd 1 0 0\n");
    writeText(dir.file("skin.obj"), "mtllib a.mtl # library\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl red\nf 1 2 3\n");
    BaWFObjFile file;
    BtMessageList list;
    EXPECT_FALSE(file.read(dir.file("skin.obj").c_str(), list));
    EXPECT_FALSE(list.hasMessages()) << messagesText(list);
    EXPECT_STREQ(file.mtllib.c_str(), "a.mtl");
    EXPECT_EQ(describeLibrary(file.library), "red (1 0 0)\n");

    BaModelData skinned;
    skinned.addRootBody();
    skinned.addBody(1, 0, "arm", BtCoordSystem::identity);
    BaSkinFileParams skin;
    skin.path = dir.file("skin.obj").c_str();
    BaWFImportSkin(skinned, skin, nullptr, true, true, false);
    EXPECT_TRUE(messageTexts(BtGlobalMessages).empty()) << messagesText(BtGlobalMessages);
    ASSERT_EQ(skinned.polygons.size(), 1u);
    const BaMaterial* red = skinned.findMaterial(skinned.polygons[0]->materialId);
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(red->name.c_str(), "red");
    EXPECT_EQ(skinned.findMaterial("default_material"), nullptr);
}

// Material names with blanks, as 3ds Max and other exporters write them: the face gets the
// material of its whole name, each blank read as "_" on both sides, a name the model keeps
// and its description writes back.
TEST_F(StoredForms, MaterialNamesWithBlanks) {
    writeText(dir.file("lib.mtl"),
              "newmtl Hard Shiny Plastic\nKd 1 0 0\nnewmtl Hard Shiny Metal # chrome\nKd 0 0 1\n");
    writeText(dir.file("skin.obj"), "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng arm\nusemtl  Hard Shiny Metal \n"
                                    "f 1 2 3\nusemtl Hard Shiny Plastic # the red one\nf 3 2 1\n");
    std::vector<std::string> messages;
    const std::string model = imported(dir.file("skin.obj"), messages);
    EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);

    BaMDModel back;
    writeText(dir.file("skinned.mdl"), model);
    ASSERT_TRUE(back.load(dir.file("skinned.mdl").c_str(), false)) << messagesText(BtGlobalMessages);
    BaModelData data;
    back.toModelData(data);
    ASSERT_EQ(data.polygons.size(), 2u);
    const BaMaterial* metal = data.findMaterial(data.polygons[0]->materialId);
    const BaMaterial* plastic = data.findMaterial(data.polygons[1]->materialId);
    ASSERT_TRUE(metal && plastic);
    EXPECT_STREQ(metal->name.c_str(), "Hard_Shiny_Metal");
    EXPECT_STREQ(plastic->name.c_str(), "Hard_Shiny_Plastic");
}

// UTF-8 text as UTF-16 with its byte-order mark, in either byte order.
std::string utf16(const std::string& text, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    auto unit = [&](unsigned u) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    };
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c < 0xE0) {
            cp = c & 0x1F;
            n = 2;
        } else if (c < 0xF0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(n);
        if (cp >= 0x10000) {
            unit(0xD800 + ((cp - 0x10000) >> 10));
            unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// Text saved as UTF-16 ("Unicode" of Windows editors), an OBJ and its library, reads as its
// UTF-8 twin: names beyond ASCII (one of them outside the basic plane, a surrogate pair)
// included, and long enough that blocks of the read cut lines, characters and pairs.
TEST_F(StoredForms, Utf16TextReadsAsItsUtf8Twin) {
    std::string obj = "mtllib lib.mtl\r\n";
    int i = 0;
    while (obj.size() < 260000) obj += "v " + std::to_string(i++) + " 0.5 -1\r\n";
    // A group whose name ends in a surrogate pair that the read's first piece cuts in two:
    // it decodes 262143 units after the mark, and the text is ASCII up to here, so the
    // pair's first half is its last unit.
    obj += "g " + std::string(262142 - obj.size() - 2, 'x') + "\xF0\x9D\x94\xB8\r\n";
    while (obj.size() < 600000) obj += "v " + std::to_string(i++) + " 0.5 -1\r\n";
    obj += "g K\xC3\xB6rper \xF0\x9D\x94\xB8rm\r\nusemtl r\xC3\xB6t\r\nf 1 2 3\r\n";
    const std::string mtl = "newmtl r\xC3\xB6t\r\nKd 1 0 0\r\n";
    writeText(dir.file("narrow.obj"), obj);
    writeText(dir.file("lib.mtl"), mtl);
    BaWFObjFile narrow;
    BtMessageList list;
    ASSERT_FALSE(narrow.read(dir.file("narrow.obj").c_str(), list));
    ASSERT_EQ(narrow.library.count(), 1);
    const std::string document = describeDocument(narrow);
    ASSERT_NE(document.find("[\xF0\x9D\x94\xB8rm]"), std::string::npos);
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        writeText(dir.file("wide.obj"), utf16(obj, little));
        writeText(dir.file("lib.mtl"), utf16(mtl, little));
        BaWFObjFile wide;
        list.clear();
        EXPECT_FALSE(wide.read(dir.file("wide.obj").c_str(), list));
        EXPECT_FALSE(list.hasMessages()) << messagesText(list);
        EXPECT_EQ(describeDocument(wide), document);
        EXPECT_EQ(describeLibrary(wide.library), describeLibrary(narrow.library));
    }
}

}  // namespace
