// Scene materials.
#include "scene/material.h"

#include <GL/gl.h>

#include <atomic>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "gl/gl_state.h"
#include "gl/texture.h"
#include "gl/texture_2d.h"
#include "gl/texture_key.h"
#include "gl/texture_registry.h"
#include "modeldata/material.h"
#include "modeldata/md_records.h"
#include "scene/draw_color.h"
#include "toolkit/message_list.h"

Bag_ModelComponent::~Bag_ModelComponent() = default;

BagMaterial* BagMaterial::current = nullptr;

namespace {

Ba_MatAttr* newColorAttr(int kind, const BtPoint& c) {
    switch (kind) {
        case Ba_MatAttr::Emission:
            return new BaMatEmissionAttr(c.x, c.y, c.z);
        case Ba_MatAttr::Ambient:
            return new BaMatAmbientAttr(c.x, c.y, c.z);
        case Ba_MatAttr::Diffuse:
            return new BaMatDiffuseAttr(c.x, c.y, c.z);
        default:
            return new BaMatSpecularAttr(c.x, c.y, c.z);
    }
}

const BtOptional<BtPoint>* colorSlot(const BaMDMaterial& m, int kind) {
    switch (kind) {
        case Ba_MatAttr::Emission:
            return &m.emission;
        case Ba_MatAttr::Ambient:
            return &m.ambient;
        case Ba_MatAttr::Diffuse:
            return &m.diffuse;
        default:
            return &m.specular;
    }
}

BtOptional<BtPoint>* colorSlot(BaMDMaterial& m, int kind) {
    return const_cast<BtOptional<BtPoint>*>(colorSlot(static_cast<const BaMDMaterial&>(m), kind));
}

}  // namespace

BagMaterial::BagMaterial() : Bag_ModelComponent(MaterialKind) {}

BagMaterial::BagMaterial(const BaMDMaterial& material, int materialId) : BagMaterial() {
    id = materialId;
    name = material.name;
    for (int kind = Ba_MatAttr::Emission; kind <= Ba_MatAttr::Specular; ++kind) {
        const BtOptional<BtPoint>* c = colorSlot(material, kind);
        if (c->isSet()) attributes.append(newColorAttr(kind, c->get()));
    }
    if (material.shininess.isSet()) attributes.append(new BaMatShininessAttr(material.shininess.get()));
    if (material.alpha.isSet()) attributes.append(new BaMatAlphaAttr(material.alpha.get()));
    for (int i = 0; i < material.textures.count; ++i) {
        const BaMDTexture& t = material.textures.data[i];
        BagTextureEntry entry;
        entry.name = t.name;
        entry.alphaOverrideImage = t.alphaOverrideImage;
        entry.nameText = t.nameText;
        entry.nameRead = t.nameRead;
        entry.alphaOverrideText = t.alphaOverrideText;
        entry.alphaOverrideRead = t.alphaOverrideRead;
        entry.kind = t.type;
        entry.unit = t.unit;
        loadEntry(entry);
    }
    recomputeTransparency();
}

BagMaterial::BagMaterial(const BaMaterial& material) : BagMaterial() {
    id = material.id;
    name = material.name;
    addAttributes(material.attributes);
    for (int i = 0; i < material.textures.count; ++i) loadTexture(material.textures.data[i]);
}

BagMaterial::BagMaterial(const BagMaterial& other) : BagMaterial() {
    id = other.id;
    name = other.name;
    flatColor = other.flatColor;
    alphaOverride = other.alphaOverride;
    color = other.color;
    colorWeight = other.colorWeight;
    textureTransparency = other.textureTransparency;
    userData = other.userData;
    addAttributes(other.attributes);
    if (other.displayList > 0) buildDisplayList();
    textures = other.textures;
    textureEntries = other.textureEntries;
    m_frameChoices = other.m_frameChoices;
    m_filesTaken = other.m_filesTaken;
    m_filesMissed = other.m_filesMissed;
    recomputeTransparency();
}

BagMaterial::~BagMaterial() {
    id = 0;
    clearAttributes();
    if (current == this) releaseCurrent();
    deleteDisplayList();
    tag = 0;
}

BagMaterial* BagMaterial::createContrasting(const BagMaterial& source, int newId, const char* newName) {
    BaMDMaterial md;
    source.storeTo(md);
    md.name = newName;
    if (md.diffuse.isSet()) {
        BtPoint& d = md.diffuse.get();
        d.x = d.x < 0.5f ? 1.0f : 0.0f;
        d.y = d.y < 0.5f ? 1.0f : 0.0f;
        d.z = d.z < 0.5f ? 1.0f : 0.0f;
    }
    return new BagMaterial(md, newId);
}

