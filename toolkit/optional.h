// BtOptional<T>: a value with a flag that says whether it is set. The value is always
// constructed, so storage() stays readable while unset.
#pragma once

template <class T>
struct BtOptional {
    T value{};
    int isNull = 1;  // 1 while no value is set

    BtOptional() = default;
    BtOptional(const T& v) : value(v), isNull(0) {}
    BtOptional(const BtOptional& other) {
        if (!other.isNull) {
            value = other.value;
            isNull = 0;
        }
    }
    ~BtOptional() { setNull(); }

    BtOptional& operator=(const BtOptional& other) {
        if (this == &other) return *this;
        isNull = 1;
        if (!other.isNull) {
            value = other.value;
            isNull = 0;
        }
        return *this;
    }
    BtOptional& operator=(const T& v) {
        set(v);
        return *this;
    }

    void set(const T& v) {
        value = v;
        isNull = 0;
    }
    void setNull() { isNull = 1; }

    bool isSet() const { return isNull == 0; }
    bool isUnset() const { return isNull != 0; }

    // Only meaningful while set.
    const T& get() const { return value; }
    T& get() { return value; }

    T* storage() { return &value; }
    const T* storage() const { return &value; }

    // An unset optional differs from every value.
    bool operator==(const T& v) const { return !isNull && value == v; }
    bool operator!=(const T& v) const { return !(*this == v); }
};
