// OBJ materials into model materials.
#include "wavefront/wf_import_material.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "modeldata/image_names.h"
#include "modeldata/md_records.h"
#include "toolkit/app_dirs.h"
#include "toolkit/env.h"
#include "toolkit/file.h"
#include "toolkit/flat_name_map.h"
#include "toolkit/tag_reader.h"
#include "wavefront/wf_text.h"

BtList<BtStr> BaWFMissingMaterialNames;

namespace {

bool suppressMissing = false;

// The names of BaWFMissingMaterialNames as a flat hash set, so that noting a name stays
// constant time however many an import lacks. The list is public and may be changed from
// outside: the set is rebuilt whenever the list's count, end nodes or end names differ
// from those it was built for (a freed node's place may be taken by the next one
// appended, so the nodes alone do not tell).
struct MissingMaterialIndex {
    BtFlatNameMap<char> names;  // its own copies of the names
    int count = 0;
    const BtDLListNode* head = nullptr;
    const BtDLListNode* tail = nullptr;
    std::string first, last;

    static std::string_view keyOfNode(const BtDLListNode* node) {
        return node && node->data ? BaWFTextOf(*static_cast<const BtStr*>(node->data)) : std::string_view();
    }
    void remember() {
        count = BaWFMissingMaterialNames.count;
        head = BaWFMissingMaterialNames.head;
        tail = BaWFMissingMaterialNames.tail;
        first = keyOfNode(head);
        last = keyOfNode(tail);
    }
    void bringInStep() {
        if (count == BaWFMissingMaterialNames.count && head == BaWFMissingMaterialNames.head &&
            tail == BaWFMissingMaterialNames.tail && first == keyOfNode(head) && last == keyOfNode(tail))
            return;
        names.clear();
        names.reserve(static_cast<std::size_t>(BaWFMissingMaterialNames.count));
        for (BtDLListReadCursor c(&BaWFMissingMaterialNames); !c.atEnd; c.next())
            names.insert(BaWFTextOf(*static_cast<const BtStr*>(c.data())), 1);
        remember();
    }
    // Appends the name to the list unless it is there already.
    void note(const BtStr& name) {
        bringInStep();
        if (!names.insert(BaWFTextOf(name), 1).second) return;
        BaWFMissingMaterialNames.append(name);
        remember();
    }
};

MissingMaterialIndex& missingMaterialIndex() {
    static MissingMaterialIndex index;
    return index;
}

int addMaterial(BaWFImportTarget& target, const BaMaterial& material) {
    BaMaterial* stored = target.model->addMaterial(material);
    if (stored && target.lookup && target.lookup->serves(target.model)) target.lookup->added(stored);
    if (target.description) target.description->addMaterial(material);
    // Said when the name is taken, not at the save that would fail on it.
    BaWFWarnUnwritableTextureNames(material);
    return material.id;
}

void convertMaterial(BaMaterial& out, const BaWFMaterial& in, int id, const BtStr& folder, bool warn);

// The library's definition of a name the model has already, against the model's: a
// different one is named (once per import when the look-ups are indexed).
void checkReusedMaterial(const BaMaterial& existing, const BaWFMaterialLib& library, const BtStr& name,
                         BaWFMaterialLookup* index) {
    if (index && !index->firstReuseOf(name)) return;
    const BaWFMaterial* found = index ? index->libraryMaterial(name) : library.find(name.c_str());
    if (found && !BaWFSameAsLibraryMaterial(existing, *found, library.directory))
        BaWFWarnMaterialRedefined(name, library.file.name);
}

}  // namespace

BaWFMaterialLookup::BaWFMaterialLookup(const BaModelData& model, const BaWFMaterialLib& library)
    : m_model(&model), m_library(&library) {
    m_libraryByName.reserve(std::size_t(std::max(0, library.materials.count)));
    for (int i = 0; i < library.materials.count; ++i) {
        const BaWFMaterial* m = library.materials.data[i];
        if (m && !m->name.isNull()) m_libraryByName.insert(BaWFTextOf(m->name), m);
    }
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it) added(*it);
}

