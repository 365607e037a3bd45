#!/usr/bin/env python3
"""Writes a model of BODIES small bodies shaped as a chain (each body the child of the one
before it, depth = BODIES) or as a wide tree (every body a child of the first), with a
mapping of every body and a one-frame motion.

Every body b1..bN has three vertices and two polygons in its own frame, a flex weight on
one vertex towards its parent (and, below the second level, one on another vertex towards
the grandparent in a chain or the sibling before in a wide tree) and a small translation
and rotation, so that the tree walks
of the editing operations (globals, removals, reparenting, trimming, chain extraction,
axis alignment) all have work at every body. Each body gets six mapping variables; the
motion turns every body a little about each axis.

usage: gen_body_tree.py chain|wide BODIES OUT.mdl OUT.map OUT.txt
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_large_mapping import write_mapping_and_motion  # noqa: E402


def main():
    if len(sys.argv) < 6 or sys.argv[1] not in ("chain", "wide"):
        sys.exit(__doc__)
    shape, bodies = sys.argv[1], int(sys.argv[2])
    mdl_path, map_path, motion_path = sys.argv[3:6]
    names = ["b%d" % (k + 1) for k in range(bodies)]

    def parent(k):
        if k == 0:
            return None
        return k - 1 if shape == "chain" else 0

    def other_weighted(k):
        # A second weight, to a body other than the parent: the grandparent in a chain,
        # the sibling before in a wide tree.
        o = k - 2 if shape == "chain" else k - 1
        return o if o >= 0 and o != parent(k) else None

    with open(mdl_path, "w", newline="\n") as out:
        w = out.write
        w("Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n")
        for k, name in enumerate(names):
            p = parent(k)
            tx = 0.0 if p is None else 0.01 * ((k % 5) - 2)
            w("BODY {\n  NAME: %s\n  ID: %d\n  COORDINATE_SYSTEM {\n    TRANSLATION: %g 0.01 0\n"
              "    ROTATION: 0.001 0.002 0 Z Y X\n  }\n  PARENT_NAME: %s\n}\n"
              % (name, k + 1, tx, "GLOBAL" if p is None else names[p]))
        w("MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n")
        for k, name in enumerate(names):
            w("VERTICES {\n  NAME: %s_v\n  COORDINATES {\n    -0.5 0 0\n    0.5 0 0\n    0 1 0\n  }\n"
              % name)
            p = parent(k)
            if p is not None:
                w("  EFFECTS {\n    FLEX {\n      BODY: %s\n      WEIGHTS {\n        0.25 3\n      }\n"
                  "    }\n" % names[p])
                other = other_weighted(k)
                if other is not None:
                    w("    FLEX {\n      BODY: %s\n      WEIGHTS {\n        0.125 1\n      }\n    }\n"
                      % names[other])
                w("  }\n")
            w("}\n")
        for name in names:
            w("GEOMETRY {\n  BODY: %s\n  VERTICES: %s_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
              "    POLYGONS {\n      1 2 3\n      1 3 2\n    }\n  }\n}\n" % (name, name))

    write_mapping_and_motion(map_path, motion_path, bodies, 0.0002)


if __name__ == "__main__":
    main()
