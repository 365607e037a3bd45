// Round trip of single records through their own writers: the first input byte picks the
// record kind (a v1 muscle, body, bone or material record; a motion value line; a
// description BODY, MATERIAL or INCLUDE block), the rest of the bytes give every field a
// caller can set (names and texts from raw bytes, null and empty included; numbers from raw
// bits; any int). The record is written on its own; the
// writer either refuses it (false or a failed stream, an error posted, nothing written) or
// its reader takes the text back without an error into a record with the same fields, which
// writes the same text again. Exclusions, the formats' own rules:
// - numbers are compared as written (the record's own precision), through the second text;
// - a null name reads back as empty where the format has no way to tell them apart;
// - a v1 material's texture entry that is no named image file is written as the record's
//   placeholder, which the reader refuses (the file writers refuse such a material);
// - a v1 body frame's last column is not written;
// - a description's include file name reads back with its environment references expanded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "mapping/frame.h"
#include "modeldata/body.h"
#include "modeldata/bone.h"
#include "modeldata/material.h"
#include "modeldata/md_records.h"
#include "modeldata/muscle.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

namespace {

[[noreturn]] void fail(const char* why, const std::string& text = std::string()) {
    BtPrintGlobalMessages();
    if (!text.empty()) fprintf(stderr, "--- written\n%s---\n", text.c_str());
    fprintf(stderr, "round trip: %s\n", why);
    __builtin_trap();
}

// Null, empty, raw bytes or a plain name.
BtStr anyText(FuzzBytes& in, size_t maxLength = 16) {
    switch (in.below(8)) {
        case 0: return BtStr();
        case 1: return BtStr("");
        case 2: return FuzzStr(in.text(maxLength));
        default: return FuzzStr(in.name(maxLength));
    }
}

// Any int now and then, else a small one.
int anyInt(FuzzBytes& in) {
    switch (in.below(4)) {
        case 0: return in.i32();
        case 1: return in.flag() ? INT32_MAX : INT32_MIN;
        default: return static_cast<int>(in.below(16)) - 2;
    }
}

// A null text counts as empty: the formats below write both alike.
bool sameName(const BtStr& a, const BtStr& b) {
    return std::string(a.c_str(), a.isNull() ? 0 : a.length()) == std::string(b.c_str(), b.isNull() ? 0 : b.length());
}

// The record written on its own; empty when the writer refused it as it must: an answer of
// false or a failed stream, an error posted and nothing written.
template <class Write>
bool writeRecord(Write&& write, std::string& text) {
    BtGlobalMessages.clear();
    std::ostringstream out;
    const bool ok = write(out);
    text = out.str();
    if (!ok || !out) {
        if (!BtHasGlobalError()) fail("a refusal without an error", text);
        if (!text.empty()) fail("a refused record was written in part", text);
        BtGlobalMessages.clear();
        return false;
    }
    if (BtHasGlobalError()) fail("an error on a write that answered success", text);
    BtGlobalMessages.clear();
    return true;
}

// The reader on the written text must succeed without an error.
template <class Read>
void readRecord(const std::string& text, Read&& read) {
    BtGlobalMessages.clear();
    std::istringstream in(text);
    if (!read(in) || BtHasGlobalError()) fail("the written record does not read back", text);
    BtGlobalMessages.clear();
}

template <class Write>
void sameText(const std::string& first, Write&& write) {
    std::string again;
    if (!writeRecord(write, again)) fail("the record read back is refused", first);
    if (again != first) {
        fprintf(stderr, "--- again\n%s", again.c_str());
        fail("the record read back writes differently", first);
    }
}

// A description block's inner text: the lines between its opening line and its closing brace.
std::string inner(const std::string& block) {
    const size_t open = block.find('\n');
    const size_t close = block.rfind('}');
    if (open == std::string::npos || close == std::string::npos || close < open) fail("not a block", block);
    return block.substr(open + 1, close - open - 1);
}

// ---- v1 records

void muscle(FuzzBytes& in) {
    BaMuscle m;
    m.name = anyText(in, 100);
    m.materialId = anyInt(in);
    for (size_t n = in.below(5); n > 0; --n) m.bodyIds.append(anyInt(in));
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return m.write(o); }, text)) return;
    BaMuscle back;
    readRecord(text, [&](std::istream& s) {
        char letter = 0;
        return (s >> letter) && letter == 'm' && back.read(s);
    });
    if (!sameName(m.name, back.name) || m.materialId != back.materialId || m.bodyIds.count != back.bodyIds.count)
        fail("muscle fields", text);
    for (BtListIterator<int> a(m.bodyIds), b(back.bodyIds); !a.atEnd(); ++a, ++b)
        if (*a != *b) fail("muscle body ids", text);
    sameText(text, [&](std::ostream& o) { return back.write(o); });
}

