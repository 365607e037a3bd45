// OBJ writer. Where group and material lines go is decided first, in one pass over the
// document; then the text is formatted in blocks of lines, each into a buffer of its own,
// and handed to the stream a block at a time, in order. A large document has its blocks
// formatted on a few threads: each reads the document and the plan and writes only its
// own buffer, so the bytes are those a line-by-line write gives.
#include "wavefront/wf_obj_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "toolkit/file_replace.h"
#include "wavefront/wf_text.h"

namespace {

// The longest number text: "-" and 39 digits, the point and six decimals, with room.
constexpr std::size_t kMaxNumber = 64;

// A growing character buffer, written through a pointer: room(n) gives space for n
// characters, done(end) keeps what was written up to `end`.
class Text {
public:
    char* room(std::size_t n) {
        if (m_capacity - m_size < n) grow(n);
        return m_data.get() + m_size;
    }
    void done(char* end) { m_size = std::size_t(end - m_data.get()); }
    void append(const char* s, std::size_t n) {
        char* p = room(n);
        std::memcpy(p, s, n);
        done(p + n);
    }
    void append(const BtStr& s) { append(s.c_str(), std::size_t(s.length())); }
    void append(const char* s) { append(s, std::strlen(s)); }
    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    void clear() { m_size = 0; }

private:
    void grow(std::size_t n) {
        const std::size_t capacity = std::max({m_capacity * 2, m_size + n, std::size_t(1) << 12});
        std::unique_ptr<char[]> data(new char[capacity]);
        if (m_size) std::memcpy(data.get(), m_data.get(), m_size);
        m_data = std::move(data);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

char* writeInteger(char* p, long long v) {
    return std::to_chars(p, p + kMaxNumber, v).ptr;
}

// "00" … "99".
constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> a{};
    for (int i = 0; i < 100; ++i) {
        a[std::size_t(2 * i)] = char('0' + i / 10);
        a[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return a;
}();

void writePair(char* p, unsigned v) {
    std::memcpy(p, &kPairs[2 * v], 2);
}

// The float's exact value with six decimals, rounded to nearest, ties to even: what
// printf "%.6f" writes. A float has 24 significant bits and 10^6 is 2^6 · 15625 (14
// bits), so |v| · 10^6 is exact in a double and so are its whole part and the rest;
// larger magnitudes, infinities and NaN take the general formatter.
char* writeReal(char* p, float v) {
    const double d = v;
    const double a = std::fabs(d);
    if (!(a < 1e12)) return std::to_chars(p, p + kMaxNumber, d, std::chars_format::fixed, 6).ptr;
    if (std::signbit(d)) *p++ = '-';
    const double scaled = a * 1e6;
    std::int64_t n = std::int64_t(scaled);  // the whole part: scaled < 2^63
    const double rest = scaled - double(n);
    if (rest > 0.5 || (rest == 0.5 && (n & 1))) ++n;
    const std::int64_t units = n / 1000000;
    const unsigned decimals = unsigned(n - units * 1000000);
    if (units < 10) {
        *p++ = char('0' + units);
    } else if (units < 100) {
        writePair(p, unsigned(units));
        p += 2;
    } else {
        p = std::to_chars(p, p + kMaxNumber, units).ptr;
    }
    *p = '.';
    writePair(p + 1, decimals / 10000);
    writePair(p + 3, decimals / 100 % 100);
    writePair(p + 5, decimals % 100);
    return p + 7;
}

void writeGroups(Text& t, const BaWFGroupList& list) {
    t.append("g", 1);
    for (const BaWFGroup* g : list) {
        t.append(" ", 1);
        t.append(g->name);
    }
    t.append("\n", 1);
}

const BtStr& defaultMaterial() {
    static const BtStr name("default_material");
    return name;
}

// The group and material lines before an element (either may be absent).
struct ElementHead {
    int element;
    const BtStr* material;        // "usemtl" name, null: none
    const BaWFGroupList* groups;  // null: none
};

// A run of lines: text made while planning, or a range of one kind of record.
struct Block {
    enum Kind { Literal, Vertices, TexVertices, Normals, Elements } kind;
    int begin = 0, end = 0;
    std::string literal;
};

struct Plan {
    const BaWFObj& doc;
    std::vector<std::pair<int, const BaWFGroupList*>> vertexGroups;  // a "g" line before the vertex
    std::vector<ElementHead> heads;
    std::vector<Block> blocks;
};

// Group lines of the vertices: a new line where the groups differ from the last line's
// (the same names in another order or of other records are no change).
void planVertexGroups(Plan& plan) {
    const BaWFObj& doc = plan.doc;
    const BaWFGroupList* last = nullptr;
    auto at = [&](int vertex, const BaWFGroupList& g) {
        if (!last || (&g != last && !BaWFSameGroups(g, *last))) {
            plan.vertexGroups.emplace_back(vertex, &g);
            last = &g;
        }
    };
    if (doc.vertexCount() == 0) return;
    // Vertices ahead of the first run are in the empty list.
    if (doc.vertexRunCount() == 0 || doc.vertexRunStart(0) > 0) at(0, doc.groupList(0));
    // A run that holds no vertex (the next starts where it does) has no line.
    for (int r = 0; r < doc.vertexRunCount(); ++r) {
        const int start = doc.vertexRunStart(r);
        if (start >= doc.vertexCount() || (r + 1 < doc.vertexRunCount() && doc.vertexRunStart(r + 1) <= start))
            continue;
        at(start, doc.groupList(doc.vertexRunGroupListId(r)));
    }
}

// Material and group changes as the elements go; a missing material after a named one is
// the library's default, so that the rest of the file keeps its meaning. Returns the
// number of elements written.
long long planElementHeads(Plan& plan) {
    const BaWFObj& doc = plan.doc;
    const BtStr* material = nullptr;  // null: none in force
    const BtStr& fallback = defaultMaterial();
    // The list of the last group line: the reader keeps the vertices' last one in force
    // for the elements that follow, so that is where the elements start.
    const BaWFGroupList* groups = plan.vertexGroups.empty() ? &doc.groupList(0) : plan.vertexGroups.back().second;
    long long written = 0;
    for (int i = 0; i < doc.elementCount(); ++i) {
        const int kind = doc.elementKind(i);
        if (kind != 1 && kind != 2) continue;
        ++written;
        ElementHead head{i, nullptr, nullptr};
        const int m = doc.elementMaterialId(i);
        if (m < 0) {
            if (material && material != &fallback) material = head.material = &fallback;
        } else {
            const BtStr& name = doc.materialName(m);
            if (!material || (material != &name && *material != name)) material = head.material = &name;
        }
        const BaWFGroupList& list = doc.groupList(doc.elementGroupListId(i));
        if (&list != groups && !BaWFSameGroups(list, *groups)) {
            head.groups = &list;
            groups = &list;
        }
        if (head.material || head.groups) plan.heads.push_back(head);
    }
    return written;
}

void addRanges(Plan& plan, Block::Kind kind, int count, int step) {
    for (int b = 0; b < count; b += step) plan.blocks.push_back(Block{kind, b, std::min(count, b + step), {}});
}

void addLiteral(Plan& plan, std::string text) {
    plan.blocks.push_back(Block{Block::Literal, 0, 0, std::move(text)});
}

constexpr int kBlockLines = 1 << 14;

void makePlan(Plan& plan) {
    const BaWFObj& doc = plan.doc;
    planVertexGroups(plan);
    const long long written = planElementHeads(plan);

    std::string head = "# Wavefront object file\n#\n#\n\n";
    if (!doc.mtllib.isNull())
        head.append("\nmtllib ").append(doc.mtllib.c_str(), std::size_t(doc.mtllib.length())) += '\n';
    addLiteral(plan, std::move(head));
    addRanges(plan, Block::Vertices, doc.vertexCount(), kBlockLines);
    addRanges(plan, Block::TexVertices, doc.texVertexCount(), kBlockLines);
    addRanges(plan, Block::Normals, doc.normalCount(), kBlockLines);
    addLiteral(plan, "# " + std::to_string(doc.vertexCount()) + " vertices\n\n# 0 vertex parms\n\n# " +
                         std::to_string(doc.texVertexCount()) + " texture vertices\n\n# " +
                         std::to_string(doc.normalCount()) + " normals\n\n# default smoothing group\ns 1\n\n");
    addRanges(plan, Block::Elements, doc.elementCount(), kBlockLines);
    addLiteral(plan, "# " + std::to_string(written) + " elements\n");
}

void formatCoords(Text& t, const char* keyword, std::size_t length, const BaWFCoord& c) {
    char* p = t.room(length + 3 * (kMaxNumber + 1) + 1);
    std::memcpy(p, keyword, length);
    p = writeReal(p + length, c.x);
    *p++ = ' ';
    p = writeReal(p, c.y);
    *p++ = ' ';
    p = writeReal(p, c.z);
    *p++ = '\n';
    t.done(p);
}

void formatVertices(const Plan& plan, const Block& block, Text& t) {
    const BaWFObj& doc = plan.doc;
    auto next = std::lower_bound(plan.vertexGroups.begin(), plan.vertexGroups.end(), block.begin,
                                 [](const auto& line, int vertex) { return line.first < vertex; });
    for (int i = block.begin; i < block.end; ++i) {
        if (next != plan.vertexGroups.end() && next->first == i) {
            writeGroups(t, *next->second);
            ++next;
        }
        formatCoords(t, "v ", 2, doc.vertexCoord(i));
    }
}

void formatElements(const Plan& plan, const Block& block, Text& t) {
    const BaWFObj& doc = plan.doc;
    auto next = std::lower_bound(plan.heads.begin(), plan.heads.end(), block.begin,
                                 [](const ElementHead& h, int element) { return h.element < element; });
    // The longest reference: three indices, two slashes and the blank before.
    constexpr std::size_t kReference = 3 * 11 + 3;
    constexpr int kStep = 16;
    for (int i = block.begin; i < block.end; ++i) {
        const BaWFElementView e = doc.elementView(i);
        if (e.kind != 1 && e.kind != 2) continue;
        if (next != plan.heads.end() && next->element == i) {
            if (next->material) {
                t.append("usemtl ", 7);
                t.append(*next->material);
                t.append("\n", 1);
            }
            if (next->groups) writeGroups(t, *next->groups);
            ++next;
        }
        char* p = t.room(2);
        *p++ = e.kind == 2 ? 'f' : 'l';
        for (int k = 0; k < e.count; ++k) {
            if (k % kStep == 0) {
                t.done(p);
                p = t.room(kReference * kStep + 1);
            }
            *p++ = ' ';
            p = writeInteger(p, e.vertexIndices[k]);
            if (e.texIndices) {
                *p++ = '/';
                p = writeInteger(p, e.texIndices[k]);
            }
            if (e.normalIndices) {
                *p++ = '/';
                if (!e.texIndices) *p++ = '/';
                p = writeInteger(p, e.normalIndices[k]);
            }
        }
        t.done(p);
        p = t.room(1);
        *p++ = '\n';
        t.done(p);
    }
}

void formatBlock(const Plan& plan, const Block& block, Text& t) {
    const BaWFObj& doc = plan.doc;
    switch (block.kind) {
        case Block::Literal:
            t.append(block.literal.data(), block.literal.size());
            break;
        case Block::Vertices:
            formatVertices(plan, block, t);
            break;
        case Block::TexVertices:
            for (int i = block.begin; i < block.end; ++i) formatCoords(t, "vt ", 3, doc.texVertexCoord(i));
            break;
        case Block::Normals:
            for (int i = block.begin; i < block.end; ++i) formatCoords(t, "vn ", 3, doc.normalCoord(i));
            break;
        case Block::Elements:
            formatElements(plan, block, t);
            break;
    }
}

void writeText(std::ostream& out, const Text& t) {
    if (t.size()) out.write(t.data(), std::streamsize(t.size()));
}

// Blocks formatted by a few threads, written in order by the calling thread. Workers
// stay a few blocks ahead of the writing, so that the buffers held stay few.
class ParallelFormatter {
public:
    ParallelFormatter(const Plan& plan, unsigned threads)
        : m_plan(plan),
          m_texts(std::size_t(threads) * 3),
          m_state(plan.blocks.size(), kWaiting),
          m_window(int(threads) * 3) {
        m_workers.reserve(threads);  // so that only a thread's start can fail below
        try {
            for (unsigned i = 0; i < threads; ++i) m_workers.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Fewer threads than asked; with none the caller formats the blocks itself.
        } catch (const std::bad_alloc&) {
            // The same when a thread's start runs out of memory: the threads already
            // started must be joined by this object, which has to exist for that.
        }
    }
    ~ParallelFormatter() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_workers) t.join();
    }
    bool started() const { return !m_workers.empty(); }
    ParallelFormatter(const ParallelFormatter&) = delete;
    ParallelFormatter& operator=(const ParallelFormatter&) = delete;

    void write(std::ostream& out) {
        const int n = int(m_plan.blocks.size());
        for (int i = 0; i < n; ++i) {
            int state;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_state[size_t(i)] != kWaiting; });
                state = m_state[size_t(i)];
            }
            Text& t = m_texts[size_t(i) % m_texts.size()].text;
            if (state != kDone) {  // the worker ran out of memory: once more here
                t.clear();
                formatBlock(m_plan, m_plan.blocks[size_t(i)], t);
            }
            writeText(out, t);
            t.clear();
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_written = i + 1;
            }
            m_changed.notify_all();
        }
    }

