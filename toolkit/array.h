// Arrays held by value: BtArray<T> (raw growth), BtDArray<T> (constructs its elements),
// and the element-wise int and float arrays BtIntArray and BtFloatArray.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <malloc.h>
#include <type_traits>
#include <utility>

// Writes the allocation-failure report for `count` elements of `elementSize` bytes to
// standard error and aborts. Running out of memory is fatal by design.
[[noreturn]] void BtArrayAllocationFailed(int count, std::size_t elementSize);

// Where the blocks of a BtArray<T> come from: the general allocator, grown in place with
// realloc when T allows. A type held by the million in small arrays may specialise it (before
// any array of it is used) with kGeneral = false and its own allocate/release, for instance
// slots of a pool; the release gets the block's size in bytes, capacity · sizeof(T).
template <class T>
struct BtArrayBlocks {
    static constexpr bool kGeneral = true;
    static void* allocate(std::size_t bytes) { return std::malloc(bytes); }
    static void release(void* p, std::size_t) noexcept { std::free(p); }
};

template <class T>
class BtArray {
public:
    T* data = nullptr;
    int count = 0;     // number of elements in use; callers index data within it
    // Elements the block can hold, so that growth is amortised. It describes the block this
    // array last allocated: after `data` was set by hand (a block swapped, adopted or taken),
    // the array counts on no more than the allocator's own size of that block (see
    // blockRoom()).
    int capacity = 0;

    BtArray() = default;

    // n elements; class types are default-constructed, built-in types left uninitialised.
    explicit BtArray(int n) {
        setCount(n);
        constructDefault(0, count);
    }

    BtArray(int n, const T& fill) { setCount(n, fill); }

    BtArray(const BtArray& other) { copyConstructFrom(other); }

    virtual ~BtArray() { clear(); }

    BtArray& operator=(const BtArray& other) {
        assignFrom(other);
        return *this;
    }

    // Destroys every element in index order and frees the block.
    void clear() {
        if (data) {
            destroyRange(0, count);
            releaseBlock();
        }
        data = nullptr;
        count = 0;
        capacity = 0;
    }

    // count := n with room for n elements; no element is constructed or destroyed.
    void reallocate(int n) {
        if (n <= 0) {
            // An empty array holds no block.
            if (data) releaseBlock();
            data = nullptr;
            count = 0;
            capacity = 0;
            return;
        }
        int keep = count < n ? count : n;
        const int room = blockRoom();
        if (n > room) {
            long long grown = static_cast<long long>(room) * 2;
            if (grown > 0x7fffffff) grown = 0x7fffffff;
            int want = room == 0 ? n : (grown > n ? static_cast<int>(grown) : n);
            relocate(want, n, keep);
        } else if (n <= room / 4) {
            // Give memory back when an array shrinks a lot.
            relocate(n, n, keep);
        }
        count = n;
    }

    // The elements the block at `data` holds: `capacity`, but no more than the allocator's
    // size of the block, which it keeps with the block itself. A block set by hand (swapped,
    // adopted from malloc) is one the array frees and reallocates, so the allocator knows
    // it; no copy of its address is kept beside the fields. Code that fills spare room
    // itself asks this, never `capacity` alone. Blocks of a type with its own allocator are
    // released by their size, so there `capacity` is taken as given: whoever trades such
    // blocks by hand trades `capacity` with them.
    int blockRoom() const {
        if (!data || capacity <= 0) return 0;
        if constexpr (!BtArrayBlocks<T>::kGeneral) return capacity;
        const std::size_t held = malloc_usable_size(data) / sizeof(T);
        return held < static_cast<std::size_t>(capacity) ? static_cast<int>(held) : capacity;
    }

    // Changes the count; surplus elements are destroyed, new ones left raw.
    void setCount(int n) {
        if (n == count) return;
        if (n <= 0) {
            clear();
            return;
        }
        if (n < count) destroyRange(n, count);
        reallocate(n);
    }

    // Changes the count; new elements are copies of fill, existing ones keep their values.
    void setCount(int n, const T& fill) {
        if (n == count) return;
        int old = count;
        if constexpr (!std::is_trivially_copyable_v<T>) {
            if (n > old) {
                // fill may live inside an element or hold this array (a tree node's handle
                // given to its own subtree's children), which the growth changes: it is read
                // whole first.
                T copy(fill);
                setCount(n);
                for (int i = old; i < n; ++i) ::new (static_cast<void*>(data + i)) T(copy);
                return;
            }
        }
        if (n > old && data && &fill >= data && &fill < data + old) {
            // fill lives inside this array: copy it before the block moves.
            T copy(fill);
            setCount(n);
            for (int i = old; i < n; ++i) ::new (static_cast<void*>(data + i)) T(copy);
            return;
        }
        setCount(n);
        for (int i = old; i < count; ++i) ::new (static_cast<void*>(data + i)) T(fill);
    }