Ba_MatAttr* BagMaterial::findAttr(int kind) const {
    // A null entry that a caller appended is passed over here and in every other walk.
    for (BtListIterator<Ba_MatAttr*> it(attributes); !it.atEnd(); ++it)
        if (*it && (*it)->kind == kind) return *it;
    return nullptr;
}

bool BagMaterial::setColor(float r, float g, float b, float weight) {
    // As with the alpha override: a NaN is no colour, and would count as a change every call.
    if (std::isnan(r) || std::isnan(g) || std::isnan(b) || std::isnan(weight)) return false;
    if (weight == 0.0f && colorWeight == 0.0f) return false;
    if (weight == colorWeight && r == color.red && g == color.green && b == color.blue) return false;
    color.red = r;
    color.green = g;
    color.blue = b;
    colorWeight = weight;
    return true;
}

bool BagMaterial::setAlphaOverride(float alpha) {
    // A NaN alpha is no transparency at all, and would count as a change on every call.
    if (std::isnan(alpha)) return false;
    if (alphaOverride.isSet() && alphaOverride.get() == alpha) return false;
    alphaOverride.set(alpha);
    recomputeTransparency();
    return true;
}

bool BagMaterial::clearAlphaOverride() {
    if (alphaOverride.isUnset()) return false;
    alphaOverride.setNull();
    recomputeTransparency();
    return true;
}

void BagMaterial::setTexturesEnabled(bool enabled) {
    texturesEnabled = enabled;
    recomputeTransparency();
}

namespace {

std::atomic<std::uint64_t>& transparencyChangeCount() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

}  // namespace

std::uint64_t BagMaterial::transparencyChanges() {
    return transparencyChangeCount().load(std::memory_order_acquire);
}

void BagMaterial::recomputeTransparency() {
    const bool now = computeTransparency();
    if (now == transparent) return;
    transparent = now;
    transparencyChangeCount().fetch_add(1, std::memory_order_acq_rel);
}

bool BagMaterial::computeTransparency() const {
    if (alphaOverride.isSet() && alphaOverride.get() >= 1.0f) return false;
    if (texturesEnabled && textureTransparency) return true;
    if (const auto* a = dynamic_cast<const Ba_MatFAttr*>(findAttr(Ba_MatAttr::Alpha)); a && a->value < 1.0f)
        return true;
    if (alphaOverride.isUnset()) return false;
    return alphaOverride.get() < 1.0f;
}

namespace {

template <class Attr>
Ba_MatAttr* appendNew(BaOwnedList<Ba_MatAttr>& list) {
    Ba_MatAttr* a = new Attr();
    list.append(a);
    return a;
}

}  // namespace

Ba_MatAttr* BagMaterial::addEmissionAttr() {
    return appendNew<BaMatEmissionAttr>(attributes);
}
Ba_MatAttr* BagMaterial::addAmbientAttr() {
    return appendNew<BaMatAmbientAttr>(attributes);
}
Ba_MatAttr* BagMaterial::addDiffuseAttr() {
    return appendNew<BaMatDiffuseAttr>(attributes);
}
Ba_MatAttr* BagMaterial::addSpecularAttr() {
    return appendNew<BaMatSpecularAttr>(attributes);
}
Ba_MatAttr* BagMaterial::addShininessAttr() {
    return appendNew<BaMatShininessAttr>(attributes);
}
Ba_MatAttr* BagMaterial::addAlphaAttr() {
    return appendNew<BaMatAlphaAttr>(attributes);
}

void BagMaterial::addAttributes(const BaOwnedList<Ba_MatAttr>& list) {
    // Bounded by the count before the first append: the list may be this material's own.
    BtListIterator<Ba_MatAttr*> it(list);
    for (int n = list.count; n > 0 && !it.atEnd(); --n, ++it)
        if (*it) attributes.append((*it)->clone());
    recomputeTransparency();
}

void BagMaterial::setAttribute(const Ba_MatAttr& attribute) {
    if (Ba_MatAttr* same = findAttr(attribute.kind))
        same->assign(attribute);
    else
        attributes.append(attribute.clone());
    recomputeTransparency();
}

