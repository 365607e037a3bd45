// The v1 model file: its header, the record reader with its reference checks and error
// report, the writer, and the loader that reads either file version.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "modeldata/image_names.h"
#include "modeldata/material.h"
#include "modeldata/md_left_out.h"
#include "modeldata/md_model.h"
#include "modeldata/model_data.h"
#include "modeldata/model_data_walk.h"
#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/comp_stream.h"
#include "toolkit/data_file_header.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"

namespace {

const char kModelFileId[] = "Zan Graphic Model File";
constexpr float kMinVersion = 1.0f;
constexpr float kMaxVersion = 2.0f;
constexpr float kWrittenVersion = 1.30f;
// The body table starts with this many slots and grows by as many beyond a new id.
constexpr int kBodyTableStep = 50;

// True when a message was posted since `before` was the newest one and the newest is an
// error. An error that was pending before a step does not count as the step's failure.
bool newErrorSince(const BtMessage* before) {
    const BtMessage* head = BtGlobalMessages.head();
    return head && head != before && head->isError();
}

void skipLine(std::istream& in) {
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
}

// The id of the first flex2 effect, in any vertex, whose second body `exists` refuses.
template <class V, class Exists>
bool findUndefinedFlex2Body(const BtDArray<V>& vertices, Exists exists, int* bad) {
    for (int i = 0; i < vertices.count; ++i) {
        const BaVertexEffects& effects = vertices.data[i].effects;
        for (int k = 0; k < effects.count; ++k) {
            const Ba_VertexEffect* e = effects.data[k];
            if (!e || e->kind != Ba_VertexEffect::Flex2) continue;
            int id = static_cast<const BaVertexFlex2Effect*>(e)->bodyId;
            if (!exists(id)) {
                *bad = id;
                return true;
            }
        }
    }
    return false;
}

// Keeps the first five lines of a record's text; the rest is replaced by a note.
void cutAfterFiveLines(BtStr& text) {
    const char* s = text.c_str();
    int lineEnds = 0;
    for (int i = 0; s[i]; ++i) {
        if (s[i] != '\n' || ++lineEnds < 5) continue;
        if (s[i + 1]) {
            text.truncate(i + 1);
            text.append("(subsequent lines omitted)\n");
        }
        return;
    }
}

}  // namespace

// ---- Header ----

bool BaReadModelFileHeader(std::istream& in, float* version) {
    char line[80];
    in.getline(line, sizeof line);
    if (in.fail()) {
        // A line too long to be an identifier may be a whole text whose lines end in a
        // carriage return alone: the refusal says so.
        BtPostDataFileStorage(std::string_view(line, static_cast<size_t>(in.gcount())), BtGlobalMessages);
        BtError("Unable to read from file.");
        return false;
    }
    // What was read, NUL bytes included: getline counted the line end it took.
    const std::string_view read(line, static_cast<size_t>(in.gcount()) - (in.eof() ? 0 : 1));
    // The identifier as the file shows it: an editor's byte-order mark and a carriage
    // return before the line end are no part of it.
    if (BtPostDataFileStorage(read, BtGlobalMessages) || BtDataFileIdLineShown(read) != kModelFileId) {
        BtError("Invalid datafile type.");
        return false;
    }
    char marker = 0;
    if (!(in >> marker)) {
        BtError("Unable to read version identifier.");
        return false;
    }
    if (marker != 'v') {
        BtError("Version identifier not found.");
        return false;
    }
    double number = 0.0;
    if (!BaRecordReadDouble(in, &number)) {
        BtError("Unable to read datafile version number.");
        return false;
    }
    if (!(number >= kMinVersion && number <= kMaxVersion)) {
        BtError("Unsupported datafile version %.2f. Application supports versions %.2f through %.2f.", number,
                double(kMinVersion), double(kMaxVersion));
        return false;
    }
    // The v1 or description choice is the text's: a version below 2 that narrows to 2.0f
    // (v1.9999999999) is kept below it, so that its v1 records are not handed to the
    // description reader.
    float narrowed = static_cast<float>(number);
    if (number < double(kMaxVersion) && narrowed >= kMaxVersion) narrowed = std::nextafter(kMaxVersion, 0.0f);
    if (version) *version = narrowed;
    return true;
}

bool BaReadModelFileHeader(const char* path, float* version) {
    const BtMessage* before = BtGlobalMessages.head();
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (in.fail()) {
        BtError("Unable to open '%s'.", path ? path : "");
        return false;
    }
    bool ok = BaReadModelFileHeader(in, version);
    if (in.isCompressed()) {
        // The decompressor can only finish once its output has been read.
        in.clear();
        in.ignore(std::numeric_limits<std::streamsize>::max());
    }
    in.close();
    return ok && !newErrorSince(before);
}

bool BaModelData::readFileVersion(std::istream& in, float* version) {
    return BaReadModelFileHeader(in, version);
}

bool BaModelData::readFileVersion(const char* path, float* version) {
    return BaReadModelFileHeader(path, version);
}

// ---- Record reader ----