    // Grows by one and copy-constructs the new last element.
    void append(const T& value) {
        if (count < capacity && count < blockRoom()) {
            ::new (static_cast<void*>(data + count)) T(value);
            ++count;
            return;
        }
        T copy(value);  // value may live inside this array
        setCount(count + 1);
        ::new (static_cast<void*>(data + count - 1)) T(std::move(copy));
    }

    // Removes each element equal to the one before it; the first of each run stays.
    void unique() {
        uniqueBy([](const T& a, const T& b) { return a == b; });
    }

    // The same with a three-way compare function (0 means equal).
    template <class Compare>
    void unique(Compare compare) {
        uniqueBy([&](const T& a, const T& b) { return callCompare(compare, a, b) == 0; });
    }

    // Quicksort of the elements lo..hi (inclusive) with a three-way compare
    // function taking (const T&, const T&) or (const T*, const T*); direction 0 ascending,
    // 1 descending.
    template <class Compare>
    void sort(Compare compare, int direction, int lo, int hi) {
        if (hi < 0) return;
        // Bounds outside the array are pulled in rather than read past.
        if (hi >= count) hi = count - 1;
        if (lo < 0) lo = 0;
        while (lo < hi && lo < count) {
            int mid = lo + (hi - lo) / 2;
            swapElements(mid, lo);
            int last = lo;
            for (int i = lo + 1; i <= hi; ++i) {
                int c = callCompare(compare, data[i], data[lo]);
                if ((direction == 0 && c < 0) || (direction == 1 && c > 0)) {
                    ++last;
                    swapElements(last, i);
                }
            }
            swapElements(lo, last);
            // The smaller part recursively, the larger by the loop: the depth stays
            // logarithmic whatever the input. The parts are disjoint, so the result is
            // the same in either order.
            if (last - lo < hi - last) {
                sort(compare, direction, lo, last - 1);
                lo = last + 1;
            } else {
                sort(compare, direction, last + 1, hi);
                hi = last - 1;
            }
        }
    }

    // Sorts lo..hi by the element order (operator<), ascending for direction 0 and
    // descending for 1, applying every swap to the parallel `order` array too.
    void quickSort(BtArray<int>& order, int direction, int lo, int hi) {
        if (hi < 0) return;
        // Bounds outside the array are pulled in rather than read past.
        if (hi >= count) hi = count - 1;
        if (lo < 0) lo = 0;
        while (lo < hi && lo < count) {
            int mid = lo + (hi - lo) / 2;
            swapBoth(order, mid, lo);
            int last = lo;
            for (int i = lo + 1; i <= hi; ++i) {
                bool before = direction == 0 ? data[i] < data[lo] : data[lo] < data[i];
                if (before) {
                    ++last;
                    swapBoth(order, last, i);
                }
            }
            swapBoth(order, lo, last);
            // Smaller part first, as in sort: logarithmic depth, the same result.
            if (last - lo < hi - last) {
                quickSort(order, direction, lo, last - 1);
                lo = last + 1;
            } else {
                quickSort(order, direction, last + 1, hi);
                hi = last - 1;
            }
        }
    }

protected:
    void constructDefault(int from, int to) {
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            for (int i = from; i < to; ++i) ::new (static_cast<void*>(data + i)) T();
        }
    }

    void destroyRange(int from, int to) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = from; i < to; ++i) data[i].~T();
        }
    }

    void copyConstructFrom(const BtArray& other) {
        if (other.count <= 0) return;
        setCount(other.count);
        for (int i = 0; i < count; ++i) ::new (static_cast<void*>(data + i)) T(other.data[i]);
    }

    void assignFrom(const BtArray& other) {
        if (this == &other) return;
        if constexpr (!std::is_trivially_copyable_v<T>) {
            // other may lie inside one of the own elements (a tree node's children given its
            // grandchildren), which the assignment replaces or destroys: read a copy. A
            // trivially copyable element cannot hold the source.
            if (count > 0 && other.count > 0) {
                BtArray aside(other);
                assignElements(aside);
                return;
            }
            if (other.count > 0) {
                // An empty array may lie inside one of other's elements (a node's children
                // given an ancestor's children): built apart, so that other is read as it
                // stands, and taken in whole.
                BtArray built(other);
                std::swap(data, built.data);
                std::swap(count, built.count);
                std::swap(capacity, built.capacity);
                return;
            }
        }
        assignElements(other);
    }

    // Element by element into the own block while the counts allow, so that the elements
    // kept keep their addresses.
    void assignElements(const BtArray& other) {
        if (other.count == count) {
            for (int i = 0; i < count; ++i) data[i] = other.data[i];
        } else if (other.count < count) {
            setCount(other.count);
            for (int i = 0; i < count; ++i) data[i] = other.data[i];
        } else {
            // The elements both have are assigned in place, so that what they own (a handle's
            // node) stays; the rest are copied in.
            const int old = count;
            for (int i = 0; i < old; ++i) data[i] = other.data[i];
            setCount(other.count);
            for (int i = old; i < count; ++i) ::new (static_cast<void*>(data + i)) T(other.data[i]);
        }
    }

