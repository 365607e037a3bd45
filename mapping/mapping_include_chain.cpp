// The include chain of mapping files.
#include "mapping/mapping_include_chain.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "mapping/mapping_file.h"
#include "toolkit/file.h"
#include "toolkit/message_list.h"

namespace {

// A file as the chain knows it: device and inode when the file (or its compressed
// variant) exists, else the name as written.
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

FileIdentity identify(const char* path) {
    FileIdentity id;
    id.path = path;
    struct stat st;
    if (stat(path, &st) != 0) {
        BtStr variant = BtFindCompressedVariant(path);
        if (variant.isNull() || stat(variant.c_str(), &st) != 0) return id;
    }
    id.onDisk = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    return id;
}

std::vector<FileIdentity>& chain() {
    static std::vector<FileIdentity> files;
    return files;
}

}  // namespace

BaMappingIncludeChain::Entry::~Entry() {
    if (m_entered && !chain().empty()) chain().pop_back();
}

bool BaMappingIncludeChain::Entry::enter(const char* path) {
    if (m_entered || !path) return true;
    std::vector<FileIdentity>& files = chain();
    if (static_cast<int>(files.size()) >= BaMaxMappingIncludeDepth) {
        BtError("Included mappings are nested more than %d deep at '%s'.", BaMaxMappingIncludeDepth, path);
        return false;
    }
    FileIdentity id = identify(path);
    for (const FileIdentity& f : files) {
        if (f == id) {
            BtError("The mapping '%s' includes itself.", path);
            return false;
        }
    }
    files.push_back(std::move(id));
    m_entered = true;
    return true;
}

int BaMappingIncludeChain::depth() { return static_cast<int>(chain().size()); }
