// Files and paths over the POSIX file system.
#include "toolkit/file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/env.h"
#include "toolkit/fd_out_buffer.h"
#include "toolkit/file_replace.h"
#include "toolkit/str_util.h"
#include "toolkit/system.h"

// A null name names no file: every test below answers as for a missing one, rather than
// handing the system a null pointer.
bool BtFileExists(const char* path) {
    return path && access(path, F_OK) == 0;
}

bool BtCanRead(const char* path) {
    return path && access(path, R_OK) == 0;
}

bool BtCanWrite(const char* path) {
    return path && access(path, W_OK) == 0;
}

bool BtCanExecute(const char* path) {
    return path && access(path, X_OK) == 0;
}

FILE* BtFOpen(const char* path, const char* mode) {
    // Close-on-exec always: no program started later inherits the file.
    if (path == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    std::string withCloexec = mode ? mode : "r";
    if (withCloexec.find('e') == std::string::npos) withCloexec += 'e';
    return fopen(path, withCloexec.c_str());
}

int BtTouchFile(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return -1;
    struct utimbuf times;
    times.actime = st.st_atime;
    times.modtime = time(nullptr);
    return utime(path, &times);
}

// The file types are told by their type field, not by single bits of it: the type codes
// share bits (a socket's holds the directory bit, a regular file's one of the socket's), so
// a bit test would call sockets and block devices directories and every file a socket.
bool BtIsDirectory(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool BtIsFifo(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISFIFO(st.st_mode);
}

bool BtIsSocketFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

unsigned BtFileMode(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 ? static_cast<unsigned>(st.st_mode) : 0u;
}

bool BtIsExecutableFile(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && (st.st_mode & 0xF040) == 0x8040;
}

static BtStr nameToTest(const BtStr& path, bool tryCompressed) {
    return tryCompressed ? BtFindCompressedVariant(path.c_str()) : path;
}

bool BtFileExists(const BtStr& path, bool tryCompressed) {
    return access(nameToTest(path, tryCompressed).c_str(), F_OK) == 0;
}

bool BtFileIsReadable(const BtStr& path, bool tryCompressed) {
    return access(nameToTest(path, tryCompressed).c_str(), R_OK) == 0;
}

bool BtFileIsWritable(const BtStr& path, bool tryCompressed) {
    return access(nameToTest(path, tryCompressed).c_str(), W_OK) == 0;
}

bool BtIsAbsolutePath(const BtStr& path) {
    return !path.isNull() && path.c_str()[0] == '/';
}

bool BtCheckReadable(const char* path, BtMessageList& list) {
    // No name names no file: answered as a missing one, the name printed as empty.
    if (path == nullptr || path[0] == '\0') {
        list.addError("File does not exist.");
        BtAddError(list, "Unable to open \"%s\".", "");
        return false;
    }
    // Opened without blocking, so that a named pipe without a writer cannot hold the check.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        bool isDir = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        close(fd);
        if (!isDir) return true;
        list.addError(BtStr(path) + " is a directory.");
        return false;
    }
    if (BtFileExists(path)) {
        if (BtCanRead(path)) {
            if (!BtIsDirectory(path)) return true;
            list.addError("File is a directory.");
        } else {
            list.addError("Insufficient access to read file.  Check permissions.");
        }
        BtAddError(list, "Unable to read \"%s\".", path);
        return false;
    }
    list.addError("File does not exist.");
    BtAddError(list, "Unable to open \"%s\".", path);
    return false;
}

bool BtCheckReadable(const char* path) {
    return BtCheckReadable(path, BtGlobalMessages);
}

namespace {
// access() for writing, with its reason: 0 when the file may be written.
int writeAccessError(const char* path) {
    return access(path, W_OK) == 0 ? 0 : errno;
}

bool isPermissionError(int error) {
    return error == EACCES || error == EPERM;
}

// Names what access() found when it is not a matter of permissions (a read-only file
// system, a busy executable, ...), which the permission message would misstate.
void postSystemReason(BtMessageList& list, int error) {
    char* text = BtStrError(error);
    list.addError("%s", text);
    free(text);
}
}  // namespace

namespace {
// The directory a new file of that name goes into: the path's own when it has a "/",
// else the working directory.
BtStr parentOf(const char* path) {
    BtStr full;
    if (strchr(path, '/') != nullptr) {
        full = path;
    } else {
        char cwd[4097];
        if (getcwd(cwd, sizeof cwd) == nullptr) strcpy(cwd, ".");
        full = cwd;
        if (full.length() == 0 || full.c_str()[full.length() - 1] != '/') full.append("/");
        full.append(path);
    }
    BtStr parent = BtFileDirName(full.c_str());
    if (parent.isNull() || parent.length() == 0) parent = "/";
    return parent;
}

// May a file be created in the directory? Posts the reason when not.
bool canCreateIn(const BtStr& parent, BtMessageList& list) {
    int error = writeAccessError(parent.c_str());
    if (error == 0) return true;
    if (isPermissionError(error))
        BtAddError(list, "Insufficient access to create file in \"%s\".  Check permissions.", parent.c_str());
    else
        postSystemReason(list, error);
    return false;
}
}  // namespace

bool BtCheckWritable(const char* path, BtMessageList& list) {
    // No name can be neither written nor created (an empty one would otherwise pass as a
    // new file in the working directory).
    if (path == nullptr || path[0] == '\0') {
        BtAddError(list, "File \"%s\" is unwritable.", "");
        return false;
    }
    if (BtFileExists(path)) {
        int error = BtIsDirectory(path) ? 0 : writeAccessError(path);
        struct stat st;
        if (BtIsDirectory(path)) {
            list.addError("File is a directory.");
        } else if (error == 0) {
            // A plain file is replaced through a new file beside it, which its directory
            // must take; devices, FIFOs and linked files are written where they are.
            if (lstat(path, &st) != 0 || !S_ISREG(st.st_mode) || canCreateIn(parentOf(path), list)) return true;
        } else if (isPermissionError(error)) {
            list.addError("Insufficient access to write to existing file.  Check permissions.");
        } else {
            postSystemReason(list, error);
        }
    } else {
        BtStr parent = parentOf(path);
        if (BtFileExists(parent.c_str())) {
            if (canCreateIn(parent, list)) return true;
        } else {
            BtAddError(list, "Parent directory \"%s\" does not exist.", parent.c_str());
        }
    }
    BtAddError(list, "File \"%s\" is unwritable.", path);
    return false;
}

bool BtCheckWritable(const char* path) {
    return BtCheckWritable(path, BtGlobalMessages);
}

static bool endsWith(const char* name, size_t n, const char* suffix) {
    size_t k = strlen(suffix);
    return n >= k && memcmp(name + n - k, suffix, k) == 0;
}

bool BtCompressionType(const char* name, BtStr* type) {
    if (name == nullptr) return false;
    size_t n = strlen(name);
    const char* found = nullptr;
    if (n > 2 && endsWith(name, n, ".Z"))
        found = "Z";
    else if (n > 3 && endsWith(name, n, ".gz"))
        found = "gz";
    else if (n > 5 && endsWith(name, n, ".jpeg"))
        found = "jpeg";
    if (found == nullptr) return false;
    if (type) *type = found;
    return true;
}

BtStr BtStripCompressionSuffix(const char* name, BtStr* suffix) {
    if (name == nullptr) return BtStr();
    size_t n = strlen(name);
    if (n < 3) return BtStr(name);
    // The result is taken before the suffix output is set: the name may be its text.
    if (endsWith(name, n, ".gz")) {
        BtStr stripped(name, static_cast<int>(n - 3));
        if (suffix) *suffix = ".gz";
        return stripped;
    }
    if (endsWith(name, n, ".Z")) {
        BtStr stripped(name, static_cast<int>(n - 2));
        if (suffix) *suffix = ".Z";
        return stripped;
    }
    BtStr whole(name);
    if (suffix) suffix->setNull();
    return whole;
}

BtStr BtFindCompressedVariant(const char* name) {
    // An absent or empty name names no file: its "variants" would be the files ".gz" and
    // ".Z", which are no compressed form of it.
    if (name == nullptr || name[0] == '\0') return BtStr(name);
    if (BtFileExists(name)) return BtStr(name);
    BtStr gz = BtStr(name) + ".gz";
    if (BtFileExists(gz.c_str())) return gz;
    BtStr z = BtStr(name) + ".Z";
    if (BtFileExists(z.c_str())) return z;
    return BtStr(name);
}

// Length of the path without one trailing "/" (or, when the last character is not "/",
// one trailing backslash).
static size_t withoutTrailingSeparator(const char* path, size_t n) {
    if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) return n - 1;
    return n;
}