void frame(FuzzBytes& in, BtCoordSystem& cs) {
    cs = BtCoordSystem::identity;
    const size_t how = in.below(3);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (how == 0 || (how == 1 && r == 3 && c < 3)) cs.m[r][c] = in.realf();
}

void body(FuzzBytes& in) {
    BaBodyObj parent;
    BaBodyObj b;
    b.setName(anyText(in, 100));
    b.setId(anyInt(in));
    b.setParentId(anyInt(in));
    BtCoordSystem cs;
    frame(in, cs);
    b.setBaseCoordSystem(cs);
    if (in.flag()) b.setScale(in.realf());
    if (in.flag()) {
        parent.setName(anyText(in, 100));
        parent.setId(anyInt(in));
        b.setParent(&parent);
        parent.addChild(&b);
    }
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return b.write(o); }, text)) return;
    BaBodyObj back;
    readRecord(text, [&](std::istream& s) {
        std::string letterLine;
        return std::getline(s, letterLine) && letterLine.find('X') != std::string::npos && back.read(s);
    });
    const int parentId = b.parent() ? b.parent()->id() : b.parentId();
    if (!sameName(b.name(), back.name()) || b.id() != back.id() || parentId != back.parentId())
        fail("body fields", text);
    // The parent's name is in the record too: the one read back writes it in its place.
    if (b.parent()) {
        back.setParent(&parent);
        parent.addChild(&back);
    }
    sameText(text, [&](std::ostream& o) { return back.write(o); });
    parent.clearChildren();
}

void bone(FuzzBytes& in) {
    BaBone b;
    b.bodyId = anyInt(in);
    b.materialId = anyInt(in);
    b.start = BtPoint(in.realf(), in.realf(), in.realf());
    b.end = BtPoint(in.realf(), in.realf(), in.realf());
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return b.write(o); }, text)) return;
    BaBone back;
    readRecord(text, [&](std::istream& s) {
        char letter = 0;
        return (s >> letter) && letter == 'B' && back.read(s);
    });
    if (b.bodyId != back.bodyId || b.materialId != back.materialId) fail("bone ids", text);
    sameText(text, [&](std::ostream& o) { return back.write(o); });
}

void material(FuzzBytes& in) {
    BaMaterial m;
    m.version = in.flag() ? 1.0f : in.realf();
    m.id = anyInt(in);
    m.name = anyText(in, 100);
    m.transparent = in.flag();
    for (size_t n = in.below(7); n > 0; --n) {
        const int kind = static_cast<int>(in.below(6));
        if (kind < 4) {
            const float r = in.realf(), g = in.realf(), b = in.realf();
            switch (kind) {
                case 0: m.attributes.append(new BaMatEmissionAttr(r, g, b)); break;
                case 1: m.attributes.append(new BaMatAmbientAttr(r, g, b)); break;
                case 2: m.attributes.append(new BaMatDiffuseAttr(r, g, b)); break;
                default: m.attributes.append(new BaMatSpecularAttr(r, g, b)); break;
            }
        } else if (kind == 4) {
            m.attributes.append(new BaMatShininessAttr(in.realf()));
        } else {
            m.attributes.append(new BaMatAlphaAttr(in.realf()));
        }
    }
    for (size_t n = in.below(3); n > 0; --n) {
        BaTexture t;
        t.imageKind = in.below(8) == 0 ? BaTexture::ExplicitImage : BaTexture::ImageFile;
        t.fileName = anyText(in, 40);
        m.textures.append(t);
    }
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return m.write(o); }, text)) return;
    // The record's placeholder for an entry that is no named image file: the reader refuses
    // it (so do the file writers).
    for (int i = 0; i < m.textures.count; ++i)
        if (!BaV1TextureWritable(m.textures.data[i])) return;
    BaMaterial back;
    back.version = 1.30f;  // the version the v1 file writer writes
    readRecord(text, [&](std::istream& s) {
        char letter = 0;
        return (s >> letter) && letter == 'M' && back.read(s);
    });
    if (m.id != back.id || !sameName(m.name, back.name) || m.transparent != back.transparent ||
        m.attributes.count != back.attributes.count || m.textures.count != back.textures.count)
        fail("material fields", text);
    for (int i = 0; i < m.textures.count; ++i)
        if (!sameName(m.textures.data[i].fileName, back.textures.data[i].fileName)) fail("texture file name", text);
    sameText(text, [&](std::ostream& o) { return back.write(o); });
}

