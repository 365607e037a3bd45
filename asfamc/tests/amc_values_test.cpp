// Constants, channel values, scale operations and :asf-scale records.
#include <cmath>
#include <functional>
#include <type_traits>
#include <limits>
#include <sstream>

#include "asfamc/amc_asf_scale.h"
#include "asfamc/amc_constants.h"
#include "asfamc/amc_header.h"
#include "toolkit/message_list.h"
#include "asfamc/tests/asf_test_util.h"

using asftest::AsfTest;
using asftest::Posted;
using V = BaAMCChannelValue;

namespace {

struct WriteCase {
    V::Type type;
    double value;
    const char* text;
    bool unknown;
    const char* written;
    const char* error;  // null: none
};

V make(const WriteCase& c) {
    V v;
    v.type = c.type;
    v.value = c.value;
    v.text = c.text;
    v.unknown = c.unknown;
    return v;
}

}  // namespace

class AmcValues : public AsfTest {};

TEST_F(AmcValues, ChannelValueWrite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const WriteCase cases[] = {
        {V::Double, nan, nullptr, true, "unknown", nullptr},
        {V::String, 0, "x", true, "unknown", nullptr},
        {V::Bool, nan, nullptr, false, "true", nullptr},
        {V::Bool, 0.0, nullptr, false, "false", nullptr},
        {V::Bool, -0.0, nullptr, false, "false", nullptr},
        {V::Int, 2.5, nullptr, false, "3", nullptr},
        {V::Int, -2.5, nullptr, false, "-2", nullptr},
        {V::Int, 2.4999, nullptr, false, "2", nullptr},
        {V::Int, 16777217.0, nullptr, false, "16777217", nullptr},  // lost by a float
        {V::Int, 1e20, nullptr, false, "100000000000000000000", nullptr},
        // Whole numbers where adding one half would round the sum up to the next double.
        {V::Int, 4503599627370497.0, nullptr, false, "4503599627370497", nullptr},
        {V::Int, 9007199254740991.0, nullptr, false, "9007199254740991", nullptr},
        {V::Int, -9007199254740991.0, nullptr, false, "-9007199254740991", nullptr},
        {V::Int, 0.49999999999999994, nullptr, false, "0", nullptr},
        {V::Int, -0.4, nullptr, false, "0", nullptr},
        {V::Float, 1e39, nullptr, false, "", "Invalid single precision floating point value (inf)."},
        {V::Float, nan, nullptr, false, "", "Single precision floating point value is not a number (nan)."},
        {V::Float, 0.1, nullptr, false, "0.100000001", nullptr},
        {V::Double, inf, nullptr, false, "", "Invalid double precision floating point value (inf)."},
        {V::Double, nan, nullptr, false, "", "Double precision floating point value is not a number (nan)."},
        {V::Double, 0.1, nullptr, false, "0.1", nullptr},
        {V::String, 0, "say \"hi\" \\", false, "\"say \"hi\" \\\"", nullptr},
        {V::Word, 0, "open", false, "open", nullptr},
    };
    for (const WriteCase& c : cases) {
        Posted p;
        std::ostringstream out;
        make(c).write(out);
        EXPECT_EQ(out.str(), c.written) << c.written;
        EXPECT_EQ(out.fail(), c.error != nullptr) << c.written;  // a refusal leaves the stream failed
        if (c.error)
            EXPECT_EQ(p.texts(), std::vector<std::string>{c.error});
        else
            EXPECT_TRUE(p.texts().empty()) << c.written;
    }
}

TEST_F(AmcValues, MissingValuesWarning) {
    Posted p;
    BaAMCWarnMissingValues({BtStr("b"), BtStr("a"), BtStr("50%s")}, "int");
    EXPECT_EQ(p.texts(),
              std::vector<std::string>{"The following roots/bones do not specify expected int values for one or more "
                                       "attributes: 50%s a b"});
    EXPECT_FALSE(p.anyError());

    // The whole text, however long the type word and the names (a format would cut it after
    // 1023 characters).
    Posted q;
    const std::string type(3000, 't'), name(2000, 'n');
    BaAMCWarnMissingValues({BtStr(name.c_str())}, type.c_str());
    const std::string want =
        "The following roots/bones do not specify expected " + type + " values for one or more attributes: " + name;
    EXPECT_EQ(want.size(), 5086u);
    EXPECT_EQ(q.texts(), std::vector<std::string>{want});
}

