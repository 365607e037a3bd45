// The keyword sections of the mapping file (material texture index maps, blend-effect
// maps, includes) and the processing of included files.
#include <algorithm>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/mapping_include_chain.h"
#include "mapping/mapping_number_scan.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/env.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"
#include "toolkit/string_stream.h"
#include "toolkit/tag_reader.h"
#include "toolkit/token_reader.h"

namespace {

bool validSysVar(int id) {
    return id >= 1 && id <= BaMaxSysVarId;
}

// Blank and tab, and the line ends a continued value brings in.
bool isBlankOrTab(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The next white-space separated word; false at the end of the content.
bool readWord(BaStreamCharSource& src, BtStr& word) {
    if (!BaScanSkipSpace(src)) return false;
    std::string text;
    int c;
    while ((c = src.peek()) != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
        text.push_back(static_cast<char>(c));
        src.bump();
    }
    word.assign(text.c_str(), static_cast<int>(text.size()));
    return true;
}

// The (slider, id) pairs of a SLIDERS entry; false with the error posted.
bool readSliders(const BtStr& content, std::vector<BaBlendSliderMap>& sliders) {
    BtISStream in(content.c_str());
    BaStreamCharSource src(in);
    BaBlendSliderMap slider;
    while (readWord(src, slider.slider)) {
        // A name the written block could not carry back: a comment or a closing brace.
        char first = slider.slider.c_str()[0];
        if (first == '#' || first == '}') {
            BtError("Unable to read slider name from SLIDERS section.");
            return false;
        }
        if (!BaScanInt(src, slider.sysVarId)) {
            BtError("Unable to read sysvar id from SLIDERS section.");
            return false;
        }
        if (!validSysVar(slider.sysVarId)) {
            BtError("Invalid sysvar id '%d' specified.", slider.sysVarId);
            return false;
        }
        sliders.push_back(slider);
    }
    std::vector<BtStr> names;
    names.reserve(sliders.size());
    for (const BaBlendSliderMap& s : sliders) names.push_back(s.slider);
    std::sort(names.begin(), names.end());
    auto repeated = std::adjacent_find(names.begin(), names.end());
    if (repeated != names.end()) {
        BtError("Slider %s appears multiple times with different mappings.", repeated->c_str());
        return false;
    }
    return true;
}

}  // namespace

void BaMapping::readMaterialTextureIndexMaps(std::istream& in) {
    BaStreamCharSource src(in);
    for (;;) {
        BaMaterialTextureIndexMap map;
        if (!BaScanSkipSpace(src)) return;
        if (!BaScanInt(src, map.materialId)) {
            BtError("Expected an integer in the MATERIAL_TEXTURE_INDEX_MAPS section.");
            return;
        }
        if (!BaScanSkipSpace(src)) return;  // a number without a partner
        if (!BaScanInt(src, map.sysVarId)) {
            BtError("Expected an integer in the MATERIAL_TEXTURE_INDEX_MAPS section.");
            return;
        }
        if (map.materialId < 1) {
            BtError("Invalid material id '%d' specified.", map.materialId);
            return;
        }
        if (!validSysVar(map.sysVarId)) {
            BtError("Invalid sysvar id '%d' specified.", map.sysVarId);
            return;
        }
        materialTextureIndexMaps.append(map);
    }
}

void BaMapping::readBlendEffectMap(std::istream& in) {
    BtStr group;
    bool haveGroup = false;
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf) || !in) return;
        if (tag.compareNoCase("SLIDER_GROUP") == 0) {
            if (!leaf) {
                BtError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
                return;
            }
            group = value;
            haveGroup = true;
            for (const char* p = group.c_str(); *p; ++p) {
                if (isBlankOrTab(*p)) {
                    BtError("Slider group names cannot contain spaces.");
                    BtError("Invalid value for SLIDER_GROUP in BLEND_EFFECT_MAP section.");
                    break;
                }
            }
        } else if (tag.compareNoCase("SLIDERS") == 0) {
            std::vector<BaBlendSliderMap> sliders;
            if (!readSliders(value, sliders)) return;
            if (!haveGroup) {
                BtError("No SLIDER_GROUP specified in BLEND_EFFECT_MAP section.");
                return;
            }
            blendEffectMaps.push_back(BaBlendEffectMap{group, std::move(sliders)});
        } else {
            BtError("Unrecognized key word \"%s\" in BLEND_EFFECT_MAP section.", BtBriefQuote(tag.c_str()).c_str());
            return;
        }
    }
}