namespace {

// The state of one v1 read.
class V1Reader {
public:
    V1Reader(BaModelData& model, std::istream& in) : m(model), in(in) {}

    bool run();

private:
    bool hasBody(int id) const { return id >= 0 && id < m.bodies.count && m.bodies.data[id]; }
    bool hasMaterial(int id) const { return materialIndex.count(id) != 0; }
    BaBody* body(int id) const { return m.bodies.data[id]; }

    // Each reads one record after its letter; false when the record failed (its error
    // posted, its object deleted).
    bool readBody();
    bool readMaterial();
    bool readLightingModel();
    bool readLight();
    bool readBone();
    bool readPolygon(bool sPrefix);
    bool readTexturedPolygon(bool sPrefix);
    bool readTMesh();
    bool readTexturedTMesh();
    bool readFlexiblePolygon();
    bool readMuscle();

    // Body and material references common to the element records.
    template <class T>
    bool checkElement(const T& element, const char* bodyMessage, const char* materialMessage);
    template <class V>
    bool checkFlex2(const BtDArray<V>& vertices, const char* message);

    bool readFailed(const BtMessage* before, bool ok) const { return !ok || newErrorSince(before); }
    void reportLastObject();
    bool checkParents();

    BaModelData& m;
    std::istream& in;
    std::unordered_map<int, BaMaterial*> materialIndex;  // id -> material, for the checks
    int lastLetter = 0;
    BaBody* lastBody = nullptr;
    int largestBodyId = 0;
    bool clearAtEnd = false;
};

bool V1Reader::readBody() {
    // The rest of the letter's line, whatever its length.
    skipLine(in);
    const BtMessage* before = BtGlobalMessages.head();
    BaBody* b = new (std::nothrow) BaBody;
    if (!BaCheckAllocation(b)) {
        BtError("Unable to read body data.");
        return false;
    }
    if (readFailed(before, b->read(in))) {
        delete b;
        BtError("Unable to read body data.");
        return false;
    }
    const int id = b->id();
    if (id < 0 || id > BaMaxBodyId) {
        BtError("Body id %d is outside the supported range 0 to %d.", id, BaMaxBodyId);
        delete b;
        return false;
    }
    if (id >= m.bodies.count) {
        int count = m.bodies.count + kBodyTableStep;
        if (count <= id) count = id + kBodyTableStep;
        m.bodies.setCount(count);
    }
    if (m.bodies.data[id]) {
        BtError("Duplicate body id %d.", id);
        delete b;
        return false;
    }
    BtStr name(b->name());
    name.replaceAll(" ", "_");
    b->setName(name);
    m.bodies.data[id] = b;
    lastBody = b;
    if (id > largestBodyId) largestBodyId = id;
    return true;
}

bool V1Reader::readMaterial() {
    const BtMessage* before = BtGlobalMessages.head();
    BaMaterial* mat = new (std::nothrow) BaMaterial;
    if (!BaCheckAllocation(mat)) {
        BtError("Unable to read material data.");
        return false;
    }
    mat->version = m.fileVersion;
    if (readFailed(before, mat->read(in))) {
        delete mat;
        BtError("Unable to read material data.");
        return false;
    }
    if (hasMaterial(mat->id)) {
        BtError("Duplicate material id %d.", mat->id);
        delete mat;
        return false;
    }
    m.materials.append(mat);
    materialIndex.emplace(mat->id, mat);
    return true;
}

bool V1Reader::readLightingModel() {
    const BtMessage* before = BtGlobalMessages.head();
    BaLightingModel* lm = new (std::nothrow) BaLightingModel;
    if (!BaCheckAllocation(lm)) {
        BtError("Unable to read lighting model data.");
        return false;
    }
    if (readFailed(before, lm->read(in))) {
        delete lm;
        BtError("Unable to read lighting model data.");
        return false;
    }
    m.lightingModels.append(lm);
    return true;
}

bool V1Reader::readLight() {
    const BtMessage* before = BtGlobalMessages.head();
    BaLight* light = new (std::nothrow) BaLight;
    if (!BaCheckAllocation(light)) {
        BtError("Unable to read light data.");
        return false;
    }
    if (readFailed(before, light->read(in))) {
        delete light;
        BtError("Unable to read light data.");
        return false;
    }
    m.lights.append(light);
    return true;
}

template <class T>
bool V1Reader::checkElement(const T& element, const char* bodyMessage, const char* materialMessage) {
    if (!hasBody(element.bodyId)) {
        BtError(bodyMessage, element.bodyId);
        return false;
    }
    if (!hasMaterial(element.materialId)) {
        BtError(materialMessage, element.materialId);
        return false;
    }
    return true;
}

template <class V>
bool V1Reader::checkFlex2(const BtDArray<V>& vertices, const char* message) {
    int bad = 0;
    if (!findUndefinedFlex2Body(
            vertices, [this](int id) { return hasBody(id); }, &bad))
        return true;
    BtError(message, bad);
    clearAtEnd = true;
    return false;
}

bool V1Reader::readBone() {
    const BtMessage* before = BtGlobalMessages.head();
    BaBone* bone = new (std::nothrow) BaBone;
    if (!BaCheckAllocation(bone)) {
        BtError("Unable to read bone data.");
        return false;
    }
    bool ok = true;
    if (readFailed(before, bone->read(in))) {
        BtError("Unable to read bone data.");
        ok = false;
    } else if (!hasBody(bone->bodyId)) {
        BtError("Bone has an unspecified body id (%d).", bone->bodyId);
        ok = false;
    } else if (!hasMaterial(bone->materialId)) {
        BtError("Bone of body id (%d) uses an unspecified material id (%d).", bone->bodyId, bone->materialId);
        ok = false;
    }
    if (!ok) {
        delete bone;
        return false;
    }
    m.bones.push_back(bone);
    bamd::appendToBodyList(body(bone->bodyId)->boneList, bone);
    return true;
}

bool V1Reader::readPolygon(bool sPrefix) {
    const BtMessage* before = BtGlobalMessages.head();
    BaPolygon* p = new (std::nothrow) BaPolygon;
    if (!BaCheckAllocation(p)) {
        BtError("Unable to polygon data.");
        return false;
    }
    bool ok = !readFailed(before, p->read(in));
    if (!ok)
        BtError("Unable to read polygon data.");
    else
        ok = checkElement(*p, "Polygon has an undefined body id (%d).", "Polygon has an undefined material id (%d).") &&
             checkFlex2(p->vertices, "Polygon has a flex2 vertex effect that references an undefined body. (%d)");
    if (!ok) {
        delete p;
        return false;
    }
    p->sFlag = sPrefix ? 1 : 0;
    m.polygons.push_back(p);
    bamd::appendToBodyList(body(p->bodyId)->polygonList, p);
    return true;
}

bool V1Reader::readTexturedPolygon(bool sPrefix) {
    if (m.fileVersion < 1.10f) {
        BtError(
            "The datafile version (%.2f) does not supporttextured polygons.  Support for "
            "textured polygons beganwith version 1.10.",
            double(m.fileVersion));
        return false;
    }
    const BtMessage* before = BtGlobalMessages.head();
    BaTexturedPolygon* p = new (std::nothrow) BaTexturedPolygon;
    if (!BaCheckAllocation(p)) {
        BtError("Unable to textured polygon data.");
        return false;
    }
    bool ok = !readFailed(before, p->read(in));
    if (!ok)
        BtError("Unable to read textured polygon data.");
    else
        ok = checkElement(*p, "Textured Polygon has an undefined body id (%d).",
                          "Textured Polygon has an undefined material id (%d).");
    if (!ok) {
        delete p;
        return false;
    }
    p->sFlag = sPrefix ? 1 : 0;
    m.texturedPolygons.push_back(p);
    bamd::appendToBodyList(body(p->bodyId)->texturedPolygonList, p);
    return true;
}

bool V1Reader::readTMesh() {
    if (m.fileVersion < 1.20f) {
        BtError(
            "The datafile version (%.2f) does not supporttriangle meshes.  Support for "
            "triangle meshes beganwith version 1.20.",
            double(m.fileVersion));
        return false;
    }
    const BtMessage* before = BtGlobalMessages.head();
    BaTMesh* mesh = new (std::nothrow) BaTMesh;
    if (!BaCheckAllocation(mesh)) {
        BtError("Unable to triangle mesh data.");
        return false;
    }
    bool ok = !readFailed(before, mesh->read(in));
    if (!ok)
        BtError("Unable to read triangle mesh data.");
    else
        ok = checkElement(*mesh, "Triangle mesh has an undefined body id (%d).",
                          "Triangle mesh has an undefined material id (%d).");
    if (!ok) {
        delete mesh;
        return false;
    }
    m.tMeshes.push_back(mesh);
    bamd::appendToBodyList(body(mesh->bodyId)->tmeshList, mesh);
    return true;
}

bool V1Reader::readTexturedTMesh() {
    if (m.fileVersion < 1.20f) {
        BtError(
            "The datafile version (%.2f) does not supporttextured triangle meshes.  Support "
            "for triangle meshes beganwith version 1.20.",
            double(m.fileVersion));
        return false;
    }
    const BtMessage* before = BtGlobalMessages.head();
    BaTexturedTMesh* mesh = new (std::nothrow) BaTexturedTMesh;
    if (!BaCheckAllocation(mesh)) {
        BtError("Unable to textured triangle mesh data.");
        return false;
    }
    bool ok = !readFailed(before, mesh->read(in));
    if (!ok)
        BtError("Unable to read textured triangle mesh data.");
    else
        ok = checkElement(*mesh, "Textured triangle mesh has an undefined body id (%d).",
                          "Textured triangle mesh has an undefined material id (%d).");
    if (!ok) {
        delete mesh;
        return false;
    }
    m.texturedTMeshes.push_back(mesh);
    bamd::appendToBodyList(body(mesh->bodyId)->texturedTMeshList, mesh);
    return true;
}

bool V1Reader::readFlexiblePolygon() {
    const BtMessage* before = BtGlobalMessages.head();
    BaFlexiblePolygon* p = new (std::nothrow) BaFlexiblePolygon;
    if (!BaCheckAllocation(p)) {
        BtError("Unable to allocate flexible polygon data.");
        return false;
    }
    bool ok = !readFailed(before, p->read(in));
    if (!ok) {
        BtError("Unable to read flexible polygon data.");
    } else {
        // Its other body and the flex2 references of its vertices are not tested: the steps
        // that use them decide what an id without a body means.
        ok = checkElement(*p, "Flexible Polygon has an undefined body id (%d).",
                          "Flexible Polygon has an undefined material id (%d).");
    }
    if (!ok) {
        delete p;
        return false;
    }
    m.flexiblePolygons.push_back(p);
    bamd::appendToBodyList(body(p->bodyId)->flexiblePolygonList, p);
    return true;
}

bool V1Reader::readMuscle() {
    const BtMessage* before = BtGlobalMessages.head();
    BaMuscle* muscle = new (std::nothrow) BaMuscle;
    if (!BaCheckAllocation(muscle)) {
        BtError("Unable to muscle data.");
        return false;
    }
    if (readFailed(before, muscle->read(in))) {
        delete muscle;
        BtError("Unable to read muscle data.");
        return false;
    }
    // Body ids are not checked: a muscle names bodies that the steps using it look up.
    m.muscles.push_back(muscle);
    return true;
}

void V1Reader::reportLastObject() {
    // The record is written with its own writer while the messages are set aside, so that
    // what the writer may post does not mix with the read error.
    BtOSStream text;
    {
        const BtMessageScope scope(BtMessageScope::dropNew);
        switch (lastLetter) {
            case 'X':
                if (lastBody) lastBody->write(text);
                break;
            case 'M':
                if (BtDLListNode* n = m.materials.lastNode()) (*static_cast<BaMaterial**>(n->data))->write(text);
                break;
            case 'G':
                if (BtDLListNode* n = m.lightingModels.lastNode())
                    (*static_cast<BaLightingModel**>(n->data))->write(text);
                break;
            case 'I':
                if (BtDLListNode* n = m.lights.lastNode()) (*static_cast<BaLight**>(n->data))->write(text);
                break;
            case 'B':
                if (!m.bones.empty()) m.bones.back()->write(text);
                break;
            case 'F':
                if (!m.polygons.empty()) m.polygons.back()->write(text);
                break;
            case 'P':
                if (!m.texturedPolygons.empty()) m.texturedPolygons.back()->write(text);
                break;
            case 'T':
                if (!m.tMeshes.empty()) m.tMeshes.back()->write(text);
                break;
            case 't':
                if (!m.texturedTMeshes.empty()) m.texturedTMeshes.back()->write(text);
                break;
            case 'f':
                if (!m.flexiblePolygons.empty()) m.flexiblePolygons.back()->write(text);
                break;
            case 'm':
                if (!m.muscles.empty()) m.muscles.back()->write(text);
                break;
            default:  // a comment or an ignored record
                break;
        }
    }
    BtStr detail(text.str());
    cutAfterFiveLines(detail);
    BtAppendMessageDetail(BtGlobalMessages, "\nThe last successfully read object was:\n%s", detail.c_str());
}

// Every body's parent must be a body read from the file, and the parent ids must lead
// to the root without a cycle; one error for the first body that breaks this.
bool V1Reader::checkParents() {
    for (int id = 1; id < m.bodies.count; ++id) {
        const BaBody* b = m.bodies.data[id];
        if (!b) continue;
        int parent = b->parentId();
        if (parent < 0) {
            BtError("Body %d has an invalid parent id.", id);
            return false;
        }
        if (!hasBody(parent)) {
            BtError("Could not find parent body %d for child body %d.", parent, id);
            return false;
        }
    }
    // linkBodyTree refuses the cycles.
    return true;
}

bool V1Reader::run() {
    const BtMessage* start = BtGlobalMessages.head();
    for (BtListIterator<BaMaterial*> it(m.materials); it; ++it)
        if (*it) materialIndex.emplace((*it)->id, *it);

    BaBody* root = new (std::nothrow) BaBody;
    if (!BaCheckAllocation(root)) return false;
    root->setId(0);
    root->setName("ReferenceSystemZero");
    root->setParentId(-1);
    m.bodies.setCount(kBodyTableStep);
    m.bodies.data[0] = root;

    long records = 0;
    bool failed = false;
    for (;;) {
        int letter = BaModelData::readNonBlankChar(in);
        bool sPrefix = false;
        if (letter == 'S') {
            sPrefix = true;
            letter = BaModelData::readNonBlankChar(in);
        }
        if (letter == 0 && in.eof()) break;
        if (letter == 0 && in.fail()) {
            BtError("Error reading file.");
            return false;
        }
        const BtMessage* before = BtGlobalMessages.head();
        bool ok = true;
        switch (letter) {
            case '#':
                // The whole line, whatever its length: the rest of a long comment is no record.
                skipLine(in);
                break;
            case 'X':
                ok = readBody();
                break;
            case 'M':
                ok = readMaterial();
                break;
            case 'G':
                ok = readLightingModel();
                break;
            case 'I':
                ok = readLight();
                break;
            case 'B':
                ok = readBone();
                break;
            case 'F':
                ok = readPolygon(sPrefix);
                break;
            case 'P':
                ok = readTexturedPolygon(sPrefix);
                break;
            case 'T':
                ok = readTMesh();
                break;
            case 't':
                ok = readTexturedTMesh();
                break;
            case 'f':
                ok = readFlexiblePolygon();
                break;
            case 'm':
                ok = readMuscle();
                break;
            case 'V':
                // Not supported: the whole record line is passed over. Read on from the next
                // character, its numbers would be taken for records of their own, failing the
                // file or, worse, reading as other records.
                std::cerr << "Unsupported Obj type 'V'" << std::endl;
                skipLine(in);
                break;
            case 'S':
                break;
            default:
                // A control byte (a NUL above all) would cut or garble the message.
                if (letter < 0x20 || letter == 0x7f)
                    BtError("Unknown object type '\\x%02X'.", letter);
                else
                    BtError("Unknown object type '%c'.", letter);
                ok = false;
                break;
        }
        if (!ok || newErrorSince(before)) {
            if (!newErrorSince(before)) BtError("Error reading file.");
            if (records > 0)
                reportLastObject();
            else
                BtError("Unable to read first object from file.");
            failed = true;
            break;
        }
        ++records;
        if (records % 40 == 0 && BtCheckCanceled()) {
            clearAtEnd = true;
            failed = true;
            break;
        }
        lastLetter = letter;
    }

    m.bodies.setCount(largestBodyId + 1);
    if (!failed && !checkParents()) failed = true;
    if (!m.linkBodyTree()) failed = true;
    if (clearAtEnd) m.clear();
    return !failed && !newErrorSince(start);
}

}  // namespace