TEST_F(AmcValues, ConstantClonesAreIndependent) {
    BaAMCStrConstant s(BtStr("colour"), BtStr(), BtStr("red"));
    BaAMCConstant* c = s.clone();
    s.value = "blue";
    s.name = "other";
    ASSERT_TRUE(c->isString());
    EXPECT_FALSE(c->isFloat());
    EXPECT_TRUE(c->bone.isNull());
    EXPECT_EQ(c->name, "colour");
    EXPECT_EQ(dynamic_cast<BaAMCStrConstant*>(c)->value, "red");
    delete c;
    BaAMCFloatConstant f(BtStr("r"), BtStr("spine"), 2.5f);
    c = f.clone();
    EXPECT_TRUE(c->isFloat());
    EXPECT_EQ(c->bone, "spine");
    EXPECT_EQ(dynamic_cast<BaAMCFloatConstant*>(c)->value, 2.5f);
    delete c;
}

TEST_F(AmcValues, OperationsDiffer) {
    BaAMCASFScale::UniformFactor u2(2);
    BaAMCASFScale::NonUniformFactor n222(2, 2, 2);
    BaAMCASFScale::Direction d(0, 0, 2);
    BaAMCASFScale::UniformFactor nanFactor(std::nanf(""));
    EXPECT_TRUE(u2.differs(n222));  // equal matrices, other kinds
    EXPECT_TRUE(n222.differs(u2));
    EXPECT_FALSE(u2.differs(BaAMCASFScale::UniformFactor(2)));
    EXPECT_FALSE(d.differs(BaAMCASFScale::Direction(0, 0, 2)));
    EXPECT_TRUE(d.differs(BaAMCASFScale::Direction(0, 1, 2)));
    EXPECT_TRUE(nanFactor.differs(nanFactor));
}

TEST_F(AmcValues, NeutralRecordsAndSections) {
    struct Case {
        BaAMCASFScale::Compensation comp;
        std::vector<BaAMCASFScale::ScaleOperation*> ops;
        bool effect;
    };
    std::vector<Case> cases;
    cases.push_back({BaAMCASFScale::CompensateChild, {}, false});
    cases.push_back({BaAMCASFScale::CompensateParent, {}, true});
    cases.push_back({BaAMCASFScale::CompensateBoth, {}, true});
    cases.push_back({BaAMCASFScale::CompensateNone, {new BaAMCASFScale::Direction(0, 0, 1)}, false});
    cases.push_back({BaAMCASFScale::CompensateNone, {new BaAMCASFScale::Direction(0, 0, 0)}, false});
    cases.push_back({BaAMCASFScale::CompensateNone, {new BaAMCASFScale::UniformFactor(1.00005f)}, false});
    cases.push_back({BaAMCASFScale::CompensateNone, {new BaAMCASFScale::UniformFactor(1.001f)}, true});
    cases.push_back({BaAMCASFScale::CompensateChild,
                     {new BaAMCASFScale::UniformFactor(2), new BaAMCASFScale::NonUniformFactor(0.5f, 0.5f, 0.5f)},
                     false});
    for (size_t i = 0; i < cases.size(); ++i) {
        BaAMCASFScale r;
        r.name = "b";
        r.compensation = cases[i].comp;
        r.operations = cases[i].ops;
        EXPECT_EQ(r.hasEffect(), cases[i].effect) << i;
    }
    BaAMCASFScaleSet set;
    EXPECT_FALSE(set.hasEffect());
    set.factor = 1.00001f;
    EXPECT_TRUE(set.hasEffect());
    set.factor = std::nanf("");
    EXPECT_TRUE(set.hasEffect());
}