void BaMapping::readInclude(std::istream& in) {
    BtStr fileName;
    int bodyIdOffset = 0;
    int sysVarIdOffset = -1;
    for (;;) {
        BtStr tag, value;
        bool leaf = false;
        if (!BtReadTag(in, tag, value, &leaf)) return;
        if (!in) break;
        bool isBodyOffset = tag.compareNoCase("BODY_ID_OFFSET") == 0;
        if (tag.compareNoCase("FILE_NAME") == 0) {
            // A name continued over several lines names no file that could be written back.
            if (value.find('\n') || value.find('\r')) {
                BtError("Invalid value for %s.", BtBriefQuote(tag.c_str()).c_str());
                return;
            }
            fileName = BtExpandEnv(value);
        } else if (isBodyOffset || tag.compareNoCase("SYSTEM_VARIABLE_ID_OFFSET") == 0) {
            int offset = 0;
            if (!BtStrReadInt(value, &offset)) {
                BtError("Invalid value for %s.", tag.c_str());
                return;
            }
            (isBodyOffset ? bodyIdOffset : sysVarIdOffset) = offset;
        } else {
            BtError("Unrecognized key word \"%s\".", BtBriefQuote(tag.c_str()).c_str());
            return;
        }
    }
    if (fileName.isNull() || fileName.length() == 0) {
        BtError("No FILE_NAME specified.");
        return;
    }
    addInclude(fileName, bodyIdOffset, sysVarIdOffset);
}

void BaMapping::processIncludes() {
    if (includes.count == 0) return;
    std::vector<std::unique_ptr<BaIncludedMapping>> loaded;
    std::vector<BtStr> names;  // of the included files, for the warning below
    for (BtListIterator<BaMappingInclude*> it(includes); it; ++it) {
        const BaMappingInclude& inc = **it;
        names.push_back(inc.fileName);
        auto sub = std::make_unique<BaIncludedMapping>();
        {
            BtIncludeChain::Entry link(BaMappingIncludeChain());
            if (!link.enter(inc.fileName.c_str()) || !BaMappingLoad(*sub, inc.fileName, true)) {
                BtError("Unable to include sub-mapping.");
                return;
            }
        }
        sub->bodyIdOffset = inc.bodyIdOffset;
        sub->sysVarIdOffset = inc.sysVarIdOffset;
        loaded.push_back(std::move(sub));
    }
    // Tried aside first. Left in place, the maps combined before a combine that fails would
    // stay beside the include entries, and a save would write both: a file that no longer
    // loads. A failure leaves the mapping as it was, its entries included.
    {
        BaMapping trial(*this);
        for (const auto& sub : loaded) {
            trial.combine(*sub, sub->bodyIdOffset, sub->sysVarIdOffset);
            if (BtHasGlobalError()) {
                BtError("Unable to include sub-mapping.");
                return;
            }
        }
    }
    // Then combined in place, as the trial did, so that every map the mapping keeps keeps its
    // address (a caller may hold one); the trial has posted its messages already.
    {
        BtMessageScope again(BtMessageScope::dropNew);
        for (const auto& sub : loaded) combine(*sub, sub->bodyIdOffset, sub->sysVarIdOffset);
    }
    clearIncludes();
    countSysVars();
    // Only the body maps are merged: the slider groups and material ids the included file's
    // other sections name belong to its own model, whose names and ids an including model
    // may change. What is left out is named, file by file.
    for (size_t k = 0; k < loaded.size(); ++k) {
        const size_t blends = loaded[k]->blendEffectMaps.size();
        const int textures = loaded[k]->materialTextureIndexMaps.count;
        if (blends == 0 && textures == 0) continue;
        std::string parts;
        if (blends > 0) parts = std::to_string(blends) + " blend-effect maps";
        if (textures > 0)
            parts += (parts.empty() ? "" : " and ") + std::to_string(textures) + " material texture index maps";
        BtWarning("The mapping holds no sections of its included files but their body maps: %s of \"%s\" are left out.",
                  parts.c_str(), names[k].c_str());
    }
}
