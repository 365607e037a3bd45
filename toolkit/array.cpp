// Allocation-failure report and the element-wise int and float arrays.
#include "toolkit/array.h"

#include <cstdio>

#include "toolkit/signal_cleanup.h"

void BtArrayAllocationFailed(int count, std::size_t elementSize) {
    // The total is computed wide so that a huge request is not reported as a wrapped number.
    unsigned long long total = static_cast<unsigned long long>(count < 0 ? 0 : count) * elementSize;
    std::fprintf(stderr, "\nUnable to allocate memory!\nAttempted to allocate %d elements, total size: %llu.\n\n",
                 count, total);
    std::fflush(stderr);
    BtUndoRecordedAndAbort();
}

namespace {

template <class A, class V, class Op>
A& applyScalar(A& a, V v, Op op) {
    for (int i = 0; i < a.count; ++i) a.data[i] = op(a.data[i], v);
    return a;
}

// Only the indexes both arrays hold take part, so a shorter other array is never overrun.
template <class A, class B, class Op>
A& applyArray(A& a, const B& b, Op op) {
    int n = a.count < b.count ? a.count : b.count;
    for (int i = 0; i < n; ++i) a.data[i] = op(a.data[i], b.data[i]);
    return a;
}

template <class A, class V>
bool allEqualTo(const A& a, V v) {
    for (int i = 0; i < a.count; ++i)
        if (!(a.data[i] == v)) return false;
    return true;
}

// This array's elements against the other's at the same indexes: a longer other array
// still matches (its extra elements are not looked at) and an empty array matches any.
// A shorter other array never matches, since its missing elements cannot be read.
template <class A, class B>
bool leadingElementsEqual(const A& a, const B& b) {
    if (b.count < a.count) return false;
    for (int i = 0; i < a.count; ++i)
        if (!(a.data[i] == b.data[i])) return false;
    return true;
}

}  // namespace

BtIntArray::BtIntArray(int n, int start, int step) {
    if (n <= 0) return;
    setCount(n);
    // Unsigned arithmetic so that a long run wraps instead of overflowing.
    unsigned v = static_cast<unsigned>(start);
    for (int i = 0; i < n; ++i, v += static_cast<unsigned>(step)) data[i] = static_cast<int>(v);
}

// The element-wise operations wrap on overflow, as the ramp constructor does: the arithmetic is
// done on unsigned values (two's complement), so INT_MIN / -1 gives INT_MIN rather than a
// trap, and a sum past INT_MAX comes round to the negatives. A zero divisor is outside the
// operations' domain (see the header).
namespace {
int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int wrapSub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
int wrapMul(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }
int wrapDiv(int a, int b) {
    // The one quotient that does not fit: its wrapped value is the dividend itself.
    if (b == -1) return wrapSub(0, a);
    return a / b;
}
}  // namespace

BtIntArray& BtIntArray::operator+=(int v) { return applyScalar(*this, v, wrapAdd); }
BtIntArray& BtIntArray::operator-=(int v) { return applyScalar(*this, v, wrapSub); }
BtIntArray& BtIntArray::operator*=(int v) { return applyScalar(*this, v, wrapMul); }
BtIntArray& BtIntArray::operator/=(int v) { return applyScalar(*this, v, wrapDiv); }

BtIntArray& BtIntArray::operator+=(const BtArray<int>& o) { return applyArray(*this, o, wrapAdd); }
BtIntArray& BtIntArray::operator-=(const BtArray<int>& o) { return applyArray(*this, o, wrapSub); }
BtIntArray& BtIntArray::operator*=(const BtArray<int>& o) { return applyArray(*this, o, wrapMul); }
BtIntArray& BtIntArray::operator/=(const BtArray<int>& o) { return applyArray(*this, o, wrapDiv); }

bool BtIntArray::allEqual(int v) const {
    return allEqualTo(*this, v);
}
bool BtIntArray::operator==(const BtArray<int>& o) const {
    return leadingElementsEqual(*this, o);
}

BtFloatArray::BtFloatArray(int n, float start, float step) {
    if (n <= 0) return;
    setCount(n);
    // start plus the sum of i steps, that sum accumulated on its own: a running element
    // (start + step + step ...) rounds differently once start dwarfs the step.
    float steps = 0.0f;
    for (int i = 0; i < n; ++i, steps += step) data[i] = start + steps;
}

BtFloatArray& BtFloatArray::operator+=(float v) {
    return applyScalar(*this, v, [](float a, float b) { return a + b; });
}
BtFloatArray& BtFloatArray::operator-=(float v) {
    return applyScalar(*this, v, [](float a, float b) { return a - b; });
}
BtFloatArray& BtFloatArray::operator*=(float v) {
    return applyScalar(*this, v, [](float a, float b) { return a * b; });
}
BtFloatArray& BtFloatArray::operator/=(float v) {
    return applyScalar(*this, v, [](float a, float b) { return a / b; });
}

BtFloatArray& BtFloatArray::operator+=(const BtArray<float>& o) {
    return applyArray(*this, o, [](float a, float b) { return a + b; });
}
BtFloatArray& BtFloatArray::operator-=(const BtArray<float>& o) {
    return applyArray(*this, o, [](float a, float b) { return a - b; });
}
BtFloatArray& BtFloatArray::operator*=(const BtArray<float>& o) {
    return applyArray(*this, o, [](float a, float b) { return a * b; });
}
BtFloatArray& BtFloatArray::operator/=(const BtArray<float>& o) {
    return applyArray(*this, o, [](float a, float b) { return a / b; });
}

bool BtFloatArray::allEqual(float v) const {
    return allEqualTo(*this, v);
}
bool BtFloatArray::operator==(const BtArray<float>& o) const {
    return leadingElementsEqual(*this, o);
}