struct BaModelData::HeldContent {
    std::vector<BaBody*> bodies;
    std::vector<BaLightingModel*> lightingModels;
    std::vector<BaLight*> lights;
    std::vector<BaMaterial*> materials;
    std::vector<BaMDSliderGroup*> sliderGroups;
    std::vector<BaPolygon*> polygons;
    std::vector<BaBone*> bones;
    std::vector<BaTexturedPolygon*> texturedPolygons;
    std::vector<BaFlexiblePolygon*> flexiblePolygons;
    std::vector<BaTMesh*> tMeshes;
    std::vector<BaTexturedTMesh*> texturedTMeshes;
    std::vector<BaLine*> lines;
    std::vector<BaMuscle*> muscles;
    BtStr lengthUnits, angleUnits;

    HeldContent() = default;
    HeldContent(const HeldContent&) = delete;
    HeldContent& operator=(const HeldContent&) = delete;
    ~HeldContent() {
        for (BaBody* b : bodies) delete b;
        bamd::deleteElements(bones);
        bamd::deleteElements(lightingModels);
        bamd::deleteElements(lights);
        bamd::deleteElements(materials);
        bamd::deleteElements(tMeshes);
        bamd::deleteElements(texturedTMeshes);
        bamd::deleteElements(polygons);
        bamd::deleteElements(texturedPolygons);
        bamd::deleteElements(flexiblePolygons);
        bamd::deleteElements(lines);
        bamd::deleteElements(muscles);
        bamd::deleteElements(sliderGroups);
    }
};

