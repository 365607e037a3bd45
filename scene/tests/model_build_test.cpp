// What a loaded description builds, pinned exactly: every body's vertices in order (float
// bits of position and normal, effects in order), every element in order (kind, material,
// vertex positions in the body's table, pairs, strip flags, line width), for a description
// whose records meet the corners of the build: equal positions with different effects, -0
// and +0, NaN coordinates, repeated corners, degenerate elements, an unnamed vertex set, two
// GEOMETRY records for one body and a vertex set shared by two bodies.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <unordered_map>

#include "modeldata/md_model.h"
#include "modeldata/md_vertices.h"
#include "modeldata/model_data.h"
#include "scene/line.h"
#include "scene/model.h"
#include "scene/polygon.h"
#include "scene/slider_group.h"
#include "scene/textured_polygon.h"
#include "scene/triangle_strip.h"
#include "scene/vertex.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

std::string hexBits(float f) {
    std::uint32_t u;
    // Copying the bytes into an integer reads the float's exact bit pattern without reading one
    // type through a pointer to another, so +0 and -0, or two NaNs, print apart even though ==
    // cannot tell them apart.
    std::memcpy(&u, &f, sizeof u);
    char text[12];
    // "%08x" always writes eight hex digits, so the twelve-byte buffer holds them with the
    // terminator. For example, 1.0f prints as 3f800000 and -0.0f as 80000000.
    std::snprintf(text, sizeof text, "%08x", u);
    return text;
}

// The three coordinates as bit patterns separated by single spaces. Both positions and normals
// print this way, so the expected dumps compare bits, not rounded decimals.
std::string pointBits(const BtPoint& p) {
    return hexBits(p.x) + " " + hexBits(p.y) + " " + hexBits(p.z);
}

// The effect's kind tag chooses the concrete type that the reference is cast to. The cast is only
// as sound as the tag, so a new effect kind needs its own case here.
void dumpEffect(std::ostream& out, const Bag_VertexEffect& e) {
    switch (e.kind) {
        // A flex effect prints only its weight.
        case Ba_VertexEffect::Flex:
            out << " flex " << hexBits(static_cast<const BagVertexFlexEffect&>(e).weight);
            break;
        case Ba_VertexEffect::Flex2: {
            // A second-body flex prints its weight and the body field as a plain number, which is
            // why the expected dumps show "body 3" or "body 1" after the weight.
            const auto& f = static_cast<const BagVertexFlex2Effect&>(e);
            out << " flex2 " << hexBits(f.weight) << " body " << f.body;
            break;
        }
        case Ba_VertexEffect::Blend: {
            const auto& b = static_cast<const BagVertexBlendEffect&>(e);
            // A blend with no group prints "-" instead of dereferencing null. Otherwise it prints
            // the group's name and the slider's index within that group.
            out << " blend " << pointBits(b.offset) << " group " << (b.group ? b.group->name.c_str() : "-")
                << " slider " << b.sliderIndex;
            break;
        }
        // Any other kind prints its tag number, so an unexpected effect shows up as a text
        // difference and not as a bad cast.
        default:
            out << " kind " << e.kind;
            break;
    }
}

// No pairs array prints nothing at all, not even the word "pairs". When the array is present, it
// is read for exactly n entries, the element's corner count, so it must be at least that long.
void dumpPairs(std::ostream& out, const BagTexCoord* pairs, int n) {
    if (!pairs) return;
    out << " pairs";
    for (int i = 0; i < n; ++i) out << " " << hexBits(pairs[i].u) << "/" << hexBits(pairs[i].v);
}

