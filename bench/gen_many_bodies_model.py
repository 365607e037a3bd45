#!/usr/bin/env python3
"""Writes a model description of BODIES bodies in a binary tree sharing VERTICES vertices
equally: each body a flat grid of quads split into triangles, a quarter of every non-root
body's vertices skin-weighted towards its parent and a few towards the body after it (so
that removing bodies has weights to drop everywhere). Models of equal vertex count and
different body counts show whether removing bodies costs one pass over the vertices or one
per body.

usage: gen_many_bodies_model.py OUT.mdl BODIES [VERTICES]
"""
import sys


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    path, bodies = sys.argv[1], int(sys.argv[2])
    total = int(sys.argv[3]) if len(sys.argv) > 3 else 1 << 20
    per = total // bodies
    cols = 16
    rows = max(2, per // cols)
    names = ["b%05d" % k for k in range(bodies)]
    with open(path, "w", newline="\n") as out:
        w = out.write
        w("Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n")
        for k, name in enumerate(names):
            parent = "GLOBAL" if k == 0 else names[(k - 1) // 2]
            w("BODY {\n  NAME: %s\n  ID: %d\n  COORDINATE_SYSTEM {\n    TRANSLATION: %d 1 0\n"
              "    ROTATION: 0 0.1 0 Z Y X\n  }\n  PARENT_NAME: %s\n}\n" % (name, k + 1, k % 3, parent))
        w("MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n")
        grid = "\n    ".join("%d %d 0" % (c, r) for r in range(rows) for c in range(cols))
        for k, name in enumerate(names):
            w("VERTICES {\n  NAME: %s_vertices\n  COORDINATES {\n    " % name)
            w(grid)
            w("\n  }\n")
            if k > 0:
                weighted = rows * cols // 4
                w("  EFFECTS {\n    FLEX {\n      BODY: %s\n      WEIGHTS {\n        " % names[(k - 1) // 2])
                w("\n        ".join("0.25 %d" % (v + 1) for v in range(weighted)))
                w("\n      }\n    }\n")
                if k + 1 < bodies:
                    w("    FLEX {\n      BODY: %s\n      WEIGHTS {\n        0.125 %d\n        0.125 %d\n"
                      "      }\n    }\n" % (names[k + 1], weighted + 1, weighted + 2))
                w("  }\n")
            w("}\n")
        faces = []
        for r in range(rows - 1):
            for c in range(cols - 1):
                a = r * cols + c + 1
                faces.append("%d %d %d" % (a, a + 1, a + cols + 1))
                faces.append("%d %d %d" % (a, a + cols + 1, a + cols))
        body_faces = "\n      ".join(faces)
        for name in names:
            w("GEOMETRY {\n  BODY: %s\n  VERTICES: %s_vertices\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
              "    POLYGONS {\n      " % (name, name))
            w(body_faces)
            w("\n    }\n  }\n}\n")


if __name__ == "__main__":
    main()
