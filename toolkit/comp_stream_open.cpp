// Opening the compressed file streams judged by their own messages.
#include "toolkit/comp_stream_open.h"

#include <vector>

namespace {

// The open is made on a list of its own, whose messages then go to `list`, oldest first.
template <class Stream>
void openOwn(Stream& stream, const char* path, BtMessageList& list) {
    BtMessageList own;
    stream.open(path, own);
    std::vector<const BtMessage*> posted;
    for (const BtMessage* m = own.head(); m; m = m->older()) posted.push_back(m);
    for (auto m = posted.rbegin(); m != posted.rend(); ++m) list.push((*m)->isWarning(), (*m)->text());
}

}  // namespace

void BtOpenOwn(BtCompIFStream& in, const char* path, BtMessageList& list) {
    openOwn(in, path, list);
}

void BtOpenOwn(BtCompOFStream& out, const char* path, BtMessageList& list) {
    openOwn(out, path, list);
}
