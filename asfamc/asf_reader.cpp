// Reading ASF skeleton text.
#include "asfamc/asf_reader.h"

#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>

#include "asfamc/asf_dof_names.h"
#include "asfamc/asf_unit_readers.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/env.h"
#include "toolkit/message_list.h"
#include "toolkit/token_reader.h"

namespace {

using Kind = BaASFTokenKind;

// Compares case-insensitively with strcasecmp, so ":VERSION" and ":Version" both match ":version".
bool is(const char* token, const char* word) {
    return strcasecmp(token, word) == 0;
}

// The working directory; false with an error when it cannot be found (the process goes on).
bool currentDir(BtStr* dir) {
    // getcwd with a null buffer and size 0 allocates the buffer that free releases below; a result
    // that does not start with '/' counts as a failure too.
    char* cwd = getcwd(nullptr, 0);
    bool ok = cwd && cwd[0] == '/';
    if (ok) *dir = cwd;
    free(cwd);
    if (!ok) BtError("Could not get absolute path of current working directory.");
    return ok;
}

// A skin path as read: variables expanded, made absolute, its time read. False with an
// error when no absolute path results.
bool skinPath(const BtStr& text, const BtStr& baseDir, BtPath* path) {
    // The working directory is looked up only when the expanded text is relative and no base
    // directory was given.
    BtStr expanded = BtExpandEnv(text);
    BtStr base = baseDir;
    if (!BtIsAbsolutePath(expanded) && base.isNull() && !currentDir(&base)) return false;
    path->name = BtReachedPath(expanded.c_str(), base.c_str());
    if (path->name.isNull()) {
        BtError("Invalid path '%s'.", text.c_str());
        return false;
    }
    path->update(true);
    return true;
}

}  // namespace

// Reads exactly three tokens, ":version", a number and the section end, and keeps the number in
// the tokenizer's version member, which the hierarchy reader later checks to choose its message.
bool BaASFTokenizer::readVersion(float* out) {
    char buf[kBufferSize];
    // A text saved with a byte-order mark (an editor's UTF-8 one) starts with it: no part
    // of the text.
    if (line == 1 && atLineStart && peek() == 0xEF) {
        get();
        if (peek() == 0xBB) {
            get();
            if (peek() == 0xBF) get();
        }
    }
    // Blank lines before the keyword are skipped.
    readTokenSkipLineEnds(buf, sizeof buf);
    if (atEnd()) {
        // A tokenizer that already failed has posted its own error, so no second message is added.
        if (!failed()) BtError("Unexpected end of file.");
        return false;
    }
    if (m_kind != Kind::Word || !is(buf, ":version")) {
        BtError("Does not contain the ':version' keyword.");
        BtError("Does not contain ASF data.");
        return false;
    }
    readTokenSkipLineEnds(buf, sizeof buf);
    if (atEnd()) {
        if (!failed()) BtError("Unexpected end of file.");
        return false;
    }
    // BaASFParseFloat reports a bad number only as an error on the global list, so the watch is
    // how the failure is seen.
    BaMDErrorWatch watch;
    float v = BaASFParseFloat(buf, BtGlobalMessages);
    if (watch.posted()) {
        BtError("Invalid value \"%s\" for :version.", shown(buf));
        prefixError(0);
        return false;
    }
    // Anything after the number other than a section end is refused, so ":version 1.1 extra"
    // fails.
    Kind k = readTokenSkipLineEnds(buf, sizeof buf);
    if (atEnd()) {
        if (!failed()) BtError("Unexpected end of file.");
        return false;
    }
    if (k != Kind::SectionEnd) {
        BtError("Unexpected value for :version section.");
        return false;
    }
    // The member is set even when out is null, and only on success.
    if (out) *out = v;
    version = v;
    return true;
}

// Uses a fresh tokenizer, so only the version section is consumed from the stream.
bool BaASFReadVersion(std::istream& in, float* version) {
    BaASFTokenizer tok(in);
    return tok.readVersion(version);
}

