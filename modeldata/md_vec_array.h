// BaMDVecArray<T>: the growable pool array of the per-body vertex-set builder, in its own
// storage (data, capacity, count), growing from 1024 by doubling.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

#include "toolkit/array.h"

template <class T>
class BaMDVecArray {
public:
    T* data = nullptr;
    int capacity = 0;
    int count = 0;

    BaMDVecArray() = default;
    BaMDVecArray(const BaMDVecArray& other) { appendAll(other); }
    BaMDVecArray& operator=(const BaMDVecArray& other) {
        if (this != &other) {
            clear();
            appendAll(other);
        }
        return *this;
    }
    ~BaMDVecArray() { clear(); }

    T& operator[](int i) { return data[i]; }
    const T& operator[](int i) const { return data[i]; }

    void append(const T& value) { append(1, value); }

    // Appends n copies of value (value may live in this array).
    void append(int n, const T& value) {
        if (n <= 0) return;
        if (static_cast<long long>(count) + n > capacity) {
            T copy(value);
            reserve(static_cast<long long>(count) + n);
            construct(n, copy);
            return;
        }
        construct(n, value);
    }

    // Destroys the elements from the last to the first and frees the storage.
    void clear() {
        while (count > 0) data[--count].~T();
        std::free(data);
        data = nullptr;
        capacity = 0;
    }

private:
    void construct(int n, const T& value) {
        for (int i = 0; i < n; ++i) ::new (static_cast<void*>(data + count + i)) T(value);
        count += n;
    }

    void appendAll(const BaMDVecArray& other) {
        if (other.count == 0) return;
        reserve(other.count);
        for (int i = 0; i < other.count; ++i) ::new (static_cast<void*>(data + i)) T(other.data[i]);
        count = other.count;
    }

    // Capacity 0 becomes 1024; then doubling until `need` fits.
    void reserve(long long need) {
        if (need <= capacity) return;
        if (need > 0x7fffffff) BtArrayAllocationFailed(0x7fffffff, sizeof(T));
        long long cap = capacity == 0 ? 1024 : capacity;
        while (cap < need) cap *= 2;
        if (cap > 0x7fffffff) cap = 0x7fffffff;
        std::size_t bytes = 0;
        if (__builtin_mul_overflow(static_cast<std::size_t>(cap), sizeof(T), &bytes))
            BtArrayAllocationFailed(static_cast<int>(cap), sizeof(T));
        T* block = static_cast<T*>(std::malloc(bytes));
        if (!block) BtArrayAllocationFailed(static_cast<int>(cap), sizeof(T));
        for (int i = 0; i < count; ++i) {
            ::new (static_cast<void*>(block + i)) T(std::move_if_noexcept(data[i]));
            data[i].~T();
        }
        std::free(data);
        data = block;
        capacity = static_cast<int>(cap);
    }
};