namespace {

template <class T>
void takeListInto(BtList<T*>& list, std::vector<T*>& held) {
    held.reserve(static_cast<size_t>(list.count));
    for (BtListIterator<T*> it(list); !it.atEnd(); ++it) held.push_back(*it);
    list.clear();  // the cells only: the objects are held
}

}  // namespace

void BaModelData::handContentTo(HeldContent& held) {
    held.bodies.assign(bodies.data, bodies.data + bodies.count);
    bodies.clear();
    takeListInto(lightingModels, held.lightingModels);
    takeListInto(lights, held.lights);
    takeListInto(materials, held.materials);
    takeListInto(sliderGroups, held.sliderGroups);
    held.polygons.swap(polygons);
    held.bones.swap(bones);
    held.texturedPolygons.swap(texturedPolygons);
    held.flexiblePolygons.swap(flexiblePolygons);
    held.tMeshes.swap(tMeshes);
    held.texturedTMeshes.swap(texturedTMeshes);
    held.lines.swap(lines);
    held.muscles.swap(muscles);
    // The units stay, as clear() keeps them; a read may replace them.
    held.lengthUnits = lengthUnits;
    held.angleUnits = angleUnits;
    bamd::BodyListSteps::noteAll(*this);
}

bool BaModelData::readV1(std::istream& in) {
    // A read fills an empty model. What the model held lives on until the stream is read.
    HeldContent held;
    if (bodies.count || materials.count || lights.count || lightingModels.count || !polygons.empty() ||
        !bones.empty() || !texturedPolygons.empty() || !flexiblePolygons.empty() || !tMeshes.empty() ||
        !texturedTMeshes.empty() || !lines.empty() || !muscles.empty() || sliderGroups.count)
        handContentTo(held);
    else {
        held.lengthUnits = lengthUnits;
        held.angleUnits = angleUnits;
    }
    // The record readers judge the newest message: a caller's pending error is not theirs.
    const BtMessageScope scope;
    V1Reader reader(*this, in);
    return reader.run();
}