bool BaASFReadFileVersion(const char* path, float* version) {
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    // An open failure may show only as an error posted during BtOpenOwn, so both the stream state
    // and the watch are checked.
    if (in.fail() || watch.posted()) {
        BtError("Unable to open '%s'.", path);
        return false;
    }
    float v = 0;
    bool ok = BaASFReadVersion(in, &v);
    if (watch.posted()) {
        BtError("Unable to read \"%s\".", path);
        ok = false;
    } else if (version) {
        *version = v;
    }
    if (in.isCompressed()) {
        // Drain the pipe so that the decompressor can finish.
        char sink[1024];
        // The loop goes on while a full block is read or a short final read still returned bytes,
        // and stops at the first read that returns nothing.
        while (in.read(sink, sizeof sink) || in.gcount() > 0) {
        }
    }
    in.close();
    // Any error posted since the watch began makes the result false, even when the version itself
    // was read.
    return ok && !watch.posted();
}

// Expects "begin", then lines whose first token names a root or a bone and whose later tokens name
// the bones placed under it, until a line that starts with "end". The root of the latest root line
// is kept across the following bone lines, so with "root hips" then "hips lfemur", lfemur gets
// hips as its parent bone and that root as its root. Each bone can be placed once.
void BaASFReadHierarchy(BaASFTokenizer& tok, const BaASFNodeIndex& index) {
    char buf[BaASFTokenizer::kBufferSize];
    auto fail = [&]() { tok.prefixError(0); };
    Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
    if (tok.failed()) return;
    if (k != Kind::Word || !is(buf, "begin")) {
        BtError("Expected 'begin' keyword in :hierarchy section, got '%s'.", tok.shown(buf));
        return fail();
    }
    BaASFRoot* root = nullptr;
    BaASFBone* parent = nullptr;
    bool firstChild = false;
    int links = 0;
    for (;;) {
        // readToken keeps line ends, which is how the first token of each line is told apart from
        // the children after it.
        k = tok.readToken(buf, sizeof buf);
        if (tok.failed()) return;
        if (k == Kind::End) {
            BtError("Unexpected end of input.");
            return fail();
        }
        if (k == Kind::LineEnd) {
            k = tok.readToken(buf, sizeof buf);
            if (tok.failed()) return;
            if (k == Kind::End) {
                BtError("Unexpected end of input.");
                return fail();
            }
            // "end" ends the section only as the first token of a line; what follows it must be
            // the end of input or a section end.
            if (k == Kind::Word && is(buf, "end")) {
                k = tok.readTokenSkipLineEnds(buf, sizeof buf);
                if (tok.failed()) return;
                if (k == Kind::End || k == Kind::SectionEnd) return;
                BtError("Unexpected '%s' encountered after :hierarchy section.", buf);
                return fail();
            }
            auto r = index.roots.find(buf);
            // Roots are looked up before bones, and a section-end token is never taken as a name
            // even when its text matches.
            if (k != Kind::SectionEnd && r != index.roots.end()) {
                root = r->second;
                parent = nullptr;
                firstChild = true;
                continue;
            }
            auto b = index.bones.find(buf);
            if (k != Kind::SectionEnd && b != index.bones.end()) {
                parent = b->second;
                firstChild = true;
                continue;
            }
            if (tok.version >= 2.1f)
                BtError("Unable to find bone or root named \"%s\".", tok.shown(buf));
            else
                BtError("Unable to find bone named \"%s\".", tok.shown(buf));
            return fail();
        }
        auto b = index.bones.find(buf);
        if (k == Kind::SectionEnd || b == index.bones.end()) {
            BtError("Unable to find bone named \"%s\".", tok.shown(buf));
            return fail();
        }
        BaASFBone* bone = b->second;
        // A bone that already has a root or parent bone was placed before, so naming it again is
        // an error, not a move.
        if (bone->root || bone->parentBone) {
            BtError("Bone \"%s\" has been assigned multiple parents.", buf);
            return fail();
        }
        bone->parentBone = parent;
        bone->root = root;
        // Only the first child on a line becomes the parent's firstChild; naming the same parent
        // on a later line overwrites it with that line's first child.
        if (firstChild && parent) {
            parent->firstChild = bone;
            firstChild = false;
        }
        // Every tenth link checks for cancellation and returns without posting an error.
        if (++links % 10 == 0 && BtCheckCanceled()) return;
    }
}

