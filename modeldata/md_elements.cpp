// The bridges between description records and model-data elements: MATERIAL records to
// and from materials, BODY records from bodies, and effects and duplicates of vertices.
#include <unordered_set>
#include <utility>
#include <vector>

#include "modeldata/body.h"
#include "modeldata/material.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"
#include "modeldata/polygon.h"
#include "modeldata/vertex.h"
#include "modeldata/vertex_effect.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"

namespace {

BtStr underscored(const BtStr& name) {
    BtStr out(name);
    if (!out.isNull()) out.replaceAll(" ", "_");
    return out;
}

void setColour(Ba_MatRGBAttr* attr, const BtPoint& c) {
    if (!attr) return;
    attr->red = c.x;
    attr->green = c.y;
    attr->blue = c.z;
}

}  // namespace

BaMaterial BaMDMaterial::toMaterial() const {
    BaMaterial m;
    m.name = name;
    if (emission.isSet()) setColour(m.addEmissionAttr(), emission.get());
    if (ambient.isSet()) setColour(m.addAmbientAttr(), ambient.get());
    if (diffuse.isSet()) setColour(m.addDiffuseAttr(), diffuse.get());
    if (specular.isSet()) setColour(m.addSpecularAttr(), specular.get());
    if (shininess.isSet()) {
        if (BaMatShininessAttr* a = m.addShininessAttr()) a->value = shininess.get();
    }
    if (alpha.isSet()) {
        if (BaMatAlphaAttr* a = m.addAlphaAttr()) a->value = alpha.get();
    }
    m.transparent = alpha.isSet() && alpha.get() < 1.0f;
    for (int i = 0; i < textures.count; ++i) {
        const BaMDTexture& t = textures.data[i];
        BaTexture tex;
        tex.imageKind = BaTexture::ImageFile;
        tex.type = t.type;
        // The unit goes along (it is not reset to unset): a description turned into model data
        // and written again would otherwise lose its UNIT lines.
        tex.unit = t.unit;
        tex.fileName = t.name;
        tex.alphaOverrideImage = t.alphaOverrideImage;
        tex.fileNameText = t.nameText;
        tex.fileNameRead = t.nameRead;
        tex.alphaOverrideText = t.alphaOverrideText;
        tex.alphaOverrideRead = t.alphaOverrideRead;
        m.textures.append(tex);
    }
    return m;
}

void BaMDMaterial::setFromMaterial(const BaMaterial& material) {
    name = material.name;
    BtListIterator<Ba_MatAttr*> it(material.attributes);
    for (; !it.atEnd(); ++it) {
        const Ba_MatAttr* a = *it;
        if (!a) continue;
        switch (a->kind) {
            case Ba_MatAttr::Emission:
            case Ba_MatAttr::Ambient:
            case Ba_MatAttr::Diffuse:
            case Ba_MatAttr::Specular: {
                auto* rgb = dynamic_cast<const Ba_MatRGBAttr*>(a);
                if (!rgb) break;
                BtPoint c(rgb->red, rgb->green, rgb->blue);
                BtOptional<BtPoint>* field = a->kind == Ba_MatAttr::Emission  ? &emission
                                             : a->kind == Ba_MatAttr::Ambient ? &ambient
                                             : a->kind == Ba_MatAttr::Diffuse ? &diffuse
                                                                              : &specular;
                field->set(c);
                break;
            }
            case Ba_MatAttr::Shininess:
            case Ba_MatAttr::Alpha: {
                auto* f = dynamic_cast<const Ba_MatFAttr*>(a);
                if (!f) break;
                (a->kind == Ba_MatAttr::Shininess ? shininess : alpha).set(f->value);
                break;
            }
            default:
                break;
        }
    }
    for (int i = 0; i < material.textures.count; ++i) {
        const BaTexture& t = material.textures.data[i];
        BaMDTexture tex;
        tex.name = t.fileName;
        tex.type = t.type;
        if (!t.alphaOverrideImage.isNull()) tex.alphaOverrideImage = t.alphaOverrideImage;
        tex.unit = t.unit;  // kept, as toMaterial keeps it, so that UNIT survives the round trip
        tex.nameText = t.fileNameText;
        tex.nameRead = t.fileNameRead;
        tex.alphaOverrideText = t.alphaOverrideText;
        tex.alphaOverrideRead = t.alphaOverrideRead;
        textures.append(tex);
    }
}

BaMDMaterial* BaMDModel::addMaterial(const BaMaterial& material, int* index) {
    BaMDMaterial record;
    record.setFromMaterial(material);
    return addMaterial(record, index);
}

BtStr BaMDModel::equalMaterialName(const BaMDMaterial& material, bool compareTextures) const {
    BaMaterial given = material.toMaterial();
    std::vector<BaMaterial> converted;
    converted.reserve(static_cast<size_t>(materials.count));
    std::vector<const BaMDMaterial*> sources;
    for (int i = 0; i < materials.count; ++i) {
        if (!materials.data[i]) continue;
        converted.push_back(materials.data[i]->toMaterial());
        sources.push_back(materials.data[i]);
    }
    BtDoubleLinkedList list;
    for (BaMaterial& m : converted) list.append(&m);
    BaMaterial* match = BaFindEqualMaterial(list, given, compareTextures);
    if (!match) return BtStr();
    return sources[static_cast<size_t>(match - converted.data())]->name;
}

BaMDBody* BaMDModel::addBody(const BaGenericBody& body, int* index) {
    BaMDBody record;
    record.name = underscored(body.name());
    record.id.set(body.id());
    BtCoordSystem frame;
    body.baseCoordSystem(frame);
    if (!BaMDBodyFrameRecord(frame, record.name, record.coordSystem)) return nullptr;
    // The root (id 0, no parent) is written as the readers take the reference body's
    // record, ID 0 under GLOBAL: with no parent name it would read as a second body 0.
    if (body.parentId() == 0 || (body.id() == 0 && !body.parent())) {
        record.parentName = "GLOBAL";
    } else if (const BaGenericBody* parent = body.parent()) {
        record.parentName = underscored(parent->name());
    }
    // Any other body that is not under body 0 and has no parent object names no parent.
    return addBody(record, index);
}

void BaMDModel::addBodyTree(const BaGenericBody& body) {
    // Depth first, parents before children, with an explicit stack so that a deep chain
    // cannot exhaust the call stack; a body met twice (a cycle) is not added again.
    std::vector<std::pair<const BaGenericBody*, int>> stack;
    std::unordered_set<const BaGenericBody*> seen;
    addBody(body);
    seen.insert(&body);
    stack.emplace_back(&body, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->childCount()) {
            stack.pop_back();
            continue;
        }
        const BaGenericBody* child = node->child(next++);
        if (!child || !seen.insert(child).second) continue;
        addBody(*child);
        stack.emplace_back(child, 0);
    }
}

void BaMDAddEffectClones(BaVertex& vertex, const BtDoubleLinkedList& effects) {
    BaMDForEachLive<const Ba_VertexEffect>(effects, [&vertex](const Ba_VertexEffect* e) {
        if (e) vertex.addEffect(e->clone());
    });
}

bool BaMDRemoveDuplicateVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords) {
    if (!BaRemoveDuplicateVertices(vertices, coords)) return false;
    BtWarning("Duplicate vertex coordinates in polygon removed.");
    return true;
}
