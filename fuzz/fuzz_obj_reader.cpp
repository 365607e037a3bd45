// Feeds arbitrary bytes to the OBJ reader, writes what was read, reads that back and
// copies and merges the document; the copy and both halves of the merge must hold the
// read elements unchanged. The same bytes then go statement by statement through the
// stream functions, each of which must move the stream on.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

#include "toolkit/message_list.h"
#include "wavefront/wf_freeform.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_reader.h"
#include "wavefront/wf_obj_writer.h"

namespace {

void readStatements(const std::string& text, int nv, int nt, int nn, int npv) {
    std::istringstream in(text);
    BtMessageList list;
    std::string line;
    while (in) {
        const std::streampos before = in.tellg();
        char keyword[7];
        BaWFReadKeyword(in, keyword);
        const std::string k = keyword;
        if (k == "l") {
            BaWFElement e;
            e.readIndices(in, nv, nt, nn, list);
        } else if (k == "curv" || k == "curv2") {
            BaWFCurve c;
            c.isCurv2 = k == "curv2";
            c.read(in, nv, npv, list);
        } else if (k == "surf") {
            BaWFSurface s;
            s.read(in, nv, nt, nn, npv, list);
        } else if (k == "parm") {
            char direction[8];
            BtDArray<float> values;
            BaWFReadParm(in, direction, values, list);
        } else if (k == "vp") {
            BaWFParamVertex v;
            BaWFReadParamVertex(v, in, list);
        } else if (k == "sp") {
            BtDArray<int> values;
            BaWFReadIndexList(in, npv, values, list);
        } else {
            std::getline(in, line);
        }
        if (in && in.tellg() == before) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    BtMessageList list;
    BaWFObj doc;
    bool ok;
    {
        std::istringstream in(text);
        ok = BaWFReadObj(doc, in, list, size % 2 == 1);
    }
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    if (ok) {
        BaWFObj back;
        std::istringstream in(out.str());
        BaWFReadObj(back, in, list);
    }
    BaWFObj copy(doc);
    copy.append(doc);
    const int n = doc.elementCount();
    if (copy.elementCount() != 2 * n) std::abort();
    for (int i = 0; i < 2 * n; ++i) {
        const BaWFElement a = doc.element(i % n), b = copy.element(i);
        if (a.kind != b.kind || a.count != b.count || a.material != b.material || a.groups.size() != b.groups.size())
            std::abort();
        // The merged half's indices are shifted by the sizes of the first half's lists.
        auto same = [&](const std::vector<int>& x, const std::vector<int>& y, int shift) {
            if (x.size() != y.size()) std::abort();
            for (std::size_t k = 0; k < x.size(); ++k)
                if ((long long)x[k] + shift != y[k] && y[k] != INT_MAX) std::abort();
        };
        const bool second = i >= n;
        same(a.vertexIndices, b.vertexIndices, second ? doc.vertexCount() : 0);
        same(a.texIndices, b.texIndices, second ? doc.texVertexCount() : 0);
        same(a.normalIndices, b.normalIndices, second ? doc.normalCount() : 0);
        for (std::size_t k = 0; k < a.groups.size(); ++k)
            if (a.groups[k]->name != b.groups[k]->name) std::abort();
    }
    readStatements(text, doc.vertexCount(), doc.texVertexCount(), doc.normalCount(), int(doc.paramVertices.size()));
    BtGlobalMessages.clear();
    return 0;
}