void BagMaterial::clearAttributes() {
    attributes.deleteAll();
    recomputeTransparency();
}

// ---- Textures ----

bool BagMaterial::loadTexture(const BaTexture& texture) {
    BagTextureEntry entry;
    entry.name = texture.fileName;
    entry.alphaOverrideImage = texture.alphaOverrideImage;
    entry.nameText = texture.fileNameText;
    entry.nameRead = texture.fileNameRead;
    entry.alphaOverrideText = texture.alphaOverrideText;
    entry.alphaOverrideRead = texture.alphaOverrideRead;
    entry.kind = texture.type;
    entry.unit = texture.unit;
    loadEntry(entry);
    return textureEntries.data[textureEntries.count - 1].texture != nullptr;
}

void BagMaterial::loadEntry(const BagTextureEntry& given) {
    textureEntries.append(given);
    BagTextureEntry& entry = textureEntries.data[textureEntries.count - 1];
    entry.recorded = true;
    entry.texture = nullptr;
    // Only the errors of this load are turned into warnings: one pending before it stays.
    const BtMessage* before = BtGlobalMessages.head();
    // The names are stored expanded and joined to their model's folder by the readers: a
    // "$" still in them belongs to a folder's name and is not expanded again.
    const char* alpha = entry.alphaOverrideImage.isNull() ? nullptr : entry.alphaOverrideImage.c_str();
    // The files as the request found them before it read: should the load fail, a change made
    // while it read is still a change.
    BgTextureSources found;
    BgTexture* texture =
        BgTextureRegistry::getTexture(BgTextureKey::asGiven(entry.name.c_str(), alpha), entry.kind, &found);
    if (!texture || BgErrorPostedSince(before)) {
        BgDowngradeErrorsSince(before);
        BtWarning("Could not read texture.");
        if (!entry.name.isNull() && entry.kind >= 0 && entry.kind <= 2)
            m_filesMissed.push_back(MissedFiles{entry.name, entry.alphaOverrideImage, entry.kind,
                                                BgAbsoluteFileName(entry.name.c_str()),
                                                entry.kind == 0 ? BgAbsoluteFileName(alpha) : BtStr(), std::move(found)});
        return;
    }
    texture->name = entry.name;
    if (!texture->hasGLTexture()) texture->unit = entry.unit;
    entry.texture = texture;
    appendTexture(texture);
}

void BagMaterial::appendTexture(BgTexture* texture) {
    textures.append(texture);
    // What the texture shows is what its load read, whatever another holder took since.
    takeFilesOf(textures.count - 1, true);
    if (texture && texture->hasTransparency()) textureTransparency = true;
    recomputeTransparency();
}

void BagMaterial::addTexture(BgTexture* texture) {
    BagTextureEntry entry;
    entry.texture = texture;
    entry.recorded = false;
    textureEntries.append(entry);
    appendTexture(texture);
}

void BagMaterial::removeTexture(BgTexture* texture) {
    for (int i = 0; i < textures.count; ++i) {
        if (textures.data[i] != texture) continue;
        for (int j = i + 1; j < textures.count; ++j) textures.data[j - 1] = textures.data[j];
        textures.setCount(textures.count - 1);
        // What was taken and chosen for the textures after it moves with them.
        if (static_cast<std::size_t>(i) < m_filesTaken.size())
            m_filesTaken.erase(m_filesTaken.begin() + static_cast<std::ptrdiff_t>(i));
        if (static_cast<std::size_t>(i) < m_frameChoices.size())
            m_frameChoices.erase(m_frameChoices.begin() + static_cast<std::ptrdiff_t>(i));
        // The entry that brought this occurrence in: entries and textures share their order.
        for (int e = 0; e < textureEntries.count; ++e) {
            if (textureEntries.data[e].texture != texture) continue;
            for (int j = e + 1; j < textureEntries.count; ++j) textureEntries.data[j - 1] = textureEntries.data[j];
            textureEntries.setCount(textureEntries.count - 1);
            break;
        }
        break;
    }
    updateTextureTransparency();
    recomputeTransparency();
}

void BagMaterial::clearTextures() {
    textures.setCount(0);
    m_filesTaken.clear();
    m_frameChoices.clear();
    m_filesMissed.clear();
    // Entries whose image failed go too: a material is to store the same with or without
    // its images.
    textureEntries.setCount(0);
    textureTransparency = false;
    recomputeTransparency();
}