// The whole model is walked in index order: each body's vertex table, then its elements, then its
// bone count. The two outputs match only when every vertex, effect and element is identical in
// both content and order.
std::string dump(const BagModel& m) {
    std::ostringstream out;
    for (int i = 0; i < m.bodies.count; ++i) {
        const BagBody* b = m.bodies.data[i];
        // An empty body slot is skipped, but the printed index still comes from i. A gap in the
        // body table therefore shows up as a missing number rather than a shifted one.
        if (!b) continue;
        out << "body " << i << " " << b->bodyName.c_str() << "\n";
        // Each vertex pointer maps to its position in this body's table, so corners print as table
        // positions. The map is rebuilt per body, so a corner that points at another body's vertex
        // is not found there.
        std::unordered_map<const BagVertex*, int> at;
        for (int v = 0; v < b->vertices.count; ++v) {
            const BagVertex* x = b->vertices.data[v];
            at[x] = v;
            // Positions are read from the vertex itself, which is dumped as a point, and the
            // normal from its normal field. In the given dumps, only the normals differ between
            // the drawing and editing builds; editing leaves them all as zero bits.
            out << " v" << v << " " << pointBits(*x) << " n " << pointBits(x->normal);
            for (int k = 0; k < x->effects.count; ++k) dumpEffect(out, *x->effects.data[k]);
            out << "\n";
        }
        // Only the first usedElementCount element slots are printed, not the whole elements array.
        for (int e = 0; e < b->usedElementCount; ++e) {
            const Bag_BodyElement* el = b->elements.data[e];
            // An element with no material prints 0 in place of a material id; the NaN
            // description's elements print this way.
            out << " e" << e << " kind " << el->kind << " material " << (el->material ? el->material->id : 0);
            // Elements that are not vertex lists end their line after the material, with no
            // corners.
            if (!Bag_VertexListElement::isVertexListKind(el->kind)) {
                out << "\n";
                continue;
            }
            const auto* list = static_cast<const Bag_VertexListElement*>(el);
            const int n = list->vertexCount();
            out << " corners";
            for (int k = 0; k < n; ++k) {
                // A corner that is not in this body's table prints -1, so a pointer into another
                // body or a freed vertex cannot pass for a valid position.
                auto it = at.find(list->vertices[k]);
                out << " " << (it == at.end() ? -1 : it->second);
            }
            // Plain and textured polygons carry a face normal, printed as bits. The NaN case
            // expects a NaN normal for the polygon that has NaN corners.
            if (el->kind == Bag_BodyElement::Polygon || el->kind == Bag_BodyElement::TexturedPolygon)
                out << " normal " << pointBits(static_cast<const BagPolygon*>(el)->normal);
            if (el->kind == Bag_BodyElement::TexturedPolygon)
                dumpPairs(out, static_cast<const BagTexturedPolygon*>(el)->textureCoords.get(), n);
            if (el->kind == Bag_BodyElement::TMesh || el->kind == Bag_BodyElement::TexturedTMesh) {
                const auto* strip = static_cast<const BagTMesh*>(el);
                // The strip's per-corner flags are printed only when the array exists. A strip
                // without flags prints no "flags" word.
                if (strip->swapFlags) {
                    out << " flags";
                    for (int k = 0; k < n; ++k) out << " " << strip->swapFlags[k];
                }
            }
            // A textured strip prints its pairs after its flags, which is the same order the
            // expected dumps use.
            if (el->kind == Bag_BodyElement::TexturedTMesh)
                dumpPairs(out, static_cast<const BagTexturedTMesh*>(el)->textureCoords.get(), n);
            // Only lines have a width; it is printed as stored.
            if (el->kind == Bag_BodyElement::Line) out << " width " << static_cast<const BagLine*>(el)->width;
            out << "\n";
        }
        // The bone count closes each body. In the main description, only leg's geometry has a
        // BONES block.
        out << " bones " << b->bones.count << "\n";
    }
    return out.str();
}

// Prints the global message list exactly as it would be shown. Both the assertion messages and the
// exact comparisons with expected warnings use this output.
std::string postedMessages() {
    std::ostringstream out;
    BtPrintMessages(BtGlobalMessages, out);
    return out.str();
}