private:
    enum : char { kWaiting, kDone, kFailed };

    void work() {
        const int n = int(m_plan.blocks.size());
        for (;;) {
            int i;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || m_next >= n || m_next < m_written + m_window; });
                if (m_stop || m_next >= n) return;
                i = m_next++;
            }
            char state = kDone;
            try {
                formatBlock(m_plan, m_plan.blocks[size_t(i)], m_texts[size_t(i) % m_texts.size()].text);
            } catch (...) {
                state = kFailed;
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_state[size_t(i)] = state;
            }
            m_changed.notify_all();
        }
    }

    const Plan& m_plan;
    // Block i's text is m_texts[i % window]: its worker's until done, then the writer's.
    // At most a window of blocks is claimed and not yet written, so the buffers go round
    // and keep their memory.
    // Each on a cache line of its own: the threads write their sizes all the time.
    struct alignas(64) Buffer {
        Text text;
    };
    std::vector<Buffer> m_texts;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<char> m_state;  // under m_mutex
    int m_next = 0;             // the next block to claim
    int m_written = 0;          // blocks written
    int m_window;
    bool m_stop = false;
    std::vector<std::thread> m_workers;
};

// Below this many records the blocks are formatted on the calling thread.
constexpr long long kThreadsFrom = 1 << 17;
constexpr unsigned kMaxThreads = 4;