// ---- Loading ----

bool BaModelData::read(std::istream& in, const BtStr& dirArg, const BtStr& pathArg) {
    // The folder and path may be names this model holds, which the clearing frees.
    const BtStr dir(dirArg);
    const BtStr path(pathArg);
    const BtMessage* start = BtGlobalMessages.head();
    // Emptied as clear() does; what the model held lives on until the stream is read.
    HeldContent held;
    handContentTo(held);
    float version = 0.0f;
    if (!BaReadModelFileHeader(in, &version)) {
        BtError("File is not a valid %s.", kModelFileId);
        return false;
    }
    fileVersion = version;
    // The model data holds a vertex only where an element uses it, and lines without a
    // width: the description's other coordinates, with their skin weights and blend
    // vectors, and its lines drawn wider are named once it is read.
    BaMDUnusedCoordinates unused;
    int wideLines = 0;
    if (version >= 2.0f) {
        BaMDModel description;
        description.read(in, dir, true, path);
        if (!newErrorSince(start)) {
            unused = BaMDUnusedCoordinatesOf(description);
            wideLines = BaMDWideLinesOf(description);
            description.moveIntoModelData(*this);
        }
    } else if (readV1(in) && !newErrorSince(start)) {
        // Relative texture names are the file's, as a description's are.
        BaFindV1ImagesFromFolder(*this, dir);
    }
    if (newErrorSince(start)) {
        clear();
        return false;
    }
    BaMDWarnUnusedCoordinates(unused);
    BaMDWarnKindLeftOut("line widths", wideLines);
    return true;
}