// ---- description records

void mdBody(FuzzBytes& in) {
    BaMDBody b;
    b.name = anyText(in, 40);
    if (in.flag()) b.id.set(anyInt(in));
    for (float& t : b.coordSystem.translation) t = in.realf();
    for (float& r : b.coordSystem.rotation) r = in.realf();
    if (in.below(4) == 0) {
        b.coordSystem.rotationOrder.setCount(static_cast<int>(in.below(5)));
        for (int i = 0; i < b.coordSystem.rotationOrder.count; ++i)
            b.coordSystem.rotationOrder.data[i] = static_cast<int>(in.below(5));
    }
    b.parentName = in.flag() ? BtStr("GLOBAL") : anyText(in, 40);
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return b.write(o); }, text)) return;
    BaMDBody back;
    readRecord(inner(text), [&](std::istream& s) { return back.read(s); });
    if (!sameName(b.name, back.name) || !sameName(b.parentName, back.parentName) ||
        b.id.isSet() != back.id.isSet() || (b.id.isSet() && b.id.get() != back.id.get()))
        fail("BODY fields", text);
    sameText(text, [&](std::ostream& o) { return back.write(o); });
}

// Without TEXTURE blocks: their names are checked by the description's writer, not by the
// MATERIAL record's.
void mdMaterial(FuzzBytes& in) {
    BaMDMaterial m;
    m.name = anyText(in, 40);
    for (BtOptional<BtPoint>* c : {&m.emission, &m.ambient, &m.diffuse, &m.specular})
        if (in.flag()) c->set(BtPoint(in.realf(), in.realf(), in.realf()));
    if (in.flag()) m.shininess.set(in.realf());
    if (in.flag()) m.alpha.set(in.realf());
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return m.write(o); }, text)) return;
    BaMDMaterial back;
    readRecord(inner(text), [&](std::istream& s) {
        back.read(s, BtStr());
        return true;
    });
    if (!sameName(m.name, back.name) || back.textures.count != 0) fail("MATERIAL fields", text);
    sameText(text, [&](std::ostream& o) { return back.write(o); });
}

void mdInclude(FuzzBytes& in) {
    BaMDInclude inc;
    inc.fileName = anyText(in, 40);
    inc.bodyIdOffset = anyInt(in);
    inc.bodyNameSuffix = anyText(in, 20);
    std::string text;
    if (!writeRecord([&](std::ostream& o) { return inc.write(o); }, text)) return;
    BaMDInclude back;
    readRecord(inner(text), [&](std::istream& s) {
        back.read(s);
        return true;
    });
    // A file name with an environment reference reads back expanded.
    const bool expands = std::string(inc.fileName.c_str(), inc.fileName.length()).find('$') != std::string::npos;
    if ((!expands && !sameName(inc.fileName, back.fileName)) || inc.bodyIdOffset != back.bodyIdOffset ||
        !sameName(inc.bodyNameSuffix, back.bodyNameSuffix))
        fail("INCLUDE fields", text);
    if (!expands) sameText(text, [&](std::ostream& o) { return back.write(o); });
}

// ---- motion value line

void valueLine(FuzzBytes& in) {
    BaVar v(in.realf());
    const int id = anyInt(in);
    BtMessageList list;
    std::string text;
    if (!writeRecord(
            [&](std::ostream& o) {
                const bool ok = BaVar::write(v, o, id, list);
                // This writer posts on the list it is given.
                for (const BtMessage* m = list.head(); m; m = m->older())
                    if (m->isError()) BtError(m->text());
                return ok;
            },
            text))
        return;
    BaVar back;
    readRecord(text, [&](std::istream& s) { return BaVar::read(&back, s, id); });
    sameText(text, [&](std::ostream& o) { return BaVar::write(back, o, id, list); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBytes in(data, size);
    switch (in.below(8)) {
        case 0: muscle(in); break;
        case 1: body(in); break;
        case 2: bone(in); break;
        case 3: material(in); break;
        case 4: valueLine(in); break;
        case 5: mdBody(in); break;
        case 6: mdMaterial(in); break;
        default: mdInclude(in); break;
    }
    BtGlobalMessages.clear();
    return 0;
}
