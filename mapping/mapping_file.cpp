// The mapping file: header checks, the record reader and writer, reading and writing a
// whole mapping, loading and saving by path.
#include "mapping/mapping_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "mapping/mapping_include_chain.h"
#include "mapping/mapping_number_scan.h"
#include "mapping/sys_var_limits.h"
#include "modeldata/model_data.h"
#include "toolkit/app_dirs.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/data_file_header.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"

const char* const BaMappingFileId = "Zan Graphic Mapping File";

namespace {

constexpr double kApplicationVersion = 1.0;

// The identifier is compared as the line shows it (an editor's byte-order mark and carriage
// return are no part of it); a text stored otherwise is refused with its cause posted.
bool hasIdentifier(const char* line, int length) {
    const std::string_view read(line, static_cast<size_t>(length));
    if (BtPostDataFileStorage(read, BtGlobalMessages)) return false;
    const std::string_view id(BaMappingFileId);
    return BtDataFileIdLineShown(read).substr(0, id.size()) == id;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Header checks

bool BaMappingReadHeader(std::istream& in) {
    BaStreamCharSource src(in);
    char line[81];
    int n = 0;
    bool any = false;
    for (;;) {
        int c = src.peek();
        if (c == EOF) break;
        src.bump();
        any = true;
        if (c == '\n') break;
        if (n == 80) {
            // A whole text whose lines end in a carriage return alone is named so.
            BtPostDataFileStorage(std::string_view(line, static_cast<size_t>(n)), BtGlobalMessages);
            BtError("Error reading file.");
            return false;
        }
        line[n++] = static_cast<char>(c);
    }
    if (!any) {
        BtError("Error reading file.");
        return false;
    }
    if (!hasIdentifier(line, n)) {
        BtError("Invalid datafile header id.");
        return false;
    }
    double version = 0.0;
    if (src.peek() != EOF) src.bump();  // the "v"
    if (!BaScanDouble(src, version)) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    if (std::floor(version) != std::floor(kApplicationVersion)) {
        BtError("Unsupported datafile version %.2f.  Application uses version %.2f.", version, kApplicationVersion);
        return false;
    }
    return true;
}

bool BaMappingReadHeader(FILE* file) {
    if (!file) {
        BtError("Unable to read file.");
        return false;
    }
    char line[31];
    int n = 0;
    int c = EOF;
    while (n < 30 && (c = std::fgetc(file)) != EOF && c != '\n') line[n++] = static_cast<char>(c);
    if ((n == 0 && c == EOF) || std::ferror(file)) {
        BtError("Unable to read file.");
        return false;
    }
    // The identifier is checked over its length; whatever else the line holds is skipped,
    // so that a line the stream check accepts is accepted here too.
    if (n == 30)
        while ((c = std::fgetc(file)) != EOF && c != '\n') {
        }
    if (!hasIdentifier(line, n)) {
        BtError("Invalid datafile header id.");
        return false;
    }
    std::fgetc(file);  // the "v"
    BaFileCharSource src(file);
    double version = 0.0;
    if (!BaScanDouble(src, version) || std::ferror(file)) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    float v = static_cast<float>(version);
    if (std::floor(v) != std::floor(kApplicationVersion)) {
        BtError("Unsupported datafile version %.2f. Application uses version %.2f.", static_cast<double>(v),
                kApplicationVersion);
        return false;
    }
    return true;
}

bool BaMappingReadHeader(const char* path) {
    FILE* file = path ? BtFOpen(path, "r") : nullptr;
    if (!file) {
        BtError("Unable to open file '%s'.", path ? path : "");
        return false;
    }
    bool ok = BaMappingReadHeader(file);
    std::fclose(file);
    if (!ok) {
        BtError("Unable to validate datafile header.");
        BtError("Invalid datafile.");
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Body map records

namespace {

// Reads one DOF entry of DOF index i; null (with the error posted) on failure.
BaUnlockedTransform* readDofEntry(BaStreamCharSource& src, int dofIndex, int bodyId) {
    int v = 0;
    if (!BaScanInt(src, v)) {
        BtError("Unable to read system variable id for transform #%d, body %d.", dofIndex, bodyId);
        return nullptr;
    }
    if (v >= 0) {
        if (v > BaMaxSysVarId) {
            BtError("Invalid system variable id %d for transform #%d, body id %d.", v, dofIndex, bodyId);
            return nullptr;
        }
        return BaMakeTransform(dofIndex, v);
    }
    // -1 is a constant alone, -(n + 1) a constant and n terms; computed wide, since the
    // most negative int has no positive counterpart.
    long long terms = -static_cast<long long>(v) - 1;
    float constant = 0.0f;
    if (!BaScanFloat(src, constant)) {
        BtError("Unable to read constant for linear combination for transform #%d, body %d.", dofIndex, bodyId);
        return nullptr;
    }
    std::unique_ptr<BaUnlockedTransform> dof(
        BaMakeCombTransform(dofIndex, BtDArray<int>(), BtDArray<float>(), constant));
    BaSysVarComb* comb = dof->sysVarComb();
    // Terms one by one: the count comes from the file and must not size anything.
    for (long long k = 0; k < terms; ++k) {
        int id = 0;
        float coefficient = 0.0f;
        if (!BaScanInt(src, id) || !BaScanFloat(src, coefficient)) {
            BtError("Cannot read sysvar/coefficent pair for transform #%d, body id %d.", dofIndex, bodyId);
            return nullptr;
        }
        if (id < 1 || id > BaMaxSysVarId) {
            BtError("Invalid system variable id in linear combination for transform #%d, body id %d.", dofIndex,
                    bodyId);
            return nullptr;
        }
        comb->addTerm(id, coefficient);
    }
    return dof.release();
}

}  // namespace

bool BaUnlockedBodyMapRead(BaUnlockedBodyMap& map, std::istream& in) {
    BaStreamCharSource src(in);
    int bodyId = 0;
    if (!BaScanInt(src, bodyId)) {
        BtError("Error reading body id\n");
        return false;
    }
    map.bodyId = bodyId;
    if (bodyId < 0 || bodyId > BaMaxBodyId) {
        BtError("Invalid body id %d (body ids lie between 0 and %d).", bodyId, BaMaxBodyId);
        return false;
    }
    int order[6];
    bool seen[7] = {};
    for (int k = 0; k < 6; ++k) {
        if (!BaScanInt(src, order[k])) {
            BtError("Cannot read transformation type for body id %d.", bodyId);
            return false;
        }
        if (order[k] < 1 || order[k] > 6) {
            BtError("Invalid transformation type (%d) for body id %d.", order[k], bodyId);
            return false;
        }
        if (seen[order[k]]) {
            BtError("Transformation type %d appears more than once for body id %d.", order[k], bodyId);
            return false;
        }
        seen[order[k]] = true;
    }
    std::unique_ptr<BaUnlockedTransform> dofs[6];
    for (int i = 1; i <= 6; ++i) {
        dofs[i - 1].reset(readDofEntry(src, i, bodyId));
        if (!dofs[i - 1]) return false;
    }
    // The record is the map's whole chain: DOFs a map already held (and its scale
    // variables, which the record has none of) would otherwise stay beside the six read,
    // two of one DOF index. The attributes are no part of the record and stay.
    map.clear();
    for (int k = 0; k < 6; ++k) map.append(dofs[order[k] - 1].release());
    map.normalizeOrder();
    return true;
}

BaUnlockedBodyMap* BaUnlockedBodyMapRead(std::istream& in) {
    auto map = std::make_unique<BaUnlockedBodyMap>();
    if (!BaUnlockedBodyMapRead(*map, in)) return nullptr;
    return map.release();
}

// ---------------------------------------------------------------------------------------
// Reading a mapping

namespace {

// What a read into a full mapping held, kept whole until the read has used up its stream
// (a BtISStream reads its caller's text in place, which may be a name the mapping holds: an
// attribute's, a slider's, an include's), then deleted.
struct HeldMappingParts {
    std::vector<BaUnlockedBodyMap*> bodyMaps;
    std::vector<BaBlendEffectMap> blendEffectMaps;
    std::vector<BaMappingInclude*> includes;

    HeldMappingParts() = default;
    HeldMappingParts(const HeldMappingParts&) = delete;
    HeldMappingParts& operator=(const HeldMappingParts&) = delete;
    ~HeldMappingParts() {
        for (BaUnlockedBodyMap* map : bodyMaps) delete map;
        for (BaMappingInclude* include : includes) delete include;
    }

    // Takes the mapping's parts, then empties it as clear() does.
    void take(BaMapping& mapping) {
        bodyMaps.reserve(static_cast<size_t>(mapping.bodyMaps.count));
        for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) bodyMaps.push_back(*it);
        mapping.bodyMaps.clear();  // the cells only: the maps are held
        blendEffectMaps.swap(mapping.blendEffectMaps);
        includes.reserve(static_cast<size_t>(mapping.includes.count));
        for (BtListIterator<BaMappingInclude*> it(mapping.includes); it; ++it) includes.push_back(*it);
        mapping.includes.clear();
        mapping.clear();
    }
};

}  // namespace

void BaMappingRead(BaMapping& mapping, std::istream& in, bool processIncludes) {
    // The steps judge the newest message: an error the caller left pending is not this
    // read's, and fails none of them.
    const BtMessageScope scope;
    HeldMappingParts held;
    if (!in) {
        BtError("Unable to open file.");
        return;
    }
    if (!BaMappingReadHeader(in)) {
        BtError("Unable to validate datafile header.");
        BtError("Invalid datafile.");
        BtError("Unable to read file.");
        return;
    }
    held.take(mapping);
    BaStreamCharSource src(in);
    int statedVars = 0;
    if (!BaScanInt(src, statedVars)) {
        BtError("Error reading number of variables\n");
        return;
    }
    mapping.numSysVars = statedVars;
    int numMaps = 0;
    if (!BaScanInt(src, numMaps)) {
        BtError("Error reading number of bodies\n");
        return;
    }
    int lastBodyId = 0;
    for (int i = 0; i < numMaps; ++i) {
        BaUnlockedBodyMap* map = BaUnlockedBodyMapRead(in);
        if (!map) {
            mapping.clear();
            BtError("Unable to read Body Map.  Last successfully read body map was for body %d.", lastBodyId);
            BtError("Unable to read file.");
            return;
        }
        if (mapping.bodyMap(map->bodyId)) {
            // The record is dropped; the maps read before it stay.
            int id = map->bodyId;
            delete map;
            BtError("The mapping for body %d is specified multiple times.", id);
            return;
        }
        lastBodyId = map->bodyId;
        mapping.adoptBodyMap(map);
    }

    // An entry whose last line ends the input without a line feed, and the last pair of a
    // section given as a leaf, are taken rather than dropped: dropping them would lose what
    // the file says without a word, and nothing else marks such an entry as cut.
    bool afterInclude = false;
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) break;
        if (!in) break;  // the input ended before another entry
        bool isTextureMaps = tag == "MATERIAL_TEXTURE_INDEX_MAPS";
        bool isBlendMap = tag == "BLEND_EFFECT_MAP";
        if ((isTextureMaps || isBlendMap) && afterInclude) {
            BtError("%s must be specified before IMPORT.", tag.c_str());
            return;
        }
        if (tag == "END") break;
        BtISStream content(value.c_str());
        if (isTextureMaps) {
            mapping.readMaterialTextureIndexMaps(content);
            if (BtHasGlobalError()) {
                BtError("Unable to read material texture index maps.");
                return;
            }
        } else if (isBlendMap) {
            mapping.readBlendEffectMap(content);
            if (BtHasGlobalError()) {
                BtError("Unable to blend effect map.");
                return;
            }
        } else if (tag == "INCLUDE") {
            mapping.readInclude(content);
            if (BtHasGlobalError()) {
                BtError("Unable to read include.");
                return;
            }
            afterInclude = true;
        } else {
            BtError("Invalid tag '%s' in mapping file.", BtBriefQuote(tag.c_str()).c_str());
            break;
        }
    }
    if (BtHasGlobalError()) {
        BtError("Unable to read file.");
        return;
    }
    mapping.countSysVars();
    if (mapping.numSysVars != statedVars)
        BtWarning("Mapping file specifies %d variables, but actually uses %d variables.", statedVars,
                  mapping.numSysVars);
    if (processIncludes) mapping.processIncludes();
}

bool BaMappingLoad(BaMapping& mapping, const BtStr& pathArg, bool processIncludes) {
    // The path may be held by the mapping (an include entry's file name), which the read
    // clears: the load works from a copy.
    const BtStr path(pathArg);
    // A mapping loaded with its includes is the first link of the include chain, so that
    // a file including itself is caught at once.
    BtIncludeChain::Entry self(BaMappingIncludeChain());
    if (processIncludes && BaMappingIncludeChain().depth() == 0) self.enter(path.c_str());
    // The load judges only its own errors: one the caller left pending fails no good file.
    const BtMessageScope scope;
    BtCompIFStream in;
    BtOpenOwn(in, path.c_str(), BtGlobalMessages);
    if (BtHasGlobalError()) return false;
    if (!in.is_open()) {
        BtError("Unable to open file '%s'.", path.c_str());
        return false;
    }
    BaMappingRead(mapping, in, processIncludes);
    if (BtHasGlobalError()) {
        BtError("Unable to read file '%s'.", path.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Writing

namespace {

// Collects the text in a buffer and hands it to the stream in large pieces; numbers are
// written with to_chars in the stream's default form (six significant digits, %g).
class TextOut {
public:
    explicit TextOut(std::ostream& out) : m_out(out) { m_text.reserve(kFlushAt + 256); }
    ~TextOut() { flush(); }

    TextOut& operator<<(const char* s) {
        m_text.append(s);
        return maybeFlush();
    }
    TextOut& operator<<(const BtStr& s) {
        m_text.append(s.c_str(), static_cast<size_t>(s.length()));
        return maybeFlush();
    }
    TextOut& operator<<(char c) {
        m_text.push_back(c);
        return maybeFlush();
    }
    TextOut& operator<<(int v) {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_text.append(buf, r.ptr);
        return maybeFlush();
    }
    TextOut& operator<<(float v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::general, 6);
        m_text.append(buf, r.ptr);
        return maybeFlush();
    }
    void flush() {
        if (!m_text.empty()) m_out.write(m_text.data(), static_cast<std::streamsize>(m_text.size()));
        m_text.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;
    TextOut& maybeFlush() {
        if (m_text.size() >= kFlushAt) flush();
        return *this;
    }
    std::ostream& m_out;
    std::string m_text;
};

void writeRecord(TextOut& out, const BaUnlockedBodyMap& map) {
    const BaUnlockedTransformList* chain = &map;
    BaExtBodyMap completed;  // a body map, so that the clones are deleted with it
    if (!map.isComplete()) {
        // Every record holds six DOFs; what the chain lacks is written locked.
        completed.appendClones(map);
        completed.completeDofs();
        chain = &completed;
    }
    out << map.bodyId << '\n';
    const BaUnlockedTransform* byIndex[7] = {};
    for (int i = 0; i < chain->count; ++i) {
        const BaUnlockedTransform* t = chain->data[i];
        if (i > 0) out << ' ';
        out << t->dofIndex();
        if (!byIndex[t->dofIndex()]) byIndex[t->dofIndex()] = t;
    }
    out << '\n';
    for (int index = 1; index <= 6; ++index) {
        const BaUnlockedTransform* t = byIndex[index];
        if (const BaSysVarComb* comb = t->sysVarComb()) {
            out << -(comb->termCount() + 1) << ' ' << comb->constant << ' ';
            for (int k = 0; k < comb->termCount(); ++k)
                out << comb->sysVarIds.data[k] << ' ' << comb->coefficients.data[k] << ' ';
            out << '\n';
        } else {
            out << t->simpleSysVarId() << '\n';
        }
    }
}

bool validSysVar(int id) {
    return id >= 1 && id <= BaMaxSysVarId;
}

// A word the SLIDERS and SLIDER_GROUP entries carry back unchanged.
bool isPlainWord(const BtStr& s) {
    if (s.isNull() || s.length() == 0 || s.c_str()[0] == '#' || s.c_str()[0] == '}') return false;
    for (const char* p = s.c_str(); *p; ++p)
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') return false;
    return true;
}

bool checkBodyMap(const BaUnlockedBodyMap& map) {
    int id = map.bodyId;
    if (id < 0 || id > BaMaxBodyId) {
        BtError("Invalid body id %d (body ids lie between 0 and %d).", id, BaMaxBodyId);
        return false;
    }
    bool seen[7] = {};
    for (int i = 0; i < map.count; ++i) {
        const BaUnlockedTransform* t = map.data[i];
        if (!t->isSimple() && !t->isCombination()) {
            BtError("Invalid transformation type (%d) for body id %d.", t->type, id);
            return false;
        }
        // An axis no DOF index stands for would be written as the x axis.
        if (t->axis < 0 || t->axis > 2) {
            BtError("Invalid transformation axis (%d) for body id %d.", t->axis, id);
            return false;
        }
        if (seen[t->dofIndex()]) {
            BtError("Transformation type %d appears more than once for body id %d.", t->dofIndex(), id);
            return false;
        }
        seen[t->dofIndex()] = true;
        if (t->isSimple()) {
            int v = t->simpleSysVarId();
            if (v < 0 || v > BaMaxSysVarId) {
                BtError("Invalid system variable id %d for transform #%d, body id %d.", v, t->dofIndex(), id);
                return false;
            }
            continue;
        }
        const BaSysVarComb* comb = t->sysVarComb();
        bool finite = std::isfinite(comb->constant);
        for (int k = 0; k < comb->termCount(); ++k) {
            if (!validSysVar(comb->sysVarIds.data[k])) {
                BtError("Invalid system variable id in linear combination for transform #%d, body id %d.",
                        t->dofIndex(), id);
                return false;
            }
            finite = finite && std::isfinite(comb->coefficients.data[k]);
        }
        if (!finite) {
            BtError("Invalid number in the linear combination for transform #%d, body id %d.", t->dofIndex(), id);
            return false;
        }
    }
    return true;
}

}  // namespace

namespace {

BtTagValueForm tagValueForm(const BtStr& value) {
    return BtTagValueWriteForm(std::string_view(value.c_str(), static_cast<size_t>(value.length())));
}

// A value written on its line as it is or with a blank after it reads back.
bool writableOnItsLine(const BtStr& value) {
    const BtTagValueForm form = tagValueForm(value);
    return form == BtTagValueForm::AsIs || form == BtTagValueForm::TrailingBlank;
}

// A value ending in a backslash would join the next line when read: a blank after it ends
// the line there and is stripped again.
const char* trailingBlank(const BtStr& value) {
    return tagValueForm(value) == BtTagValueForm::TrailingBlank ? " " : "";
}

// The FILE_NAME text of an include: the name with the data directory replaced by its
// variable, or the name itself where that form would not expand back to it (a doubled
// slash after the directory). False when neither does: a name holding a reference to a
// set variable would read back expanded.
bool includeNameText(const BtStr& name, BtStr& text) {
    text = BtSubstituteEnv(name, BtDataDirVariable(), nullptr);
    if (BtExpandEnv(text) == name) return true;
    text = name;
    return BtExpandEnv(text) == name;
}

}  // namespace

bool BaMappingCheckWritable(const BaMapping& mapping) {
    // A mark per body id: every id is checked to lie in the body id range before it is
    // marked, so the table grows to the largest id and no further.
    std::vector<char> seen;
    for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) {
        if (!checkBodyMap(**it)) return false;
        const auto id = static_cast<size_t>((*it)->bodyId);
        if (id >= seen.size()) seen.resize(id + 1, 0);
        if (seen[id]) {
            BtError("The mapping for body %d is specified multiple times.", int((*it)->bodyId));
            return false;
        }
        seen[id] = 1;
    }
    for (BtListIterator<BaMaterialTextureIndexMap> it(mapping.materialTextureIndexMaps); it; ++it) {
        if (it->materialId < 1) {
            BtError("Invalid material id '%d' specified.", it->materialId);
            return false;
        }
        if (!validSysVar(it->sysVarId)) {
            BtError("Invalid sysvar id '%d' specified.", it->sysVarId);
            return false;
        }
    }
    for (const BaBlendEffectMap& b : mapping.blendEffectMaps) {
        // A null group is a map without a group, which the reader refuses; an empty one
        // reads back as written.
        if (b.sliderGroup.isNull()) {
            BtError("No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.");
            return false;
        }
        if (b.sliderGroup.find(' ') || b.sliderGroup.find('\t') || b.sliderGroup.find('\n') ||
            b.sliderGroup.find('\r') || !writableOnItsLine(b.sliderGroup)) {
            BtError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
            return false;
        }
        for (const BaBlendSliderMap& s : b.sliders) {
            if (!isPlainWord(s.slider)) {
                BtError("Invalid slider name '%s' in slider group '%s'.", s.slider.c_str(), b.sliderGroup.c_str());
                return false;
            }
            if (!validSysVar(s.sysVarId)) {
                BtError("Invalid sysvar id '%d' specified.", s.sysVarId);
                return false;
            }
        }
        // The reader refuses a SLIDERS entry that names a slider twice.
        std::vector<BtStr> names;
        names.reserve(b.sliders.size());
        for (const BaBlendSliderMap& s : b.sliders) names.push_back(s.slider);
        std::sort(names.begin(), names.end());
        auto repeated = std::adjacent_find(names.begin(), names.end());
        if (repeated != names.end()) {
            BtError("Slider %s appears multiple times with different mappings.", repeated->c_str());
            return false;
        }
    }
    for (BtListIterator<BaMappingInclude*> it(mapping.includes); it; ++it) {
        const BtStr& name = (*it)->fileName;
        BtStr text;
        bool ok = !name.isNull() && name.length() > 0 && !name.find('\n') && !name.find('\r') &&
                  name.c_str()[0] != ' ' && name.c_str()[0] != '\t' && includeNameText(name, text) &&
                  writableOnItsLine(text);
        if (!ok) {
            BtError("Invalid include file name '%s'.", name.c_str());
            return false;
        }
    }
    return true;
}

void BaUnlockedBodyMapWrite(std::ostream& out, const BaUnlockedBodyMap& map) {
    // A record the reader would refuse is not written; the stream fails as well.
    if (!checkBodyMap(map)) {
        out.setstate(std::ios_base::failbit);
        return;
    }
    TextOut text(out);
    writeRecord(text, map);
}

namespace {

// One warning for each part of the body maps that the file has no place for (a body map read
// from a file has neither): the scale variables, with the count of body maps that have any,
// and the attributes, with their count. Posted once the text is written.
void warnBodyMapPartsLeftOut(const BaMapping& mapping) {
    int scaled = 0, attributes = 0;
    for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) {
        const BaUnlockedBodyMap* map = *it;
        if (!map) continue;
        scaled += map->scaleXSysVarId > 0 || map->scaleYSysVarId > 0 || map->scaleZSysVarId > 0;
        attributes += map->attributes.count;
    }
    if (scaled > 0)
        BtWarning("The output holds no scale variables: the scale variables of %d body maps of the input are left out.",
                  scaled);
    if (attributes > 0)
        BtWarning("The output holds no body map attributes: %d attributes of the input are left out.", attributes);
}

// The mapping's text; false, with the stream failed, for a mapping that would not read back.
bool writeMappingText(const BaMapping& mapping, std::ostream& out) {
    if (!BaMappingCheckWritable(mapping)) {
        out.setstate(std::ios_base::failbit);  // refused: a caller testing the stream sees it too
        return false;
    }
    {
        TextOut text(out);
        text << BaMappingFileId << '\n' << "v1.0\n";
        text << mapping.numSysVars << '\n' << mapping.bodyMaps.count << '\n';
        for (BtListIterator<BaUnlockedBodyMap*> it(mapping.bodyMaps); it; ++it) writeRecord(text, **it);
        if (mapping.materialTextureIndexMaps.count > 0) {
            text << "MATERIAL_TEXTURE_INDEX_MAPS {\n";
            for (BtListIterator<BaMaterialTextureIndexMap> it(mapping.materialTextureIndexMaps); it; ++it)
                text << "  " << it->materialId << ' ' << it->sysVarId << '\n';
            text << "}\n";
        }
        for (const BaBlendEffectMap& b : mapping.blendEffectMaps) {
            text << "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: " << b.sliderGroup << trailingBlank(b.sliderGroup)
                 << "\n  SLIDERS {\n";
            for (const BaBlendSliderMap& s : b.sliders) text << "    " << s.slider << ' ' << s.sysVarId << '\n';
            text << "  }\n}\n";
        }
        for (BtListIterator<BaMappingInclude*> it(mapping.includes); it; ++it) {
            const BaMappingInclude& inc = **it;
            BtStr name;
            includeNameText(inc.fileName, name);
            text << "INCLUDE {\n  FILE_NAME: " << name << trailingBlank(name) << "\n  BODY_ID_OFFSET: " << inc.bodyIdOffset
                 << '\n';
            if (inc.sysVarIdOffset != -1) text << "  SYSTEM_VARIABLE_ID_OFFSET: " << inc.sysVarIdOffset << '\n';
            text << "}\n";
        }
    }
    out.flush();
    return static_cast<bool>(out);
}

}  // namespace

void BaMappingWrite(const BaMapping& mapping, std::ostream& out) {
    const BtMessage* before = BtGlobalMessages.head();
    // Only a written text has lost anything.
    if (writeMappingText(mapping, out) && !(BtGlobalMessages.head() != before && BtHasGlobalError()))
        warnBodyMapPartsLeftOut(mapping);
}

std::ostream& operator<<(std::ostream& out, const BaMapping& mapping) {
    BaMappingWrite(mapping, out);
    return out;
}

void BaMappingSave(const BaMapping& mapping, const char* path) {
    // No path names no file: refused here, as the open would refuse it, before the checks
    // below read the name.
    if (!path) {
        BtError("Unable to open '%s'.", "");
        return;
    }
    if (!BtCheckWritable(path)) return;
    // Checked before the file is opened, so that a mapping that cannot be written leaves
    // no trace.
    if (!BaMappingCheckWritable(mapping)) return;
    // The file replacer compresses names with a compression suffix. Plain text under such a
    // name, as written elsewhere, would not load back: the loader reads those names through
    // the decompressor, which refuses plain text.
    BtFileReplacer file;
    if (!file.open(path)) {
        BtError("Unable to open '%s'.", path);
        return;
    }
    // Judged by what the write itself posts: an error the caller left on the list is not
    // this save's, and the file is written all the same, as a motion save writes.
    const BtMessage* before = BtGlobalMessages.head();
    writeMappingText(mapping, file.stream());
    const bool writeFailed = BtGlobalMessages.head() != before && BtHasGlobalError();
    if (writeFailed || !file.commit()) {
        file.discard();
        BtError("Unable to write '%s'.", path);
        return;
    }
    // Only a written file has lost anything.
    warnBodyMapPartsLeftOut(mapping);
}
