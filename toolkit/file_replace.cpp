// Replacing a file through a temporary file beside it.
#include "toolkit/file_replace.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "toolkit/comp_stream.h"
#include "toolkit/file.h"

struct BtFileReplacer::Impl {
    BtMessageList* list = nullptr;
    bool compressed = false;
    BtCompOFStream compOut;  // compressed names: it keeps its own temporary file
    std::ofstream plainOut;
    std::string temp;        // plain names: the temporary file beside the target
    std::ostream* out = nullptr;
};

namespace {
std::ostream& failedStream() {
    static std::ofstream none;
    none.setstate(std::ios_base::badbit);
    return none;
}
}  // namespace

BtFileReplacer::BtFileReplacer() = default;

BtFileReplacer::~BtFileReplacer() { discard(); }

bool BtFileReplacer::isOpen() const { return m_impl && m_impl->out; }

std::ostream& BtFileReplacer::stream() { return isOpen() ? *m_impl->out : failedStream(); }

bool BtFileReplacer::open(const char* target, BtMessageList& list) {
    discard();
    m_target = BtStr(target);
    m_impl = std::make_unique<Impl>();
    m_impl->list = &list;
    BtStr type;
    if (BtCompressionType(target, &type)) {
        m_impl->compressed = true;
        m_impl->compOut.open(target, list);
        if (!m_impl->compOut.is_open() || m_impl->compOut.fail()) {
            m_impl.reset();
            return false;
        }
        m_impl->out = &m_impl->compOut;
        return true;
    }
    BtStr dir = BtFileDirName(target);
    std::string templ = std::string(dir.isNull() || dir.length() == 0 ? "." : dir.c_str()) + "/.vtmp.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        list.addError("Unable to open \"%s\".", target);
        m_impl.reset();
        return false;
    }
    struct stat st;
    mode_t mode = 0666;
    if (stat(target, &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(022);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(fd, mode);
    close(fd);
    m_impl->temp = name.data();
    m_impl->plainOut.open(m_impl->temp, std::ios_base::out | std::ios_base::trunc | std::ios_base::binary);
    if (!m_impl->plainOut.is_open()) {
        unlink(m_impl->temp.c_str());
        list.addError("Unable to open \"%s\".", target);
        m_impl.reset();
        return false;
    }
    m_impl->out = &m_impl->plainOut;
    return true;
}

bool BtFileReplacer::commit() {
    if (!isOpen()) return false;
    Impl& impl = *m_impl;
    bool ok;
    if (impl.compressed) {
        bool streamOk = !impl.compOut.fail();
        ok = impl.compOut.close() && streamOk;
        if (!streamOk) impl.list->addError("Unable to write \"%s\".", m_target.c_str());
    } else {
        impl.plainOut.flush();
        ok = !impl.plainOut.fail();
        impl.plainOut.close();
        ok = ok && !impl.plainOut.fail();
        if (ok && std::rename(impl.temp.c_str(), m_target.c_str()) != 0) ok = false;
        if (!ok) {
            unlink(impl.temp.c_str());
            impl.list->addError("Unable to write \"%s\".", m_target.c_str());
        }
    }
    m_impl.reset();
    return ok;
}

void BtFileReplacer::discard() {
    if (!m_impl) return;
    if (m_impl->compressed) {
        m_impl->compOut.abandon();
    } else if (!m_impl->temp.empty()) {
        m_impl->plainOut.close();
        unlink(m_impl->temp.c_str());
    }
    m_impl.reset();
}