void BagMaterial::takeFilesOf(int position, bool asLoaded) {
    if (position < 0 || position >= textures.count) return;
    const BgTexture* texture = textures.data[position];
    if (m_filesTaken.size() < static_cast<std::size_t>(textures.count))
        m_filesTaken.resize(static_cast<std::size_t>(textures.count));
    TakenFiles& taken = m_filesTaken[static_cast<std::size_t>(position)];
    taken.texture = texture;
    taken.files = !texture ? BgTextureSources() : asLoaded ? texture->sourcesLoaded() : texture->sourcesTaken();
}

BgTextureSources BagMaterial::MissedFiles::now() const {
    return BgTextureSources::of(file.isNull() ? nullptr : file.c_str(), alphaFile.isNull() ? nullptr : alphaFile.c_str(),
                                kind, 0);
}

bool BagMaterial::missedEntryHeld(const MissedFiles& missed) const {
    for (int e = 0; e < textureEntries.count; ++e) {
        const BagTextureEntry& entry = textureEntries.data[e];
        if (!entry.texture && entry.kind == missed.kind && entry.name == missed.name &&
            entry.alphaOverrideImage == missed.alphaOverrideImage)
            return true;
    }
    return false;
}

bool BagMaterial::texturesHaveChanged() const {
    for (int i = 0; i < textures.count; ++i) {
        const BgTexture* t = textures.data[i];
        if (!t) continue;
        const bool taken = static_cast<std::size_t>(i) < m_filesTaken.size() && m_filesTaken[i].texture == t;
        if (taken ? t->sourcesNow() != m_filesTaken[i].files : t->sourceChanged()) return true;
    }
    for (const MissedFiles& missed : m_filesMissed)
        if (missedEntryHeld(missed) && missed.now() != missed.files) return true;
    return false;
}

void BagMaterial::updateTextureTimes() {
    for (int i = 0; i < textures.count; ++i) {
        if (!textures.data[i]) continue;
        textures.data[i]->refreshFileTime();
        takeFilesOf(i, false);
    }
    for (MissedFiles& missed : m_filesMissed) missed.files = missed.now();
}

bool BagMaterial::updateTextureTransparency() {
    textureTransparency = false;
    for (int i = 0; i < textures.count && !textureTransparency; ++i)
        textureTransparency = textures.data[i] && textures.data[i]->hasTransparency();
    return textureTransparency;
}

// ---- Drawing ----

void BagMaterial::buildDisplayList() {
    compileDisplayList();
    prepareTextures();
}

void BagMaterial::compileDisplayList() {
    // The defaults of unset kinds, shared by every material.
    static const BtFColor kEmission(0.0f, 0.0f, 0.0f), kAmbient(0.2f, 0.2f, 0.2f), kDiffuse(0.8f, 0.8f, 0.8f),
        kSpecular(0.0f, 0.0f, 0.0f);

    deleteDisplayList();
    displayList = static_cast<int>(BgGenDisplayList());
    if (flatColor.isSet()) return;  // drawn unlit: the list stays empty

    BtFColor emission = kEmission, ambient = kAmbient, diffuse = kDiffuse, specular = kSpecular;
    float shininess = 0.0f;
    float alpha = 1.0f;
    for (BtListIterator<Ba_MatAttr*> it(attributes); !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        if (!a) continue;
        switch (a->kind) {
            case Ba_MatAttr::Emission:
            case Ba_MatAttr::Ambient:
            case Ba_MatAttr::Diffuse:
            case Ba_MatAttr::Specular: {
                const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(a);
                if (!c) break;
                BtFColor& slot = a->kind == Ba_MatAttr::Emission  ? emission
                                 : a->kind == Ba_MatAttr::Ambient ? ambient
                                 : a->kind == Ba_MatAttr::Diffuse ? diffuse
                                                                  : specular;
                slot = BtFColor(c->red, c->green, c->blue);
                break;
            }
            case Ba_MatAttr::Shininess: {
                const auto* f = dynamic_cast<const Ba_MatFAttr*>(a);
                if (!f) break;
                float v = f->value;
                shininess = std::isnan(v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 128.0f ? 128.0f : v));
                break;
            }
            case Ba_MatAttr::Alpha: {
                const auto* f = dynamic_cast<const Ba_MatFAttr*>(a);
                if (f) alpha = f->value;
                break;
            }
            default:
                break;
        }
    }
    if (alphaOverride.isSet()) alpha = alphaOverride.get();
    const BtFColor mixed = BtFColor::lerp(diffuse, color, colorWeight);

    glNewList(static_cast<GLuint>(displayList), GL_COMPILE);
    glEnable(GL_LIGHTING);
    const float e[4] = {emission.red, emission.green, emission.blue, 1.0f};
    const float am[4] = {ambient.red, ambient.green, ambient.blue, 1.0f};
    const float d[4] = {mixed.red, mixed.green, mixed.blue, alpha};
    const float s[4] = {specular.red, specular.green, specular.blue, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, e);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, am);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, d);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, s);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glEndList();
}