// Bodies: hip (root), leg under hip, chest under hip, arm under chest.
const char* const kDescription = R"(Zan Graphic Model File
v2.00
BODY {
  NAME: hip
  ID: 1
  COORDINATE_SYSTEM {
    TRANSLATION: 0 0 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: GLOBAL
}
BODY {
  NAME: leg
  ID: 2
  COORDINATE_SYSTEM {
    TRANSLATION: 0 -1 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: hip
}
BODY {
  NAME: chest
  ID: 3
  COORDINATE_SYSTEM {
    TRANSLATION: 0 1 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: hip
}
BODY {
  NAME: arm
  ID: 4
  COORDINATE_SYSTEM {
    TRANSLATION: 1 1 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: chest
}
MATERIAL {
  NAME: skin
  DIFFUSE: 1 0.8 0.6
}
MATERIAL {
  NAME: cloth
  DIFFUSE: 0 0 1
}
SLIDER_GROUP {
  NAME: face
  SLIDERS {
    blink
    smile
  }
}
VERTICES {
  NAME: leg_vertices
  COORDINATES {
    0 0 0
    0 0 0
    1 0 0
    1 1 0
    0 1 0
    -0 0 -0
    0.5 0.5 1
    3 0 0
    3 0 0
    2 2 2
  }
  EFFECTS {
    FLEX {
      BODY: hip
      WEIGHTS {
        0.5 1
        0.25 3
        0 4
        0.125 8
        0.75 1
      }
    }
    FLEX {
      BODY: chest
      WEIGHTS {
        0.375 2
        0.625 6
        0.5 99
      }
    }
    FLEX {
      BODY: nobody
      WEIGHTS {
        0.875 7
      }
    }
    BLEND {
      SLIDER_GROUP: face
      SLIDER_NAME: smile
      VECTORS {
        0 0.1 0 5
        -0.1 0 0 1
        0 0 -0 10
      }
    }
    BLEND {
      SLIDER_GROUP: face
      SLIDER_NAME: blink
      VECTORS {
        1 2 3 3
      }
    }
  }
}
VERTICES {
  COORDINATES {
    0 0 0
    0 1 0
    1 1 0
    -0 1 0
  }
  EFFECTS {
    FLEX {
      BODY: hip
      WEIGHTS {
        0.5 4
      }
    }
  }
}
GEOMETRY {
  BODY: leg
  VERTICES: leg_vertices
  TEXTURE_COORDINATES {
    0 0
    1 0
    1 1
    -0 1
  }
  MATERIAL_GROUP {
    MATERIAL: skin
    BONES {
      0 0 0 0 1 0
    }
    POLYGONS {
      1 3 4 5 1
      2 3 4
      1 1 1 3 3
      8 9 3
      6 1 7
      10 7 4 4 10
    }
    TEXTURED_POLYGONS {
      1/1 3/2 4/3
      5/4 5/4 6/1 7/2
    }
    TRIANGLE_STRIPS {
      1 3 3 4 5
      8 9 10
    }
    TEXTURED_TRIANGLE_STRIPS {
      1/1 3/2 4/3 5/4
    }
    LINES {
      1 7
      2 2
      3 4 5
    }
  }
  MATERIAL_GROUP {
    MATERIAL: cloth
    POLYGONS {
      7 1 2
      4 6 10
    }
  }
}
GEOMETRY {
  BODY: chest
  MATERIAL_GROUP {
    MATERIAL: cloth
    POLYGONS {
      1 2 3
      3 4 1
    }
  }
}
GEOMETRY {
  BODY: leg
  VERTICES: leg_vertices
  MATERIAL_GROUP {
    MATERIAL: cloth
    POLYGONS {
      1 2 6
      3 7 10
    }
  }
}
GEOMETRY {
  BODY: arm
  VERTICES: leg_vertices
  MATERIAL_GROUP {
    MATERIAL: skin
    TRIANGLE_STRIPS {
      6 1 2 3
    }
  }
}
)";

// The text read and built for drawing: the finished vertex table and the elements by material.
const char* const kReadForDrawing = R"(body 0 ReferenceSystemZero
 bones 0
body 1 hip
 bones 0
body 2 leg
 v0 00000000 00000000 00000000 n 00000000 00000000 3f800000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v1 3f800000 00000000 00000000 n 00000000 00000000 3f800000 flex 3e800000 blend 3f800000 40000000 40400000 group face slider 0
 v2 3f800000 3f800000 00000000 n 3e2f9d53 be2f9d53 3f785b43
 v3 00000000 3f800000 00000000 n bf069650 00000000 3f59c440 blend 00000000 3dcccccd 00000000 group face slider 1
 v4 00000000 00000000 00000000 n 00000000 00000000 3f800000 flex2 3ec00000 body 3
 v5 40400000 00000000 00000000 n 00000000 00000000 00000000 flex 3e000000
 v6 40400000 00000000 00000000 n 00000000 00000000 00000000
 v7 80000000 00000000 80000000 n bf64f92e 00000000 3ee4f92e flex2 3f200000 body 3
 v8 3f000000 3f000000 3f800000 n be5fb9af bf5321ea 3f05882b flex 3f600000
 v9 40000000 40000000 40000000 n 3f3504f3 bf3504f3 00000000 blend 00000000 00000000 80000000 group face slider 1
 v10 3f000000 3f000000 3f800000 n 00000000 00000000 00000000 flex 3f600000
 v11 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v12 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3ec00000 body 3
 v13 3f800000 3f800000 00000000 n bf3504f3 3f3504f3 00000000
 v14 80000000 00000000 80000000 n bf3504f3 3f3504f3 00000000 flex2 3f200000 body 3
 v15 40000000 40000000 40000000 n bf3504f3 3f3504f3 00000000 blend 00000000 00000000 80000000 group face slider 1
 v16 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v17 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3ec00000 body 3
 v18 80000000 00000000 80000000 n 00000000 00000000 00000000 flex2 3f200000 body 3
 v19 3f800000 00000000 00000000 n bebe26eb 3f3e26eb bf0e9d30 flex 3e800000 blend 3f800000 40000000 40400000 group face slider 0
 v20 3f000000 3f000000 3f800000 n bebe26eb 3f3e26eb bf0e9d30 flex 3f600000
 v21 40000000 40000000 40000000 n bebe26eb 3f3e26eb bf0e9d30 blend 00000000 00000000 80000000 group face slider 1
 e0 kind 0 material 1 corners 0 1 2 3 normal 00000000 00000000 3f800000
 e1 kind 0 material 1 corners 4 1 2 normal 00000000 00000000 3f800000
 e2 kind 0 material 1 corners 9 8 2 normal 3f3504f3 bf3504f3 00000000
 e3 kind 4 material 1 corners 0 1 2 normal 00000000 00000000 3f800000 pairs 00000000/00000000 3f800000/00000000 3f800000/3f800000
 e4 kind 4 material 1 corners 3 7 8 normal bf64f92e 00000000 3ee4f92e pairs 80000000/3f800000 00000000/00000000 3f800000/00000000
 e5 kind 5 material 1 corners 0 1 1 2 3 flags 0 0 0 0 0
 e6 kind 5 material 1 corners 5 6 9 flags 0 0 0
 e7 kind 6 material 1 corners 0 1 2 3 flags 0 0 0 0 pairs 00000000/00000000 3f800000/00000000 3f800000/3f800000 80000000/3f800000
 e8 kind 8 material 1 corners 0 8 width 1
 e9 kind 8 material 1 corners 1 2 3 width 1
 e10 kind 0 material 2 corners 13 14 15 normal bf3504f3 3f3504f3 00000000
 e11 kind 0 material 2 corners 19 20 21 normal bebe26eb 3f3e26eb bf0e9d30
 bones 1
body 3 chest
 v0 00000000 00000000 00000000 n 00000000 00000000 00000000
 v1 00000000 3f800000 00000000 n 00000000 00000000 bf800000
 v2 3f800000 3f800000 00000000 n 00000000 00000000 00000000
 v3 80000000 3f800000 00000000 n 00000000 00000000 3f800000 flex 3f000000
 e0 kind 0 material 2 corners 0 1 2 normal 00000000 00000000 bf800000
 e1 kind 0 material 2 corners 2 3 0 normal 00000000 00000000 3f800000
 bones 0
body 4 arm
 v0 80000000 00000000 80000000 n 00000000 00000000 00000000 flex 3f200000
 v1 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3f000000 body 1 flex2 3f400000 body 1 blend bdcccccd 00000000 00000000 group face slider 1
 v2 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3ec00000
 v3 3f800000 00000000 00000000 n 00000000 00000000 00000000 flex2 3e800000 body 1 blend 3f800000 40000000 40400000 group face slider 0
 e0 kind 5 material 1 corners 0 1 2 3 flags 0 0 0 0
 bones 0
)";

// The same for editing: the vertex table and the elements as the build made them.
const char* const kReadForEditing = R"(body 0 ReferenceSystemZero
 bones 0
body 1 hip
 bones 0
body 2 leg
 v0 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v1 3f800000 00000000 00000000 n 00000000 00000000 00000000 flex 3e800000 blend 3f800000 40000000 40400000 group face slider 0
 v2 3f800000 3f800000 00000000 n 00000000 00000000 00000000
 v3 00000000 3f800000 00000000 n 00000000 00000000 00000000 blend 00000000 3dcccccd 00000000 group face slider 1
 v4 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3ec00000 body 3
 v5 40400000 00000000 00000000 n 00000000 00000000 00000000 flex 3e000000
 v6 40400000 00000000 00000000 n 00000000 00000000 00000000
 v7 80000000 00000000 80000000 n 00000000 00000000 00000000 flex2 3f200000 body 3
 v8 3f000000 3f000000 3f800000 n 00000000 00000000 00000000 flex 3f600000
 v9 40000000 40000000 40000000 n 00000000 00000000 00000000 blend 00000000 00000000 80000000 group face slider 1
 v10 3f000000 3f000000 3f800000 n 00000000 00000000 00000000 flex 3f600000
 v11 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v12 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3ec00000 body 3
 v13 3f800000 3f800000 00000000 n 00000000 00000000 00000000
 v14 80000000 00000000 80000000 n 00000000 00000000 00000000 flex2 3f200000 body 3
 v15 40000000 40000000 40000000 n 00000000 00000000 00000000 blend 00000000 00000000 80000000 group face slider 1
 v16 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000 flex 3f400000 blend bdcccccd 00000000 00000000 group face slider 1
 v17 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3ec00000 body 3
 v18 80000000 00000000 80000000 n 00000000 00000000 00000000 flex2 3f200000 body 3
 v19 3f800000 00000000 00000000 n 00000000 00000000 00000000 flex 3e800000 blend 3f800000 40000000 40400000 group face slider 0
 v20 3f000000 3f000000 3f800000 n 00000000 00000000 00000000 flex 3f600000
 v21 40000000 40000000 40000000 n 00000000 00000000 00000000 blend 00000000 00000000 80000000 group face slider 1
 e0 kind 0 material 1 corners 0 1 2 3 normal 00000000 00000000 3f800000
 e1 kind 0 material 1 corners 4 1 2 normal 00000000 00000000 3f800000
 e2 kind 0 material 1 corners 9 8 2 normal 3f3504f3 bf3504f3 00000000
 e3 kind 4 material 1 corners 0 1 2 normal 00000000 00000000 3f800000 pairs 00000000/00000000 3f800000/00000000 3f800000/3f800000
 e4 kind 4 material 1 corners 3 7 8 normal bf64f92e 00000000 3ee4f92e pairs 80000000/3f800000 00000000/00000000 3f800000/00000000
 e5 kind 5 material 1 corners 0 1 1 2 3 flags 0 0 0 0 0
 e6 kind 5 material 1 corners 5 6 9 flags 0 0 0
 e7 kind 6 material 1 corners 0 1 2 3 flags 0 0 0 0 pairs 00000000/00000000 3f800000/00000000 3f800000/3f800000 80000000/3f800000
 e8 kind 8 material 1 corners 0 8 width 1
 e9 kind 8 material 1 corners 1 2 3 width 1
 e10 kind 0 material 2 corners 13 14 15 normal bf3504f3 3f3504f3 00000000
 e11 kind 0 material 2 corners 19 20 21 normal bebe26eb 3f3e26eb bf0e9d30
 bones 1
body 3 chest
 v0 00000000 00000000 00000000 n 00000000 00000000 00000000
 v1 00000000 3f800000 00000000 n 00000000 00000000 00000000
 v2 3f800000 3f800000 00000000 n 00000000 00000000 00000000
 v3 80000000 3f800000 00000000 n 00000000 00000000 00000000 flex 3f000000
 e0 kind 0 material 2 corners 0 1 2 normal 00000000 00000000 bf800000
 e1 kind 0 material 2 corners 2 3 0 normal 00000000 00000000 3f800000
 bones 0
body 4 arm
 v0 80000000 00000000 80000000 n 00000000 00000000 00000000 flex 3f200000
 v1 00000000 00000000 00000000 n 00000000 00000000 00000000 flex2 3f000000 body 1 flex2 3f400000 body 1 blend bdcccccd 00000000 00000000 group face slider 1
 v2 00000000 00000000 00000000 n 00000000 00000000 00000000 flex 3ec00000
 v3 3f800000 00000000 00000000 n 00000000 00000000 00000000 flex2 3e800000 body 1 blend 3f800000 40000000 40400000 group face slider 0
 e0 kind 5 material 1 corners 0 1 2 3 flags 0 0 0 0
 bones 0
)";

// A body whose coordinates 3 and 4 are made NaN in memory (the reader takes no NaN): NaN
// corners are never equal, so neither the polygon nor the strip loses one.
const char* const kNaNDescription = R"(Zan Graphic Model File
v2.00
BODY {
  NAME: leg
  ID: 1
  COORDINATE_SYSTEM {
    TRANSLATION: 0 0 0
    ROTATION: 0 0 0 X Y Z
  }
  PARENT_NAME: GLOBAL
}
VERTICES {
  COORDINATES {
    0 0 0
    1 0 0
    3 0 0
    3 0 0
    0 1 0
  }
  EFFECTS {
    FLEX {
      BODY: GLOBAL
      WEIGHTS {
        0.5 3
      }
    }
  }
}
GEOMETRY {
  BODY: leg
  MATERIAL_GROUP {
    POLYGONS {
      3 4 1
      1 2 5
    }
    TRIANGLE_STRIPS {
      3 4 5 1
    }
  }
}
)";

