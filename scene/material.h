// Scene materials: attributes of the model-data kinds, textures from the texture registry,
// the lit state compiled into a GL display list, the current-material pointer, and writing
// back into the description or the model data. Bag_ModelComponent is the small base that
// materials share with scene bodies.
#pragma once

#include <cstdint>
#include <vector>

#include "gl/texture_sources.h"
#include "modeldata/owned_list.h"
#include "toolkit/array.h"
#include "toolkit/color.h"
#include "toolkit/list.h"
#include "toolkit/optional.h"
#include "toolkit/str.h"

class Ba_MatAttr;
class BaMaterial;
class BaTexture;
struct BaMDMaterial;
class BgTexture;

class Bag_ModelComponent {
public:
    enum { MaterialKind = 0, BodyKind = 3 };

    explicit Bag_ModelComponent(int k) : kind(k) {}
    virtual ~Bag_ModelComponent();

    int kind;
};

// A texture entry as the material was given it. Entries are written back exactly, whether
// or not their image loaded, so that a save keeps every texture of the input.
struct BagTextureEntry {
    BtStr name;                    // the image name as the description or model data held it
    BtStr alphaOverrideImage;      // null when none
    // The names as a description file gave them and what they resolved to then (null for
    // names from elsewhere): a save writes such a relative name relative to its own file.
    BtStr nameText, nameRead;
    BtStr alphaOverrideText, alphaOverrideRead;
    int kind = 0;                  // 0 plane, 1 sphere map, 2 cube map
    int unit = -1;                 // -1 when unset
    BgTexture* texture = nullptr;  // the loaded texture; null when loading failed
    // False for a texture added with addTexture alone: written from the texture itself.
    bool recorded = true;
};

class BagMaterial : public Bag_ModelComponent {
public:
    static constexpr std::uint64_t kLiveTag = 1237745;

    std::uint64_t tag = kLiveTag;  // 0 after destruction
    int userData = 0;              // carried over by the copy constructor only
    int id = 0;                    // 1-based in a scene model
    BtStr name;
    int displayList = 0;             // GL display list, 0 when none
    BaOwnedList<Ba_MatAttr> attributes;  // owned, in order; several of a kind may occur
    BtOptional<int> flatColor;       // 0x00BBGGRR: drawn unlit in this colour instead
    BtOptional<float> alphaOverride;
    BtFColor color{0.0f, 0.0f, 0.0f, 0.0f};  // mixed into the diffuse colour by colorWeight
    float colorWeight = 0.0f;
    BtDArray<BgTexture*> textures;  // not owned: the registry keeps every texture
    bool texturesEnabled = true;
    bool textureTransparency = false;
    bool transparent = false;                  // computeTransparency, stored
    // The entries the textures were loaded from, with the names as read, and those of
    // images that failed to load; storeTo writes `textures` through them.
    BtDArray<BagTextureEntry> textureEntries;

    // The material whose display list was called last.
    static BagMaterial* current;

    BagMaterial();
    BagMaterial(const BaMDMaterial& material, int id);
    explicit BagMaterial(const BaMaterial& material);
    BagMaterial(const BagMaterial& other);
    BagMaterial& operator=(const BagMaterial&) = delete;
    ~BagMaterial() override;

    // A copy of source under the id and name whose diffuse colour (when set) is turned into
    // a contrasting one: each component below 0.5 becomes 1, the others 0. The caller owns it.
    static BagMaterial* createContrasting(const BagMaterial& source, int id, const char* name);

    // The first attribute of the kind, null when none.
    Ba_MatAttr* findAttr(int kind) const;
    // The display list is not recompiled by these; the owner rebuilds it before drawing.
    // setColor and setAlphaOverride answer whether anything changed; a NaN value is refused
    // (false, nothing changes).
    bool setColor(float r, float g, float b, float weight);
    bool setAlphaOverride(float alpha);
    bool clearAlphaOverride();
    void setTexturesEnabled(bool enabled);
    bool computeTransparency() const;
    // Counts, process-wide, the changes of any material's `transparent` flag made through its
    // operations: a body classified into the passes before such a change may draw with that
    // material (its own, or an override given by any animation), and a model compares the
    // count to know when to look at its bodies again (BagModel::followMaterialTransparency).
    static std::uint64_t transparencyChanges();