bool checkGroupNames(const BaWFGroupList& groups, BtMessageList& list) {
    for (const BaWFGroup* g : groups) {
        if (BaWFGroupNameReadsBack(BaWFTextOf(g->name))) continue;
        list.addError(
            "Group name \"%s\" cannot be written: an OBJ group name cannot be empty, contain white space or "
            "'#', or end in a backslash.",
            BaWFShownName(BaWFTextOf(g->name)).c_str());
        return false;
    }
    return true;
}

// Every name the plan writes as the reader would take it back, or an error naming the
// first that it would not: a group name split at a blank or cut at a "#" would put the
// faces in other groups, a material name split at a blank would give them another
// material.
bool checkObjNames(const Plan& plan, BtMessageList& list) {
    const BaWFObj& doc = plan.doc;
    if (!doc.mtllib.isNull() && !BaWFLineReadsBack(BaWFTextOf(doc.mtllib))) {
        list.addError(
            "Material library name \"%s\" cannot be written: it cannot start or end with white space, contain "
            "a line end or a '#' that begins a word (a comment there), or end in a backslash.",
            BaWFShownName(BaWFTextOf(doc.mtllib)).c_str());
        return false;
    }
    for (const auto& line : plan.vertexGroups)
        if (!checkGroupNames(*line.second, list)) return false;
    for (const ElementHead& head : plan.heads) {
        if (head.groups && !checkGroupNames(*head.groups, list)) return false;
        if (head.material && !BaWFWordReadsBack(BaWFTextOf(*head.material))) {
            list.addError(
                "Material name \"%s\" cannot be written: an OBJ material name cannot be empty, contain white "
                "space, start with '#' or end in a backslash.",
                BaWFShownName(BaWFTextOf(*head.material)).c_str());
            return false;
        }
    }
    return true;
}