// Builds an index over the given lists so the shared reader can find nodes by name.
void BaASFReadHierarchy(BaASFTokenizer& tok, std::vector<std::unique_ptr<BaASFRoot>>& roots,
                        std::vector<std::unique_ptr<BaASFBone>>& bones) {
    BaASFNodeIndex index;
    index.rebuild(roots, bones);
    BaASFReadHierarchy(tok, index);
}

void BaASFReadHierarchy(BaASFTokenizer& tok, BtDArray<BaASFRoot*>& roots, BtDArray<BaASFBone*>& bones) {
    BaASFNodeIndex index;
    index.rebuild(roots, bones);
    BaASFReadHierarchy(tok, index);
}

// Reads into a vector and then appends in file order; paths read before an error are appended too.
void BaASFReadSkinPaths(BaASFTokenizer& tok, BtDArray<BtPath>& paths, const BtStr& baseDir) {
    std::vector<BtPath> read;
    BaASFReadSkinPaths(tok, read, baseDir);
    for (const BtPath& p : read) paths.append(p);
}

// Takes tokens across lines until the end of input or a section end; each token is one path.
void BaASFReadSkinPaths(BaASFTokenizer& tok, std::vector<BtPath>& paths, const BtStr& baseDirIn) {
    // The folder may be a name the vector holds, which an append can move.
    const BtStr baseDir = baseDirIn;
    char buf[BaASFTokenizer::kBufferSize];
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (k == Kind::End || k == Kind::SectionEnd) return;
        // A quoted path keeps its quotes; one with blanks inside could not be written back
        // as the one token it was.
        if (std::strpbrk(buf, " \t\v\f\r(),<>#")) {
            BtError("Invalid skin path '%s' in :skin section.", buf);
            tok.prefixError(0);
            return;
        }
        BtPath path;
        // skinPath has already posted its own error; prefixError adds the tokenizer's position to
        // it.
        if (!skinPath(buf, baseDir, &path)) {
            tok.prefixError(0);
            return;
        }
        paths.push_back(path);
    }
}