// This is the expected dump for the NaN case. It is compared after a load that must post no
// message at all.
const char* const kNaNForDrawing = R"(body 0 ReferenceSystemZero
 bones 0
body 1 leg
 v0 7fc00000 00000000 00000000 n 00000000 00000000 00000000 flex 3f000000
 v1 ffc00000 00000000 00000000 n 00000000 00000000 00000000
 v2 00000000 00000000 00000000 n 00000000 00000000 00000000
 v3 3f800000 00000000 00000000 n 00000000 00000000 3f800000
 v4 00000000 3f800000 00000000 n 00000000 00000000 00000000
 e0 kind 0 material 0 corners 0 1 2 normal 7fc00000 7fc00000 7fc00000
 e1 kind 0 material 0 corners 2 3 4 normal 00000000 00000000 3f800000
 e2 kind 5 material 0 corners 0 1 4 2 flags 0 0 0 0
 bones 0
)";

// The reader's warnings on the description, below the build's: the weight on vertex 99
// is dropped with a warning each time a geometry takes the set's effects.
const char* const kMessages =
    "\n\nWARNING: A FLEX effect in VERTICES \"leg_vertices\" names vertex 99, which the\n"
    "         set of 10 vertices lacks; it is dropped.\n"
    "         A FLEX effect in VERTICES \"leg_vertices\" names vertex 99, which the\n"
    "         set of 10 vertices lacks; it is dropped.\n"
    "         A FLEX effect in VERTICES \"leg_vertices\" names vertex 99, which the\n"
    "         set of 10 vertices lacks; it is dropped.\n"
    "         Degenerate line removed.\n"
    "         Duplicate vertex in line removed.\n"
    "         Duplicate vertex in line removed.\n"
    "         Duplicate vertex in textured polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n"
    "         Degenerate polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n"
    "         Duplicate vertex in polygon removed.\n\n";