void BagMaterial::prepareTextures() {
    for (int i = 0; i < textures.count; ++i) {
        BgTexture* t = textures.data[i];
        if (!t) continue;
        t->unit = i;
        if (!t->hasGLTexture()) BgTextureRegistry::createGLTexture(t);
    }
}

void BagMaterial::deleteDisplayList() {
    // GL holds the state of the list called last: once that list is gone or made again, this
    // material is no longer what GL holds, and its next use applies it.
    if (current == this) current = nullptr;
    if (displayList > 0) {
        BgDeleteDisplayList(static_cast<unsigned>(displayList));
        displayList = 0;
    }
}

void BagMaterial::apply() {
    if (flatColor.isUnset()) {
        glCallList(static_cast<GLuint>(displayList));
        current = this;
        bindTextures();
        return;
    }
    BagSetDrawColor(flatColor.get(), alphaOverride.isSet() ? BagAlphaByte(alphaOverride.get()) : 255);
}

void BagMaterial::chooseTextureFrame(int position, int frame) {
    if (position < 0 || position >= textures.count) return;
    const FrameChoice choice{textures.data[position], frame > 0 ? frame : 0};
    if (choice.frame == chosenFrame(position)) return;
    if (m_frameChoices.size() < static_cast<std::size_t>(textures.count))
        m_frameChoices.resize(static_cast<std::size_t>(textures.count));
    m_frameChoices[static_cast<std::size_t>(position)] = choice;
    // Drawing applies a material (and binds the frames it shows) only when it is not the
    // current one: this one's next use must bind the frame now chosen.
    if (current == this) current = nullptr;
}

int BagMaterial::chosenFrame(int position) const {
    if (position < 0 || position >= textures.count || static_cast<std::size_t>(position) >= m_frameChoices.size())
        return 0;
    const FrameChoice& choice = m_frameChoices[static_cast<std::size_t>(position)];
    return choice.texture == textures.data[position] ? choice.frame : 0;
}

namespace {

// Goes down from a texture to the frame a bind enables, as the registry's bind does, the
// top sequence at the frame chosen (1-based; 0 for its own current frame), each nested one
// at its own; sets the unit on every level on the way when one is given.
BgTexture* MaterialFrameShown(BgTexture* t, int chosen, int unit) {
    for (int depth = 0; t; ++depth) {
        if (unit >= 0) t->unit = unit;
        const int count = t->frames.count;
        if (count == 0) return t;
        int index = t->currentFrame;
        if (depth == 0 && chosen > 0) index = (chosen < count ? chosen : count) - 1;
        if (index < 0 || index >= count || depth > BgTexture::kMaxFrameDepth) return nullptr;
        t = t->frames.data[index];
    }
    return nullptr;
}

}  // namespace

BgTexture* BagMaterial::shownTexture(int position) const {
    if (position < 0 || position >= textures.count) return nullptr;
    return MaterialFrameShown(textures.data[position], chosenFrame(position), -1);
}

void BagMaterial::bindTextures() {
    BgTextureRegistry::unbindAll();
    if (!texturesEnabled) return;
    for (int i = 0; i < textures.count; ++i) {
        // The registry shares a texture between every material that uses its image, and one
        // may hold it at another position or show another frame of it: the unit is this
        // material's, set on the texture and on the frame shown just before the bind, and the
        // frame shown is this material's choice, bound as it is.
        BgTexture* shown = MaterialFrameShown(textures.data[i], chosenFrame(i), i);
        if (shown) BgTextureRegistry::bind(shown);
    }
}

void BagMaterial::releaseCurrent() {
    if (!current) return;
    BgTextureRegistry::unbindAll();
    current = nullptr;
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
}

// ---- Writing back ----