namespace {

// One double-quoted value of a prefix or suffix line.
bool quotedValue(BaASFTokenizer& tok, char* buf, const char* what, const char* which, BtStr* out) {
    // readToken does not skip line ends, so the value must be on the same line as its keyword.
    Kind k = tok.readToken(buf, BaASFTokenizer::kBufferSize);
    if (tok.failed()) return false;
    if (k == Kind::LineEnd || k == Kind::End || k == Kind::SectionEnd) {
        BtError("No value specified for %s %s in :skin section.", which, what);
        tok.prefixError(0);
        return false;
    }
    BtStr text(buf);
    if (!BtStrReadDoubleQuoted(text, *out, BtGlobalMessages)) {
        BtError("Expecting double quoted value for %s.", what);
        tok.prefixError(0);
        return false;
    }
    return true;
}

// The entries of a :skin section of versions 2.1 and 2.2.
void readSkinEntries(BaASFTokenizer& tok, BaASFSkeleton& skeleton, const BtStr& baseDir) {
    // Skin entries are begin/end blocks; skin is null outside a block, which is how "begin" is
    // required first and "end" is matched.
    char buf[BaASFTokenizer::kBufferSize];
    std::unique_ptr<BaASFSkin> skin;
    bool gotName = false, gotLink = false, gotUnits = false, gotPath = false, gotPrefix = false, gotSuffix = false;
    auto fail = [&](const char* text) {
        BtError("%s", text);
        tok.prefixError(0);
    };
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (tok.failed()) return;
        if (k == Kind::End || k == Kind::SectionEnd) {
            // A section that ends inside a block drops the unfinished skin.
            if (skin) BtError("Missing \"end\" of skin definition.");
            return;
        }
        bool word = k == Kind::Word;
        if (!skin) {
            if (!word || !is(buf, "begin")) {
                BtError("Unexpected '%s' in :skin section.", buf);
                tok.prefixError(0);
                return;
            }
            skin = std::make_unique<BaASFSkin>();
            // Each skin starts with these units until a units line replaces them.
            skin->units = BaASFUnit{1.0f, true, 2};
            // The flags are reset for each block, so every key may be given once per skin.
            gotName = gotLink = gotUnits = gotPath = gotPrefix = gotSuffix = false;
            continue;
        }
        if (word && (is(buf, "name") || is(buf, "link"))) {
            bool name = is(buf, "name");
            if (name ? gotName : gotLink)
                return fail(name ? "Multiple names specified in :skin section."
                                 : "Multiple links specified in :skin section.");
            // The value must be on the keyword's line.
            Kind vk = tok.readToken(buf, sizeof buf);
            if (tok.failed()) return;
            if (vk == Kind::LineEnd || vk == Kind::End || vk == Kind::SectionEnd)
                return fail(name ? "No value specified for name in :skin section."
                                 : "No value specified for link in :skin section.");
            if (BaASFIsOpenQuote(buf)) return fail("Expected closing '\"'.");
            (name ? skin->name : skin->link) = buf;
            (name ? gotName : gotLink) = true;
        } else if (word && is(buf, "units")) {
            if (gotUnits) return fail("Multiple units specified in :skin section.");
            BaMDErrorWatch watch;
            // The unit starts at code 0, and a failure of BaASFReadLengthUnit is seen only through
            // the watch.
            BaASFUnit unit{1.0f, true, 0};
            BaASFReadLengthUnit(tok, unit);
            if (watch.posted()) {
                BtError("Unable to read units from :skin section.");
                return;
            }
            skin->units = unit;
            gotUnits = true;
        } else if (word && is(buf, "path")) {
            if (gotPath) return fail("Multiple paths specified in :skin section.");
            Kind vk = tok.readToken(buf, sizeof buf);
            if (tok.failed()) return;
            if (vk == Kind::LineEnd || vk == Kind::End || vk == Kind::SectionEnd)
                return fail("No value specified for path in :skin section.");
            size_t n = std::strlen(buf);
            BtStr text(buf);
            // One pair of surrounding quotes is removed when there is text between them, so
            // "skins/a.skin" in quotes becomes skins/a.skin.
            if (n > 2 && buf[0] == '"' && buf[n - 1] == '"') text = BtStr(buf + 1, static_cast<int>(n) - 2);
            // The path is written between quotes, so it cannot hold one itself.
            if (text.find('"')) {
                BtError("Invalid skin path '%s' in :skin section.", buf);
                tok.prefixError(0);
                return;
            }
            if (!skinPath(text, baseDir, &skin->path)) {
                tok.prefixError(0);
                return;
            }
            gotPath = true;
        } else if (word && (is(buf, "prefix") || is(buf, "suffix"))) {
            bool prefix = is(buf, "prefix");
            if (prefix ? gotPrefix : gotSuffix)
                return fail(prefix ? "Multiple prefixes specified in :skin section."
                                   : "Multiple suffixes specified in :skin section.");
            const char* what = prefix ? "prefix" : "suffix";
            BtStr source, target;
            // The source value is read before the target, both on the keyword's line; if either
            // fails, the skin's prefix or suffix is left unchanged.
            if (!quotedValue(tok, buf, what, "source", &source) || !quotedValue(tok, buf, what, "target", &target))
                return;
            (prefix ? skin->replacePrefix : skin->replaceSuffix) = source;
            (prefix ? skin->withPrefix : skin->withSuffix) = target;
            (prefix ? gotPrefix : gotSuffix) = true;
        } else if (word && is(buf, "end")) {
            // Only name and path are required; link, units, prefix and suffix are optional.
            if (!gotName) return fail("No 'name' specified for entry in :skin section.");
            if (!gotPath) return fail("No 'path' specified for entry in :skin section.");
            // Moving the skin leaves the pointer null, so the next entry must start with "begin"
            // again.
            skeleton.skins.push_back(std::move(skin));
        } else if (word && is(buf, "begin")) {
            return fail("Unexpected \"begin\" in :skin section.");
        } else {
            BtError("Unexpected '%s' in :skin section.", buf);
            tok.prefixError(0);
            return;
        }
    }
}