// The global message list is cleared around each test so no test sees another's warnings. Tests
// that load more than once also clear it themselves between loads.
class SceneModelBuild : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// A table of cases runs one description through one load path and compares both the posted
// messages and the full dump with expected text.
TEST_F(SceneModelBuild, EveryVertexEffectAndElementInOrder) {
    struct Case {
        const char* name;
        bool editing;
        const char* description;
        // When nan is set, the description is read without building, two coordinates are changed
        // in memory, and the result is then built. When it is not set, text is read and built in
        // one call.
        bool nan;  // in memory, coordinates 3 and 4 of the first set made NaN
        const char* expected;
    };
    const Case cases[] = {
        {"read for drawing", false, kDescription, false, kReadForDrawing},
        {"read for editing", true, kDescription, false, kReadForEditing},
        {"NaN in memory for drawing", false, kNaNDescription, true, kNaNForDrawing},
    };
    // SetUp runs once per test, not once per case, so the list is cleared here. Otherwise the
    // warnings from the drawing case would also count against the editing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BtGlobalMessages.clear();
        // A fresh model for each case, so no body or vertex from an earlier case stays behind.
        BagModel m;
        // The mode must be set before loading, because it decides how the build fills the vertex
        // table, for example whether vertex normals are computed.
        m.editingOnly = c.editing;
        std::istringstream in(c.description);
        if (c.nan) {
            BaMDModel d;
            // The description is read on its own here so it can be changed before the model is
            // built from it.
            ASSERT_TRUE(d.readWithHeader(in, BtStr("."), true)) << postedMessages();
            BaMDVertices* set = d.vertexSets.data[0];
            // The count is checked before indexing, so a changed description fails cleanly instead
            // of writing past the table.
            ASSERT_EQ(set->coordinates.count, 5);
            // Zero-based slots 2 and 3 are the set's coordinates 3 and 4, the two equal "3 0 0"
            // entries. Making them NaN keeps them from comparing equal.
            set->coordinates.data[2].x = std::numeric_limits<float>::quiet_NaN();
            // Negating the quiet NaN gives the second coordinate a different sign bit, so the dump
            // can tell the two NaN vertices apart.
            set->coordinates.data[3].x = -std::numeric_limits<float>::quiet_NaN();
            ASSERT_TRUE(m.loadModelDescription(d)) << postedMessages();
        } else {
            // Reading from text both parses the header and records and builds the model. Any
            // failure prints the posted warnings.
            ASSERT_TRUE(m.read(in, BtStr("."))) << postedMessages();
        }
        // The NaN description has no out-of-range effect and no degenerate element, so it must
        // post nothing. The other cases must post exactly the listed warnings in exactly that
        // order.
        EXPECT_EQ(postedMessages(), c.nan ? "" : kMessages);
        // Whole strings are compared, so a mismatch reports the full dump against the expected
        // text.
        EXPECT_EQ(dump(m), c.expected);
    }
}

