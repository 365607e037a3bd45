// The flat index lists of a model description's geometry: BaMDIndexList<T> (variable-length
// elements in one value array plus a table of starts), its views and the textured index pair.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <new>
#include <type_traits>

#include "toolkit/array.h"
#include "toolkit/str.h"

// One entry of a textured element: 1-based into the vertex set and into the geometry's
// texture coordinates.
struct BaMDTVertexIndex {
    int vertex = 0;
    int texCoord = 0;

    BaMDTVertexIndex() = default;
    BaMDTVertexIndex(int v, int t) : vertex(v), texCoord(t) {}
    bool operator==(const BaMDTVertexIndex& o) const { return vertex == o.vertex && texCoord == o.texCoord; }
    bool operator!=(const BaMDTVertexIndex& o) const { return !(*this == o); }
};

// One element taken out of a list: its first entry and its entry count.
template <class T>
struct BaMDIndexView {
    const T* data = nullptr;
    int count = 0;

    const T& operator[](int i) const { return data[i]; }
    const T* begin() const { return data; }
    const T* end() const { return data + count; }
};

// Index arithmetic wraps instead of overflowing (indices are checked by the readers).
inline int BaMDAddIndex(int value, int n) {
    return static_cast<int>(static_cast<unsigned>(value) + static_cast<unsigned>(n));
}

// Element k holds values[starts[k]] up to, not including, values[starts[k+1]]; `starts`
// always begins with 0 and has one entry more than there are elements. Both arrays grow
// amortised, so appending a million elements costs linear time.
template <class T>
class BaMDIndexList {
public:
    BtDArray<T> values;
    BtDArray<unsigned long> starts;

    BaMDIndexList() { starts.append(0); }
    BaMDIndexList(const BaMDIndexList& other) : values(other.values), starts(other.starts) { repair(); }
    BaMDIndexList& operator=(const BaMDIndexList& other) {
        if (this != &other) {
            values = other.values;
            starts = other.starts;
            repair();
        }
        return *this;
    }

    int numElements() const { return starts.count > 0 ? starts.count - 1 : 0; }

    // True when `starts` divides `values` as its rule says: from 0, never going back, and
    // ending at the number of values. Otherwise elements would be written short or empty,
    // or values left out, and the list read back as another one.
    bool startsInStep() const {
        if (starts.count == 0 || starts.data[0] != 0) return false;
        for (int k = 1; k < starts.count; ++k)
            if (starts.data[k] < starts.data[k - 1]) return false;
        return starts.data[starts.count - 1] == static_cast<unsigned long>(values.count);
    }
    bool isEmpty() const { return numElements() == 0; }
    int numValues() const { return values.count; }

    // Back to no element: no values, starts = {0}.
    void clear() {
        values.clear();
        starts.clear();
        starts.append(0);
    }

    // Element k as a view; an empty view for k out of range.
    BaMDIndexView<T> element(int k) const {
        BaMDIndexView<T> view;
        if (k < 0 || k >= numElements()) return view;
        unsigned long from = starts.data[k];
        unsigned long to = starts.data[k + 1];
        if (from > to || to > static_cast<unsigned long>(values.count)) return view;
        view.data = values.data + from;
        view.count = static_cast<int>(to - from);
        return view;
    }

    // Appends one element of n entries.
    void append(const T* entries, int n) {
        appendMapped(entries, n, [](const T& e) { return e; });
    }
    void append(const BaMDIndexView<T>& view) { append(view.data, view.count); }
    void append(const BtArray<T>& entries) { append(entries.data, entries.count); }

    // Appends one element whose entries are `map` of the given ones (of any entry type).
    template <class S, class Map>
    void appendMapped(const S* entries, int n, Map map) {
        if (n < 0) n = 0;
        int old;
        if constexpr (std::is_same_v<S, T>) {
            old = growValues(entries, n);
        } else {
            old = growValues(nullptr, n);
        }
        for (int i = 0; i < n; ++i) ::new (static_cast<void*>(values.data + old + i)) T(map(entries[i]));
        appendStart(static_cast<unsigned long>(values.count));
    }

    // Appends every element of another list (of any entry type), in order, each entry
    // mapped; one amortised growth of each array for the whole list.
    template <class S, class Map>
    void appendAllMapped(const BaMDIndexList<S>& other, Map map) {
        if constexpr (std::is_same_v<S, T>) {
            if (&other == this) {
                BaMDIndexList copy(other);
                appendAllMapped(copy, map);
                return;
            }
        }
        int elements = other.numElements();
        if (elements == 0) return;
        int base = values.count;
        int n = other.values.count;
        growValues(nullptr, n);
        for (int i = 0; i < n; ++i) ::new (static_cast<void*>(values.data + base + i)) T(map(other.values.data[i]));
        for (int k = 1; k <= elements; ++k) {
            unsigned long s = other.starts.data[k];
            if (s > static_cast<unsigned long>(n)) s = static_cast<unsigned long>(n);
            appendStart(static_cast<unsigned long>(base) + s);
        }
    }

private:
    // starts.append with its common case inline (one call per element otherwise).
    void appendStart(unsigned long start) {
        if (starts.count < starts.capacity && starts.count < starts.blockRoom())
            starts.data[starts.count++] = start;
        else
            starts.append(start);
    }

    // Grows `values` by n raw slots (amortised) and returns the old count. `entries` may
    // point into `values`; the caller reads it only through values.data afterwards when so.
    int growValues(const T*& entries, int n) {
        int old = values.count;
        if (n == 0) return old;
        long long want = static_cast<long long>(old) + n;
        if (want > 0x7fffffff) BtArrayAllocationFailed(0x7fffffff, sizeof(T));
        if (want <= values.capacity && want <= values.blockRoom() && std::is_trivially_default_constructible_v<T>) {
            // Room enough: the slots are taken as they are, as setCount would take them.
            values.count = static_cast<int>(want);
            return old;
        }
        bool inside = entries && values.data && entries >= values.data && entries < values.data + old;
        long long offset = inside ? entries - values.data : 0;
        values.BtArray<T>::setCount(static_cast<int>(want));
        if (inside) entries = values.data + offset;
        return old;
    }
    int growValues(std::nullptr_t, int n) {
        const T* none = nullptr;
        return growValues(none, n);
    }

    // A list copied from a damaged one still starts with 0.
    void repair() {
        if (starts.count == 0) starts.append(0);
    }
};

// The entries of an int view, each plus n (used when one description's geometry is merged
// into another's).
BtDArray<int> BaMDOffsetIndices(const BaMDIndexView<int>& view, int n);

// Appends one element per line of a list block's inner text: repeated indices dropped,
// with closed a last index equal to the first too, and elements below 3 indices (2 with
// line) dropped, each with a warning naming `kind`. False after posting the error.
bool BaMDReadIndexList(std::istream& in, BaMDIndexList<int>& list, bool closed, bool line, const BtStr& kind);
bool BaMDReadTexturedIndexList(std::istream& in, BaMDIndexList<BaMDTVertexIndex>& list, bool closed, bool line,
                               const BtStr& kind);

// One element's entries joined by single blanks ("vertex/texture" for textured entries).
void BaMDWriteIndices(std::ostream& out, const int* values, int count);
void BaMDWriteTexturedIndices(std::ostream& out, const BaMDTVertexIndex* values, int count);