    // New attributes with colour (0, 0, 0), or with the value left for the caller.
    Ba_MatAttr* addEmissionAttr();
    Ba_MatAttr* addAmbientAttr();
    Ba_MatAttr* addDiffuseAttr();
    Ba_MatAttr* addSpecularAttr();
    Ba_MatAttr* addShininessAttr();
    Ba_MatAttr* addAlphaAttr();
    void addAttributes(const BaOwnedList<Ba_MatAttr>& list);
    // Assigns to the first attribute of the kind, or appends a copy.
    void setAttribute(const Ba_MatAttr& attribute);
    void clearAttributes();

    // Asks the registry for the entry's texture. On failure the load's errors become
    // warnings, "Could not read texture." follows, and only the entry is kept.
    bool loadTexture(const BaTexture& entry);
    void addTexture(BgTexture* texture);
    void removeTexture(BgTexture* texture);
    void clearTextures();
    bool updateTextureTransparency();
    // Whether the files of its textures differ from those this material took: those each
    // texture's image was read from, or as they were at this material's last
    // updateTextureTimes. Another holder of a shared texture taking the files changes nothing
    // here. A texture put into `textures` by hand answers for itself (BgTexture::sourceChanged).
    // An entry whose image failed to load reports when the files its load looked at change
    // (a file cut short is whole once its save ends).
    bool texturesHaveChanged() const;
    // Takes the files of its textures (and those of the entries that failed) as they are now,
    // for itself and for each texture (BgTexture::refreshFileTime).
    void updateTextureTimes();

    // The frame chosen for the texture at a position of `textures`, 1-based as a system
    // variable gives it (a number above the texture's frame count shows the last frame):
    // each bind of this material shows that frame, whatever frame the texture itself is at,
    // so that the materials, models and animations that share one image sequence each show
    // their own. A frame below 1 takes the choice back: the texture's own current frame is
    // shown. An animation drawing the model chooses the frames of the materials its mapping
    // names and takes the choices of the others back. A position outside `textures` is
    // ignored; a choice lapses when another texture takes its position.
    void chooseTextureFrame(int position, int frame);
    // What a bind of this material enables for the texture at a position: the texture, or
    // for a sequence the frame shown (the chosen one, then each nested sequence's own current
    // frame). Null when there is none or a frame index lies outside its sequence.
    BgTexture* shownTexture(int position) const;

    void buildDisplayList();
    void compileDisplayList();
    // Units by list position; GL textures for those that have none.
    void prepareTextures();
    void deleteDisplayList();
    void apply();
    void bindTextures();
    static void releaseCurrent();

    void storeTo(BaMDMaterial& out) const;
    void storeTo(BaMaterial& out) const;

private:
    // A frame chosen for the texture that stood at its position when it was chosen.
    struct FrameChoice {
        const BgTexture* texture = nullptr;
        int frame = 0;  // 1-based; 0 when none
    };
    // The frame chosen for the position, 0 when none (or its texture has gone from it).
    int chosenFrame(int position) const;
    // The files taken for the texture that stood at its position when they were taken.
    struct TakenFiles {
        const BgTexture* texture = nullptr;
        BgTextureSources files;
    };
    // Notes as this material's the files the texture at the position was read from
    // (asLoaded), or those it has taken as they are.
    void takeFilesOf(int position, bool asLoaded);
    // The files that a texture entry's load looked at when it failed (an image cut short or
    // still being saved, a frame missing), kept for the entry that holds those names and no
    // texture: the material reports when they change, so that a model drawn without the image
    // is read again once the image is whole.
    struct MissedFiles {
        BtStr name, alphaOverrideImage;  // the entry's names
        int kind = 0;
        BtStr file, alphaFile;  // the names made absolute when the load was asked
        BgTextureSources files;
        BgTextureSources now() const;
    };
    // Whether an entry without texture still holds the names the record was kept for.
    bool missedEntryHeld(const MissedFiles& missed) const;

    void loadEntry(const BagTextureEntry& entry);
    void appendTexture(BgTexture* texture);
    void recomputeTransparency();
    // The texture entries that storeTo writes, in order.
    std::vector<BagTextureEntry> writtenEntries() const;

    std::vector<FrameChoice> m_frameChoices;  // by position in `textures`
    std::vector<TakenFiles> m_filesTaken;     // by position in `textures`
    std::vector<MissedFiles> m_filesMissed;   // in the order the loads failed
};