private:
    using Blocks = BtArrayBlocks<T>;

    // Gives the block back to where it came from; data and capacity are left as they are.
    void releaseBlock() noexcept {
        if constexpr (Blocks::kGeneral)
            std::free(data);
        else
            Blocks::release(data, static_cast<std::size_t>(blockRoom()) * sizeof(T));
    }

    // Moves the first `keep` elements into a block of `cap` elements. Trivially copyable
    // elements go with realloc; others are move-constructed, since they may point into
    // themselves. `need` is the count the caller requires, reported when memory runs out.
    void relocate(int cap, int need, int keep) {
        auto bytesFor = [](int n, std::size_t* out) {
            return !__builtin_mul_overflow(static_cast<std::size_t>(n), sizeof(T), out);
        };
        std::size_t bytes = 0;
        T* block = nullptr;
        for (int attempt = 0; attempt < 2 && !block; ++attempt) {
            if (attempt == 1) {
                if (cap == need) break;
                cap = need;  // the spare room may be what failed; try the exact size
            }
            if (!bytesFor(cap, &bytes)) continue;
            if constexpr (!Blocks::kGeneral) {
                block = static_cast<T*>(Blocks::allocate(bytes));
            } else if constexpr (std::is_trivially_copyable_v<T>) {
                block = static_cast<T*>(data ? std::realloc(data, bytes) : std::malloc(bytes));
            } else {
                block = static_cast<T*>(std::malloc(bytes));
            }
        }
        if (!block) BtArrayAllocationFailed(need, sizeof(T));
        if constexpr (!Blocks::kGeneral || !std::is_trivially_copyable_v<T>) {
            if (data) {
                if constexpr (std::is_trivially_copyable_v<T>) {
                    if (keep > 0)
                        std::memcpy(static_cast<void*>(block), data, static_cast<std::size_t>(keep) * sizeof(T));
                } else {
                    for (int i = 0; i < keep; ++i) {
                        ::new (static_cast<void*>(block + i)) T(std::move_if_noexcept(data[i]));
                        data[i].~T();
                    }
                }
                releaseBlock();
            }
        }
        data = block;
        capacity = cap;
    }

    void swapElements(int a, int b) {
        if (a == b) return;
        using std::swap;
        swap(data[a], data[b]);
    }

    void swapBoth(BtArray<int>& order, int a, int b) {
        swapElements(a, b);
        // An int array sorted with itself as the order array: one swap serves both.
        if (static_cast<const void*>(&order) == static_cast<const void*>(this)) return;
        if (a != b && a < order.count && b < order.count) std::swap(order.data[a], order.data[b]);
    }

    template <class Compare>
    static int callCompare(Compare& compare, const T& a, const T& b) {
        if constexpr (std::is_invocable_v<Compare&, const T&, const T&>) {
            return static_cast<int>(compare(a, b));
        } else {
            return static_cast<int>(compare(&a, &b));
        }
    }

    template <class Equal>
    void uniqueBy(Equal equal) {
        if (count < 2) return;
        int out = 1;
        for (int i = 1; i < count; ++i) {
            if (equal(data[out - 1], data[i])) continue;
            if (out != i) data[out] = std::move(data[i]);
            ++out;
        }
        setCount(out);
    }
};

// An array that default-constructs the elements it gains.
template <class T>
class BtDArray : public BtArray<T> {
public:
    BtDArray() = default;
    explicit BtDArray(int n) { setCount(n); }
    BtDArray(int n, const T& fill) : BtArray<T>(n, fill) {}
    BtDArray(const BtDArray& other) : BtArray<T>(other) {}
    BtDArray(const BtArray<T>& other) : BtArray<T>(other) {}
    ~BtDArray() override = default;

    BtDArray& operator=(const BtDArray& other) {
        this->assignFrom(other);
        return *this;
    }
    BtDArray& operator=(const BtArray<T>& other) {
        this->assignFrom(other);
        return *this;
    }

