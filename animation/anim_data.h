// The animation composition: what one animation is made of (model, mapping and motion
// files, or a skeleton, HTR or BVH source with skins), its placement, audio, timecode
// streams and sub-animations, and the reading and writing of the animation file.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "units/asf_skin.h"
#include "toolkit/array.h"
#include "toolkit/file.h"
#include "toolkit/list.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"
#include "toolkit/tag_node.h"
#include "toolkit/timecode.h"

class BtPoint;

// The AUDIO block of an animation file.
struct BaAudioSettings {
    BtPath file;                             // FILENAME
    BtOptional<int> offset;                  // OFFSET; turned into FRAME_OFFSET when a file is read
    bool enabled = true;                     // ENABLED
    int timecodeRate = BtTimecodeRate29_97;  // TIMECODE_RATE, an index of the rate table
    bool modified = false;                   // the audio-modified flag
};

// Who owns what:
// - The composition owns its sub-animations (each in a cell of its own: a pointer from
//   addSubAnimation or subAnimations lasts until that sub-animation is removed, the
//   composition is cleared, read or assigned, or ends).
// - The tag tree (tags) is a BtTagNode held by value: a node from findTag is a place in its
//   parent's children and ends at the next add or removal under that parent, which every
//   tag, placement, name, frame-offset and WAVEFRONT_OBJ setter, removeTag, read, clear and
//   an assignment may make; see findTag.
// - The timecode streams are held by value in timecodeStreams: a stream from
//   timecodeStream lasts until the array is replaced or grows (setTimecodeStreams,
//   resetTimecodeStreams, read, clear, an assignment, a stream added by a read entry).
// - Clients are not owned; a client removes itself before it ends.
class BaAnimData {
public:
    // Kinds of animation, by the sources they are made of.
    enum Kind { KindUndecided = -1, KindNative = 0, KindAsf = 1, KindHtr = 2, KindBvh = 3 };
    // Codes of SKIN_UNITS and LINEAR_UNITS.
    enum Units { SkeletonUnits = 0, Centimeters = 1, Inches = 2 };
    static constexpr uint64_t kAlive = 0xff11aacc;
    // Sub-animation files (and inline sub-animations) nest at most this deep.
    static constexpr int kMaxNesting = 64;

    // An observer of the combined modified state. Calls arrive synchronously; a client
    // does not destroy the composition from within modified or clean.
    class Client {
    public:
        virtual ~Client() = default;
        virtual void destroyed(BaAnimData* anim) = 0;  // the composition is still intact
        virtual void modified(BaAnimData* anim) = 0;
        virtual void clean(BaAnimData* anim) = 0;
    };

    BaAnimData();
    BaAnimData(const BaAnimData& other);
    // Values and copies of the sub-animations; this object's clients stay, none are copied.
    BaAnimData& operator=(const BaAnimData& source);
    virtual ~BaAnimData();

    // Every member but the sub-animations and the clients, then the source's modified flag.
    void copyValuesTo(BaAnimData& target) const;
    // Every source, path, unit, note, tag, timecode stream and the audio file and offset
    // back to their defaults, sub-animations deleted. The kind, the REPLACE flags, the
    // additional and enabled skins, audio enabled and its timecode rate, the modified
    // state and the clients stay; the clients hear nothing.
    void clear();

    // Modified state: the own flag or the audio-modified flag. false clears both.
    void setModified(bool value);
    bool isModified() const { return modified || audio.modified; }
    void addClient(Client* client);
    void removeClient(Client* client);  // the first occurrence
    bool hasClient(Client* client) const;

    // Sources. The texts are stored as given; the file times are reset to 0.
    void setModelFile(const char* path);
    void setMappingFile(const char* path);
    void setMotionFile(const char* path);  // MOTION, AMC, BVH or HTR by the kind
    BtStr motionSourceFile() const;
    bool hasNativeElements() const;
    bool hasAsfElements() const;
    bool hasHtrElements() const;
    bool hasBvhElements() const;
    bool isEmpty() const;
    // True, with an error posted, when an element of that kind may not join this one.
    bool checkKindMixing(int elementKind) const;
    bool checkFilesReadable(bool motionMayBeMissing) const;
    void updateFileTimes();