TEST_F(AmcValues, CombinedMatrixAppliesInOrder) {
    BaAMCASFScale r;
    r.operations = {new BaAMCASFScale::NonUniformFactor(2, 3, 4), new BaAMCASFScale::Direction(0, 0, 0),
                    new BaAMCASFScale::Direction(2, 0, 0)};
    BtMatrix3x3 m = BtMatrix3x3::identity;
    r.combinedMatrix(m);
    EXPECT_FLOAT_EQ(m.m[0][0], 4);  // 2, then 2 along x
    EXPECT_FLOAT_EQ(m.m[1][1], 3);
    EXPECT_FLOAT_EQ(m.m[2][2], 4);
    EXPECT_FLOAT_EQ(m.m[0][1], 0);
}

// Every direction a file can hold gives a finite matrix that scales by its length along its
// direction, a subnormal or a huge length too (the float form overflowed to -inf and NaN, or
// squared a short vector to 0).
TEST_F(AmcValues, CombinedMatrixOfDirectionsAtExtremeLengths) {
    const float lengths[] = {1e-40f, 1e-30f, 1e-20f, 0.5f, 3.0f, 1e20f, 3e38f};
    for (float len : lengths) {
        for (int axis = 0; axis < 3; ++axis) {
            SCOPED_TRACE(::testing::Message() << "length " << len << " axis " << axis);
            float v[3] = {0, 0, 0};
            v[axis] = len;
            BaAMCASFScale r;
            r.operations = {new BaAMCASFScale::Direction(v[0], v[1], v[2])};
            BtMatrix3x3 m = BtMatrix3x3::identity;
            r.combinedMatrix(m);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    ASSERT_TRUE(std::isfinite(m.m[i][j]));
                    const float want = i != j ? 0.0f : (i == axis ? len : 1.0f);
                    EXPECT_FLOAT_EQ(m.m[i][j], want) << i << "," << j;
                }
            EXPECT_TRUE(r.hasEffect());
        }
    }
    // Off the axes, a short direction still gives its own length along itself.
    BaAMCASFScale r;
    r.operations = {new BaAMCASFScale::Direction(1e-40f, 1e-40f, 0)};
    BtMatrix3x3 m = BtMatrix3x3::identity;
    r.combinedMatrix(m);
    BtPoint along, across;
    BtTransformVector(&along, BtPoint(1, 1, 0), m);
    BtTransformVector(&across, BtPoint(1, -1, 0), m);
    EXPECT_NEAR(along.x, 0, 1e-6);
    EXPECT_NEAR(along.y, 0, 1e-6);
    EXPECT_FLOAT_EQ(across.x, 1);
    EXPECT_FLOAT_EQ(across.y, -1);
}

// A list that holds one operation twice (filled by hand) deletes it once, whether cleared,
// assigned over or destroyed.
TEST_F(AmcValues, OperationListedTwiceIsDeletedOnce) {
    {
        BaAMCASFScale r;
        auto* op = new BaAMCASFScale::UniformFactor(2);
        r.operations = {op, op, new BaAMCASFScale::UniformFactor(3), op};
        r.clearOperations();
        EXPECT_TRUE(r.operations.empty());
    }
    {
        BaAMCASFScale r;
        auto* op = new BaAMCASFScale::Direction(0, 2, 0);
        r.operations = {op, op};
        BaAMCASFScale other;
        r = other;  // assignment over the record frees its operations first
        EXPECT_TRUE(r.operations.empty());
    }
    {
        BaAMCASFScale r;
        auto* op = new BaAMCASFScale::UniformFactor(2);
        r.operations = {op, nullptr, op};
    }  // and its end
}

