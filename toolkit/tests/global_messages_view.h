// Views of the global message list for tests that check what an operation left on it.
#pragma once

#include <string>
#include <vector>

#include "toolkit/message_list.h"

namespace msgview {

// The global list, newest first, as "E:text" / "W:text".
inline std::vector<std::string> GlobalList() {
    std::vector<std::string> out;
    for (const BtMessage* m = BtGlobalMessages.head(); m; m = m->older())
        out.push_back(std::string(m->isError() ? "E:" : "W:") + m->text().c_str());
    return out;
}

// The message `n` places below the newest one, or null.
inline const BtMessage* MessageAt(int n) {
    const BtMessage* m = BtGlobalMessages.head();
    for (; m && n > 0; --n) m = m->older();
    return m;
}

}  // namespace msgview