// Index of the last "/" in the first n characters, or of the last backslash when there
// is no "/"; -1 when there is neither.
static long lastSeparator(const char* path, size_t n) {
    for (size_t i = n; i > 0; --i)
        if (path[i - 1] == '/') return static_cast<long>(i - 1);
    for (size_t i = n; i > 0; --i)
        if (path[i - 1] == '\\') return static_cast<long>(i - 1);
    return -1;
}

BtStr BtFileBaseName(const char* path) {
    if (path == nullptr || path[0] == '\0') return BtStr();
    size_t n = withoutTrailingSeparator(path, strlen(path));
    long sep = lastSeparator(path, n);
    if (sep < 0) return BtStr(path);
    return BtStr(path + sep + 1, static_cast<int>(n - sep - 1));
}

BtStr BtFileDirName(const char* path) {
    if (path == nullptr || path[0] == '\0' || strcmp(path, "/") == 0) return BtStr();
    size_t n = withoutTrailingSeparator(path, strlen(path));
    long sep = lastSeparator(path, n);
    if (sep < 0) return BtStr();
    if (sep == 0) return BtStr("/");
    return BtStr(path, static_cast<int>(sep));
}

void BtSplitPath(const char* path, BtStr* dir, BtStr* base, BtStr* ext) {
    // The pieces are all taken before any output is set: the path may be the text of one
    // of the outputs.
    BtStr directory, baseName, extension;
    if (path != nullptr) {
        directory = BtFileDirName(path);
        BtStr rest(path);
        if (!directory.isNull()) rest.removeFirst(directory.c_str());
        if (rest.length() > 0 && rest.c_str()[0] == '/') rest.erase(0, 1);
        int dot;
        if (rest.findLast('.', &dot)) {
            baseName = rest.left(dot);
            extension = rest.mid(dot + 1);
        } else if (rest.length() > 0) {
            baseName = rest;
        }
    }
    if (dir) *dir = directory;
    if (base) *base = baseName;
    if (ext) *ext = extension;
}