// Loads that consume their input build the model the plain loads build, for the corners of
// the description above (a vertex set shared by two bodies, an unnamed set, two GEOMETRY
// records of one body) and for the model data of a fixture; the description keeps its bodies
// and materials, the model data is left cleared.
TEST_F(SceneModelBuild, ConsumingLoadsBuildTheSameModel) {
    // The description is read once and is loaded both plainly and by consuming a copy, in each
    // mode.
    BaMDModel description;
    std::istringstream in(kDescription);
    ASSERT_TRUE(description.readWithHeader(in, BtStr("."), true)) << postedMessages();
    // More than one geometry record is required, so the consuming load must move data across
    // several records, including the two for leg and the set shared with arm.
    ASSERT_GT(description.geometries.count, 1);
    for (bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "drawing");
        BtGlobalMessages.clear();
        BagModel plain;
        plain.editingOnly = editing;
        // The plain load runs first and its messages are saved. The list is then cleared so the
        // consuming load's messages are compared on their own.
        ASSERT_TRUE(plain.loadModelDescription(description));
        const std::string plainMessages = postedMessages();
        BtGlobalMessages.clear();
        // The consuming load takes a copy, which keeps the original description intact for the
        // next mode and for the count checks below.
        BaMDModel input(description);
        BagModel consumer;
        consumer.editingOnly = editing;
        ASSERT_TRUE(consumer.loadConsumingDescription(input));
        EXPECT_EQ(postedMessages(), plainMessages);
        EXPECT_EQ(dump(consumer), dump(plain));
        // The consuming load keeps the description's body and material tables at their original
        // counts.
        EXPECT_EQ(input.bodies.count, description.bodies.count);
        EXPECT_EQ(input.materials.count, description.materials.count);
        // The geometry and vertex-set tables keep their counts but every slot is left null, so
        // reusing a consumed description cannot reach the moved records.
        for (int i = 0; i < input.geometries.count; ++i) EXPECT_EQ(input.geometries.data[i], nullptr);
        for (int i = 0; i < input.vertexSets.count; ++i) EXPECT_EQ(input.vertexSets.data[i], nullptr);

        BtGlobalMessages.clear();
        BaModelData data;
        // The path is the compile-time data directory macro joined to the fixture file name. A
        // failed load prints the posted warnings.
        ASSERT_TRUE(data.load(VARNEL_TEST_DATA_DIR "/model_two_bodies.mdl")) << postedMessages();
        BagModel fromData;
        fromData.editingOnly = editing;
        ASSERT_TRUE(fromData.loadModelData(data));
        const std::string dataMessages = postedMessages();
        BtGlobalMessages.clear();
        // Only the copy is consumed, so the plain load above and the next mode still see the full
        // data.
        BaModelData consumed(data);
        BagModel fromConsumed;
        fromConsumed.editingOnly = editing;
        ASSERT_TRUE(fromConsumed.loadConsumingModelData(consumed));
        EXPECT_EQ(postedMessages(), dataMessages);
        EXPECT_EQ(dump(fromConsumed), dump(fromData));
        // A consumed model data object has no bodies left at all, unlike the description above,
        // which keeps its body table.
        EXPECT_EQ(consumed.bodies.count, 0);
    }
}

