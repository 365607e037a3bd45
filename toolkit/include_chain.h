// BtIncludeChain: the files being read through includes, innermost last, so that a file
// that includes itself (directly or through others) and nesting beyond a bound end with an
// error instead of reading without end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class BtIncludeChain {
public:
    // `kind` and `kinds` name what the files hold in the messages: "The <kind> '<path>'
    // includes itself." and "Included <kinds> are nested more than <maxDepth> deep at
    // '<path>'.".
    BtIncludeChain(const char* kind, const char* kinds, int maxDepth)
        : m_kind(kind), m_kinds(kinds), m_maxDepth(maxDepth) {}
    BtIncludeChain(const BtIncludeChain&) = delete;
    BtIncludeChain& operator=(const BtIncludeChain&) = delete;

    // Holds one file in the chain for its lifetime.
    class Entry {
    public:
        explicit Entry(BtIncludeChain& chain) : m_chain(chain) {}
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // Puts the file in the chain; false, with the error posted on the global list, when
        // the chain holds it already (by device and inode, or by name for a file that does
        // not exist) or is full.
        bool enter(const char* path);

    private:
        BtIncludeChain& m_chain;
        bool m_entered = false;
    };

    // Bounds the files entered from the moment the chain was last empty, so that includes
    // that fan out (each file naming the next several times, no cycle) end with "Included
    // <kinds> load more than <maxLoaded> <items> at '<path>'." instead of running for hours.
    void setLoadLimit(int maxLoaded, const char* items) {
        m_maxLoaded = maxLoaded;
        m_items = items;
    }

    int depth() const { return static_cast<int>(m_files.size()); }
    int maxDepth() const { return m_maxDepth; }

private:
    // A file as the chain knows it: device and inode when the file (or its compressed
    // variant) exists, else the path as written.
    struct FileIdentity {
        bool onDisk = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::string path;

        bool operator==(const FileIdentity& o) const {
            if (onDisk != o.onDisk) return false;
            return onDisk ? (device == o.device && inode == o.inode) : path == o.path;
        }
    };
    static FileIdentity identify(const char* path);

    const char* m_kind;
    const char* m_kinds;
    int m_maxDepth;
    int m_maxLoaded = 0;  // 0: no bound
    const char* m_items = "";
    int m_loaded = 0;
    std::vector<FileIdentity> m_files;
};