bool BaModelData::read(std::istream& in, const BtStr& dir) {
    return read(in, dir, BtStr());
}

bool BaModelData::load(const char* pathArg) {
    // The path may be text this model holds, which the read clears.
    const std::string pathCopy(pathArg ? pathArg : "");
    const char* path = pathArg ? pathCopy.c_str() : nullptr;
    const BtMessage* start = BtGlobalMessages.head();
    BtCompIFStream in;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (newErrorSince(start)) return false;
    if (in.fail()) {
        BtError("Unable to open '%s'.", path ? path : "");
        return false;
    }
    BtStr dir = BtFileDirName(path);
    if (dir.isNull()) dir = ".";
    bool ok = read(in, dir, BtStr(path));
    // A decompressor that failed at the end makes the data suspect even when it parsed.
    bool closed = in.close();
    if (!ok || !closed || newErrorSince(start)) {
        BtError("Unable to read '%s'.", path ? path : "");
        clear();
        return false;
    }
    return true;
}

// ---- Writing ----

namespace {

// The names the v1 reader gives back as they are (BaV1BodyNameFault and its siblings; a
// blank inside a body name becomes "_" on reading, as it always has). Else an error naming
// the record and the reader's reason, and false. Null names are left to the record checks.
bool v1NamesWritable(const BaModelData& model) {
    // The root's name is written only as its children's parent name, a line the reader
    // skips to its end.
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaBody* b = model.bodies.data[i];
        if (!b) continue;
        const char* reason = BaV1BodyNameFault(b->name(), i > 0);
        if (!reason) continue;
        BtError("The name \"%s\" of body %d cannot be written: %s", BtBriefQuote(b->name()).c_str(), b->id(), reason);
        return false;
    }
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it) {
        const BaMaterial* m = *it;
        const char* reason = m ? BaV1MaterialNameFault(m->name) : nullptr;
        if (!reason) continue;
        BtError("The name \"%s\" of material %d cannot be written: %s", BtBriefQuote(m->name).c_str(), m->id, reason);
        return false;
    }
    return true;
}

bool v1MuscleNamesWritable(const BaModelData& model) {
    for (const BaMuscle* m : model.muscles) {
        const char* reason = m ? BaV1MuscleNameFault(m->name) : nullptr;
        if (!reason) continue;
        BtError("The muscle name \"%s\" cannot be written: %s", BtBriefQuote(m->name).c_str(), reason);
        return false;
    }
    return true;
}

// Every record as its writer checks it, before the file's first line is written.
bool v1RecordsWritable(const BaModelData& model) {
    for (int i = 1; i < model.bodies.count; ++i)
        if (model.bodies.data[i] && !BaV1CheckRecord(*model.bodies.data[i])) return false;
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it)
        if (*it && !(BaV1CheckRecord(**it) && BaV1CheckTextures(**it))) return false;
    for (BtListIterator<BaLightingModel*> it(model.lightingModels); it; ++it)
        if (*it && !BaV1CheckRecord(**it)) return false;
    for (BtListIterator<BaLight*> it(model.lights); it; ++it)
        if (*it && !BaV1CheckRecord(**it)) return false;
    auto all = [](const auto& vec) {
        for (const auto* e : vec)
            if (e && !BaV1CheckRecord(*e)) return false;
        return true;
    };
    return all(model.bones) && all(model.tMeshes) && all(model.texturedTMeshes) && all(model.polygons) &&
           all(model.texturedPolygons) && all(model.flexiblePolygons) && all(model.muscles);
}