namespace {

// The absolute, normalised name; with throughLinks a ".." that climbs out of a symbolic
// link climbs from the link's target, where the system goes, rather than dropping the link.
BtStr absolutePath(const char* path, const char* baseDir, bool throughLinks) {
    if (path == nullptr) return BtStr();
    BtStr candidate;
    if (path[0] == '/') {
        candidate = path;
    } else {
        // A relative base is itself taken from the working directory: rooting it at "/"
        // would name another file.
        if (baseDir == nullptr || baseDir[0] != '/') {
            candidate = BtGetCurrentDir();
            candidate.append("/");
        }
        if (baseDir != nullptr) candidate.append(baseDir);
        candidate.append("/");
        candidate.append(path);
    }
    // Purely textual: "." drops out, ".." removes the component before it, empty
    // components (doubled separators) vanish. Only "/" separates here: a backslash is a
    // character of a name like any other (the last one's included), since dropping it
    // would name another file.
    std::vector<std::pair<const char*, size_t>> parts;
    std::list<std::string> resolved;  // link targets the parts point into (stable addresses)
    const char* p = candidate.c_str();
    while (*p) {
        while (*p == '/') ++p;
        const char* start = p;
        while (*p && *p != '/') ++p;
        size_t n = static_cast<size_t>(p - start);
        if (n == 0 || (n == 1 && start[0] == '.')) continue;
        if (n == 2 && start[0] == '.' && start[1] == '.') {
            if (parts.empty()) return BtStr();
            if (throughLinks) {
                std::string sofar;
                for (const auto& part : parts) (sofar += '/').append(part.first, part.second);
                struct stat st;
                if (lstat(sofar.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                    // The target's own name, every link on it followed; a link that leads
                    // nowhere is climbed as text, as there is no folder to climb from.
                    char* reached = realpath(sofar.c_str(), nullptr);
                    if (reached) {
                        resolved.emplace_back(reached);
                        std::free(reached);
                        parts.clear();
                        const char* r = resolved.back().c_str();
                        while (*r) {
                            while (*r == '/') ++r;
                            const char* b = r;
                            while (*r && *r != '/') ++r;
                            if (r > b) parts.emplace_back(b, static_cast<size_t>(r - b));
                        }
                        if (parts.empty()) return BtStr();  // the link reached "/": nothing above it
                    }
                }
            }
            parts.pop_back();
            continue;
        }
        parts.emplace_back(start, n);
    }
    if (parts.empty()) return BtStr("/");
    std::string result;
    for (const auto& part : parts) {
        result += '/';
        result.append(part.first, part.second);
    }
    return BtStr(result.c_str());
}

}  // namespace

BtStr BtAbsolutePath(const char* path, const char* baseDir) {
    return absolutePath(path, baseDir, false);
}

BtStr BtReachedPath(const char* path, const char* baseDir) {
    return absolutePath(path, baseDir, true);
}

bool BtMakeDirectory(const BtStr& pathGiven, BtStr* reason) {
    // A copy (it shares the text): the reason output may be the path itself.
    const BtStr path = pathGiven;
    if (BtFileExists(path.c_str())) {
        if (BtIsDirectory(path.c_str())) return true;
        if (reason) *reason = path + " already exists, but is not a directory.";
        return false;
    }
    BtStr parent = BtFileDirName(path.c_str());
    if (!(parent.isNull() || parent.length() == 0 || BtMakeDirectory(parent, reason))) return false;
    if (mkdir(path.c_str(), 0777) != 0 && reason) {
        int error = errno;
        if (error == EACCES) {
            *reason = parent + " is not writable.";
        } else if (error == EEXIST) {
            *reason = path + " already exists.";
        } else {
            char* text = BtStrError(error);
            *reason = path + " " + text;
            free(text);
        }
    }
    return BtIsDirectory(path.c_str());
}

bool BtRemoveFile(const char* path) {
    return path && unlink(path) == 0;
}

bool BtRemoveDir(const BtStr& path) {
    return rmdir(path.c_str()) == 0;
}

bool BtChangeDir(const BtStr& path) {
    return chdir(path.c_str()) == 0;
}

BtStr BtGetCurrentDir() {
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr || cwd[0] != '/') {
        free(cwd);
        fprintf(stderr, "Could not get absolute path of current working directory.\n");
        exit(1);
    }
    BtStr result(cwd);
    free(cwd);
    return result;
}