TEST_F(AmcValues, RemoveOperationDeletesOnlyWhatItTookOut) {
    BaAMCASFScale r;
    auto* a = new BaAMCASFScale::UniformFactor(2);
    auto* b = new BaAMCASFScale::UniformFactor(3);
    r.operations = {a, b};
    BaAMCASFScale::UniformFactor outside(5);
    BaAMCASFScale::ScaleOperation* p = &outside;
    r.removeOperation(p);  // not in the list: it stays with the caller
    EXPECT_EQ(p, &outside);
    EXPECT_EQ(r.operations.size(), 2u);
    std::vector<BaAMCASFScale::ScaleOperation*> twice = {a, a};
    r.removeOperations(twice);  // deleted once; the second, freed by the first, is dropped
    EXPECT_TRUE(twice.empty());
    ASSERT_EQ(r.operations.size(), 1u);
    EXPECT_EQ(r.operations[0], b);
    // What the list did not hold stays in `ops`, in order, for its owner to free.
    auto* loose = new BaAMCASFScale::UniformFactor(7);
    std::vector<BaAMCASFScale::ScaleOperation*> mixed = {loose, b, &outside, loose};
    r.removeOperations(mixed);
    EXPECT_TRUE(r.operations.empty());
    EXPECT_EQ(mixed, (std::vector<BaAMCASFScale::ScaleOperation*>{loose, &outside, loose}));
    EXPECT_EQ(static_cast<BaAMCASFScale::UniformFactor*>(loose)->factor, 7.0f);
    delete loose;

    // The record's own elements and its own list.
    BaAMCASFScale own;
    auto* x = new BaAMCASFScale::UniformFactor(2);
    auto* y = new BaAMCASFScale::UniformFactor(3);
    auto* z = new BaAMCASFScale::UniformFactor(4);
    own.operations = {x, y, z};
    own.removeOperation(own.operations[0]);  // x goes; y, now in its place, stays
    ASSERT_EQ(own.operations.size(), 2u);
    EXPECT_EQ(own.operations[0], y);
    EXPECT_EQ(own.operations[1], z);
    own.removeOperations(own.operations);
    EXPECT_TRUE(own.operations.empty());
}

