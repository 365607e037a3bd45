// Round trip of ASF skeletons: a skeleton built from the fuzz bytes (names from raw bytes,
// numbers from raw bits) is written; the writer refuses it (an error and a failed stream),
// or its text reads back without a message into a skeleton with the same nodes, links and
// values, which writes the same text again (the values at the written precision).
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "asfamc/asf_skeleton.h"
#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "toolkit/message_list.h"

namespace {

[[noreturn]] void fail(const char* why) {
    BtPrintGlobalMessages();
    fprintf(stderr, "round trip: %s\n", why);
    __builtin_trap();
}

BaASFUnit unit(FuzzBytes& in, int usualCode) {
    BaASFUnit u;
    const uint8_t how = in.byte();
    u.code = how & 1 ? usualCode : static_cast<int>(in.below(8));
    u.multiply = !(how & 2);
    u.factor = how & 4 ? in.realf() : 1.0f;
    return u;
}

void axisOrder(FuzzBytes& in, BtArray<int>& order) {
    static const int kPermutations[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
    const size_t p = in.below(7);
    order.setCount(3);
    for (int i = 0; i < 3; ++i) order.data[i] = p < 6 ? kPermutations[p][i] : static_cast<int>(in.below(5));
}

void node(FuzzBytes& in, BaASFNode& n, int kind, int index) {
    n.name = in.flag() ? FuzzStr(in.name()) : BtStr(("n" + std::to_string(index)).c_str());
    // Mostly ids in order; now and then a repeat, none, or any int.
    n.id = in.flag() ? index + 1 : (in.below(4) == 0 ? in.i32() : static_cast<int>(in.below(4)));
    if (kind > 1 && in.below(4) == 0) axisOrder(in, n.rotorder);
    const size_t dofs = in.below(5);
    for (size_t i = 0; i < dofs; ++i) {
        BaASFDof d(1 + static_cast<int>(in.below(kind == 3 ? 10 : 7)));
        if (in.below(4) == 0) {
            d.lower = in.realf();
            d.upper = in.flag() ? in.realf() : FLT_MAX;
        }
        n.dofs.entries.push_back(d);
    }
    if (in.below(4) == 0) n.bodymass = in.realf();
    if (in.below(4) == 0) n.cofmass = in.realf();
    if (kind > 1) {
        const size_t consts = in.below(3);
        for (size_t i = 0; i < consts; ++i) {
            std::unique_ptr<BaASFConst> c;
            switch (in.below(3)) {
                case 0: {
                    auto b = std::make_unique<BaASFBooleanConst>();
                    b->value = in.flag();
                    c = std::move(b);
                    break;
                }
                case 1: {
                    auto s = std::make_unique<BaASFStrConst>();
                    s->value = FuzzStr(in.text(12));
                    c = std::move(s);
                    break;
                }
                default: {
                    auto f = std::make_unique<BaASFFloatConst>();
                    f->value = in.realf();
                    c = std::move(f);
                    break;
                }
            }
            c->name = FuzzStr(in.name());
            if (in.flag()) c->name.append(c->isBoolean() ? ".overridable" : (c->isString() ? ".type" : ""));
            n.constants.push_back(std::move(c));
        }
        const size_t attrs = in.below(3);
        for (size_t i = 0; i < attrs; ++i) {
            auto a = std::make_unique<BaASFAttr>();
            a->name = FuzzStr(in.name());
            n.attributes.push_back(std::move(a));
        }
    }
}

void build(FuzzBytes& in, BaASFSkeleton& s) {
    const uint8_t v = in.byte();
    s.versionKind = v < 250 ? 1 + v % 3 : v % 5;
    const int kind = s.versionKind;
    if (in.flag()) s.name = FuzzStr(in.name());
    if (in.below(4) == 0) s.documentation = FuzzStr(in.text(40));
    if (kind == 1 && in.flag()) {
        s.units.mass = {1.0f, true, 3};
        s.units.length = {1.0f, true, 4};
        s.units.angle = {1.0f, true, 1 + static_cast<int>(in.below(2))};
        if (in.flag()) s.units.length.factor = in.realf();
    } else {
        s.units.mass = unit(in, 3);
        s.units.length = unit(in, 4);
        s.units.angle = unit(in, 1);
    }
    const size_t roots = kind == 1 ? 1 : 1 + in.below(3);
    for (size_t i = 0; i < roots; ++i) {
        auto r = std::make_unique<BaASFRoot>();
        node(in, *r, kind, static_cast<int>(i));
        if (kind == 1 || in.below(3) == 0) r->name = "root";
        r->position = BtPoint(in.realf(), in.realf(), in.realf());
        for (float& a : r->orientation) a = in.flag() ? in.realf() : 0.0f;
        axisOrder(in, r->axisOrder);
        if (kind == 3 && in.flag())
            for (float& c : r->scale) c = in.realf();
        s.roots.push_back(std::move(r));
    }
    const size_t bones = in.below(6);
    for (size_t i = 0; i < bones; ++i) {
        auto b = std::make_unique<BaASFBone>();
        node(in, *b, kind, static_cast<int>(roots + i));
        b->direction = BtPoint(in.realf(), in.realf(), in.realf());
        b->length = in.realf();
        for (float& a : b->axisAngles) a = in.flag() ? in.realf() : 0.0f;
        axisOrder(in, b->axisOrder);
        // Under a root, or under an earlier bone (whose root it shares).
        const size_t parent = in.below(roots + i);
        if (parent < roots) {
            b->root = s.roots[parent].get();
        } else {
            b->parentBone = s.bones[parent - roots].get();
            b->root = b->parentBone->root;
        }
        if (in.below(4) == 0) b->parentScaleCompensate.set(in.flag());
        // Rarely a link into another skeleton, as a bone copied in by hand keeps: refused.
        if (in.below(32) == 0) {
            static const BaASFSkeleton other = [] {
                BaASFSkeleton o;
                o.roots.push_back(std::make_unique<BaASFRoot>());
                o.bones.push_back(std::make_unique<BaASFBone>());
                o.bones[0]->name = "a";
                o.bones[0]->root = o.roots[0].get();
                return o;
            }();
            if (in.flag())
                b->parentBone = other.bones[0].get();
            else
                b->root = other.roots[0].get();
        }
        s.bones.push_back(std::move(b));
    }
    // Rarely a node dropped by hand (a null entry): refused.
    if (in.below(32) == 0) {
        if (in.flag())
            s.bones.insert(s.bones.begin() + static_cast<std::ptrdiff_t>(in.below(s.bones.size() + 1)), nullptr);
        else
            s.roots.insert(s.roots.begin() + static_cast<std::ptrdiff_t>(in.below(s.roots.size() + 1)), nullptr);
    }
    if (kind == 1 && in.below(4) == 0) {
        BtPath p;
        p.name = FuzzStr("/skins/" + in.name());
        s.skinPaths.push_back(p);
    }
}

// Two texts word by word; numbers may differ by the float round-off of a unit conversion
// (values are held in inches and radians, written in the file's units).
// Node ids are compared apart: the reader numbers the nodes written without one.
std::string withoutIds(const std::string& text) {
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (line.compare(line.find_first_not_of(' ') == std::string::npos ? 0 : line.find_first_not_of(' '), 3,
                         "id ") != 0)
            out += line + "\n";
    return out;
}

bool sameText(const std::string& a0, const std::string& b0) {
    const std::string a = withoutIds(a0), b = withoutIds(b0);
    std::istringstream x(a), y(b);
    std::string u, v;
    for (;;) {
        const bool more = static_cast<bool>(x >> u);
        if (more != static_cast<bool>(y >> v)) return false;
        if (!more) return true;
        if (u == v) continue;
        // Limits stand in parentheses.
        for (std::string* w : {&u, &v}) {
            if (!w->empty() && w->front() == '(') w->erase(0, 1);
            if (!w->empty() && w->back() == ')') w->pop_back();
        }
        char* endU = nullptr;
        char* endV = nullptr;
        const double p = std::strtod(u.c_str(), &endU);
        const double q = std::strtod(v.c_str(), &endV);
        // Values that pass through denormal floats on the way lose their digits.
        if (*endU || *endV || !(std::fabs(p - q) <= 1e-5 * std::fmax(std::fabs(p), std::fabs(q)) || std::fabs(p - q) < 1e-9))
            return false;
    }
}

std::string written(const BaASFSkeleton& s) {
    std::ostringstream out;
    s.write(out);
    return out.str();
}

// The nodes, their links and their lists, by name and count.
void compare(const BaASFSkeleton& a, const BaASFSkeleton& b) {
    if (a.versionKind != b.versionKind || a.name != b.name) fail("header");
    if (a.roots.size() != b.roots.size() || a.bones.size() != b.bones.size()) fail("node counts");
    // A version 1.1 root has no id in the text.
    const bool rootIds = a.versionKind != 1;
    auto same = [rootIds](const BaASFNode& x, const BaASFNode& y) {
        if (x.name != y.name || (x.id > 0 && x.id != y.id && (rootIds || !x.isRoot()))) {
            fprintf(stderr, "'%s' %d / '%s' %d\n", x.name.c_str(), x.id, y.name.c_str(), y.id);
            fail("node name or id");
        }
        if (x.dofs.entries.size() != y.dofs.entries.size()) fail("dof count");
        for (size_t i = 0; i < x.dofs.entries.size(); ++i)
            if (x.dofs.entries[i].code != y.dofs.entries[i].code) fail("dof code");
        if (x.constants.size() != y.constants.size() || x.attributes.size() != y.attributes.size())
            fail("constants or attributes");
        for (size_t i = 0; i < x.constants.size(); ++i)
            if (x.constants[i]->name != y.constants[i]->name) fail("constant name");
        for (size_t i = 0; i < x.attributes.size(); ++i)
            if (x.attributes[i]->name != y.attributes[i]->name) fail("attribute name");
    };
    for (size_t i = 0; i < a.roots.size(); ++i) same(*a.roots[i], *b.roots[i]);
    for (size_t i = 0; i < a.bones.size(); ++i) {
        const BaASFBone& x = *a.bones[i];
        const BaASFBone& y = *b.bones[i];
        same(x, y);
        if (bool(x.parentBone) != bool(y.parentBone) ||
            (x.parentBone && x.parentBone->name != y.parentBone->name))
            fail("parent bone");
        if (bool(x.root) != bool(y.root) || (x.root && x.root->name != y.root->name)) fail("root");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaASFSkeleton s;
    build(in, s);

    std::ostringstream out;
    s.write(out);
    const bool posted = BtGlobalMessages.hasMessages();
    if (!out) {
        if (!BtHasGlobalError()) fail("failed stream without an error");
        BtGlobalMessages.clear();
        return 0;
    }
    if (posted) fail("a message on a write that answered success");

    BaASFSkeleton back;
    std::istringstream text(out.str());
    back.read(text, BtStr("/fuzz"));
    if (BtGlobalMessages.hasMessages()) {
        fprintf(stderr, "%s", out.str().c_str());
        fail("the written text does not read back quietly");
    }
    compare(s, back);
    const std::string again = written(back);
    if (BtGlobalMessages.hasMessages()) fail("the skeleton read back is refused");
    if (!sameText(again, out.str())) {
        fprintf(stderr, "--- first\n%s--- again\n%s", out.str().c_str(), again.c_str());
        fail("the text read back writes differently");
    }
    // Values read from a text are written so that they read back as themselves: from the
    // second text on, nothing changes.
    BaASFSkeleton third;
    std::istringstream againText(again);
    third.read(againText, BtStr("/fuzz"));
    if (written(third) != again) {
        fprintf(stderr, "--- again\n%s--- third\n%s", again.c_str(), written(third).c_str());
        fail("a text read back changes when written again");
    }
    BtGlobalMessages.clear();
    return 0;
}