// The references the v1 reader checks as it reads: each body written once with an id of
// its own (the root's 0 is taken), material ids unique, and each element on a written body
// (or the root) with a material that is written; the flex2 effects of plain polygons name
// written bodies too.
bool v1ReferencesWritable(const BaModelData& model) {
    std::unordered_set<int> bodyIds{0};
    std::unordered_set<const BaBodyObj*> reached;
    const BaBody* root = model.bodies.count > 0 ? model.bodies.data[0] : nullptr;
    if (root) {
        std::vector<const BaBodyObj*> stack;
        for (int i = root->childCount() - 1; i >= 0; --i)
            if (root->child(i)) stack.push_back(root->child(i));
        while (!stack.empty()) {
            const BaBodyObj* b = stack.back();
            stack.pop_back();
            if (b->id() < 1 || b->id() > BaMaxBodyId || !bodyIds.insert(b->id()).second) {
                BtError("Body %d cannot be written: the v1 reader takes each body id from 1 to %d once.", b->id(),
                        BaMaxBodyId);
                return false;
            }
            reached.insert(b);
            for (int i = b->childCount() - 1; i >= 0; --i)
                if (b->child(i)) stack.push_back(b->child(i));
        }
    }
    // The file holds the bodies below the root and no others: one off its tree (no root,
    // a parent missing, a loop) would be left out.
    for (int i = 1; i < model.bodies.count; ++i) {
        const BaBody* b = model.bodies.data[i];
        if (!b || reached.count(b)) continue;
        BtError("Body %d cannot be written: it does not hang below the reference body.", b->id());
        return false;
    }
    std::unordered_set<int> materialIds;
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it) {
        if (!*it || materialIds.insert((*it)->id).second) continue;
        BtError("Material %d cannot be written: the v1 reader refuses a second material with its id.", (*it)->id);
        return false;
    }
    auto check = [&](const auto& vec, const char* what) {
        for (const auto* e : vec) {
            if (!e) continue;
            if (!bodyIds.count(e->bodyId)) {
                BtError("A %s on body %d cannot be written: the file holds no such body.", what, e->bodyId);
                return false;
            }
            if (!materialIds.count(e->materialId)) {
                BtError("A %s of material %d cannot be written: the file holds no such material.", what,
                        e->materialId);
                return false;
            }
        }
        return true;
    };
    if (!(check(model.bones, "bone") && check(model.tMeshes, "triangle mesh") &&
          check(model.texturedTMeshes, "textured triangle mesh") && check(model.polygons, "polygon") &&
          check(model.texturedPolygons, "textured polygon") && check(model.flexiblePolygons, "flexible polygon")))
        return false;
    int bad = 0;
    for (const BaPolygon* p : model.polygons) {
        if (!p || !findUndefinedFlex2Body(p->vertices, [&](int id) { return bodyIds.count(id) != 0; }, &bad))
            continue;
        BtError("A polygon of body %d cannot be written: a flex2 effect names body %d, which the file does not hold.",
                p->bodyId, bad);
        return false;
    }
    return true;
}

// All that the reader would refuse or give back otherwise, checked before anything is written.
bool v1Writable(const BaModelData& model) {
    return v1NamesWritable(model) && v1MuscleNamesWritable(model) && v1RecordsWritable(model) &&
           v1ReferencesWritable(model);
}

// A material whose texture names are written for a file in outputDir, as the description
// writer writes its own: each relative name read from a file reaches the same image from
// the written file. Null when every name is written as stored.
std::unique_ptr<BaMaterial> materialForFolder(const BaMaterial& material, const BtStr& outputDir) {
    std::unique_ptr<BaMaterial> copy;
    for (int k = 0; k < material.textures.count; ++k) {
        const BaTexture& t = material.textures.data[k];
        const BtStr name = BaImageNameToWrite(t.fileName, t.fileNameText, t.fileNameRead, outputDir, BtStr());
        if (name == t.fileName) continue;
        if (!copy) copy = std::make_unique<BaMaterial>(material);
        copy->textures.data[k].fileName = name;
    }
    return copy;
}

