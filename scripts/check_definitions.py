#!/usr/bin/env python3
"""Lists every function declared in the libraries' installed headers that no built library
defines, and fails when there is one.

  scripts/check_definitions.py BUILD_DIR

The headers of every library folder (tests excluded, as the install leaves them out) are
parsed together by clang, whose JSON syntax tree gives each declaration's mangled name;
the symbols the built static libraries define come from nm. A function counts as defined
when its body is in a header (inline, templates, in-class and defaulted definitions) or
its symbol is in a library; pure virtual, deleted and implicit functions, and everything
inside a template, are not asked for.
"""

import json
import os
import re
import subprocess
import sys
import tempfile

LIBRARIES = ["toolkit", "units", "modeldata", "gl", "mapping", "wavefront", "animation", "asfamc", "scene",
             "animmodel", "tool"]
FUNCTION_KINDS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl",
                  "CXXConversionDecl"}
# Nothing inside these is a function of its own: templates are defined where they are used.
TEMPLATE_KINDS = {"ClassTemplateDecl", "FunctionTemplateDecl", "ClassTemplatePartialSpecializationDecl",
                  "ClassTemplateSpecializationDecl", "TypeAliasTemplateDecl", "VarTemplateDecl"}
BODY_KINDS = {"CompoundStmt", "CXXTryStmt"}
FILE_LINE = re.compile(r'^\s*"file": "((?:[^"\\]|\\.)*)",?$')


def unable(text):
    sys.stderr.write("check_definitions: %s\n" % text)
    sys.exit(2)


def headers(root):
    out = []
    for lib in LIBRARIES:
        top = os.path.join(root, lib)
        for folder, dirs, files in os.walk(top):
            dirs[:] = sorted(d for d in dirs if d != "tests")
            out += [os.path.join(folder, f) for f in sorted(files) if f.endswith(".h")]
    return out


def syntax_tree(root, build, header_list):
    """The JSON dump of one translation unit including every header, line by line."""
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as tu:
        for h in header_list:
            tu.write('#include "%s"\n' % os.path.relpath(h, root))
        name = tu.name
    try:
        cmd = ["clang++", "-std=c++20", "-fsyntax-only", "-w", "-I" + root, "-I" + build, "-Xclang",
               "-ast-dump=json", name]
        with subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True, bufsize=1 << 20) as clang:
            for line in clang.stdout:
                yield line.rstrip("\n")
        if clang.wait() != 0:
            unable("the headers do not compile together")
    finally:
        os.unlink(name)


LOC_FILE = re.compile(r'"loc": \{[^{}]*?"file": "((?:[^"\\]|\\.)*)"')


def project_chunks(lines, wanted):
    """(file in force before the chunk, chunk text) for each top-level declaration whose
    file `wanted` accepts. The dump names a location's file only where it changes, so the
    file is carried along through the declarations passed over too."""
    current = None
    chunk = None  # the lines of the declaration being read; None while passing one over
    head = 0  # lines of the current declaration seen so far
    previous = ""
    for line in lines:
        if line == "    {":
            chunk = [line]
            before = current
            head = 1
        elif head:
            head += 1
            if chunk is not None:
                chunk.append(line)
                if head == 40 or line in ("    }", "    },"):
                    # The declaration's own file is the first one its location names.
                    m = LOC_FILE.search("\n".join(chunk))
                    if not wanted(json.loads('"%s"' % m.group(1)) if m else before):
                        chunk = None
            if line in ("    }", "    },"):
                if chunk is not None:
                    yield before, "\n".join(chunk)
                chunk = None
                head = 0
        if '"file": ' in line and '"includedFrom"' not in previous:
            m = FILE_LINE.match(line)
            if m:
                current = json.loads('"%s"' % m.group(1))
        previous = line


class Walker:
    def __init__(self):
        self.file = None
        self.decls = {}  # id -> (mangled name, file, qualified name, has body, previous id)
        self.skip = set()  # ids of functions not asked for

    def location(self, value):
        # The file of a location or range: the first "file" outside "includedFrom".
        if isinstance(value, dict):
            for key, v in value.items():
                if key == "includedFrom":
                    continue
                if key == "file":
                    self.file = v
                else:
                    self.location(v)

    def walk(self, node, scope, in_template, in_friend):
        kind = node.get("kind")
        decl_file = None
        for key in ("loc", "range"):
            if key in node:
                self.location(node[key])
                if key == "loc":
                    decl_file = self.file
        name = node.get("name")
        inner = node.get("inner", [])
        if kind in FUNCTION_KINDS:
            has_body = any(isinstance(c, dict) and c.get("kind") in BODY_KINDS for c in inner)
            nid = node["id"]
            asked = not (in_template or in_friend or node.get("isImplicit") or node.get("pure")
                         or node.get("explicitlyDeleted") or node.get("explicitlyDefaulted"))
            if not asked:
                self.skip.add(nid)
            self.decls[nid] = (node.get("mangledName"), decl_file, "::".join(scope + [name or "?"]), has_body,
                               node.get("previousDecl"))
        child_scope = scope + [name] if kind in ("NamespaceDecl", "CXXRecordDecl") and name else scope
        child_template = in_template or kind in TEMPLATE_KINDS
        child_friend = in_friend or kind == "FriendDecl"
        for c in inner:
            if isinstance(c, dict):
                self.walk(c, child_scope, child_template, child_friend)


def defined_symbols(build):
    symbols = set()
    for lib in LIBRARIES:
        path = os.path.join(build, lib, "libvarnel_%s.a" % lib)
        if not os.path.exists(path):
            unable("%s is not built" % path)
        out = subprocess.run(["nm", "--defined-only", path], stdout=subprocess.PIPE, text=True, check=True).stdout
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 3:
                symbols.add(parts[2])
    return symbols


def main():
    if len(sys.argv) != 2:
        unable("usage: check_definitions.py BUILD_DIR")
    root = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    build = os.path.abspath(sys.argv[1])
    header_list = headers(root)
    project = {os.path.relpath(h, root) for h in header_list}

    def in_project(file):
        return file is not None and os.path.relpath(os.path.normpath(os.path.join(root, file)), root) in project

    walker = Walker()
    # Only the project's own declarations are parsed; the system's are passed over.
    for before, text in project_chunks(syntax_tree(root, build, header_list), in_project):
        walker.file = before
        walker.walk(json.loads(text.rstrip(",")), [], False, False)

    def canonical(nid):
        seen = set()
        while walker.decls.get(nid, (None,) * 5)[4] in walker.decls and nid not in seen:
            seen.add(nid)
            nid = walker.decls[nid][4]
        return nid

    groups = {}
    for nid in walker.decls:
        groups.setdefault(canonical(nid), []).append(nid)
    symbols = defined_symbols(build)
    missing = []
    for ids in groups.values():
        decls = [walker.decls[i] for i in ids]
        if any(i in walker.skip for i in ids) or any(d[3] for d in decls):
            continue
        declared = [d for d in decls if in_project(d[1])]
        mangled = next((d[0] for d in decls if d[0]), None)
        if not declared or not mangled or mangled in symbols:
            continue
        missing.append((os.path.relpath(os.path.normpath(os.path.join(root, declared[0][1])), root), declared[0][2],
                        mangled))
    for file, name, mangled in sorted(missing):
        print("%s: %s  (%s)" % (file, name, mangled))
    if missing:
        print("check_definitions: %d declared function(s) without a definition" % len(missing))
        return 1
    print("check_definitions: every declared function is defined (%d checked)" % len(groups))
    return 0


if __name__ == "__main__":
    sys.exit(main())
