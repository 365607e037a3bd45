// The chain of mapping files being loaded through includes, which refuses a file that
// includes itself (directly or through others) and nesting beyond the bound.
#pragma once

class BaMappingIncludeChain {
public:
    // One link, held while its file is loaded; leaving the scope removes it.
    class Entry {
    public:
        Entry() = default;
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        // Adds the file; false, with the error posted, when the chain already holds it (by
        // device and inode, or by name for a file that does not exist) or is full.
        bool enter(const char* path);

    private:
        bool m_entered = false;
    };

    static int depth();
};