// Every texture name as it will be written for a file in outputDir holds no "$" that the
// writer does not mean (one of a folder's name), which the reader would expand; else an
// error naming it, and false.
bool v1TextureNamesWritable(const BaModelData& model, const BtStr& outputDir) {
    for (BtListIterator<BaMaterial*> it(model.materials); it; ++it) {
        const BaMaterial* m = *it;
        if (!m) continue;
        for (int k = 0; k < m->textures.count; ++k) {
            const BaTexture& t = m->textures.data[k];
            const BtStr stray = BaImageNameStrayVariable(t.fileName, t.fileNameText, t.fileNameRead, outputDir, BtStr());
            if (stray.isNull()) continue;
            const BtStr name = BaImageNameToWrite(t.fileName, t.fileNameText, t.fileNameRead, outputDir, BtStr());
            BtError("TEXTURE NAME \"%s\" of MATERIAL \"%s\" cannot be written: \"%s\" would be read as a variable.",
                    BtBriefQuote(name).c_str(), BtBriefQuote(m->name).c_str(), BtBriefQuote(stray).c_str());
            return false;
        }
    }
    return true;
}

// The whole model as v1, its texture names written for a file in outputDir (as stored when
// it is null).
bool writeV1Beside(const BaModelData& model, std::ostream& out, const BtStr& outputDir) {
    const BtMessage* start = BtGlobalMessages.head();
    // A refusal fails the stream as well as posting why.
    if (!v1Writable(model) || !v1TextureNamesWritable(model, outputDir)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }
    out << kModelFileId << '\n';
    if (!out) {
        BtError("Unable to write header id.");
        return false;
    }
    out << 'v';
    std::streamsize precision = out.precision(2);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    // The version line as the reader takes it, whatever locale or sign the stream carries.
    char version[16];
    const auto written = std::to_chars(version, version + sizeof version, double(kWrittenVersion),
                                       std::chars_format::fixed, 2);
    out.write(version, written.ptr - version);
    out.precision(precision);
    out << '\n';
    if (!out) {
        BtError("Unable to write header version.");
        return false;
    }
    model.writeBodies(out);
    if (newErrorSince(start)) {
        out.setstate(std::ios_base::failbit);
        return false;
    }

    auto writeList = [&](const auto& list, const char* message, auto write) {
        for (BtListIterator it(list); it; ++it) {
            if (!*it) continue;
            const BtMessage* before = BtGlobalMessages.head();
            if (!write(**it) || newErrorSince(before)) {
                out.setstate(std::ios_base::failbit);
                BtError("%s", message);
                return false;
            }
        }
        return true;
    };
    auto writeOne = [&](const auto& record) { return record.write(out); };
    auto writeVector = [&](const auto& vec, const char* message) {
        for (const auto* e : vec) {
            if (!e) continue;
            const BtMessage* before = BtGlobalMessages.head();
            if (!e->write(out) || newErrorSince(before)) {
                out.setstate(std::ios_base::failbit);
                BtError("%s", message);
                return false;
            }
        }
        return true;
    };
    return writeList(model.materials, "Unable to write material.",
                     [&](const BaMaterial& m) {
                         const std::unique_ptr<BaMaterial> named = materialForFolder(m, outputDir);
                         return (named ? *named : m).write(out);
                     }) &&
           writeList(model.lightingModels, "Unable to write lighting model.", writeOne) &&
           writeList(model.lights, "Unable to write light.", writeOne) && writeVector(model.bones, "Unable to write bone data.") &&
           writeVector(model.tMeshes, "Unable to write triangle mesh.") &&
           writeVector(model.texturedTMeshes, "Unable to write textured triangle mesh.") &&
           writeVector(model.polygons, "Unable to write polygon.") &&
           writeVector(model.texturedPolygons, "Unable to write textured polygon.") &&
           writeVector(model.flexiblePolygons, "Unable to write flexible polygon.") &&
           writeVector(model.muscles, "Unable to write muscle.");
}

}  // namespace

bool BaModelData::writeV1(std::ostream& out) const {
    const BtMessage* start = BtGlobalMessages.head();
    const bool ok = writeV1Beside(*this, out, BtStr());
    // Only a written text has lost anything, named as a saved file names it.
    if (ok && out && !newErrorSince(start)) BaV1WarnLeftOut(BaV1LeftOutOf(*this));
    return ok;
}

bool BaModelData::saveV1(const char* pathArg) const {
    // A null path is named as the empty one in the messages.
    const char* path = pathArg ? pathArg : "";
    const BtMessage* start = BtGlobalMessages.head();
    // Relative texture names are written to resolve from the file's folder.
    const BtStr outputDir = BtFileDirName(path).isNull() ? BtStr(".") : BtFileDirName(path);
    // Refused before the target is touched.
    if (!v1Writable(*this) || !v1TextureNamesWritable(*this, outputDir)) {
        BtError("Unable to write '%s'.", path);
        return false;
    }
    // A failed write leaves the target as it was.
    BtFileReplacer out;
    if (!out.open(path, BtGlobalMessages) || newErrorSince(start)) {
        BtError("Unable to open '%s'.", path);
        return false;
    }
    if (!writeV1Beside(*this, out.stream(), outputDir) || !out.commit()) {
        out.discard();
        BtError("Unable to write '%s'.", path);
        return false;
    }
    if (newErrorSince(start)) return false;
    // Only a written file has lost anything.
    BaV1WarnLeftOut(BaV1LeftOutOf(*this));
    return true;
}