// An editor keeps the selected operation of a record while records come and go around it:
// the section's vector growing, another record removed, a named section folded into the
// unnamed one. Records move with their operations, so the held one stays where it was.
TEST_F(AmcValues, HeldOperationOutlivesRecordMoves) {
    auto record = [](const char* name, float f) {
        BaAMCASFScale r;
        r.name = name;
        r.operations.push_back(new BaAMCASFScale::UniformFactor(f));
        return r;
    };
    struct Case {
        const char* what;
        std::function<void(BaAMCHeader&)> edit;
    } cases[] = {
        {"records added", [&](BaAMCHeader& h) {
             for (int i = 0; i < 64; ++i) h.defaultASFScaleSet()->scales.push_back(record("x", 1));
         }},
        {"an earlier record removed", [](BaAMCHeader& h) { EXPECT_TRUE(h.defaultASFScaleSet()->remove("first")); }},
        {"a named section folded in", [](BaAMCHeader& h) { EXPECT_TRUE(h.removeASFScaleSet("named")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BaAMCHeader h;
        BaAMCASFScaleSet unnamed, named;
        unnamed.scales.push_back(record("first", 3));
        unnamed.scales.push_back(record("a", 2));
        unnamed.scales.shrink_to_fit();  // full: the next record grows the vector
        named.name = "named";
        named.scales.push_back(record("b", 4));
        h.asfScales.push_back(unnamed);
        h.asfScales.push_back(named);
        BaAMCASFScale::ScaleOperation* held = h.defaultASFScaleSet()->find("a")->operations[0];
        BaAMCASFScale::ScaleOperation* heldB = h.findASFScaleSet("named")->find("b")->operations[0];
        c.edit(h);
        const BaAMCASFScale* a = h.defaultASFScaleSet()->find("a");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->operations.size(), 1u);
        EXPECT_EQ(a->operations[0], held);
        EXPECT_EQ(static_cast<BaAMCASFScale::UniformFactor*>(held)->factor, 2.0f);
        if (const BaAMCASFScale* b = h.defaultASFScaleSet()->find("b")) {
            EXPECT_EQ(b->operations.at(0), heldB);
        }
    }
    // A move hands the operations over; assigned by a move, a record frees its own.
    BaAMCASFScale from = record("m", 5), to = record("t", 6);
    BaAMCASFScale::ScaleOperation* op = from.operations[0];
    to = std::move(from);
    EXPECT_EQ(to.name, "m");
    ASSERT_EQ(to.operations.size(), 1u);
    EXPECT_EQ(to.operations[0], op);
    EXPECT_TRUE(from.operations.empty());
    BaAMCASFScale moved(std::move(to));
    EXPECT_EQ(moved.operations.at(0), op);
    EXPECT_TRUE(to.operations.empty());
    static_assert(std::is_nothrow_move_constructible_v<BaAMCASFScale>);
    static_assert(std::is_nothrow_move_assignable_v<BaAMCASFScale>);
}

// A record whose list holds an empty entry (left by hand): copied, compared, measured and
// written, the entry is passed over; a header holding such a record with an effect refuses
// to write it, and one whose record has none writes the rest.
TEST_F(AmcValues, RecordWithAnEmptyOperation) {
    BaAMCASFScale r;
    r.name = "lhand";
    r.operations = {new BaAMCASFScale::UniformFactor(2), nullptr};
    BaAMCASFScale copy = r;
    ASSERT_EQ(copy.operations.size(), 2u);
    EXPECT_EQ(copy.operations[1], nullptr);
    EXPECT_TRUE(copy == r);
    BaAMCASFScale other = r;
    delete other.operations[1];
    other.operations[1] = new BaAMCASFScale::UniformFactor(1);
    EXPECT_FALSE(other == r);
    EXPECT_FALSE(r == other);
    BtMatrix3x3 m = BtMatrix3x3::identity;
    r.combinedMatrix(m);
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_TRUE(r.hasEffect());
    BaAMCHeader h;
    h.version = 2.1f;
    BaAMCASFScaleSet set;
    set.scales.push_back(r);
    h.asfScales.push_back(set);
    std::ostringstream out;
    BtMessageList list;
    h.write(out, list);
    EXPECT_TRUE(BtHasError(list));
    // Only the empty entry: neutral, not written.
    h.asfScales.front().scales.front().clearOperations();
    h.asfScales.front().scales.front().operations = {nullptr};
    EXPECT_FALSE(h.asfScales.front().scales.front().hasEffect());
    std::ostringstream again;
    BtMessageList quiet;
    h.write(again, quiet);
    EXPECT_FALSE(BtHasError(quiet));
    EXPECT_EQ(again.str().find("asf-scale"), std::string::npos);
}

TEST_F(AmcValues, RecordCopiesAndSectionRemoval) {
    BaAMCASFScaleSet set;
    for (const char* n : {"a", "b", "c"}) {
        BaAMCASFScale r;
        r.name = n;
        r.operations.push_back(new BaAMCASFScale::UniformFactor(n[0] - 'a' + 2.0f));
        set.scales.push_back(r);
    }
    BaAMCASFScaleSet copy = set;
    EXPECT_TRUE(copy == set);
    EXPECT_NE(copy.scales[0].operations[0], set.scales[0].operations[0]);
    EXPECT_TRUE(set.remove("a"));
    EXPECT_FALSE(set.remove("x"));
    ASSERT_EQ(set.scales.size(), 2u);
    EXPECT_EQ(set.scales[0].name, "b");
    EXPECT_EQ(static_cast<BaAMCASFScale::UniformFactor*>(set.scales[0].operations[0])->factor, 3.0f);
    EXPECT_EQ(set.scales[1].name, "c");
    EXPECT_EQ(set.find("c"), &set.scales[1]);
    EXPECT_EQ(set.find(BtStr()), nullptr);
    EXPECT_FALSE(copy == set);
    // Lists of sections compare in order.
    BaAMCASFScaleSet named = copy;
    named.name = "n";
    std::vector<BaAMCASFScaleSet> l1 = {copy, named}, l2 = {named, copy};
    EXPECT_FALSE(l1 == l2);
    EXPECT_TRUE(l1 == std::vector<BaAMCASFScaleSet>({copy, named}));
}
