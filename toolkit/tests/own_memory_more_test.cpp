// More calls handed memory that their object (or another argument) owns: each row runs the
// call once on that memory and once on a separate copy and compares what they leave.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/file.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/linked_list.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/nurbs.h"
#include "toolkit/plane_clipper.h"
#include "toolkit/rotation.h"
#include "toolkit/str.h"
#include "toolkit/str_util.h"
#include "toolkit/svd.h"
#include "toolkit/tests/twin_table.h"
#include "toolkit/timecode.h"

namespace own_memory_more_test {

using Row = twintable::Row;

// Prints n floats with nine significant digits, enough to tell any two different floats apart, so
// a row's two results match only when every value matches.
std::string show(const float* v, int n) {
    std::ostringstream o;
    o.precision(9);
    for (int i = 0; i < n; ++i) o << v[i] << ' ';
    return o.str();
}

// Prints the first count elements of data, each followed by a space, for any element type that has
// an output operator.
template <class T>
std::string showArray(const BtArray<T>& a) {
    std::ostringstream o;
    for (int i = 0; i < a.count; ++i) o << a.data[i] << ' ';
    return o.str();
}

// Distinct values 1, 2, 3, ...
void countUp(float* v, int n) {
    // Distinct values make a copy taken from the wrong offset, or after an overwrite, show up in
    // the printed row; for n = 6 they are 1 through 6.
    for (int i = 0; i < n; ++i) v[i] = float(i + 1);
}

TEST(OwnMemoryMore, Geometry) {
    std::vector<Row> rows;
    rows.push_back({"CopyVector4(out overlapping v)",
                    [] {
                        float v[6];
                        countUp(v, 6);
                        // The destination starts one float after the source, so three of the four
                        // floats overlap; copied from a separate 1 2 3 4, the twin leaves 1 1 2 3
                        // 4 6.
                        BtCopyVector4(v + 1, v);
                        return show(v, 6);
                    },
                    [] {
                        float v[6], src[4];
                        countUp(v, 6);
                        countUp(src, 4);
                        BtCopyVector4(v + 1, src);
                        return show(v, 6);
                    }});
    rows.push_back({"Matrix4Copy(dst overlapping src)",
                    [] {
                        float v[20];
                        countUp(v, 20);
                        // Sixteen floats copied three places forward overlap their source in
                        // thirteen; the twin leaves 1 2 3, then 1 through 16, then 20.
                        BtMatrix4Copy(v + 3, v);
                        return show(v, 20);
                    },
                    [] {
                        float v[20], src[16];
                        countUp(v, 20);
                        countUp(src, 16);
                        BtMatrix4Copy(v + 3, src);
                        return show(v, 20);
                    }});
    // The angles kept in the matrix's own last row, which the first turn overwrites.
    rows.push_back({"EulerToMatrix3x3(angles in out)",
                    [] {
                        BtMatrix3x3 m;
                        // The same three floats are passed as the angle input while the matrix
                        // that holds them is the output.
                        m.m[2][0] = 0.3f;
                        m.m[2][1] = -0.7f;
                        m.m[2][2] = 1.1f;
                        // Both sides pass the same order array, so only where the angles are read
                        // from differs.
                        const int order[3] = {3, 1, 2};
                        BtEulerToMatrix3x3(&m, &m.m[2][0], order);
                        return show(&m.m[0][0], 9);
                    },
                    [] {
                        BtMatrix3x3 m;
                        const float angles[3] = {0.3f, -0.7f, 1.1f};
                        const int order[3] = {3, 1, 2};
                        BtEulerToMatrix3x3(&m, angles, order);
                        return show(&m.m[0][0], 9);
                    }});
    twintable::Run(rows);
}

// A cubic basis written over the knots it is computed from (a scratch block holding both).
TEST(OwnMemoryMore, NurbsBasis) {
    // A clamped cubic knot vector: four zeros, three inner knots and four ones, eleven knots in
    // all.
    const double knots[] = {0, 0, 0, 0, 0.3, 0.55, 0.8, 1, 1, 1, 1};
    const int n = int(sizeof knots / sizeof knots[0]);
    // Span 5 is the knot interval that holds u: knots[5] is 0.55, knots[6] is 0.8, and 0.62 lies
    // between them.
    const long span = 5, order = 4;
    const double u = 0.62;
    struct Basis {
        const char* name;
        void (*run)(long, const double*, long, double*, double);
        // With order 4 the output fills four doubles from this index. For the basis that is
        // block[3..6], which held 0, 0.3, 0.55 and 0.8; for the derivatives it is block[4..7],
        // which held 0.3, 0.55, 0.8 and 1.
        int at;  // where the output starts in the knots
    };
    const Basis bases[] = {{"BSplineBasis(N over the knots)", BtBSplineBasis, 3},
                           {"BSplineBasisDerivatives(dN over the knots)", BtBSplineBasisDerivatives, 4}};
    std::vector<Row> rows;
    for (const Basis& b : bases) {
        rows.push_back({b.name,
                        [=] {
                            // Each run copies the knots into a fresh block, so the in-place call
                            // cannot change the knots the other side reads.
                            std::vector<double> block(knots, knots + n);
                            b.run(span, block.data(), order, block.data() + b.at, u);
                            std::ostringstream o;
                            o.precision(17);
                            // Seventeen significant digits are enough that any two different
                            // doubles print differently.
                            for (long j = 0; j < order; ++j) o << block[size_t(b.at + j)] << ' ';
                            return o.str();
                        },
                        [=] {
                            std::vector<double> out(static_cast<size_t>(order));
                            b.run(span, knots, order, out.data(), u);
                            std::ostringstream o;
                            o.precision(17);
                            for (double d : out) o << d << ' ';
                            return o.str();
                        }});
    }
    twintable::Run(rows);
}

TEST(OwnMemoryMore, Containers) {
    // Each call builds a fresh 5 3 9 1 7, so both sides of every row start from equal arrays.
    auto ints = [] {
        BtIntArray a;
        for (int i : {5, 3, 9, 1, 7}) a.append(i);
        return a;
    };
    auto strs = [] {
        BtDArray<BtStr> a;
        a.append(BtStr("a long text that lives outside the string record itself"));
        a.append(BtStr("b"));
        return a;
    };
    auto showStrs = [](const BtDArray<BtStr>& a) {
        std::string s;
        for (int i = 0; i < a.count; ++i) s += std::string("[") + a.data[i].c_str() + "]";
        return s;
    };
    std::vector<Row> rows;
    // An int array sorted with itself as the order array: sorted, as the order copy is.
    rows.push_back({"quickSort(order = self)",
                    [=] {
                        BtIntArray a = ints();
                        a.quickSort(a, 0, 0, a.count - 1);
                        return showArray(a);
                    },
                    [=] {
                        BtIntArray a = ints(), order = ints();
                        a.quickSort(order, 0, 0, a.count - 1);
                        // The twin prints order, not a, so the row compares the array sorted as
                        // its own order array with what a separate order array holds after the
                        // sort.
                        return showArray(order);
                    }});
    rows.push_back({"Array::setCount(n, own element)",
                    [] {
                        BtFloatArray a;
                        a.append(2.5f);
                        // Growing from one element to 300 may move the storage that a.data[0]
                        // refers to while it is still the fill value; the twin fills from a local
                        // holding the same 2.5. The qualified name calls the BtArray<float>
                        // version of setCount.
                        a.BtArray<float>::setCount(300, a.data[0]);
                        return showArray(a);
                    },
                    [] {
                        BtFloatArray a;
                        a.append(2.5f);
                        const float fill = 2.5f;
                        a.BtArray<float>::setCount(300, fill);
                        return showArray(a);
                    }});
    rows.push_back({"Array::operator=(self)",
                    [=] {
                        BtIntArray a = ints();
                        // Assigning through a base reference from a const base selects
                        // BtArray<int>'s copy assignment rather than BtIntArray's.
                        BtArray<int>& base = a;
                        base = static_cast<const BtArray<int>&>(a);
                        return showArray(a);
                    },
                    [=] {
                        BtIntArray a = ints(), b = ints();
                        BtArray<int>& base = a;
                        base = static_cast<const BtArray<int>&>(b);
                        return showArray(a);
                    }});
    rows.push_back({"DArray::operator=(self)",
                    [=] {
                        BtDArray<BtStr> a = strs();
                        BtDArray<BtStr>& same = a;
                        // The alias writes a = a without a literal self-assignment, which
                        // compilers may warn about.
                        a = same;
                        return showStrs(a);
                    },
                    [=] {
                        BtDArray<BtStr> a = strs(), b = strs();
                        a = b;
                        return showStrs(a);
                    }});
    rows.push_back({"DArray::operator=(own base)",
                    [=] {
                        BtDArray<BtStr> a = strs();
                        // The cast makes the argument a BtArray<BtStr>, which selects DArray's
                        // assignment from its base instead of the one from another DArray.
                        a = static_cast<const BtArray<BtStr>&>(a);
                        return showStrs(a);
                    },
                    [=] {
                        BtDArray<BtStr> a = strs(), b = strs();
                        a = static_cast<const BtArray<BtStr>&>(b);
                        return showStrs(a);
                    }});
    rows.push_back({"FloatArray::operator=(self)",
                    [] {
                        BtFloatArray a(4, 1.0f, 0.5f);
                        BtFloatArray& same = a;
                        a = same;
                        return showArray(a);
                    },
                    [] {
                        BtFloatArray a(4, 1.0f, 0.5f), b(4, 1.0f, 0.5f);
                        a = b;
                        return showArray(a);
                    }});
    rows.push_back({"DoubleLinkedList += self",
                    [] {
                        int x = 1, y = 2;
                        BtDoubleLinkedList l;
                        l.append(&x);
                        l.append(&y);
                        // If the append reads the source's count while it grows, the copy would
                        // not stop after two; the twin appends a separate list of the same two
                        // pointers, giving 1212.
                        l += l;
                        std::string s;
                        // The list holds pointers to x and y, which stay alive until the lambda
                        // returns, and each is cast back to int to print.
                        for (int i = 0; i < l.count; ++i) s += std::to_string(*static_cast<int*>(l[i]));
                        return s;
                    },
                    [] {
                        int x = 1, y = 2;
                        BtDoubleLinkedList l, m;
                        l.append(&x);
                        l.append(&y);
                        m.append(&x);
                        m.append(&y);
                        l += m;
                        std::string s;
                        for (int i = 0; i < l.count; ++i) s += std::to_string(*static_cast<int*>(l[i]));
                        return s;
                    }});
    rows.push_back({"List += self",
                    [] {
                        BtList<BtStr> l;
                        l.append(BtStr("first"));
                        l.append(BtStr("second"));
                        // The same self-append with owned strings; the twin reads
                        // firstsecondfirstsecond.
                        l += l;
                        std::string s;
                        for (int i = 0; i < l.count; ++i) s += static_cast<BtStr*>(l[i])->c_str();
                        return s;
                    },
                    [] {
                        BtList<BtStr> l, m;
                        l.append(BtStr("first"));
                        l.append(BtStr("second"));
                        m.append(BtStr("first"));
                        m.append(BtStr("second"));
                        l += m;
                        std::string s;
                        for (int i = 0; i < l.count; ++i) s += static_cast<BtStr*>(l[i])->c_str();
                        return s;
                    }});
    twintable::Run(rows);
}

// A value taken from the map itself while the insert or assign grows the table under it.
TEST(OwnMemoryMore, FlatNameMap) {
    struct Edit {
        const char* name;
        // The value comes by const reference, so the first run can hand in a reference into the
        // map's own storage rather than a copy.
        void (*run)(BtFlatNameMap<int>& map, const int& value);
    };
    const Edit edits[] = {
        {"FlatNameMap::insert(own value) while growing",
         [](BtFlatNameMap<int>& m, const int& v) { m.insert("added", v); }},
        {"FlatNameMap::assign(own value) while growing",
         [](BtFlatNameMap<int>& m, const int& v) { m.assign("added", v); }},
    };
    // Twelve names fill sixteen slots to the brim: the next name doubles the table.
    auto filled = [] {
        BtFlatNameMap<int> m;
        // Values run from 100 to 111, so name7 holds 107.
        for (int i = 0; i < 12; ++i) m.insert("name" + std::to_string(i), 100 + i);
        return m;
    };
    auto showMap = [](const BtFlatNameMap<int>& m) {
        std::string s;
        // find is dereferenced for the twelve names both sides keep; only the added name may be
        // missing, which prints none.
        for (int i = 0; i < 12; ++i) s += std::to_string(*m.find("name" + std::to_string(i))) + ' ';
        const int* added = m.find("added");
        return s + (added ? std::to_string(*added) : std::string("none"));
    };
    std::vector<Row> rows;
    for (const Edit& e : edits) {
        rows.push_back({e.name,
                        [=] {
                            BtFlatNameMap<int> m = filled();
                            // The reference points at name7's stored 107 while adding a thirteenth
                            // name grows the table and may move that slot; the twin copies 107 out
                            // first, so added should read 107.
                            e.run(m, *m.find("name7"));
                            return showMap(m);
                        },
                        [=] {
                            BtFlatNameMap<int> m = filled();
                            const int v = *m.find("name7");
                            e.run(m, v);
                            return showMap(m);
                        }});
    }
    twintable::Run(rows);
}

// A message assigned from its own older chain, which the assignment replaces.
TEST(OwnMemoryMore, Messages) {
    auto chain = [] {
        BtMessage* oldest = new BtMessage(true, BtStr("oldest"), nullptr);
        BtMessage* middle = new BtMessage(false, BtStr("middle"), oldest);
        return BtMessage(false, BtStr("newest"), middle);
    };
    auto showChain = [](const BtMessage& m) {
        std::string s;
        // Walks from the message through older() until it returns null, printing each text with w
        // or e by isWarning().
        for (const BtMessage* p = &m; p; p = p->older())
            s += std::string(p->text().c_str()) + (p->isWarning() ? "w " : "e ");
        return s;
    };
    std::vector<Row> rows;
    rows.push_back({"Message::operator=(own older message)",
                    [=] {
                        BtMessage m = chain();
                        // The source is the middle message of m's own chain, which the assignment
                        // replaces; the twin reads middle from an equal, separate chain, so both
                        // should print middle and then oldest.
                        m = *m.older();
                        return showChain(m);
                    },
                    [=] {
                        BtMessage m = chain(), other = chain();
                        m = *other.older();
                        return showChain(m);
                    }});
    twintable::Run(rows);
}

// A decomposition of its own factor, which the decomposition replaces.
TEST(OwnMemoryMore, SingularValues) {
    auto showSvd = [](const BtSingularValueDecomp& d) {
        std::ostringstream o;
        o.precision(6);
        for (int i = 0; i < d.s.count; ++i) o << d.s.data[i] << ' ';
        o << '|' << d.U.rows << 'x' << d.U.cols << '|' << d.V.rows << 'x' << d.V.cols;
        return o.str();
    };
    auto decomposed = [] {
        BtFloatMatrix a(4, 3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) a.at(r, c) = float((r + 1) * (c + 2) % 7) - 2.5f;
        BtSingularValueDecomp d;
        d.compute(a, false, true, true);
        return d;
    };
    std::vector<Row> rows;
    rows.push_back({"SingularValueDecomp::compute(own U)",
                    [=] {
                        BtSingularValueDecomp d = decomposed();
                        // U belongs to d and is replaced by the very call that reads it; the twin
                        // decomposes the U of an equal, separate decomposition, and showSvd
                        // compares both the singular values and the shapes of U and V.
                        d.compute(d.U, false, true, true);
                        return showSvd(d);
                    },
                    [=] {
                        BtSingularValueDecomp d = decomposed(), other = decomposed();
                        d.compute(other.U, false, true, true);
                        return showSvd(d);
                    }});
    twintable::Run(rows);
}

TEST(OwnMemoryMore, Texts) {
    std::vector<Row> rows;
    rows.push_back({"StrAppendRealloc(text = own tail)",
                    [] {
                        // Eight bytes hold abcdef and its terminator; appending cdef needs eleven,
                        // so the reallocation may move the block before the tail s + 2 is read.
                        char* s = static_cast<char*>(std::malloc(8));
                        std::strcpy(s, "abcdef");
                        // The returned pointer replaces s because the block may have moved, and
                        // only that pointer is freed.
                        s = BtStrAppendRealloc(s, s + 2);
                        std::string r(s);
                        std::free(s);
                        return r;
                    },
                    [] {
                        char* s = static_cast<char*>(std::malloc(8));
                        std::strcpy(s, "abcdef");
                        s = BtStrAppendRealloc(s, "cdef");
                        std::string r(s);
                        std::free(s);
                        return r;
                    }});
    // The C-text copies, each given a source inside its own destination.
    struct Copy {
        const char* name;
        char* (*run)(char* dest, const char* source);
        // StrCopy reads defgh from index 3 and StrNCopy reads cdefgh from index 2, both inside
        // what they write; StrCat's source bcdefgh ends at the terminator in index 8, the first
        // byte an append would write, and abcdefgh plus bcdefgh is 15 characters, so with its
        // terminator it fills the 16-byte buffer.
        int at;  // where the source starts in the destination
    };
    const Copy copies[] = {
        {"StrCopy(source inside dest)", [](char* d, const char* s) { return BtStrCopy(d, 12, s); }, 3},
        {"StrNCopy(source inside dest)", [](char* d, const char* s) { return BtStrNCopy(d, 12, s, 5); }, 2},
        {"StrCat(source = own text)", [](char* d, const char* s) { return BtStrCat(d, 16, s); }, 1},
    };
    for (const Copy& c : copies) {
        rows.push_back({c.name,
                        [=] {
                            // The eight letters and terminator take nine bytes; the rest of the
                            // sixteen are zero.
                            char buffer[16] = "abcdefgh";
                            c.run(buffer, buffer + c.at);
                            return std::string(buffer);
                        },
                        [=] {
                            char buffer[16] = "abcdefgh";
                            // The twin copies the source text out before the call, so writing the
                            // buffer cannot change what it reads.
                            const std::string source(buffer + c.at);
                            c.run(buffer, source.c_str());
                            return std::string(buffer);
                        }});
    }
    rows.push_back({"cutToken(separators in its own text)",
                    [] {
                        BtStr s(" word,rest of a text long enough to live outside the record");
                        // c_str() + 5 starts at the comma, so the separators are the string's own
                        // tail from ",rest" on, which cutToken reads while it cuts s.
                        BtStr token = s.cutToken(s.c_str() + 5);
                        return std::string(token.c_str()) + "|" + s.c_str();
                    },
                    [] {
                        BtStr s(" word,rest of a text long enough to live outside the record");
                        const std::string separators(s.c_str() + 5);
                        BtStr token = s.cutToken(separators.c_str());
                        return std::string(token.c_str()) + "|" + s.c_str();
                    }});
    rows.push_back({"SplitPath(path = base's text)",
                    [] {
                        BtStr dir, base("/data/models/figure.obj"), ext;
                        // base's text is the path while &base is also an output, so writing base
                        // may replace the path text before dir and ext are taken from it; the twin
                        // passes the same path as a literal.
                        BtSplitPath(base.c_str(), &dir, &base, &ext);
                        return std::string(dir.c_str()) + "|" + base.c_str() + "|" + ext.c_str();
                    },
                    [] {
                        BtStr dir, base("/data/models/figure.obj"), ext;
                        BtSplitPath("/data/models/figure.obj", &dir, &base, &ext);
                        return std::string(dir.c_str()) + "|" + base.c_str() + "|" + ext.c_str();
                    }});
    twintable::Run(rows);
}

// A packed timecode kept in a field of the parts it is unpacked into.
TEST(OwnMemoryMore, Timecode) {
    auto showParts = [](const BtTimecodeParts& p) {
        return std::to_string(p.hour) + ":" + std::to_string(p.minute) + ":" + std::to_string(p.second) + ":" +
               std::to_string(p.frame) + "/" + std::to_string(p.rate);
    };
    BtTimecodeParts start;
    start.hour = 10;
    start.minute = 20;
    start.second = 30;
    start.frame = 5;
    start.rate = 3;
    std::vector<Row> rows;
    rows.push_back({"UnpackTimecode(packed in parts)",
                    [=] {
                        BtTimecodeParts p = start;
                        // The packed form of start is written into p.minute's storage and then
                        // unpacked from there into p, whose fields are the outputs.
                        start.pack(&p.minute);
                        BtUnpackTimecode(&p.minute, &p);
                        return showParts(p);
                    },
                    [=] {
                        BtTimecodeParts p = start;
                        BtPackedTimecode packed = 0;
                        start.pack(&packed);
                        BtUnpackTimecode(&packed, &p);
                        return showParts(p);
                    }});
    rows.push_back({"TimecodeParts::pack(out = own field)",
                    [=] {
                        BtTimecodeParts p = start;
                        // hour is both an input to the packing and where the packed result goes;
                        // the twin packs into a separate variable, so the row compares the packed
                        // number itself.
                        p.pack(&p.hour);
                        return std::to_string(p.hour);
                    },
                    [=] {
                        BtTimecodeParts p = start;
                        BtPackedTimecode packed = 0;
                        p.pack(&packed);
                        return std::to_string(packed);
                    }});
    twintable::Run(rows);
}

// A node that owns an array of child nodes and copies them deeply, as a tree of motions does.
struct TreeNode {
    std::string name;
    // Null for a leaf: the constructor returns before creating the array when there are no
    // children, and showTree prints braces only when it is set.
    std::unique_ptr<BtDArray<TreeNode>> kids;
    TreeNode() = default;
    TreeNode(const char* n, std::initializer_list<TreeNode> children) : name(n) {
        if (children.size() == 0) return;
        kids = std::make_unique<BtDArray<TreeNode>>();
        for (const TreeNode& c : children) kids->append(c);
    }
    // Copies kids through BtDArray<TreeNode>'s copy constructor into a new array, so a copied node
    // never shares its children array with the source.
    TreeNode(const TreeNode& o) : name(o.name), kids(o.kids ? std::make_unique<BtDArray<TreeNode>>(*o.kids) : nullptr) {}
    TreeNode& operator=(const TreeNode& o) {
        // The children are copied and o.name is read before kids is replaced, because replacing it
        // destroys the old array, and o with it when o is one of this node's own children.
        auto copy = o.kids ? std::make_unique<BtDArray<TreeNode>>(*o.kids) : nullptr;  // o may lie in kids
        name = o.name;
        kids = std::move(copy);
        return *this;
    }
};

// Prints each name followed by its children in braces, recursively; the forest below prints a{a1{x
// } a2 a3 a4 } b{b1 b2{y } b3 } c{c1{z } }.
std::string showTree(const BtArray<TreeNode>& a) {
    std::string s;
    for (int i = 0; i < a.count; ++i) {
        s += a.data[i].name;
        if (a.data[i].kids) s += "{" + showTree(*a.data[i].kids) + "}";
        s += " ";
    }
    return s;
}

// An array given the children of one of its own elements: the assignment replaces or destroys
// that element while the source is still to be read. With more, as many and fewer children.
TEST(OwnMemoryMore, ArrayFromAnElementsChildren) {
    auto forest = [] {
        BtDArray<TreeNode> a;
        a.append(TreeNode("a", {TreeNode("a1", {TreeNode("x", {})}), TreeNode("a2", {}), TreeNode("a3", {}),
                                TreeNode("a4", {})}));
        a.append(TreeNode("b", {TreeNode("b1", {}), TreeNode("b2", {TreeNode("y", {})}), TreeNode("b3", {})}));
        a.append(TreeNode("c", {TreeNode("c1", {TreeNode("z", {})})}));
        return a;
    };
    enum Form { Own, Base, BaseOfBoth };  // DArray = DArray, DArray = Array, Array = Array
    // With a's four children the three-element array grows; with b's three each element is
    // overwritten in place; with c's one it shrinks to one, removing c, which owns the source.
    struct Case {
        const char* name;
        int element;  // whose children: a has 4, b 3, c 1 (the forest holds 3)
        Form form;
    } cases[] = {{"DArray::operator=(an element's children, more of them)", 0, Own},
                 {"DArray::operator=(an element's children, as many)", 1, Own},
                 {"DArray::operator=(an element's children, fewer)", 2, Own},
                 {"DArray::operator=(an element's children as its base)", 1, Base},
                 {"Array::operator=(an element's children)", 0, BaseOfBoth}};
    std::vector<Row> rows;
    for (const Case& c : cases) {
        // Captures the case by value and picks the assignment by form; base views the same source
        // as a BtArray<TreeNode>.
        auto assign = [c](BtDArray<TreeNode>& a, const BtDArray<TreeNode>& from) {
            const BtArray<TreeNode>& base = from;
            if (c.form == Own)
                a = from;
            else if (c.form == Base)
                a = base;
            else
                static_cast<BtArray<TreeNode>&>(a) = base;
        };
        rows.push_back({c.name,
                        [=] {
                            BtDArray<TreeNode> a = forest();
                            // The source is the kids array owned by one of a's own elements.
                            assign(a, *a.data[c.element].kids);
                            return showTree(a);
                        },
                        [=] {
                            BtDArray<TreeNode> a = forest();
                            // The twin copies the children out first, so the assignment reads an
                            // array that nothing in a owns.
                            const BtDArray<TreeNode> from = *a.data[c.element].kids;
                            assign(a, from);
                            return showTree(a);
                        }});
    }
    twintable::Run(rows);
}

// The same for a list whose elements own lists of their own.
struct ListNode {
    std::string name;
    std::unique_ptr<BtList<ListNode>> kids;
    ListNode() = default;
    ListNode(const char* n, std::initializer_list<ListNode> children) : name(n) {
        if (children.size() == 0) return;
        kids = std::make_unique<BtList<ListNode>>();
        for (const ListNode& c : children) kids->append(c);
    }
    // The same copy as TreeNode's, through BtList<ListNode>'s copy constructor into a new list.
    ListNode(const ListNode& o) : name(o.name), kids(o.kids ? std::make_unique<BtList<ListNode>>(*o.kids) : nullptr) {}
    ListNode& operator=(const ListNode& o) {
        // As in TreeNode, the copy is taken and name read before kids is replaced, since o may be
        // destroyed along with the old list.
        auto copy = o.kids ? std::make_unique<BtList<ListNode>>(*o.kids) : nullptr;  // o may lie in kids
        name = o.name;
        kids = std::move(copy);
        return *this;
    }
};

// Walks the list until the iterator tests false, printing names with children in braces; the
// forest below prints a{a1{x } a2 } b{b1 }.
std::string showList(const BtList<ListNode>& l) {
    std::string s;
    for (BtListIterator<ListNode> it(l); it; ++it) {
        s += (*it).name;
        if ((*it).kids) s += "{" + showList(*(*it).kids) + "}";
        s += " ";
    }
    return s;
}

TEST(OwnMemoryMore, ListFromAnElementsChildren) {
    auto forest = [] {
        BtList<ListNode> l;
        l.append(ListNode("a", {ListNode("a1", {ListNode("x", {})}), ListNode("a2", {})}));
        l.append(ListNode("b", {ListNode("b1", {})}));
        return l;
    };
    // Dereferencing a fresh iterator yields the first element, here a.
    auto first = [](BtList<ListNode>& l) -> ListNode& { return *BtListIterator<ListNode>(l); };
    std::vector<Row> rows;
    rows.push_back({"List::operator=(an element's children)",
                    [=] {
                        BtList<ListNode> l = forest();
                        // l takes the children of its own first element a, which the assignment
                        // replaces; the twin, copying them first, prints a1{x } a2.
                        l = *first(l).kids;
                        return showList(l);
                    },
                    [=] {
                        BtList<ListNode> l = forest();
                        const BtList<ListNode> from = *first(l).kids;
                        l = from;
                        return showList(l);
                    }});
    twintable::Run(rows);
}

}  // namespace own_memory_more_test
