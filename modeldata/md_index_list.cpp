// Offsetting the entries of an index-list element.
#include "modeldata/md_index_list.h"

BtDArray<int> BaMDOffsetIndices(const BaMDIndexView<int>& view, int n) {
    BtDArray<int> out;
    if (view.count <= 0 || !view.data) return out;
    out.BtArray<int>::setCount(view.count);
    for (int i = 0; i < view.count; ++i) out.data[i] = BaMDAddIndex(view.data[i], n);
    return out;
}
