// BtIncludeChain: entering and leaving files, recognised by device and inode.
#include "toolkit/include_chain.h"

#include <sys/stat.h>

#include "toolkit/file.h"
#include "toolkit/message_list.h"

BtIncludeChain::FileIdentity BtIncludeChain::identify(const char* path) {
    FileIdentity id;
    id.path = path;
    struct stat st;
    // A missing path falls back to its compressed variant, so either name identifies the same
    // file; when neither exists the identity keeps only the path.
    if (stat(path, &st) != 0) {
        BtStr variant = BtFindCompressedVariant(path);
        if (variant.isNull() || stat(variant.c_str(), &st) != 0) return id;
    }
    id.onDisk = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

BtIncludeChain::Entry::~Entry() {
    // Pops the newest file, which is this entry's own only when entries end innermost first.
    if (m_entered && !m_chain.m_files.empty()) m_chain.m_files.pop_back();
}

bool BtIncludeChain::Entry::enter(const char* path) {
    // An entry already entered, or a null path, succeeds without change.
    if (m_entered || !path) return true;
    std::vector<FileIdentity>& files = m_chain.m_files;
    // The load count restarts at each outermost file, when the chain is empty.
    if (files.empty()) m_chain.m_loaded = 0;
    // The count includes the outermost file, hence the + 1: with maxLoaded 3, the fifth file
    // entered fails.
    if (m_chain.m_maxLoaded > 0 && ++m_chain.m_loaded > m_chain.m_maxLoaded + 1) {
        BtError("Included %s load more than %d %s at '%s'.", m_chain.m_kinds, m_chain.m_maxLoaded, m_chain.m_items,
                path);
        return false;
    }
    if (m_chain.depth() >= m_chain.m_maxDepth) {
        BtError("Included %s are nested more than %d deep at '%s'.", m_chain.m_kinds, m_chain.m_maxDepth, path);
        return false;
    }
    FileIdentity id = identify(path);
    for (const FileIdentity& f : files) {
        if (f == id) {
            BtError("The %s '%s' includes itself.", m_chain.m_kind, path);
            return false;
        }
    }
    files.push_back(std::move(id));
    m_entered = true;
    return true;
}
