// BtWrapperPtr: a small view object (two pointers, say) held by value and reached with
// pointer syntax, so that tables of views read like tables of pointers.
#pragma once

template <class T>
class BtWrapperPtr {
public:
    BtWrapperPtr() = default;
    BtWrapperPtr(const T& value) : m_value(value) {}

    T* operator->() { return &m_value; }
    const T* operator->() const { return &m_value; }
    T& operator*() { return m_value; }
    const T& operator*() const { return m_value; }
    // Empty as the view says (its own isNull).
    bool isNull() const { return m_value.isNull(); }
    explicit operator bool() const { return !m_value.isNull(); }

private:
    T m_value{};
};
