#include "animation/anim_data.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "toolkit/app_dirs.h"
#include "toolkit/c_number.h"
#include "toolkit/message_list.h"
#include "toolkit/point.h"
#include "toolkit/token_reader.h"

namespace {

const char* const kPlacementKeys[] = {"TRANSLATION", "ROTATION", "SCALE"};
enum Placement { Translation = 0, Rotation = 1, Scale = 2 };

BtPoint placementDefault(Placement which) {
    return which == Scale ? BtPoint(1.0f, 1.0f, 1.0f) : BtPoint(0.0f, 0.0f, 0.0f);
}

// Parses a placement value into out (which keeps its value when no point could be read)
// and posts the value's messages. text null: the tag was written as a block, which holds
// no value; it is shown as the empty text.
bool parsePlacement(Placement which, const BtStr* text, BtPoint& out) {
    bool valid = false;
    if (text) {
        BtStr rest(*text);
        BtPoint p;
        bool read = BtStrReadPoint(rest, p);
        rest.trimLeft();
        if (read) out = p;
        valid = read && rest.length() == 0;
    }
    if (!valid) {
        BtError("Invalid value \"%s\" for %s.", text ? text->c_str() : "", kPlacementKeys[which]);
        return false;
    }
    if (which == Scale && (out.x <= 0.0f || out.y <= 0.0f || out.z <= 0.0f)) {
        BtError("Animation SCALE components must be greater than zero.");
        return false;
    }
    return true;
}

// The placement tag a key names, or -1. Leading dots and an index of 1 name the same tag
// ("TRANSLATION1", ".TRANSLATION"): each is checked as the tag itself is, so that no path
// stores a placement that its getter then refuses.
int placementOf(const BtStr& key) {
    if (key.isNull()) return -1;
    const char* start = key.c_str();
    while (*start == '.') ++start;
    const BtStr component(start);
    if (component.find('.')) return -1;
    BtStr name;
    int index = 0;
    BtTagSplitIndex(component, &name, &index);
    if (index != 1) return -1;
    for (int i = 0; i < 3; ++i)
        if (name == kPlacementKeys[i]) return i;
    return -1;
}

bool samePath(const BtPath& a, const BtPath& b, bool compareFileTimes) {
    return a.name == b.name && (!compareFileTimes || a.mtime == b.mtime);
}

template <class T>
bool sameOptional(const BtOptional<T>& a, const BtOptional<T>& b) {
    return a.isSet() == b.isSet() && (a.isUnset() || a.get() == b.get());
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Construction, copying, destruction

BaAnimData::BaAnimData() {
    resetTimecodeStreams();
}

BaAnimData::BaAnimData(const BaAnimData& other) : BaAnimData() {
    // A new object lies in no tree: no check of the source's tree (a check at every level
    // of a copied tree would cost its size times its depth).
    assignFrom(other);
}

namespace {

bool isWithin(const BaAnimData& tree, const BaAnimData* node) {
    for (const auto& sub : tree.subAnimations)
        if (sub.get() == node || isWithin(*sub, node)) return true;
    return false;
}

}  // namespace

BaAnimData& BaAnimData::operator=(const BaAnimData& source) {
    if (&source == this) return *this;
    if (isWithin(*this, &source) || isWithin(source, this)) {
        // Clearing this object would delete the source, or (this lying within the source)
        // change one of the sub-animations about to be copied: copy it out first.
        BaAnimData copy(source);
        assignFrom(copy);
        return *this;
    }
    assignFrom(source);
    return *this;
}

void BaAnimData::assignFrom(const BaAnimData& source) {
    source.copyValuesTo(*this);
    for (const auto& sub : source.subAnimations) subAnimations.push_back(std::make_unique<BaAnimData>(*sub));
}

BaAnimData::~BaAnimData() {
    callClients(&Client::destroyed);
    clear();
    tag = 0;
}

void BaAnimData::copyValuesTo(BaAnimData& target) const {
    if (&target == this) return;
    if (isWithin(target, this)) {
        // Clearing the target would delete this object: copy it out first.
        const BaAnimData copy(*this);
        copy.copyValuesTo(target);
        return;
    }
    bool wasModified = target.isModified();
    target.clear();
    target.ownPath = ownPath;
    target.parentBodyName = parentBodyName;
    target.kind = kind;
    target.wavefrontObjFile = wavefrontObjFile;
    target.modelFile = modelFile;
    target.mappingFile = mappingFile;
    target.motionFile = motionFile;
    target.scalingFile = scalingFile;
    target.frameRateValue = frameRateValue;
    target.emgMapFile = emgMapFile;
    target.emgDataFile = emgDataFile;
    target.asfFile = asfFile;
    target.amcFile = amcFile;
    target.skinUnits = skinUnits;
    target.htrFile = htrFile;
    target.bvhFile = bvhFile;
    target.skinFile = skinFile;
    target.replaceTransformsWithAmcValues = replaceTransformsWithAmcValues;
    target.replaceFrameOffsetWithAmcValue = replaceFrameOffsetWithAmcValue;
    target.additionalSkins = additionalSkins;
    target.enabledSkinsGiven = enabledSkinsGiven;
    target.enabledSkins = enabledSkins;
    target.linearUnits = linearUnits;
    target.notes = notes;
    target.audio = audio;  // the audio-modified flag included
    target.timecodeStreams = timecodeStreams;
    target.dropStreamIndex();
    target.tags = tags;
    // The copy takes this object's whole modified state; its clients hear of a change.
    target.modified = modified;
    if (target.isModified() != wasModified) target.notifyClients(target.isModified());
}

// The kind, the REPLACE flags, the skins and the audio switches stay: they are settings of
// the composition rather than its sources.
void BaAnimData::clear() {
    ownPath.setNull();
    parentBodyName.setNull();
    for (BtPath* p : {&wavefrontObjFile, &modelFile, &mappingFile, &motionFile, &scalingFile, &emgDataFile, &emgMapFile,
                      &asfFile, &amcFile, &htrFile, &bvhFile, &skinFile}) {
        p->name.setNull();
        p->mtime = 0;
    }
    frameRateValue.setNull();
    skinUnits.setNull();
    linearUnits = Inches;
    audio.file.name.setNull();
    audio.file.mtime = 0;
    audio.offset.setNull();
    resetTimecodeStreams();
    tags.clear();
    while (!subAnimations.empty()) subAnimations.pop_back();
    notes.setNull();
}

// ---------------------------------------------------------------------------------------
// Modified state and clients

void BaAnimData::callClients(void (Client::*call)(BaAnimData*)) {
    // A client may register or leave from within its call. The walk goes over the clients
    // registered when it started and calls each one that is still registered when its turn
    // comes: one that left (itself, or sent away by another) is not called, and the next
    // one is not skipped, as it would be by a walk over the changing array's slots. A
    // client registered during the walk has seen the state as it is now and is not called;
    // so the walk ends even when a client registers itself again from within every call.
    const std::vector<Client*> registered = clients;
    for (size_t i = 0; i < registered.size(); ++i) {
        // A client registered twice (or registered again) is called once per start entry.
        size_t before = 0;
        for (size_t j = 0; j < i; ++j) before += registered[j] == registered[i];
        size_t now = 0;
        for (Client* c : clients) now += c == registered[i];
        if (now > before) (registered[i]->*call)(this);
    }
}

void BaAnimData::notifyClients(bool nowModified) {
    callClients(nowModified ? &Client::modified : &Client::clean);
}

void BaAnimData::setModified(bool value) {
    bool before = isModified();
    modified = value;
    if (!value) *audioModifiedFlag = false;
    if (isModified() != before) notifyClients(isModified());
}

void BaAnimData::addClient(Client* client) {
    clients.push_back(client);
}

void BaAnimData::removeClient(Client* client) {
    for (auto it = clients.begin(); it != clients.end(); ++it)
        if (*it == client) {
            clients.erase(it);
            return;
        }
}

bool BaAnimData::hasClient(Client* client) const {
    for (Client* c : clients)
        if (c == client) return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Sources

void BaAnimData::setSourcePath(BtPath& path, const char* text) {
    BtStr value(text);
    if (value != path.name) setModified(true);
    path.name = value;
    path.mtime = 0;
}

void BaAnimData::setModelFile(const char* path) {
    setSourcePath(modelFile, path);
}

void BaAnimData::setMappingFile(const char* path) {
    setSourcePath(mappingFile, path);
}

namespace {

template <class Anim>
auto& motionSourceOf(Anim& anim) {
    switch (anim.kind) {
        case BaAnimData::KindNative:
            return anim.motionFile;
        case BaAnimData::KindAsf:
            return anim.amcFile;
        case BaAnimData::KindBvh:
            return anim.bvhFile;
        default:
            return anim.htrFile;
    }
}

}  // namespace

void BaAnimData::setMotionFile(const char* path) {
    setSourcePath(motionSourceOf(*this), path);
}

BtStr BaAnimData::motionSourceFile() const {
    return motionSourceOf(*this).name;
}

bool BaAnimData::hasNativeElements() const {
    return !modelFile.name.isNull() || !mappingFile.name.isNull() || !motionFile.name.isNull() ||
           !scalingFile.name.isNull() || !emgMapFile.name.isNull() || !emgDataFile.name.isNull();
}

bool BaAnimData::hasAsfElements() const {
    return !asfFile.name.isNull() || !amcFile.name.isNull();
}

bool BaAnimData::hasHtrElements() const {
    return !htrFile.name.isNull() || !skinFile.name.isNull();
}

bool BaAnimData::hasBvhElements() const {
    return !bvhFile.name.isNull() || !skinFile.name.isNull();
}

bool BaAnimData::isEmpty() const {
    if (kind == KindNative && (!modelFile.name.isNull() || !mappingFile.name.isNull() || !motionFile.name.isNull() ||
                               !scalingFile.name.isNull()))
        return false;
    if (frameRateValue.isSet() || !emgDataFile.name.isNull() || !emgMapFile.name.isNull()) return false;
    if (kind == KindAsf && hasAsfElements()) return false;
    if (kind == KindHtr && hasHtrElements()) return false;
    if (kind == KindBvh && hasBvhElements()) return false;
    if (!audio.file.name.isNull() || audio.offset.isSet()) return false;
    return tags.childCount() == 0;
}

bool BaAnimData::checkKindMixing(int elementKind) const {
    bool mixing;
    if (elementKind == KindAsf)
        mixing = kind == KindNative || hasNativeElements();
    else if (elementKind == KindHtr || elementKind == KindBvh)
        mixing = false;
    else
        mixing = kind == KindAsf || hasAsfElements();
    if (mixing) BtError("Invalid mixing of ASF, Halvo, HTR, or BVH elements.");
    return mixing;
}

namespace {

// The readability test on the path or its compressed variant; a failing motion can be
// turned into a warning.
bool checkReadable(const BtPath& path, bool compressed, bool mayBeMissing) {
    if (path.name.isNull()) return true;
    BtStr name = compressed ? BtFindCompressedVariant(path.name.c_str()) : path.name;
    if (BtCheckReadable(name.c_str())) return true;
    if (mayBeMissing && BtGlobalMessages.head()) {
        BtGlobalMessages.head()->setWarning();
        return true;
    }
    return false;
}

}  // namespace

bool BaAnimData::checkFilesReadable(bool motionMayBeMissing) const {
    if (kind == KindNative) {
        if (!checkReadable(modelFile, true, false) || !checkReadable(mappingFile, false, false) ||
            !checkReadable(motionFile, true, motionMayBeMissing) || !checkReadable(scalingFile, false, false))
            return false;
    } else if (kind == KindAsf) {
        if (!checkReadable(asfFile, false, false) || !checkReadable(amcFile, true, motionMayBeMissing)) return false;
    } else if (kind == KindBvh) {
        if (!checkReadable(bvhFile, true, false)) return false;
    } else if (!checkReadable(htrFile, true, false)) {
        return false;
    }
    for (const auto& sub : subAnimations) {
        if (!sub->ownPath.isNull() && !BtCheckReadable(sub->ownPath.c_str())) return false;
        if (!sub->checkFilesReadable(motionMayBeMissing) && !sub->ownPath.isNull()) {
            BtError("Unable to read \"%s\".", sub->ownPath.c_str());
            return false;
        }
    }
    return true;
}

void BaAnimData::updateFileTimes() {
    struct Entry {
        BtPath* path;
        bool compressed;
    } entries[] = {
        {&wavefrontObjFile, false}, {&modelFile, true},    {&mappingFile, false}, {&motionFile, true},
        {&scalingFile, false},      {&emgDataFile, false}, {&emgMapFile, false},  {&asfFile, false},
        {&amcFile, true},           {&htrFile, true},      {&bvhFile, true},      {&skinFile, true},
    };
    for (const Entry& e : entries)
        if (!e.path->name.isNull()) e.path->update(e.compressed);
}

// ---------------------------------------------------------------------------------------
// Tag tree

namespace {

// The text of the WAVEFRONT_OBJ tag, or the null string without one.
BtStr wavefrontTagText(const BtTagNode& tags) {
    const BtTagNode* node = tags.find(BtStr("WAVEFRONT_OBJ"));
    return node ? node->value() : BtStr();
}

}  // namespace

BtTagNode* BaAnimData::findTag(const BtStr& key) {
    BtTagNode* node = tags.find(key);
    if (node && node->value().isNull() && node->childCount() == 0) return nullptr;
    return node;
}

const BtTagNode* BaAnimData::findTag(const BtStr& key) const {
    return const_cast<BaAnimData*>(this)->findTag(key);
}

void BaAnimData::removeTag(const BtStr& keyGiven) {
    const BtStr key(keyGiven);  // it may be the key of the node that goes
    const bool hadWavefront = !wavefrontTagText(tags).isNull();
    tags.setValue(key, BtStr(""));
    // The expanded WAVEFRONT_OBJ path goes with its tag, whatever path named it: left set, a
    // save would drop it silently while the composition still used it. Like the removal
    // itself, this leaves the modified flag alone.
    if (hadWavefront && wavefrontTagText(tags).isNull()) {
        wavefrontObjFile.name.setNull();
        wavefrontObjFile.mtime = 0;
    }
}

void BaAnimData::setTagValue(const BtStr& keyGiven, const BtStr& valueGiven) {
    // Either text may live in the tag tree that this changes.
    const BtStr key(keyGiven), value(valueGiven);
    if (value.length() > 0) {
        int which = placementOf(key);
        if (which >= 0) {
            BtPoint scratch;
            if (!parsePlacement(Placement(which), &value, scratch)) return;
        }
    }
    if (key == "WAVEFRONT_OBJ") {
        if (value.length() > 0) {
            BtStr expanded(value);
            expanded.expandEnv();
            if (expanded != wavefrontObjFile.name) {
                wavefrontObjFile.name = expanded;
                wavefrontObjFile.mtime = 0;
                setModified(true);
            }
        } else if (!wavefrontObjFile.name.isNull()) {
            wavefrontObjFile.name.setNull();
            wavefrontObjFile.mtime = 0;
            setModified(true);
        }
    }
    BtTagNode before(tags);
    const BtStr wavefrontBefore = wavefrontTagText(tags);
    tags.setValue(key, value.isNull() ? BtStr("") : value);
    if (tags != before) setModified(true);
    // Another path to the same tag (".WAVEFRONT_OBJ", "WAVEFRONT_OBJ1") keeps the expanded
    // path in step as well.
    if (key != "WAVEFRONT_OBJ") {
        const BtStr now = wavefrontTagText(tags);
        if (now != wavefrontBefore) {
            BtStr expanded(now);
            if (!expanded.isNull()) expanded.expandEnv();
            wavefrontObjFile.name = expanded;
            wavefrontObjFile.mtime = 0;
        }
    }
}

// The text is kept whole, where a fixed buffer of 1024 bytes would cut it: a cut value
// would be stored, and written, as something the caller never gave, without a word.
void BaAnimData::setTagValueFormatted(const BtStr& key, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // In the "C" locale: the value is written to the file and read back with "." whatever
    // setlocale selected.
    int n = BtCVFormat(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(n > 0 ? size_t(n) + 1 : 1, '\0');
    if (n > 0) BtCVFormat(text.data(), text.size(), format, again);
    va_end(again);
    setTagValue(key, BtStr(text.data(), n > 0 ? n : 0));
}

// ---------------------------------------------------------------------------------------
// Placement

namespace {

void readPlacement(const BaAnimData& anim, Placement which, BtPoint& out) {
    out = placementDefault(which);
    const BtTagNode* node = anim.findTag(BtStr(kPlacementKeys[which]));
    if (node) parsePlacement(which, node->value().isNull() ? nullptr : &node->value(), out);
}

void writePlacement(BaAnimData& anim, Placement which, const BtPoint& p) {
    BtPoint d = placementDefault(which);
    if (p.x == d.x && p.y == d.y && p.z == d.z)
        anim.setTagValue(BtStr(kPlacementKeys[which]), BtStr(""));
    else
        anim.setTagValueFormatted(BtStr(kPlacementKeys[which]), "%.9g %.9g %.9g", double(p.x), double(p.y),
                                  double(p.z));
}

}  // namespace

void BaAnimData::translation(BtPoint& out) const {
    readPlacement(*this, Translation, out);
}
void BaAnimData::rotation(BtPoint& out) const {
    readPlacement(*this, Rotation, out);
}
void BaAnimData::scale(BtPoint& out) const {
    readPlacement(*this, Scale, out);
}

// The setters mark the composition modified through setTagValue, only when the stored
// text changed; an invalid value changes nothing.
void BaAnimData::setTranslation(const BtPoint& p) {
    writePlacement(*this, Translation, p);
}
void BaAnimData::setRotation(const BtPoint& p) {
    writePlacement(*this, Rotation, p);
}
void BaAnimData::setScale(const BtPoint& p) {
    writePlacement(*this, Scale, p);
}

int BaAnimData::frameOffset() const {
    const BtTagNode* node = findTag(BtStr("FRAME_OFFSET"));
    int offset = 0;
    if (!node || !node->value().toInt(&offset)) return 0;
    return offset;
}

void BaAnimData::setFrameOffset(int offset) {
    if (offset == frameOffset()) return;
    if (offset == 0)
        setTagValue(BtStr("FRAME_OFFSET"), BtStr(""));
    else
        setTagValueFormatted(BtStr("FRAME_OFFSET"), "%d", offset);
}

namespace {

BtStr tagValue(const BaAnimData& anim, const char* key) {
    const BtTagNode* node = anim.findTag(BtStr(key));
    return node ? node->value() : BtStr();
}

}  // namespace

BtStr BaAnimData::name() const {
    return tagValue(*this, "NAME");
}

void BaAnimData::setName(const BtStr& value) {
    setTagValue(BtStr("NAME"), value);
}

BtStr BaAnimData::wavefrontObjUnits() const {
    return tagValue(*this, "WAVEFRONT_OBJ_UNITS");
}

void BaAnimData::setWavefrontObjUnits(const char* units) {
    setTagValue(BtStr("WAVEFRONT_OBJ_UNITS"), BtStr(units ? units : ""));
}

void BaAnimData::setWavefrontObj(const char* path) {
    if (!path) {
        setTagValue(BtStr("WAVEFRONT_OBJ"), BtStr(""));
        return;
    }
    BtStr text(path);
    text.substituteEnv(BtDataDirVariable());
    setTagValue(BtStr("WAVEFRONT_OBJ"), text);
}

// ---------------------------------------------------------------------------------------
// Timecode streams

const BtTimecodeStream& BaAnimData::defaultTimecodeStream() {
    static const BtTimecodeStream stream = [] {
        BtTimecodeStream s;
        s.name = "master";
        s.framesPerSecond = 30.0f;
        s.dropFrame = 0;
        return s;
    }();
    return stream;
}

BtTimecodeStream* BaAnimData::timecodeStream(const BtStr& streamName) {
    for (int i = 0; i < timecodeStreams.count; ++i)
        if (timecodeStreams.data[i].name == streamName) return &timecodeStreams.data[i];
    return nullptr;
}

const BtTimecodeStream* BaAnimData::timecodeStream(const BtStr& streamName) const {
    return const_cast<BaAnimData*>(this)->timecodeStream(streamName);
}

void BaAnimData::resetTimecodeStreams() {
    timecodeStreams.clear();
    timecodeStreams.append(defaultTimecodeStream());
    dropStreamIndex();
}

void BaAnimData::dropStreamIndex() {
    m_streamIndex.clear();
    m_indexedStreams = 0;
}

int BaAnimData::streamSlot(const BtStr& streamName) {
    const int count = timecodeStreams.count;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_indexedStreams > count) dropStreamIndex();
        for (; m_indexedStreams < count; ++m_indexedStreams)
            m_streamIndex.emplace(timecodeStreams.data[m_indexedStreams].name.c_str(), m_indexedStreams);
        auto found = m_streamIndex.find(streamName.c_str());
        if (found == m_streamIndex.end()) return -1;
        const int slot = found->second;
        if (slot < count && timecodeStreams.data[slot].name == streamName) return slot;
        // The array was changed behind the index (or the key stands for a null name): build it
        // again once, then fall back to the plain search.
        dropStreamIndex();
    }
    const BtTimecodeStream* stream = timecodeStream(streamName);
    return stream ? static_cast<int>(stream - timecodeStreams.data) : -1;
}

bool BaAnimData::hasOnlyDefaultTimecodeStream() const {
    return timecodeStreams.count == 1 && timecodeStreams.data[0] == defaultTimecodeStream();
}

void BaAnimData::setTimecodeStreams(const BtDArray<BtTimecodeStream>& streams) {
    // The streams given as they stand change nothing.
    bool given = streams.count == timecodeStreams.count;
    for (int i = 0; given && i < streams.count; ++i) given = streams.data[i] == timecodeStreams.data[i];
    if (given) return;
    // The default stream, with the values of "master" entries copied into it (its own last
    // flag stays) and the others appended.
    BtDArray<BtTimecodeStream> next;
    next.append(defaultTimecodeStream());
    for (int i = 0; i < streams.count; ++i) {
        const BtTimecodeStream& s = streams.data[i];
        if (s.name == "master") {
            BtTimecodeStream& master = next.data[0];
            master.name = s.name;
            master.bodies = s.bodies;
            master.framesPerSecond = s.framesPerSecond;
            master.dropFrame = s.dropFrame;
            master.value = s.value;
            master.hasValue = s.hasValue;
        } else {
            next.append(s);
        }
    }
    // Marked modified only when the streams really change.
    bool same = next.count == timecodeStreams.count;
    for (int i = 0; same && i < next.count; ++i) same = next.data[i] == timecodeStreams.data[i];
    if (same) return;
    setModified(true);
    timecodeStreams = next;
    dropStreamIndex();
}

bool BaAnimData::setMasterTimecodeValues(bool flag, float value) {
    BtTimecodeStream* master = timecodeStream(BtStr("master"));
    if (!master) return false;
    master->hasValue = flag ? 1 : 0;
    master->value = value;
    return true;
}

// ---------------------------------------------------------------------------------------
// Sub-animations and comparison

BaAnimData* BaAnimData::addSubAnimation() {
    subAnimations.push_back(std::make_unique<BaAnimData>());
    return subAnimations.back().get();
}

int BaAnimData::countAnimations() const {
    int n = 1;
    for (const auto& sub : subAnimations) n += sub->countAnimations();
    return n;
}

bool BaAnimData::equals(const BaAnimData& other, bool withSubAnimations, bool compareOwnPath, bool compareTags,
                        bool compareFileTimes, bool compareModified) const {
    if (&other == this) return true;
    if (compareOwnPath && ownPath != other.ownPath) return false;
    if (parentBodyName != other.parentBodyName || kind != other.kind) return false;
    if (compareModified && modified != other.modified) return false;
    if (withSubAnimations) {
        if (subAnimations.size() != other.subAnimations.size()) return false;
        for (size_t i = 0; i < subAnimations.size(); ++i)
            if (!subAnimations[i]->equals(*other.subAnimations[i], true, true, true, true, true)) return false;
    }
    const BtPath BaAnimData::*paths[] = {
        &BaAnimData::wavefrontObjFile, &BaAnimData::modelFile,  &BaAnimData::mappingFile, &BaAnimData::motionFile,
        &BaAnimData::scalingFile,      &BaAnimData::emgMapFile, &BaAnimData::emgDataFile, &BaAnimData::asfFile,
        &BaAnimData::amcFile,          &BaAnimData::htrFile,    &BaAnimData::bvhFile,     &BaAnimData::skinFile,
    };
    for (auto path : paths)
        if (!samePath(this->*path, other.*path, compareFileTimes)) return false;
    if (!sameOptional(frameRateValue, other.frameRateValue) || !sameOptional(skinUnits, other.skinUnits)) return false;
    if (linearUnits != other.linearUnits || notes != other.notes) return false;
    if (!samePath(audio.file, other.audio.file, true) || !sameOptional(audio.offset, other.audio.offset) ||
        audio.enabled != other.audio.enabled || audio.timecodeRate != other.audio.timecodeRate)
        return false;
    if (timecodeStreams.count != other.timecodeStreams.count) return false;
    for (int i = 0; i < timecodeStreams.count; ++i)
        if (timecodeStreams.data[i] != other.timecodeStreams.data[i]) return false;
    if (enabledSkinsGiven != other.enabledSkinsGiven || enabledSkins != other.enabledSkins) return false;
    if (compareTags) {
        if (tags.childCount() != other.tags.childCount()) return false;
        for (int i = 0; i < tags.childCount(); ++i)
            if (tags.children()[size_t(i)] != other.tags.children()[size_t(i)]) return false;
    }
    // The REPLACE flags, the additional skins, the audio-modified flag and the clients are
    // not compared.
    return true;
}

// ---------------------------------------------------------------------------------------
// Units

// Never aborts. Without a skeleton unit (native kind, BVH) or with skeleton units that
// make no sense, skins are taken to be in inches already (1.0).
float BaAnimData::skinUnitScale(float skeletonLengthUnit) const {
    const float perCentimeter = 1.0f / 2.54f;
    auto fromSkeleton = [&] {
        if (!(skeletonLengthUnit > 0.0f) || !std::isfinite(skeletonLengthUnit)) return 1.0f;
        return 1.0f / skeletonLengthUnit;
    };
    switch (kind) {
        case KindAsf:
        case KindHtr: {
            int units = skinUnits.isSet() ? skinUnits.get() : SkeletonUnits;
            if (units == SkeletonUnits) return fromSkeleton();
            return units == Centimeters ? perCentimeter : 1.0f;
        }
        case KindBvh:
            return skinUnits == int(Centimeters) ? perCentimeter : 1.0f;
        default:
            return 1.0f;
    }
}
