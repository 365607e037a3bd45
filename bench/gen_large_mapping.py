#!/usr/bin/env python3
"""Writes a mapping of every body of the gen_large_model.py model and a one-frame motion.

Each of the 64 bodies gets its own translation and rotation variables (six per body), the
motion one frame that turns every body a little about each axis, so that a pose exists in
which every body frame is near, but not on, the global axes.

usage: gen_large_mapping.py OUT.map OUT.txt
"""
import sys

BODIES = 64


def write_mapping_and_motion(map_path, motion_path, bodies, turn):
    """Six variables per body (ids 1..bodies, in order), and one frame that turns body k's
    rotation variables by turn * ((v % 5) - 2)."""
    num_vars = 6 * bodies
    with open(map_path, "w", newline="\n") as out:
        out.write("Zan Graphic Mapping File\nv1.0\n%d\n%d\n" % (num_vars, bodies))
        for k in range(bodies):
            base = 6 * k
            out.write("%d\n1 2 3 6 5 4\n" % (k + 1))
            out.write("".join("%d\n" % (base + d + 1) for d in range(6)))
    with open(motion_path, "w", newline="\n") as out:
        out.write("Zan System Variable File\nv1.00\n1\n%d\n" % num_vars)
        out.write(" Results for frame 1\n    Value      #   Description\n")
        for v in range(num_vars):
            value = 0.0 if v % 6 < 3 else turn * ((v % 5) - 2)
            out.write("    %g      %d\n" % (value, v + 1))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    write_mapping_and_motion(sys.argv[1], sys.argv[2], BODIES, 0.05)
    return 0


if __name__ == "__main__":
    main()