// Version 1.1 :units: factors are the inverses of the numbers given.
void readUnits11(BaASFTokenizer& tok, BaASFSkeleton& skeleton) {
    // Reads keyword and value pairs across lines until the section end; each of mass, length and
    // angle may appear once.
    char buf[BaASFTokenizer::kBufferSize];
    bool gotMass = false, gotLength = false, gotAngle = false;
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (tok.failed() || k == Kind::SectionEnd) return;
        bool word = k == Kind::Word;
        if (word && (is(buf, "mass") || is(buf, "length"))) {
            bool mass = is(buf, "mass");
            const char* what = mass ? "mass" : "length";
            if (mass ? gotMass : gotLength) {
                BtError("Duplicate %s specification in :units section.", what);
                tok.prefixError(0);
                return;
            }
            BaMDErrorWatch watch;
            tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (tok.failed()) return;
            float v = BaASFParseFloat(buf, BtGlobalMessages);
            // For example, "length 0.45" gives a factor of about 2.222; 0 gives an infinite
            // factor, and negative or non-numeric values fail the checks below.
            float factor = 1.0f / v;
            // A factor must be finite and above 0, so that values convert both ways.
            if (watch.posted() || !(v > 0) || !std::isfinite(factor) || !(factor > 0)) {
                BtError("Unable to read %s data in :units section.", what);
                tok.prefixError(0);
                return;
            }
            (mass ? skeleton.units.mass : skeleton.units.length) = BaASFUnit{factor, true, mass ? 3 : 4};
            (mass ? gotMass : gotLength) = true;
        } else if (word && is(buf, "angle")) {
            if (gotAngle) {
                BtError("Duplicate angle specification in :units section.");
                tok.prefixError(0);
                return;
            }
            Kind vk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (tok.failed()) return;
            // "deg" maps to code 1 and "rad" to code 2; any other value leaves code 0 and is
            // refused.
            int code = vk == Kind::Word && is(buf, "deg") ? 1 : vk == Kind::Word && is(buf, "rad") ? 2 : 0;
            if (code == 0) {
                BtError("Illegal value for angle.");
                tok.prefixError(0);
                return;
            }
            skeleton.units.angle = BaASFUnit{1.0f, true, code};
            gotAngle = true;
        } else {
            BtError("Unexpected '%s' in :units section.", buf);
            tok.prefixError(0);
            return;
        }
    }
}

// Bones whose parent chain loops; an error naming one of them.
bool refuseCycles(const BaASFSkeleton& skeleton) {
    // Walks up from each bone, marking the walk 1; reaching a bone already marked 1 means the
    // chain came back on itself, for example A, then B, then A again names A. Bones marked 2 end a
    // walk early, so each bone is walked up only once over all starts. Unseen bones read as 0
    // because operator[] inserts them.
    std::unordered_map<const BaASFBone*, int> state;  // 1 on the current walk, 2 done
    state.reserve(skeleton.bones.size());
    std::vector<const BaASFBone*> walk;
    for (const auto& start : skeleton.bones) {
        walk.clear();
        const BaASFBone* b = start.get();
        while (b && state[b] == 0) {
            state[b] = 1;
            walk.push_back(b);
            b = b->parentBone;
        }
        if (b && state[b] == 1) {
            BtError("Bone \"%s\" is its own ancestor in the :hierarchy section.", b->name.c_str());
            return false;
        }
        for (const BaASFBone* w : walk) state[w] = 2;
    }
    return true;
}

// Every bone must be placed; the names of those that are not, in one message.
bool refuseUnplaced(const BaASFSkeleton& skeleton) {
    // Collects only bones with neither a root nor a parent bone; the list stops growing once it is
    // past 900 characters and is then cut to 900 with "[...]" added.
    BtStr names;
    for (const auto& b : skeleton.bones) {
        if (b->root || b->parentBone) continue;
        if (names.length() > 900) break;
        if (!names.isNull()) names.append(", ");
        names.append(b->name.c_str());
    }
    if (names.isNull()) return true;
    if (names.length() > 900) names = names.left(900) + "[...]";
    BtError(BtStr("The following bones are not specified in the :hierarchy section: ") + names);
    return false;
}