// Geometry records find their body and vertex set through the name indexes when they come
// out of order, and a repeated name (possible in a description made in memory) stands for
// its first set and its lowest body id even where a later holder of the name is next in
// order.
TEST_F(SceneModelBuild, GeometryFindsTheFirstHolderOfEachNameInAnyOrder) {
    // Builds one body record with the given name and id, no translation or rotation, and GLOBAL as
    // its parent.
    auto bodyRecord = [](const char* name, int id) {
        return std::string("BODY {\n  NAME: ") + name + "\n  ID: " + std::to_string(id) +
               "\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n  PARENT_NAME: "
               "GLOBAL\n}\n";
    };
    // Every coordinate of a set starts with the given number. For example, setRecord("s2", 2)
    // yields 2 0 0, 2 1 0, 2 0 1, so a body's first vertex x tells which set it received.
    auto setRecord = [](const char* name, int x) {
        const std::string c = std::to_string(x);
        return std::string("VERTICES {\n  NAME: ") + name + "\n  COORDINATES {\n    " + c + " 0 0\n    " + c +
               " 1 0\n    " + c + " 0 1\n  }\n}\n";
    };
    // Each geometry is one triangle over the set's three vertices in material skin, so every body
    // that gets a set ends up with exactly three vertices.
    auto geometryRecord = [](const char* body, const char* set) {
        return std::string("GEOMETRY {\n  BODY: ") + body + "\n  VERTICES: " + set +
               "\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n    }\n  }\n}\n";
    };
    // Bodies x, b, y and b4 get ids 1 to 4. The geometries come in the order y, b, x, which
    // matches neither body order nor set order.
    const std::string text = std::string("Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n") +
                             bodyRecord("x", 1) + bodyRecord("b", 2) + bodyRecord("y", 3) + bodyRecord("b4", 4) +
                             setRecord("s1", 1) + setRecord("s2", 2) + setRecord("s3", 3) + geometryRecord("y", "s2") +
                             geometryRecord("b", "s1") + geometryRecord("x", "s2");
    // Both load paths must resolve names the same way. The description is read fresh in each pass
    // because the consuming load empties it.
    for (bool consuming : {false, true}) {
        SCOPED_TRACE(consuming ? "consuming" : "plain");
        BtGlobalMessages.clear();
        BaMDModel description;
        std::istringstream in(text);
        ASSERT_TRUE(description.readWithHeader(in, BtStr("."), true)) << postedMessages();
        // Names the reader refuses to repeat, repeated in memory as other sources may.
        description.bodies.data[3]->name = "b";
        // The third set, whose first x is 3, is renamed s1. No body expects x 3, so geometry b
        // must take the first s1, whose first x is 1.
        description.vertexSets.data[2]->name = "s1";
        BagModel m;
        m.editingOnly = true;
        ASSERT_TRUE(consuming ? m.loadConsumingDescription(description) : m.loadModelDescription(description))
            << postedMessages();
        // Indexed by body id; slot 0 is unused because the ids start at 1. For example, id 1,
        // named x, takes s2, so its first x is 2.
        const float firstX[] = {0.0f, 2.0f, 1.0f, 2.0f, -1.0f};  // by body id; -1: no vertices
        for (int id = 1; id <= 4; ++id) {
            SCOPED_TRACE(id);
            const BagBody* b = m.body(id);
            ASSERT_NE(b, nullptr);
            // A negative entry marks a body that no geometry names, so its table must be empty.
            if (firstX[id] < 0.0f) {
                EXPECT_EQ(b->vertices.count, 0);
            } else {
                ASSERT_EQ(b->vertices.count, 3);
                // Small whole numbers are exact in float, so an exact comparison is reliable here.
                EXPECT_EQ(b->vertices.data[0]->x, firstX[id]);
            }
        }
    }
}

