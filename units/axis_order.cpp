/*
 * Turns a three-letter axis order into axis numbers 1 to 3 and writes such numbers back as
 * letters. The parser posts each error on the global list and then returns an empty array; the
 * writer skips any entry it cannot name.
 */
#include "units/axis_order.h"

#include <cstring>
#include <ostream>

#include "toolkit/message_list.h"

BtArray<int> BaASFParseAxisOrder(const char* text, const char* what) {
    BtArray<int> order;
    if (!text || std::strlen(text) != 3) {
        BtError("Invalid value for %s.", what);
        return order;
    }
    int axes[3];
    // Indexed by axis number, so slot 0 is never used.
    bool seen[4] = {false, false, false, false};
    for (int i = 0; i < 3; ++i) {
        int axis;
        switch (text[i]) {
            case 'x':
            case 'X':
                axis = 1;
                break;
            case 'y':
            case 'Y':
                axis = 2;
                break;
            case 'z':
            case 'Z':
                axis = 3;
                break;
            default:
                BtError("Invalid axis specification.");
                return order;
        }
        if (seen[axis]) {
            BtError("Duplicate %c axis specified in value for %s.", "xyz"[axis - 1], what);
            return order;
        }
        seen[axis] = true;
        axes[i] = axis;
    }
    // The array is filled only after all three letters pass, so every failure returns it empty;
    // "zxy" gives 3, 1, 2.
    order.setCount(3);
    for (int i = 0; i < 3; ++i) order.data[i] = axes[i];
    return order;
}

void BaASFWriteAxisOrder(std::ostream& out, const BtArray<int>& order) {
    for (int i = 0; i < 3 && i < order.count; ++i) {
        int axis = order.data[i];
        if (axis >= 1 && axis <= 3) out << "xyz"[axis - 1];
    }
}
