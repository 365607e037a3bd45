#!/usr/bin/env python3
"""Writes a large model description and the same mesh as a Wavefront OBJ file.

At scale 1: 64 bodies in a binary tree, each a torus of 125 x 125 vertices (one million
vertices, two million triangles in all), a quarter of every non-root body's vertices
skin-weighted towards its parent (about 65 MB of description). The description is written
in the layout varnel writes, so an unchanged model reads and writes back to the same size.

With --seams every body frame is a plain translation and the first ring of each non-root
body's torus is laid onto the first ring of its parent's, so that neighbouring bodies meet
in seams of coincident vertices (for the seam skin-weight benchmark).

With --groups N the OBJ's faces are split, in file order, into N groups of (nearly) equal
size named part0000, part0001, ... instead of one group per body: the skin import
benchmark dresses a model of bodies of those names with it.

usage: gen_large_model.py [--seams] OUT.mdl OUT.obj [SCALE] [--groups N]
"""
import math
import sys

BODIES = 64
RING = 125  # vertices around the tube


def torus(index, rows):
    """Vertex lines (x y z, three decimals) of a torus placed by body index."""
    big, small = 1.0, 0.3
    ox, oz = (index % 8) * 2.5 - 8.75, (index // 8) * 2.5 - 8.75
    lines = []
    for i in range(rows):
        u = 2.0 * math.pi * i / rows
        cu, su = math.cos(u), math.sin(u)
        for j in range(RING):
            v = 2.0 * math.pi * j / RING
            r = big + small * math.cos(v)
            x = round(ox + r * cu, 3) + 0.0
            y = round(small * math.sin(v), 3) + 0.0
            z = round(oz + r * su, 3) + 0.0
            lines.append("%.6g %.6g %.6g" % (x, y, z))
    return lines


def triangles(rows, base):
    """Two triangles per grid cell, wrapping both ways; indices from base + 1."""
    out = []
    for i in range(rows):
        i2 = (i + 1) % rows
        for j in range(RING):
            j2 = (j + 1) % RING
            a = base + i * RING + j + 1
            b = base + i * RING + j2 + 1
            c = base + i2 * RING + j2 + 1
            d = base + i2 * RING + j + 1
            out.append("%d %d %d" % (a, b, c))
            out.append("%d %d %d" % (a, c, d))
    return out


def translation(k):
    return (k % 3, 2, 0)


def lay_seams(meshes):
    """Body k's first ring moves onto its parent's first ring, in k's own frame: with plain
    translations as frames that is the parent's local position less k's translation."""
    for k in range(1, len(meshes)):
        parent = meshes[(k - 1) // 2]
        tx, ty, tz = translation(k)
        for j in range(RING):
            x, y, z = (float(c) for c in parent[j].split())
            meshes[k][j] = "%.6g %.6g %.6g" % (round(x - tx, 3) + 0.0, round(y - ty, 3) + 0.0,
                                               round(z - tz, 3) + 0.0)


def main():
    args = [a for a in sys.argv[1:] if a != "--seams"]
    seams = len(args) != len(sys.argv) - 1
    groups = 0
    if "--groups" in args:
        at = args.index("--groups")
        if at + 1 >= len(args):
            sys.exit(__doc__)
        groups = int(args[at + 1])
        del args[at:at + 2]
        if groups < 1:
            sys.exit("--groups needs a positive count")
    if len(args) < 2:
        sys.exit(__doc__)
    mdl_path, obj_path = args[0], args[1]
    scale = float(args[2]) if len(args) > 2 else 1.0
    rows = max(3, int(round(RING * scale)))
    names = ["body%02d" % k for k in range(BODIES)]
    materials = ["skin", "cloth", "leather", "metal"]

    meshes = [torus(k, rows) for k in range(BODIES)]
    if seams:
        lay_seams(meshes)
    rotation = "0 0 0" if seams else "0 0.1 0"
    local = triangles(rows, 0)

    with open(mdl_path, "w", newline="\n") as out:
        w = out.write
        w("Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n")
        for k, name in enumerate(names):
            parent = "GLOBAL" if k == 0 else names[(k - 1) // 2]
            w("BODY {\n  NAME: %s\n  ID: %d\n  COORDINATE_SYSTEM {\n    TRANSLATION: %d %d %d\n"
              "    ROTATION: %s Z Y X\n  }\n  PARENT_NAME: %s\n}\n"
              % ((name, k + 1) + translation(k) + (rotation, parent)))
        for k, name in enumerate(materials):
            w("MATERIAL {\n  NAME: %s\n  DIFFUSE: 0.%d 0.5 0.5\n  SHININESS: %d\n}\n" % (name, k + 2, 10 + k))
        for k, name in enumerate(names):
            w("VERTICES {\n  NAME: %s_vertices\n  COORDINATES {\n    " % name)
            w("\n    ".join(meshes[k]))
            w("\n  }\n")
            if k > 0:
                weighted = len(meshes[k]) // 4
                w("  EFFECTS {\n    FLEX {\n      BODY: %s\n      WEIGHTS {\n        " % names[(k - 1) // 2])
                w("\n        ".join("%.6g %d" % (round(0.25 + 0.5 * v / weighted, 3), v + 1)
                                      for v in range(weighted)))
                w("\n      }\n    }\n  }\n")
            w("}\n")
        body_lines = "\n      ".join(local)
        for k, name in enumerate(names):
            w("GEOMETRY {\n  BODY: %s\n  VERTICES: %s_vertices\n  MATERIAL_GROUP {\n"
              "    MATERIAL: %s\n    POLYGONS {\n      " % (name, name, materials[k % len(materials)]))
            w(body_lines)
            w("\n    }\n  }\n}\n")

    with open(obj_path, "w", newline="\n") as out:
        w = out.write
        w("# %d bodies, %d vertices\n" % (BODIES, BODIES * rows * RING))
        for k, name in enumerate(names):
            w("v ")
            w("\nv ".join(meshes[k]))
            w("\n")
        if groups == 0:
            for k, name in enumerate(names):
                w("g %s\nf " % name)
                w("\nf ".join(triangles(rows, k * rows * RING)))
                w("\n")
        else:
            faces = [f for k in range(BODIES) for f in triangles(rows, k * rows * RING)]
            for g in range(groups):
                part = faces[len(faces) * g // groups:len(faces) * (g + 1) // groups]
                w("g part%04d\n" % g)
                if part:
                    w("f ")
                    w("\nf ".join(part))
                    w("\n")


if __name__ == "__main__":
    main()