// Nodes without an id get the smallest ids no node uses, roots first, in file order.
void completeIds(BaASFSkeleton& skeleton) {
    // Only ids above 0 count as set. With used ids {1, 2, 4}, three nodes without an id get 3, 5
    // and 6, because candidate steps past each used id as pos passes it. A repeated used id is
    // skipped by the same loop.
    std::vector<int> used;
    for (const auto& r : skeleton.roots)
        if (r->id > 0) used.push_back(r->id);
    for (const auto& b : skeleton.bones)
        if (b->id > 0) used.push_back(b->id);
    std::sort(used.begin(), used.end());
    int candidate = 1;
    size_t pos = 0;
    auto give = [&](BaASFNode& n) {
        if (n.id > 0) return;
        while (pos < used.size() && used[pos] <= candidate) {
            if (used[pos] == candidate) ++candidate;
            ++pos;
        }
        n.id = candidate++;
    };
    for (auto& r : skeleton.roots) give(*r);
    for (auto& b : skeleton.bones) give(*b);
}

}  // namespace

// Opens the file, works out the absolute directory that relative skin paths are resolved against,
// reads into a separate skeleton and copies it over this one only if no error was posted.
void BaASFSkeleton::load(const char* pathText) {
    // A copy: the path may be a text of this skeleton, which the read clears.
    const BtStr pathCopy(pathText);
    // A null path stays null rather than becoming the copy's text.
    const char* path = pathText ? pathCopy.c_str() : nullptr;
    BaMDErrorWatch watch;
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail() || watch.posted()) return;
    // A path with no directory part uses the working directory. An absolute directory is resolved
    // from "/". A relative one, such as data in data/walk.asf, is resolved against the working
    // directory.
    BtStr dir = BtFileDirName(path);
    BtStr base;
    if (dir.isNull()) {
        if (!currentDir(&base)) {
            BtError("Unable to read '%s'.", path);
            return;
        }
    } else if (dir.c_str()[0] == '/') {
        base = BtReachedPath(dir.c_str(), "/");
    } else {
        BtStr cwd;
        if (!currentDir(&cwd)) {
            BtError("Unable to read '%s'.", path);
            return;
        }
        base = BtReachedPath(dir.c_str(), cwd.c_str());
    }
    // Read aside, starting from this skeleton's version kind and units as a read in place
    // would: the file takes this skeleton's place only once it read whole, so a failed load
    // leaves the skeleton as it was.
    BaASFSkeleton loaded;
    loaded.versionKind = versionKind;
    loaded.units = units;
    loaded.read(in, base);
    // Drains a compressed stream the same way as BaASFReadFileVersion.
    if (in.isCompressed()) {
        char sink[1024];
        while (in.read(sink, sizeof sink) || in.gcount() > 0) {
        }
    }
    in.close();
    // The watch covers the open and the read, so any error posted on the way keeps the old
    // skeleton.
    if (watch.posted()) {
        BtError("Unable to read '%s'.", path);
        return;
    }
    *this = loaded;
}