bool finiteCoord(const BaWFCoord& c) {
    return std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z);
}

// Every value written as the reader would take it back, or an error naming the first that
// it would not: it refuses coordinates that are not finite numbers, a vertex index that
// names no vertex, and texture and normal indices below 1 (a negative index would count
// back from the end).
bool checkObjValues(const BaWFObj& doc, BtMessageList& list) {
    struct Table {
        const char* what;
        int count;
        const BaWFCoord& (BaWFObj::*coord)(int) const;
    };
    const Table tables[] = {{"vertex", doc.vertexCount(), &BaWFObj::vertexCoord},
                            {"texture vertex", doc.texVertexCount(), &BaWFObj::texVertexCoord},
                            {"normal", doc.normalCount(), &BaWFObj::normalCoord}};
    for (const Table& t : tables) {
        for (int i = 0; i < t.count; ++i) {
            if (finiteCoord((doc.*t.coord)(i))) continue;
            list.addError("Cannot write %s %d: a coordinate is not a finite number.", t.what, i + 1);
            return false;
        }
    }
    const int vertices = doc.vertexCount();
    bool anyElement = false;
    for (int i = 0; i < doc.elementCount(); ++i) {
        const BaWFElementView e = doc.elementView(i);
        if (e.kind != 1 && e.kind != 2) continue;
        anyElement = true;
        for (int k = 0; k < e.count; ++k) {
            const char* problem = nullptr;
            int index = 0;
            // A line may name a vertex past the last (the reader keeps such a line as it
            // is); a face may not.
            if (e.vertexIndices[k] < 1 || (e.kind == 2 && e.vertexIndices[k] > vertices)) {
                problem = "Cannot write element %d: it references vertex %d, which does not exist.";
                index = e.vertexIndices[k];
            } else if (e.texIndices && e.texIndices[k] < 1) {
                problem = "Cannot write element %d: its texture index %d is below 1.";
                index = e.texIndices[k];
            } else if (e.normalIndices && e.normalIndices[k] < 1) {
                problem = "Cannot write element %d: its normal index %d is below 1.";
                index = e.normalIndices[k];
            }
            if (!problem) continue;
            list.addError(problem, i + 1, index);
            return false;
        }
    }
    // The reader refuses a file that stores nothing, and groups, material names, curves
    // and surfaces alone write no statement that it keeps.
    if (!anyElement && vertices == 0 && doc.texVertexCount() == 0 && doc.normalCount() == 0) {
        list.addError("Cannot write an empty document: a file without vertices, texture vertices, normals, faces or lines does not read.");
        return false;
    }
    return true;
}