    void setCount(int n) {
        int old = this->count;
        BtArray<T>::setCount(n);
        for (int i = old; i < this->count; ++i) ::new (static_cast<void*>(this->data + i)) T();
    }

    void setCount(int n, const T& fill) { BtArray<T>::setCount(n, fill); }
};

// Integer array with element-wise arithmetic.
class BtIntArray : public BtArray<int> {
public:
    BtIntArray() = default;
    explicit BtIntArray(int n) : BtArray<int>(n) {}
    BtIntArray(int n, int start, int step);
    BtIntArray(const BtIntArray& other) = default;
    BtIntArray(const BtArray<int>& other) : BtArray<int>(other) {}
    ~BtIntArray() override = default;

    BtIntArray& operator=(const BtIntArray& other) {
        assignFrom(other);
        return *this;
    }

    // The operations wrap on overflow (two's complement), INT_MIN / -1 included, as the ramp
    // constructor does; dividing by 0 is outside their domain.
    BtIntArray& operator+=(int v);
    BtIntArray& operator-=(int v);
    BtIntArray& operator*=(int v);
    BtIntArray& operator/=(int v);

    // Element-wise with the other array; only the indexes both arrays hold take part.
    BtIntArray& operator+=(const BtArray<int>& o);
    BtIntArray& operator-=(const BtArray<int>& o);
    BtIntArray& operator*=(const BtArray<int>& o);
    BtIntArray& operator/=(const BtArray<int>& o);

    BtIntArray operator+(int v) const { return BtIntArray(*this) += v; }
    BtIntArray operator-(int v) const { return BtIntArray(*this) -= v; }
    BtIntArray operator*(int v) const { return BtIntArray(*this) *= v; }
    BtIntArray operator/(int v) const { return BtIntArray(*this) /= v; }
    BtIntArray operator+(const BtArray<int>& o) const { return BtIntArray(*this) += o; }
    BtIntArray operator-(const BtArray<int>& o) const { return BtIntArray(*this) -= o; }
    BtIntArray operator*(const BtArray<int>& o) const { return BtIntArray(*this) *= o; }
    BtIntArray operator/(const BtArray<int>& o) const { return BtIntArray(*this) /= o; }

    bool allEqual(int v) const;
    // True when each of this array's elements equals the other's element at the same
    // index; the other may be longer, and an empty array equals any. A shorter other
    // array is never equal (its missing elements cannot be compared).
    bool operator==(const BtArray<int>& o) const;
    bool operator!=(const BtArray<int>& o) const { return !(*this == o); }
};

// Float array with element-wise arithmetic; comparisons are exact.
class BtFloatArray : public BtArray<float> {
public:
    BtFloatArray() = default;
    explicit BtFloatArray(int n) : BtArray<float>(n) {}
    BtFloatArray(int n, float start, float step);
    BtFloatArray(const BtFloatArray& other) = default;
    BtFloatArray(const BtArray<float>& other) : BtArray<float>(other) {}
    ~BtFloatArray() override = default;

    BtFloatArray& operator=(const BtFloatArray& other) {
        assignFrom(other);
        return *this;
    }

    BtFloatArray& operator+=(float v);
    BtFloatArray& operator-=(float v);
    BtFloatArray& operator*=(float v);
    BtFloatArray& operator/=(float v);

    BtFloatArray& operator+=(const BtArray<float>& o);
    BtFloatArray& operator-=(const BtArray<float>& o);
    BtFloatArray& operator*=(const BtArray<float>& o);
    BtFloatArray& operator/=(const BtArray<float>& o);

    BtFloatArray operator+(float v) const { return BtFloatArray(*this) += v; }
    BtFloatArray operator-(float v) const { return BtFloatArray(*this) -= v; }
    BtFloatArray operator*(float v) const { return BtFloatArray(*this) *= v; }
    BtFloatArray operator/(float v) const { return BtFloatArray(*this) /= v; }
    BtFloatArray operator+(const BtArray<float>& o) const { return BtFloatArray(*this) += o; }
    BtFloatArray operator-(const BtArray<float>& o) const { return BtFloatArray(*this) -= o; }
    BtFloatArray operator*(const BtArray<float>& o) const { return BtFloatArray(*this) *= o; }
    BtFloatArray operator/(const BtArray<float>& o) const { return BtFloatArray(*this) /= o; }

    bool allEqual(float v) const;
    // The rule of BtIntArray::operator==, with exact float comparisons.
    bool operator==(const BtArray<float>& o) const;
    bool operator!=(const BtArray<float>& o) const { return !(*this == o); }
};