const BaWFMaterial* BaWFMaterialLookup::libraryMaterial(const BtStr& name) const {
    if (name.isNull()) return nullptr;
    const BaWFMaterial* const* found = m_libraryByName.find(BaWFTextOf(name));
    return found ? *found : nullptr;
}

BaMaterial* BaWFMaterialLookup::modelMaterial(const BtStr& name) const {
    if (name.isNull()) return nullptr;
    BaMaterial* const* found = m_modelByName.find(BaWFTextOf(name));
    return found ? *found : nullptr;
}

BaMaterial* BaWFMaterialLookup::modelMaterial(int id) const {
    const auto it = m_modelById.find(id);
    return it == m_modelById.end() ? nullptr : it->second;
}

bool BaWFMaterialLookup::firstReuseOf(const BtStr& name) {
    return m_reusedNames.insert(BaWFTextOf(name), 1).second;
}

int BaWFMaterialLookup::unusedMaterialId() {
    while (m_modelById.count(m_unusedFrom)) ++m_unusedFrom;
    return m_unusedFrom;
}

void BaWFMaterialLookup::added(BaMaterial* material) {
    if (!material) return;
    // Appended materials come last in the model's list: an earlier one of the same name or
    // id stays the one found.
    if (!material->name.isNull()) m_modelByName.insert(BaWFTextOf(material->name), material);
    m_modelById.emplace(material->id, material);
}

int BaWFImportTarget::defaultMaterialId(bool* created) {
    BaWFMaterialLookup* index = lookup && lookup->serves(model) ? lookup : nullptr;
    if (const BaMaterial* existing =
            index ? index->modelMaterial(BtStr("default_material")) : model->findMaterial("default_material"))
        return existing->id;
    BaMaterial material;
    material.setDefaults(index ? index->unusedMaterialId() : model->unusedMaterialId());
    if (created) *created = true;
    return addMaterial(*this, material);
}

int BaWFImportTarget::materialId(const BaWFObjFile& file, const BtStr& name, bool* created) {
    return materialId(file.library, name, created);
}

int BaWFImportTarget::materialId(const BaWFMaterialLib& library, const BtStr& name, bool* created) {
    if (created) *created = false;
    if (name.isNull()) return defaultMaterialId(created);
    BaWFMaterialLookup* index = lookup && lookup->serves(model, &library) ? lookup : nullptr;
    if (const BaMaterial* existing = index ? index->modelMaterial(name) : model->findMaterial(name.c_str())) {
        // Reused by name: a library that defines it otherwise is not followed, and says so.
        if (library.count() > 0) checkReusedMaterial(*existing, library, name, index);
        return existing->id;
    }
    if (library.count() > 0) {
        if (const BaWFMaterial* found = index ? index->libraryMaterial(name) : library.find(name.c_str())) {
            BaMaterial material;
            BaWFMaterialToMaterial(material, *found, index ? index->unusedMaterialId() : model->unusedMaterialId(),
                                   library.directory);
            if (created) *created = true;
            return addMaterial(*this, material);
        }
        missingMaterialIndex().note(name);
    }
    return defaultMaterialId(created);
}

void BaWFMaterialToMaterial(BaMaterial& out, const BaWFMaterial& in, int id, const BtStr& folder) {
    convertMaterial(out, in, id, folder, true);
}