void writePlan(const Plan& plan, std::ostream& out) {
    const BaWFObj& doc = plan.doc;
    const long long records =
        (long long)doc.vertexCount() + doc.texVertexCount() + doc.normalCount() + doc.elementCount();
    const unsigned threads = std::min(kMaxThreads, std::thread::hardware_concurrency());
    if (records >= kThreadsFrom && threads > 1) {
        ParallelFormatter formatter(plan, threads);
        if (formatter.started()) {
            formatter.write(out);
            return;
        }
    }
    Text t;
    for (const Block& block : plan.blocks) {
        formatBlock(plan, block, t);
        writeText(out, t);
        t.clear();
    }
}

}  // namespace

void BaWFWriteObj(const BaWFObj& doc, std::ostream& out) {
    try {
        Plan plan{doc, {}, {}, {}};
        makePlan(plan);
        // What the reader would take back otherwise is refused before anything is written:
        // the stream fails, and the reason goes where a caller without a list finds it.
        if (!checkObjNames(plan, BtGlobalMessages) || !checkObjValues(doc, BtGlobalMessages)) {
            out.setstate(std::ios_base::failbit);
            return;
        }
        writePlan(plan, out);
    } catch (const std::bad_alloc&) {
        // Out of memory (the formatting threads' failures come back here as well): reported,
        // never thrown to the caller; the stream fails, so the text is not taken for whole.
        BtError("Memory allocation error.");
        out.setstate(std::ios_base::failbit);
    }
}

bool BaWFWriteObjFile(const BaWFObj& doc, const BtStr& path, BtMessageList& list) {
    BtFileReplacer file;
    try {
        Plan plan{doc, {}, {}, {}};
        makePlan(plan);
        if (!checkObjNames(plan, list) || !checkObjValues(doc, list)) {
            list.addError("Unable to write '%s'.", path.c_str());
            return false;
        }
        if (!file.open(path.c_str(), list)) {
            list.addError("Unable to open '%s'.", path.c_str());
            return false;
        }
        writePlan(plan, file.stream());
        if (!file.commit()) {
            list.addError("Unable to write '%s'.", path.c_str());
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory on this thread (the formatting threads' failures come back here
        // as well): reported like any failed write, the target untouched.
        file.discard();
        list.addError("Memory allocation error.");
        list.addError("Unable to write '%s'.", path.c_str());
        return false;
    }
    return true;
}
