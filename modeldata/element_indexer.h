// Element indexers: where an element stands in one of the model data's element vectors, kept
// up to date while elements are removed, and the removal step that uses them.
#pragma once

#include <map>
#include <vector>

// The interface through which a removal learns an element's position and reports the moves
// it makes. It never owns the vector or its elements.
template <class T>
class BaElementIndexer {
public:
    std::vector<T*>* elements = nullptr;  // the model's vector of that kind; not owned

    BaElementIndexer() = default;
    explicit BaElementIndexer(std::vector<T*>* v) : elements(v) {}
    BaElementIndexer(const BaElementIndexer&) = default;
    BaElementIndexer& operator=(const BaElementIndexer&) = default;
    virtual ~BaElementIndexer() = default;

    // The element's position, or -1.
    virtual int indexOf(const T* element) = 0;
    // The element is about to leave the vector.
    virtual void remove(const T* element) = 0;
    // The element now stands at `index`.
    virtual void setIndex(const T* element, int index) = 0;
};

// The default indexer: searches the vector from the front, remembers nothing.
template <class T>
class BaElementSearchIndexer : public BaElementIndexer<T> {
public:
    BaElementSearchIndexer() = default;
    explicit BaElementSearchIndexer(std::vector<T*>* v) : BaElementIndexer<T>(v) {}

    int indexOf(const T* element) override {
        if (!this->elements) return -1;
        const std::vector<T*>& v = *this->elements;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == element) return static_cast<int>(i);
        return -1;
    }
    void remove(const T*) override {}
    void setIndex(const T*, int) override {}
};

// The indexer for batches of removals: a map from element to position, built once over
// the vector, makes each removal constant time instead of a search of the vector.
// Empty, it answers -1 for everything until the caller tells it each element's position
// with setIndex.
template <class T>
class BaElementMapIndexer : public BaElementIndexer<T> {
public:
    // Element to position, in pointer order; a look-up costs log n, so a batch of removals
    // stays n log n.
    std::map<const T*, int> index;

    BaElementMapIndexer() = default;
    explicit BaElementMapIndexer(std::vector<T*>* v) : BaElementIndexer<T>(v) {
        if (!v) return;
        for (size_t i = 0; i < v->size(); ++i)
            if ((*v)[i]) index.emplace((*v)[i], static_cast<int>(i));
    }

    int indexOf(const T* element) override {
        auto it = index.find(element);
        return it == index.end() ? -1 : it->second;
    }
    void remove(const T* element) override { index.erase(element); }
    void setIndex(const T* element, int position) override { index[element] = position; }
};

// Takes `element` out of `elements` (the last element moves into its place, order is not
// kept) and deletes it. The indexer gives the position and is told of the move. A position
// that does not hold the element (an indexer out of step) is looked up again by search, so
// that no pointer to the deleted element stays behind; an element the vector does not hold
// leaves the vector unchanged.
template <class T>
void BaRemoveElement(std::vector<T*>& elements, T* element, BaElementIndexer<T>& indexer) {
    const int n = static_cast<int>(elements.size());
    int k = indexer.indexOf(element);
    indexer.remove(element);
    if (k < 0 || k >= n || elements[static_cast<size_t>(k)] != element) {
        k = -1;
        for (int i = 0; i < n; ++i)
            if (elements[static_cast<size_t>(i)] == element) {
                k = i;
                break;
            }
    }
    if (k >= 0) {
        if (k < n - 1) {
            T* last = elements[static_cast<size_t>(n - 1)];
            elements[static_cast<size_t>(k)] = last;
            indexer.setIndex(last, k);
        }
        elements.pop_back();
    }
    delete element;
}