namespace {

// The reading of one skeleton text into a skeleton of its own (see BaASFSkeleton::read).
void readSkeletonText(BaASFSkeleton& s, std::istream& in, const BtStr& baseDir) {
    // The watch spans the whole read, so one error posted in any section makes every later call to
    // failed true.
    BaMDErrorWatch watch;
    s.clear();
    BaASFTokenizer tok(in);
    float v = 0;
    if (!tok.readVersion(&v)) {
        s.clear();
        return;
    }
    // The parsed float is compared with float literals, so "2.10" matches 2.1f but "2.15" is
    // refused.
    if (v == 1.1f)
        s.versionKind = BaASFVersion11;
    else if (v == 2.1f)
        s.versionKind = BaASFVersion21;
    else if (v == 2.2f)
        s.versionKind = BaASFVersion22;
    else {
        // s was cleared at the start, so an unsupported version leaves it empty.
        BtError("ASF version %.2f is not supported.", v);
        return;
    }
    BaASFNodeIndex index;
    char buf[BaASFTokenizer::kBufferSize];
    bool v11 = s.versionKind == BaASFVersion11;
    // Returns true and clears s when an error was posted since the start or the tokenizer failed;
    // with a null section no extra message is added.
    auto failed = [&](const char* section) {
        if (!watch.posted() && !tok.failed()) return false;
        if (section) BtError("Unable to read :%s section.", section);
        s.clear();
        return true;
    };
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, sizeof buf);
        if (tok.atEnd()) break;
        bool word = k == Kind::Word;
        if (word && is(buf, ":name")) {
            Kind nk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            BtStr nameText(buf);
            // The 50-character limit applies to version 1.1 only and gives a warning.
            if (v11 && nk != Kind::SectionEnd && nameText.length() > 50) {
                BtWarning(":name data exceeds limit of 50 characters.");
                tok.prefixWarning(0);
            }
            // A quoted name missing its closing quote is an error; tokens of other kinds leave the
            // name as it was.
            if (nk == Kind::Quoted && BaASFIsOpenQuote(buf)) {
                BtError("Expected closing '\"'.");
                tok.prefixError(0);
            } else if (nk == Kind::Word || nk == Kind::Quoted) {
                s.name = nameText;
                s.nameFlag = false;
            }
            // The section must hold exactly one token after the keyword.
            nk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (nk != Kind::SectionEnd && !tok.failed()) {
                BtError("Unexpected data '%s' encountered for :name section.", buf);
                tok.prefixError(0);
            }
            if (failed("name")) return;
        } else if (word && is(buf, ":units")) {
            if (v11) {
                readUnits11(tok, s);
            } else {
                // Each unit starts at code 0, so a code still 0 after the read marks a unit that
                // was not given. The units are applied only when all three were given.
                BaASFUnit m{1.0f, true, 0}, l{1.0f, true, 0}, a{1.0f, true, 0};
                BaMDErrorWatch unitWatch;
                BaASFReadUnits(tok, m, l, a);
                if (!unitWatch.posted()) {
                    const char* missing = m.code == 0   ? "mass"
                                          : l.code == 0 ? "length"
                                          : a.code == 0 ? "angle"
                                                        : nullptr;
                    if (missing) {
                        BtError("No %s units specified.", missing);
                        tok.prefixError(0);
                    } else {
                        s.units = BaASFUnits{m, l, a};
                    }
                }
            }
            if (failed("units")) return;
        } else if (word && is(buf, ":documentation")) {
            if (tok.skipBlanks(true) || tok.atEnd()) {
                BtStr text;
                BaASFReadDocumentation(tok, text);
                if (failed("documentation")) return;
                s.documentation = text;
            } else {
                tok.readToken(buf, sizeof buf);
                BtError("Unexpected \"%s\" encountered.", buf);
                tok.prefixError(0);
                failed(nullptr);
                return;
            }
        } else if (word && is(buf, ":root")) {
            // Version 1.1 allows a single root.
            if (v11 && !s.roots.empty()) {
                BtError("Multiple roots are specified.");
                s.clear();
                return;
            }
            auto root = std::make_unique<BaASFRoot>();
            BaASFReadRoot(tok, s, *root);
            if (failed("root")) return;
            const char* n = root->name.c_str();
            // Only the first clash found is reported: duplicate root name, then duplicate root id,
            // then a bone of the same name, then a bone of the same id. Ids of 0 or below are not
            // checked, because completeIds gives them unused ids later.
            if (index.roots.count(n))
                BtError("Duplicate root name \"%s\".", n);
            else if (root->id > 0 && index.rootIds.count(root->id))
                BtError("Duplicate root id \"%d\".", root->id);
            else if (index.bones.count(n))
                BtError("A bone cannot have the same name, \"%s\", as a root.", n);
            else if (root->id > 0 && index.boneIds.count(root->id))
                BtError("A root uses id %d.", root->id);
            if (failed(nullptr)) return;
            // The index keeps a raw pointer; the node stays at the same address after the
            // unique_ptr moves into the list.
            index.addRoot(root.get());
            s.roots.push_back(std::move(root));
        } else if (word && is(buf, ":bonedata")) {
            BaASFReadBoneData(tok, s, index);
            if (failed("bonedata")) return;
        } else if (word && is(buf, ":hierarchy")) {
            // The index holds only the roots and bones read so far, so a :hierarchy section can
            // name only nodes from earlier sections.
            BaASFReadHierarchy(tok, index);
            if (failed("hierarchy")) return;
            // Like every failed read, unplaced bones or a loop in the parents leave an empty
            // skeleton: no caller meets bones that hang under nothing, nor a loop that would
            // make every walk up a bone's ancestors endless.
            if (!refuseCycles(s) || !refuseUnplaced(s)) {
                s.clear();
                return;
            }
        } else if (word && is(buf, ":skin")) {
            // Version 1.1 skins are a plain list of paths; versions 2.1 and 2.2 use begin/end
            // entries.
            if (v11)
                BaASFReadSkinPaths(tok, s.skinPaths, baseDir);
            else
                readSkinEntries(tok, s, baseDir);
            if (failed("skin")) return;
        } else if (word && !v11 && is(buf, ":asf-reference-end")) {
            break;
        } else {
            BtError("Unknown keyword '%s' encountered.", buf);
            tok.prefixError(0);
            s.clear();
            return;
        }
    }
    // A last check for any error posted since the start.
    if (failed(nullptr)) return;
    // Bones that no :hierarchy section placed (none may have come) are refused as well,
    // so that every bone read hangs under a root or a bone.
    if (!refuseUnplaced(s)) {
        s.clear();
        return;
    }
    // Ids are filled in only after every check has passed.
    completeIds(s);
}

}  // namespace