namespace {

// BaWFMaterialToMaterial; `warn` false converts without a word (a definition converted to
// be compared, not taken).
void convertMaterial(BaMaterial& out, const BaWFMaterial& in, int id, const BtStr& folder, bool warn) {
    // The folder may be a text of `out` (its name), which is replaced below.
    const BtStr baseDir = folder;
    out.id = id;
    out.name = in.name;
    if (in.diffuse.isSet()) out.addAttribute(BaMatDiffuseAttr(in.diffuse.get()));
    if (in.specular.isSet()) out.addAttribute(BaMatSpecularAttr(in.specular.get()));
    if (in.ambient.isSet()) out.addAttribute(BaMatAmbientAttr(in.ambient.get()));
    if (in.dissolve.isSet()) out.addAttribute(BaMatAlphaAttr(in.dissolve.get()));
    // As the library gives it: MTL exponents run to 1000, and a value clamped here would be
    // lost on every later save. Drawing clamps to what the GL accepts.
    if (in.shininess.isSet()) out.addAttribute(BaMatShininessAttr(in.shininess.get()));
    if (!in.textureMap.isNull()) {
        if (warn && !in.reflectionMap.isNull())
            BtWarning(
                "Material '%s' contains both a texture map and a reflection map.  The reflection map will be ignored.",
                in.name.c_str());
        BaTexture texture;
        texture.imageKind = BaTexture::ImageFile;
        texture.type = BaTexture::Decal2D;
        texture.unit = -1;
        texture.fileName = BaWFResolveMapPath(in.textureMap, baseDir);
        if (!in.alphaMap.isNull()) texture.alphaOverrideImage = BaWFResolveMapPath(in.alphaMap, baseDir);
        out.textures.append(texture);
    } else if (!in.reflectionMap.isNull()) {
        BaTexture texture;
        texture.imageKind = BaTexture::ImageFile;
        texture.type = BaTexture::Environment2D;
        texture.unit = -1;
        texture.fileName = BaWFResolveMapPath(in.reflectionMap, baseDir);
        out.textures.append(texture);
    }
}

// Why a model description could not write an image name as it stands, or null when it
// could: the name as its writer would write it (no folder of its own known, as for a name
// that came from elsewhere), tested by its rules.
const char* unwritableImageReason(const BtStr& name, const BtStr& variable, bool blanksRefused) {
    if (name.isNull()) return nullptr;
    const BtStr written = BaImageNameToWrite(name, BtStr(), BtStr(), BtStr(), variable);
    if (written.isNull() || written.length() == 0) return nullptr;  // a name of no image
    if (blanksRefused && std::strpbrk(written.c_str(), " \t")) return "holds white space";
    if (BtTagValueWriteForm(BaWFTextOf(written)) != BtTagValueForm::AsIs)
        return "cannot stand as it is on a line of a model description";
    return nullptr;
}

void warnUnwritableImage(const BtStr& material, const char* what, const BtStr& image, const char* reason) {
    // Appended piece by piece: a "%" in a name is a character like any other.
    BtStr text = "Material '";
    text.append(material.isNull() ? "" : material.c_str());
    text.append("' takes the ");
    text.append(what);
    text.append(" '");
    text.append(image.c_str());
    text.append("', whose name ");
    text.append(reason);
    text.append(".  A model description cannot write it: the model cannot be saved as one until the image or its "
                "folder is renamed.");
    BtWarning(text);
}

}  // namespace

void BaWFWarnUnwritableTextureNames(const BaMaterial& material) {
    const BtStr variable = BtDataDirVariable();
    for (int k = 0; k < material.textures.count; ++k) {
        const BaTexture& t = material.textures.data[k];
        // TEXTURE names cannot contain spaces; an alpha-override image's line may hold them.
        if (const char* reason = unwritableImageReason(t.fileName, variable, true))
            warnUnwritableImage(material.name, "texture image", t.fileName, reason);
        if (const char* reason = unwritableImageReason(t.alphaOverrideImage, variable, false))
            warnUnwritableImage(material.name, "alpha-override image", t.alphaOverrideImage, reason);
    }
}

bool BaWFSameMaterialDefinition(const BaMaterial& a, const BaMaterial& b) {
    // Attributes in the description's form, one of each kind in a fixed order: a material
    // that came through a description (a model saved and loaded, a skin imported through
    // one) holds them in another order than a converted library entry, and says the same.
    BaMDMaterial da, db;
    da.setFromMaterial(a);
    db.setFromMaterial(b);
    if (!(da.toMaterial() == db.toMaterial())) return false;
    if (a.textures.count != b.textures.count) return false;
    for (int k = 0; k < a.textures.count; ++k) {
        const BaTexture& x = a.textures.data[k];
        const BaTexture& y = b.textures.data[k];
        if (x.type != y.type || x.unit != y.unit || !(x.fileName == y.fileName) ||
            !(x.alphaOverrideImage == y.alphaOverrideImage))
            return false;
    }
    return true;
}