    // The tag tree of placement and other keywords, addressed by dotted paths. A node found
    // lasts until the next call that adds or removes a node under its parent (see
    // BtTagNode): setTagValue and setTagValueFormatted, removeTag, the placement, name,
    // frame-offset and WAVEFRONT_OBJ setters, read, clear and an assignment or
    // copyValuesTo into this composition. An editor that keeps the NAME node and then sets
    // the placement finds it again afterwards.
    BtTagNode* findTag(const BtStr& key);
    const BtTagNode* findTag(const BtStr& key) const;
    void removeTag(const BtStr& key);
    // Refuses an invalid placement value (with its message); marks the composition
    // modified when the tree changed.
    void setTagValue(const BtStr& key, const BtStr& value);
    void setTagValueFormatted(const BtStr& key, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // Placement: defaults 0 0 0, 0 0 0 (degrees) and 1 1 1; an invalid tag posts its
    // message and still fills the output.
    void translation(BtPoint& out) const;
    void rotation(BtPoint& out) const;
    void scale(BtPoint& out) const;
    void setTranslation(const BtPoint& p);
    void setRotation(const BtPoint& p);
    void setScale(const BtPoint& p);
    int frameOffset() const;
    void setFrameOffset(int offset);
    BtStr name() const;
    void setName(const BtStr& value);
    BtStr wavefrontObjUnits() const;
    void setWavefrontObjUnits(const char* units);
    void setWavefrontObj(const char* path);

    // Timecode streams. A stream handed out lasts as the owner list above says.
    BtTimecodeStream* timecodeStream(const BtStr& streamName);
    const BtTimecodeStream* timecodeStream(const BtStr& streamName) const;
    void resetTimecodeStreams();
    void setTimecodeStreams(const BtDArray<BtTimecodeStream>& streams);
    bool hasOnlyDefaultTimecodeStream() const;
    bool setMasterTimecodeValues(bool flag, float value);
    static const BtTimecodeStream& defaultTimecodeStream();

    // Sub-animations, owned.
    BaAnimData* addSubAnimation();
    int countAnimations() const;
    bool equals(const BaAnimData& other, bool withSubAnimations, bool compareOwnPath, bool compareTags,
                bool compareFileTimes, bool compareModified) const;

    // The factor from a skin's units to inches; never fails (see the source).
    float skinUnitScale(float skeletonLengthUnit) const;

    // The animation file. Failures are posted on the global message list. A read keeps
    // nothing of an earlier file: unlike clear(), it also resets the kind, the REPLACE
    // flags, the skins and the audio switches.
    void read(const char* path);
    void read(std::istream& in);
    void readBody(std::istream& in);
    void readEntry(const char* keyword, const char* value, bool isLeaf);
    void storeUserTag(const BtStr& keyword, const BtStr& value, bool isLeaf);
    void readAudio(const char* blockText);
    // Reads the sub-animations named by a file, recursively. A file already open in the
    // chain (the same file, whatever its name) is refused with a warning; a chain deeper
    // than kMaxNesting files is an error.
    void loadSubAnimationFiles();
    void loadSubAnimationFiles(const BtList<BtStr>& chain);
    void write(std::ostream& out) const;
    void writeBody(std::ostream& out, int level) const;
    // Where an entry of a composed text ends and what a stream failure on it posts.
    struct EntryMark;
    // Replaces the file only when everything was written; marks the composition clean
    // only then. False with the messages posted otherwise.
    bool save(const char* path);
    bool save(const BtStr& path);

    // Members, in the order of the file's description.
    uint64_t tag = kAlive;
    BtStr ownPath;         // the file a sub-animation was named by; null otherwise
    BtStr parentBodyName;  // PARENT_BODY
    int kind = KindNative;
    bool modified = false;
    std::vector<std::unique_ptr<BaAnimData>> subAnimations;
    BtPath wavefrontObjFile;  // WAVEFRONT_OBJ expanded, kept in step with the tag
    BtPath modelFile;
    BtPath mappingFile;
    BtPath motionFile;
    BtPath scalingFile;
    BtOptional<float> frameRateValue;
    BtPath emgMapFile;
    BtPath emgDataFile;
    BtPath asfFile;
    BtPath amcFile;
    BtOptional<int> skinUnits;
    BtPath htrFile;
    BtPath bvhFile;
    BtPath skinFile;
    bool replaceTransformsWithAmcValues = false;
    bool replaceFrameOffsetWithAmcValue = false;
    std::vector<BaASFSkin> additionalSkins;
    bool enabledSkinsGiven = false;
    std::vector<int> enabledSkins;
    int linearUnits = Inches;
    BtStr notes;
    BaAudioSettings audio;
    // The audio-modified flag that setModified(false) clears: always this composition's own.
    bool* const audioModifiedFlag = &audio.modified;
    BtDArray<BtTimecodeStream> timecodeStreams;
    BtTagNode tags;
    std::vector<Client*> clients;  // not owned

private:
    struct LoadState;
    // operator= once the source is known to be apart from this object's tree.
    void assignFrom(const BaAnimData& source);
    void setSourcePath(BtPath& path, const char* text);
    void readEntryChecked(const BtStr& keyword, const BtStr& value, bool isLeaf);
    // readBody, over a stream that holds a copy of the rest of the input.
    void readBodyText(std::istream& in);
    bool readTimecodeStream(const BtStr& text);
    bool readAdditionalSkins(const BtStr& text);
    bool loadSubAnimationFilesIn(LoadState& state);
    // writeBody without its check: the text goes to the stream as it is made. Where an
    // entry with a message of its own ends, its end and message are added to marks.
    void writeBodyText(std::ostream& out, int level, std::vector<EntryMark>& marks) const;
    void notifyClients(bool nowModified);
    // Calls one operation on every client, first to last (see the source).
    void callClients(void (Client::*call)(BaAnimData*));

    // The slot of the first stream with that name, or -1. Through an index by name that
    // follows the stream array, so that reading many TIMECODE_STREAM entries stays linear.
    int streamSlot(const BtStr& streamName);
    // Forgets the index; the next streamSlot builds it again from the array.
    void dropStreamIndex();

    int m_readDepth = 0;  // nesting of the inline sub-animation being read
    // First slot of each stream name, for slots 0 .. m_indexedStreams - 1. The operations that
    // replace the array drop it; a change of the array's count made from outside, or a slot
    // that no longer holds its name, makes streamSlot build it again.
    std::unordered_map<std::string, int> m_streamIndex;
    int m_indexedStreams = 0;
};