namespace {

// The alpha-override image a plane texture was read with (for a sequence, its frames'); null
// when it was read without one.
BtStr MaterialMaskOf(const BgTexture* t) {
    for (int depth = 0; t && t->kind() == 0 && depth <= BgTexture::kMaxFrameDepth; ++depth) {
        if (t->frames.count == 0) {
            const auto* plane = dynamic_cast<const BgTexture2d*>(t);
            return plane ? plane->alphaFile.name : BtStr();
        }
        t = t->frames.data[0];
    }
    return BtStr();
}

}  // namespace

std::vector<BagTextureEntry> BagMaterial::writtenEntries() const {
    // `textures` is what the material holds, callers' edits included; its entries carry the
    // names as read. Each occurrence of a texture takes the next unclaimed entry that loaded
    // it, or is written from the texture itself when none did. The entries of images that
    // failed to load have no texture: they are written among the others at their place in
    // the entry order, so that a save keeps every texture of its input.
    struct Claims {
        std::vector<int> entries;
        std::size_t next = 0;
    };
    std::unordered_map<const BgTexture*, Claims> byTexture;
    for (int i = 0; i < textureEntries.count; ++i)
        if (textureEntries.data[i].texture) byTexture[textureEntries.data[i].texture].entries.push_back(i);
    std::vector<BagTextureEntry> out;
    out.reserve(static_cast<std::size_t>(textures.count + textureEntries.count));
    int failedFrom = 0;
    auto failedBefore = [&](int limit) {
        for (; failedFrom < limit; ++failedFrom) {
            const BagTextureEntry& e = textureEntries.data[failedFrom];
            if (!e.texture && e.recorded) out.push_back(e);
        }
    };
    for (int t = 0; t < textures.count; ++t) {
        const BgTexture* texture = textures.data[t];
        if (!texture) continue;
        auto found = byTexture.find(texture);
        if (found != byTexture.end() && found->second.next < found->second.entries.size()) {
            const int k = found->second.entries[found->second.next++];
            failedBefore(k);
            if (textureEntries.data[k].recorded) {
                out.push_back(textureEntries.data[k]);
                continue;
            }
        }
        BagTextureEntry e;
        e.name = texture->name;
        // The texture may be masked (one a material read with its alpha-override image and a
        // caller gave this one): written without the mask it would read back unmasked.
        e.alphaOverrideImage = MaterialMaskOf(texture);
        e.kind = texture->kind();
        e.unit = texture->unit;
        out.push_back(e);
    }
    failedBefore(textureEntries.count);
    return out;
}

void BagMaterial::storeTo(BaMDMaterial& out) const {
    out.name = name;
    for (BtListIterator<Ba_MatAttr*> it(attributes); !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        if (!a) continue;
        if (a->kind >= Ba_MatAttr::Emission && a->kind <= Ba_MatAttr::Specular) {
            if (const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(a))
                colorSlot(out, a->kind)->set(BtPoint(c->red, c->green, c->blue));
        } else if (const auto* f = dynamic_cast<const Ba_MatFAttr*>(a)) {
            if (a->kind == Ba_MatAttr::Shininess) out.shininess.set(f->value);
            if (a->kind == Ba_MatAttr::Alpha) out.alpha.set(f->value);
        }
    }
    for (const BagTextureEntry& e : writtenEntries()) {
        BaMDTexture t;
        t.name = e.name;
        t.alphaOverrideImage = e.alphaOverrideImage;
        t.nameText = e.nameText;
        t.nameRead = e.nameRead;
        t.alphaOverrideText = e.alphaOverrideText;
        t.alphaOverrideRead = e.alphaOverrideRead;
        t.type = e.kind;
        t.unit = e.unit;
        out.textures.append(t);
    }
}

void BagMaterial::storeTo(BaMaterial& out) const {
    out.id = id;
    out.name = name;
    for (BtListIterator<Ba_MatAttr*> it(attributes); !it.atEnd(); ++it)
        if (*it) out.addAttribute(**it);
    for (const BagTextureEntry& e : writtenEntries()) {
        BaTexture t;
        t.imageKind = BaTexture::ImageFile;
        t.type = e.kind;
        t.unit = e.unit;
        t.fileName = e.name;
        t.alphaOverrideImage = e.alphaOverrideImage;
        t.fileNameText = e.nameText;
        t.fileNameRead = e.nameRead;
        t.alphaOverrideText = e.alphaOverrideText;
        t.alphaOverrideRead = e.alphaOverrideRead;
        out.textures.append(t);
    }
    out.transparent = transparent;
}