// A body holding the name the reference body's record gives it: the geometry of that name
// is the reference body's, as a search of the body table from id 0 finds it, though that
// body comes next after the geometry before.
TEST_F(SceneModelBuild, GeometryOfANameTheReferenceBodyShares) {
    // Bodies a, b and r0 have ids 1, 2 and 0. Both geometries use set s, whose first x is 5, so
    // any body that received it shows 5.
    const std::string text =
        "Zan Graphic Model File\nv2.00\nMATERIAL {\n  NAME: skin\n}\n"
        "BODY {\n  NAME: a\n  ID: 1\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
        "  PARENT_NAME: GLOBAL\n}\n"
        "BODY {\n  NAME: b\n  ID: 2\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
        "  PARENT_NAME: GLOBAL\n}\n"
        "BODY {\n  NAME: r0\n  ID: 0\n  COORDINATE_SYSTEM {\n    TRANSLATION: 0 0 0\n    ROTATION: 0 0 0 Z Y X\n  }\n"
        "  PARENT_NAME: GLOBAL\n}\n"
        "VERTICES {\n  NAME: s\n  COORDINATES {\n    5 0 0\n    5 1 0\n    5 0 1\n  }\n}\n"
        "GEOMETRY {\n  BODY: a\n  VERTICES: s\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n"
        "      1 2 3\n    }\n  }\n}\n"
        "GEOMETRY {\n  BODY: r0\n  VERTICES: s\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n"
        "      1 2 3\n    }\n  }\n}\n";
    BaMDModel description;
    std::istringstream in(text);
    ASSERT_TRUE(description.readWithHeader(in, BtStr("."), true)) << postedMessages();
    // Slot 1 is body b, id 2, which now shares the name r0 with the body of id 0.
    description.bodies.data[1]->name = "r0";  // as a description made in memory may have it
    BagModel m;
    m.editingOnly = true;
    // Only the plain load is checked here, in editing mode.
    ASSERT_TRUE(m.loadModelDescription(description)) << postedMessages();
    ASSERT_NE(m.body(0), nullptr);
    ASSERT_NE(m.body(2), nullptr);
    // Geometry r0 must go to id 0, the lowest holder of the name. It gets three vertices that
    // start at x 5.
    ASSERT_EQ(m.body(0)->vertices.count, 3);
    EXPECT_EQ(m.body(0)->vertices.data[0]->x, 5.0f);
    // Body 2 holds the same name but gets no geometry, so its vertex table stays empty.
    EXPECT_EQ(m.body(2)->vertices.count, 0);
}

}  // namespace