// Unlike load, this one replaces the skeleton after a failed read too, and the cleared result
// takes its place.
void BaASFSkeleton::read(std::istream& in, const BtStr& baseDir) {
    // Read into a skeleton aside that starts with this one's version kind, units and name
    // flag, as a read in place would, and takes this one's place only when the stream has
    // been read: the stream may read a text this skeleton holds (its documentation, a
    // name) in place, which clearing or replacing it would free while it is still read.
    // The base directory is read before anything changes as well.
    BaASFSkeleton fresh;
    fresh.versionKind = versionKind;
    fresh.units = units;
    fresh.nameFlag = nameFlag;
    readSkeletonText(fresh, in, baseDir);
    // The header part is copied, and the node and skin lists are moved rather than copied.
    static_cast<BaASFHeader&>(*this) = static_cast<const BaASFHeader&>(fresh);
    roots = std::move(fresh.roots);
    bones = std::move(fresh.bones);
    skinPaths = std::move(fresh.skinPaths);
    skins = std::move(fresh.skins);
}

void BaASFSkeleton::setSkinPaths(const BtArray<BtStr>& paths) {
    // Replaces every previous path; each new path has its time read at once.
    skinPaths.assign(static_cast<size_t>(paths.count), BtPath());
    for (int i = 0; i < paths.count; ++i) {
        skinPaths[i].name = paths.data[i];
        skinPaths[i].update(true);
    }
}

void BaASFSkeleton::updateSkinTimes() {
    // Version 1.1 keeps plain paths; versions 2.1 and 2.2 keep them inside skin entries, and null
    // entries are skipped.
    if (versionKind == BaASFVersion11) {
        for (BtPath& p : skinPaths) p.update(true);
    } else if (versionKind == BaASFVersion21 || versionKind == BaASFVersion22) {
        for (auto& s : skins)
            if (s) s->path.update(true);
    }
}

bool BaASFSkeleton::skinsChanged() const {
    // The stored path is updated in a copy, so this const check leaves the saved name and time as
    // they are. A path counts as changed when its name or mtime differs from what was saved.
    auto changed = [](const BtPath& p) {
        BtPath copy = p;
        copy.update(true);
        return copy.name != p.name || copy.mtime != p.mtime;
    };
    if (versionKind == BaASFVersion11) {
        for (const BtPath& p : skinPaths)
            if (changed(p)) return true;
    } else if (versionKind == BaASFVersion21 || versionKind == BaASFVersion22) {
        for (const auto& s : skins)
            if (s && changed(s->path)) return true;
    }
    // A version kind other than these three never reports a change.
    return false;
}