bool BaWFSameAsLibraryMaterial(const BaMaterial& existing, const BaWFMaterial& in, const BtStr& baseDir) {
    // Converted without a word: this definition is compared, not taken.
    BaMaterial incoming;
    convertMaterial(incoming, in, existing.id, baseDir, false);
    return BaWFSameMaterialDefinition(existing, incoming);
}

void BaWFWarnMaterialRedefined(const BtStr& material, const BtStr& file) {
    BtStr text = "Material \"";
    text.append(material.isNull() ? "" : material.c_str());
    text.append("\" is already in the model with another definition: ");
    if (file.isNull()) {
        text.append("the material library's definition is not used.");
    } else {
        text.append("its definition in \"");
        text.append(file.c_str());
        text.append("\" is not used.");
    }
    BtWarning(text);
}

BtStr BaWFResolveMapPath(const BtStr& mapName, const BtStr& baseDir) {
    if (mapName.isNull()) return mapName;
    // Libraries written on Windows separate with "\" (a name that uses "/" anywhere keeps
    // its backslashes as part of the file names), and a name on a drive or a network share
    // of that machine is looked for by its own name beside the library.
    const BtStr name(BaWFPortableFileName(BaWFTextOf(mapName)).c_str());
    BtStr result = BtExpandEnv(name);
    if (baseDir.isNull() || baseDir.length() == 0 || BtIsAbsolutePath(result)) return result;
    const BtStr dir = BtWithTrailingSlash(baseDir);
    BtStr reached = BtReachedPath(result.c_str(), dir.c_str());
    if (!reached.isNull()) return reached;
    // A ".." that climbs above the root ("../../textures/y.png" in a library read from
    // "/data") stays at the root, as the system takes it ("/.." is "/"): the texture keeps a
    // name that reaches the file, instead of none.
    std::vector<std::string> parts;
    const std::string joined = std::string(dir.c_str()) + result.c_str();
    for (std::size_t at = 0; at <= joined.size();) {
        std::size_t end = joined.find('/', at);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string clamped;
    for (const std::string& part : parts) clamped += "/" + part;
    return BtStr(clamped.empty() ? "/" : clamped.c_str());
}

void BaWFResetMissingMaterials() {
    BaWFMissingMaterialNames.clear();
}

std::vector<BtStr> BaWFMissingMaterials() {
    std::vector<BtStr> names;
    for (BtDLListReadCursor c(&BaWFMissingMaterialNames); !c.atEnd; c.next())
        names.push_back(*static_cast<const BtStr*>(c.data()));
    return names;
}

void BaWFReportMissingMaterials(const BaWFMaterialLib& library, BtMessageList& list) {
    if (suppressMissing || library.count() == 0 || library.file.name.isNull() || BaWFMissingMaterialNames.count == 0)
        return;  // the names wait for an import that reports them
    // Appended piece by piece, straight from the list: paths and names are not cut to a
    // format buffer, and the names are not copied first.
    BtStr text = "Material library \"";
    text.append(library.file.name.c_str());
    text.append("\" does not contain the ");
    if (BaWFMissingMaterialNames.count == 1) {
        text.append("material named \"");
        text.append(static_cast<const BtStr*>(BtDLListReadCursor(&BaWFMissingMaterialNames).data())->c_str());
        text.append("\".");
    } else {
        text.append("following materials: ");
        bool firstName = true;
        for (BtDLListReadCursor c(&BaWFMissingMaterialNames); !c.atEnd; c.next()) {
            if (!firstName) text.append(", ");
            firstName = false;
            text.append(static_cast<const BtStr*>(c.data())->c_str());
        }
        text.append(".");
    }
    text.append("\nUsing material \"default_material\" (gray).");
    list.addWarning(text);
    BaWFMissingMaterialNames.clear();
}

void BaWFSuppressMissingMaterialWarning(bool on) {
    suppressMissing = on;
}