bool BtCopyFile(const char* source, const char* target, BtMessageList& list) {
    int in = open(source, O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        list.addError(BtStr("Couldn't open ") + source);
        return false;
    }
    // The bytes go over unchanged, whatever either name ends in: no compressing stream
    // between them. The copy replaces the target only when complete; an existing target
    // keeps its permissions and a new one gets 0644 (less what the umask takes away).
    // The replacement's own reasons stay private: the copy's texts say it.
    BtMessageList reasons;
    BtReplacedFile out;
    if (!out.open(target, reasons, 0644)) {
        list.addError(BtStr("Couldn't create ") + target);
        close(in);
        return false;
    }
    BtFdOutBuffer buffer;
    buffer.attach(out.fd());
    bool ok = true;
    std::vector<char> block(65536);
    ssize_t got;
    while (ok && (got = read(in, block.data(), block.size())) != 0) {
        if (got < 0) {
            if (errno == EINTR) continue;
            list.addError(BtStr("Error reading from ") + source + ".");
            ok = false;
            break;
        }
        if (buffer.sputn(block.data(), got) != got || !buffer.flushAll()) {
            list.addError(BtStr("Error writing to ") + target + ".");
            ok = false;
        }
    }
    close(in);
    buffer.detach();
    if (!ok) {
        out.discard();
        return false;
    }
    if (!out.commit(reasons)) {
        list.addError(BtStr("Error writing to ") + target + ".");
        return false;
    }
    return true;
}

BtStr BtExecutablePath() {
    const char* link = "/proc/self/exe";
    std::vector<char> buffer(10, '\0');
    for (;;) {
        ssize_t n = readlink(link, buffer.data(), buffer.size());
        if (n < 0) {
            fprintf(stderr, "Unable to read link %s\n", link);
            return BtStr();
        }
        if (static_cast<size_t>(n) < buffer.size()) return BtStr(buffer.data(), static_cast<int>(n));
        buffer.assign(buffer.size() * 2, '\0');
    }
}

BtStr BtFindInPath(const BtStr& name) {
    BtStr rest = BtGetEnvStr("PATH");
    while (!rest.isNull() && rest.length() > 0) {
        BtStr entry = rest.cutToken(":");
        if (entry.isNull()) break;
        BtStr candidate = entry + "/" + name;
        if (BtFileExists(candidate.c_str()) && BtIsExecutableFile(candidate.c_str())) return candidate;
    }
    return BtStr();
}

time_t BtFileModTime(const char* path, bool tryCompressed) {
    if (path == nullptr) return 0;
    BtStr name = tryCompressed ? BtFindCompressedVariant(path) : BtStr(path);
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return 0;
    close(fd);
    struct stat st;
    if (stat(name.c_str(), &st) != 0) return 0;
    return st.st_mtime;
}

time_t BtPath::update(bool tryCompressed) {
    mtime = name.isNull() ? 0 : BtFileModTime(name.c_str(), tryCompressed);
    return mtime;
}

bool BtPath::hasChanged(bool tryCompressed) const {
    if (name.isNull()) return false;
    return BtFileModTime(name.c_str(), tryCompressed) != mtime;
}
