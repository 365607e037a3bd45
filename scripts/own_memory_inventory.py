#!/usr/bin/env python3
"""Inventories the calls of the installed headers that can be handed their own memory, the
classes whose public fields a caller may edit by hand, and the state that outlives a call.

  scripts/own_memory_inventory.py               lists the functions (one key a line)
  scripts/own_memory_inventory.py --fields      lists the classes with public data fields
  scripts/own_memory_inventory.py --kept        lists the classes with data members that are
                                                not public (or mutable), and the variables at
                                                namespace scope or static (members, and statics
                                                inside inline functions) that are not const
  scripts/own_memory_inventory.py --check       fails (exit 1) on a listed function, class or
                                                variable without its line, or a line naming a
                                                test row or test that does not exist
  scripts/own_memory_inventory.py --draft       prints the function table in its order, the
                                                lines it has and "?" for each listed function
                                                without one (a start for editing it by hand)

clang's dump of the headers with the standard library is about a gigabyte: it is read as a
stream, one top-level declaration at a time, and only the project's own are parsed (about
25 seconds and 250 MB).

The headers are those the install rules install: every .h of each library folder but its
tests/. They are parsed together by clang (one file including them all), and only the
declarations located in them are kept.

Which functions are listed:
- every public function and member function (public in every enclosing class; static
  members count as free functions) that has a writable parameter: an lvalue reference or
  pointer to something not const at some level, or an rvalue reference; function pointers
  are code, never the object's memory, and do not count;
- every public non-const, non-static member function taking any reference or pointer (the
  object may hold what it is given), operators included;
- constructors only when they take a writable reference or pointer;
- deleted and implicit functions are left out (nothing calls them), and so are pure virtual
  declarations (what runs is an override, listed where it is declared); a class template's
  members and a function template are listed once, from the template itself, never its
  instantiations;
- an override shares the line of the function it overrides only when its body, in the
  header, does nothing but call that function with its own parameters in order; any other
  override has a body of its own, whose aliasing is its own, and gets its own line.
Each overload has its own line. A line's key is the qualified name, the parameter types
as clang prints them, and " const" for a const member.

The tables (beside this script):
- own_memory_table.txt: "KEY | row FILE: SUITE.TEST: NAME" names the test row that runs
  the call on its object's own memory and on a separate copy (FILE relative to the
  repository root; SUITE.TEST the GoogleTest test that holds the row; NAME the row's name
  string: a row is a brace or a call whose first argument is that string literal, as in
  {"setName(own name)", ...} or strRow("append", ...)); "KEY | test FILE: SUITE.TEST"
  names a whole test that does so; or "KEY | REASON" with one of the REASONS below, read
  from the function's code. The row's or test's name names the function it calls.
- public_fields_table.txt: "CLASS | none" when the class keeps nothing derived from its
  public fields, or "CLASS | derived: FIELD, ... (WHAT); cost: O(...) per call (HOW)" naming
  the fields that are and what the check keeping them in step with the public fields costs a
  call (amortised over a job's calls where it says so), and how it keeps them.
- kept_state_table.txt: "NAME | none: REASON" with one of the KEPT_REASONS below, when what
  the class or variable keeps across calls is derived from nothing a caller may change
  between them, or "NAME | kept: FIELDS (WHAT, built from WHAT); cost: O(...) per call;
  test FILE: SUITE.TEST" giving what keeping it in step costs a call (amortised over a
  job's calls where it says so) and naming the test whose table of changes between calls
  probes it.
- animmodel/ownership_table.txt (the animated model's ownership table): "OBJECT | OWNER |
  WHAT ENDS IT | WHAT OTHER HOLDERS SEE | test FILE: SUITE.TEST[, SUITE.TEST ...]", each
  named test present in FILE.
Blank lines and lines starting with "#" are comments.
"""

import json
import os
import re
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_definitions  # noqa: E402  (the shared reading of the headers)

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
FUNCTION_TABLE = os.path.join(ROOT, "scripts", "own_memory_table.txt")
FIELDS_TABLE = os.path.join(ROOT, "scripts", "public_fields_table.txt")
KEPT_TABLE = os.path.join(ROOT, "scripts", "kept_state_table.txt")
OWNERSHIP_TABLE = os.path.join(ROOT, "animmodel", "ownership_table.txt")

# Why a class or variable with state of its own keeps nothing derived across calls: one of
# these ends a "none: REASON" line of the kept-state table.
KEPT_REASONS = {
    "owned data": "its fields are its own data, set and read through its own operations; nothing in "
                  "them is built from something a caller can change elsewhere",
    "handle": "a handle on something outside it (a stream, file, buffer, GL object or object it "
              "borrows), with the position or flags of its own use of it",
    "set by the caller": "values the caller sets and reads back (a setting, a switch, a hook); "
                         "nothing is derived from them",
    "one call": "a reader's, writer's or walker's working state, made and used up inside one "
                "operation (or one object's life that a single operation spans)",
    "counter": "a count or number handed out in turn: no later call reads it as an index",
    "cleared with its target": "a pointer to another object that that object's destructor or "
                               "removal clears",
}

# Why no alias can change a function's result; one of these ends a table line that names
# no test row.
REASONS = {
    "by value": "every parameter the object could hold is taken by value or as const data "
                "copied before the object changes",
    "read before write": "only values read before any write of the object or of an output",
    "output only": "the writable pointer or reference is an output only, never read",
    "no member written": "the object is not changed (nothing of it is written) and the "
                         "writable parameter is written only after every read",
    "stream": "every writable parameter is a stream or message list and every other reference "
              "is read-only; the object and the parameters' classes hold no stream, message list "
              "or mutable field, and an object the call changes holds no text when it is given "
              "an input stream (a BtISStream reads its caller's text in place, which may be the "
              "object's own), so nothing written can be what is read (checked by this script)",
    "disjoint": "the call writes only parts (an index, a count, a member of another class, an "
                "output) that nothing it reads after the write can be, read from the code",
    "member-wise": "an assignment of each member from the same member of the argument by that "
                   "member's own assignment, which is safe on itself; the object holds nothing of "
                   "its own type",
    "held, not read": "the object only stores the pointer or reference it is given "
                      "(a borrowing, a parent, a callback's data) and reads nothing through it",
    "one reference": "a free or static function given one reference or pointer only, its "
                     "other parameters plain numbers, flags or enumerators by value, so nothing it "
                     "is given can lie in anything else it is given (checked by this script)",
    "unrelated types": "every reference or pointer (and the object) is of a class type, no two of "
                       "one type, and none can lie in another: no class holds, through members, "
                       "elements, bases or pointers, anything of another's type or bases "
                       "(checked by this script)",
    "constructor": "a constructor: the object does not exist before the call, and what it "
                   "is given cannot lie in it",
    "mover": "a move or swap: the standard library's own move and swap of each member, "
             "for which self-move leaves a valid object",
}

# A stream or message list: what a reader reads from, a writer writes to, or an operation
# posts its messages in.
STREAM_TYPE = re.compile(r"\bstd::(basic_)?(i|o|io|if|of|f|istring|ostring|string)?stream\b|\bstd::streambuf\b|"
                         r"\bBtMessageList\b|\bFILE\b")
FUNCTION_KINDS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXConversionDecl"}
RECORD_KINDS = {"CXXRecordDecl", "ClassTemplatePartialSpecializationDecl"}


def strip_const(t):
    t = t.strip()
    changed = True
    while changed:
        changed = False
        for q in ("const ", "volatile "):
            if t.startswith(q):
                t, changed = t[len(q):].strip(), True
        for q in (" const", " volatile"):
            if t.endswith(q):
                t, changed = t[: -len(q)].strip(), True
    return t


def is_const(t):
    t = t.strip()
    return t.startswith("const ") or t.endswith(" const") or " const " in (" " + t.split("<")[0] + " ")


def top_level_const(t):
    """True when the object a type names cannot be changed: `const int`, `char *const`,
    `const char [4]`; never `const char *` (the pointer itself may be set)."""
    t = t.strip()
    while re.search(r"\[[^\]]*\]$", t):
        t = re.sub(r"\s*\[[^\]]*\]$", "", t)  # an array is as const as its elements
    if t.endswith("&&") or t.endswith("&"):
        return is_const(t.rstrip("&").strip())
    if "*" in t:
        return t.endswith("const")
    return t.startswith("const ") or t.endswith(" const")


def unpacked(t):
    """A parameter pack's element type: clang prints a forwarding pack as `Args &&...`."""
    t = t.strip()
    return t[:-3].strip() if t.endswith("...") else t


def indirection(t):
    """"writable", "read-only" or None (not a reference or pointer) for a parameter type."""
    t = unpacked(t)
    if "(*)" in t or "(&)" in t or "::*)" in t:
        return None  # a function or member pointer: code, never data
    if t.endswith("&&"):
        return "writable"
    if t.endswith("&") or t.endswith("*") or t.endswith("* const") or t.endswith("*const"):
        if t.endswith("&"):
            inner = t[:-1].strip()
        else:
            inner = t[: t.rfind("*")].strip()
        # One level of a pointer to pointer that is not const is writable (an output pointer).
        if inner.endswith("*") or inner.endswith("* const") or inner.endswith("*const"):
            pointee = inner[: inner.rfind("*")].strip()
            if not inner.endswith("const") or not is_const(pointee):
                return "writable"
            return "read-only"
        return "read-only" if is_const(inner) else "writable"
    return None


class Function:
    def __init__(self, key, folder, file, line, kind, const, static, writable, any_ref, override, forwards,
                 defaulted):
        self.key, self.folder, self.file, self.line = key, folder, file, line
        self.defaulted = defaulted
        self.kind, self.const, self.static = kind, const, static
        self.writable, self.any_ref = writable, any_ref
        self.override, self.forwards = override, forwards


class Reader:
    """Walks the declarations of the project's headers, keeping where each one is."""

    def __init__(self):
        self.file = None
        self.functions = {}  # key -> Function
        self.classes = {}  # qualified class name -> (folder, file, [public field names], [other field names])
        self.stream_holders = set()  # classes with a stream or message list among their fields
        self.mutable_holders = set()  # classes with a mutable field (a const member may change it)
        self.enums = set()  # qualified names of the enumerations (passed by value like numbers)
        self.known = set()  # the classes' own names (last part)
        self.polymorphic = set()  # classes with virtual functions
        self.bases = {}  # class name -> names of its direct bases
        self.field_types = {}  # class name -> its fields' types as printed
        self.kept = {}  # qualified class name -> (folder, file, [fields not public, or mutable])
        self.variables = {}  # qualified name -> (folder, file, type) of a variable not const

    # The file of a location or range, kept in self.file as the definitions check keeps it.
    location = check_definitions.Walker.location

    def place(self, node):
        where = None
        for key in ("loc", "range"):
            if key in node:
                self.location(node[key])
                if key == "loc":
                    where = self.file
        return where

    def skip(self, node):
        """Passes over a node whose declarations are not wanted, keeping the file in step."""
        self.place(node)
        if node.get("kind") == "VarDecl" and node.get("storageClass") == "static" or node.get("tls"):
            # A static inside an inline function's body: it outlives the call too.
            t = node.get("type", {}).get("qualType", "")
            if not node.get("constexpr") and not top_level_const(t):
                rel = os.path.relpath(os.path.normpath(os.path.join(ROOT, self.file or "?")), ROOT)
                self.variables.setdefault("static %s in %s" % (node.get("name") or "?", rel),
                                          (folder_of(self.file), self.file, t))
        for c in node.get("inner", []):
            if isinstance(c, dict):
                self.skip(c)

    def walk(self, node, scope, public, record=None):
        kind = node.get("kind")
        where = self.place(node)
        inner = [c for c in node.get("inner", []) if isinstance(c, dict)]
        if kind == "NamespaceDecl":
            name = node.get("name")
            for c in inner:
                if name:
                    self.walk(c, scope + [name], public)
                else:
                    self.skip(c)  # an unnamed namespace is no one's interface
            return
        if kind == "LinkageSpecDecl":
            for c in inner:
                self.walk(c, scope, public)
            return
        if kind == "ClassTemplateDecl":
            # The template's own pattern once; its specializations are instantiations.
            done = False
            for c in inner:
                if c.get("kind") == "CXXRecordDecl" and not done:
                    done = True
                    self.walk(c, scope, public)
                else:
                    self.skip(c)
            return
        if kind == "FunctionTemplateDecl":
            done = False
            for c in inner:
                if c.get("kind") in FUNCTION_KINDS and not done:
                    done = True
                    self.function(c, scope, public, record, where_known=None)
                else:
                    self.skip(c)
            return
        if kind in RECORD_KINDS:
            if node.get("isImplicit") or not node.get("completeDefinition") and not inner:
                for c in inner:
                    self.skip(c)
                return
            name = node.get("name")
            if not name:
                # An unnamed struct's fields belong to the variable or class that holds it.
                for c in inner:
                    self.skip(c)
                return
            qualified = "::".join(scope + [name])
            for b in node.get("bases", []):
                self.bases.setdefault(name, set()).update(class_tokens(b.get("type", {}).get("qualType", "")))
            self.known.add(name)
            if node.get("definitionData", {}).get("isPolymorphic"):
                self.polymorphic.add(name)
            access = "private" if node.get("tagUsed") == "class" else "public"
            publics, others, kept = [], [], []
            for c in inner:
                ck = c.get("kind")
                if ck == "AccessSpecDecl":
                    self.place(c)
                    access = c.get("access")
                    continue
                member_public = public and access == "public"
                if ck == "FieldDecl":
                    self.place(c)
                    (publics if access == "public" else others).append(c.get("name") or "?")
                    if access != "public" or c.get("mutable"):
                        kept.append(("mutable " if c.get("mutable") else "") + (c.get("name") or "?"))
                    field_type = c.get("type", {}).get("qualType", "")
                    # Through aliases too: a member whose type is an alias holds what it names.
                    self.field_types.setdefault(name, []).append(
                        field_type + " " + c.get("type", {}).get("desugaredQualType", ""))
                    if STREAM_TYPE.search(field_type):
                        self.stream_holders.add(qualified)
                    if c.get("mutable"):
                        self.mutable_holders.add(qualified)
                    self.skip_inner(c)
                elif ck == "FriendDecl":
                    self.place(c)
                    # A friend function defined or declared here is a free function of the scope.
                    for f in c.get("inner", []):
                        if isinstance(f, dict) and f.get("kind") in FUNCTION_KINDS:
                            self.function(f, scope, public, None, where_known=None, friend=True)
                        elif isinstance(f, dict) and f.get("kind") == "FunctionTemplateDecl":
                            self.walk(f, scope, public, None)
                        elif isinstance(f, dict):
                            self.skip(f)
                elif ck in FUNCTION_KINDS:
                    self.function(c, scope + [name], member_public, node)
                elif ck == "FunctionTemplateDecl":
                    self.walk(c, scope + [name], member_public, node)
                elif ck in RECORD_KINDS or ck in ("ClassTemplateDecl", "NamespaceDecl", "EnumDecl"):
                    self.walk(c, scope + [name], member_public)
                elif ck == "VarDecl":
                    self.variable(c, scope + [name])  # a static member: global state, whatever its access
                else:
                    self.skip(c)
            if publics and public:
                self.classes[qualified] = (folder_of(where), where, publics, others)
            if kept and public:
                self.kept[qualified] = (folder_of(where), where, kept)
            return
        if kind in FUNCTION_KINDS:
            self.function(node, scope, public, record, where_known=where)
            return
        if kind == "EnumDecl" and node.get("name"):
            self.enums.add("::".join(scope + [node["name"]]))
        if kind == "VarDecl":
            self.variable(node, scope)
            return
        if kind == "VarTemplateDecl":
            for c in inner:
                if c.get("kind") == "VarDecl":
                    self.variable(c, scope)
                    break
                self.skip(c)
            return
        for c in inner:
            self.skip(c)

    def variable(self, node, scope):
        """Keeps a namespace-scope or static member variable that is not const: state that
        outlives every call."""
        where = self.place(node)
        self.skip_inner(node)
        t = node.get("type", {}).get("qualType", "")
        if node.get("constexpr") or top_level_const(t):
            return
        name = "::".join(scope + [node.get("name") or "?"])
        self.variables.setdefault(name, (folder_of(where), where, t))

    def skip_inner(self, node):
        for c in node.get("inner", []):
            if isinstance(c, dict):
                self.skip(c)

    def function(self, node, scope, public, record, where_known=None, friend=False):
        where = where_known if where_known is not None else self.place(node)
        inner = [c for c in node.get("inner", []) if isinstance(c, dict)]
        params = [c for c in inner if c.get("kind") == "ParmVarDecl"]
        body = [c for c in inner if c.get("kind") in ("CompoundStmt", "CXXTryStmt")]
        override = any(c.get("kind") == "OverrideAttr" for c in inner)
        for c in inner:
            self.skip(c)
        kind = node.get("kind")
        if not public or node.get("isImplicit") or node.get("explicitlyDeleted") or node.get("pure"):
            return
        if "parentDeclContextId" in node and not friend:
            # An out-of-class definition of a member declared in its class. A friend defined
            # in its class carries the mark too (its context is the enclosing namespace), and
            # is listed from there.
            return
        if node.get("storageClass") == "static" and record is None:
            return  # internal to the header's includer
        types = [p.get("type", {}).get("qualType", "?") for p in params]
        ftype = node.get("type", {}).get("qualType", "")
        member = record is not None and kind != "FunctionDecl"
        owner = "::".join(scope) if member else None
        static = node.get("storageClass") == "static" or not member
        const = member and not static and re.search(r"\)\s*const\b[^)]*$", ftype) is not None
        kinds = [indirection(t) for t in types]
        writable = "writable" in kinds
        any_ref = any(k is not None for k in kinds)
        if kind == "CXXConstructorDecl":
            listed = writable
        elif static:
            listed = writable
        else:
            listed = writable or (not const and any_ref)
        if not listed:
            return
        name = node.get("name") or "?"
        key = "%s(%s)%s" % ("::".join(scope + [name]), ", ".join(types), " const" if const else "")
        forwards = override and forwards_to_base(body, name, params)
        fn = Function(key, folder_of(where), where, node.get("loc", {}).get("line"), kind, const, static, writable,
                      any_ref, override, forwards, bool(node.get("explicitlyDefaulted")))
        fn.owner = owner
        fn.variadic = bool(node.get("variadic")) or "..." in ftext_params(ftype)
        fn.types = types
        # A declaration met twice (a friend declared again) keeps one line.
        self.functions.setdefault(key, fn)


def ftext_params(ftype):
    """The parameter list of a function type as clang prints it."""
    return ftype[ftype.find("("):] if "(" in ftype else ""


def forwards_to_base(body, name, params):
    """True when a body is only `return Base::name(params...)` or `Base::name(params...)`."""
    if len(body) != 1 or body[0].get("kind") != "CompoundStmt":
        return False
    stmts = [s for s in body[0].get("inner", []) if isinstance(s, dict)]
    if len(stmts) != 1:
        return False
    e = stmts[0]
    while e.get("kind") in ("ReturnStmt", "ExprWithCleanups", "ImplicitCastExpr") and e.get("inner"):
        e = e["inner"][0]
    if e.get("kind") != "CXXMemberCallExpr":
        return False
    parts = e.get("inner", [])
    if not parts or parts[0].get("kind") != "MemberExpr" or parts[0].get("name") != name:
        return False
    args = parts[1:]
    if len(args) != len(params):
        return False
    for a, p in zip(args, params):
        while a.get("kind") in ("ImplicitCastExpr", "CXXConstructExpr", "MaterializeTemporaryExpr") and a.get("inner"):
            a = a["inner"][0]
        if a.get("kind") != "DeclRefExpr" or a.get("referencedDecl", {}).get("id") != p.get("id"):
            return False
    return True


def folder_of(path):
    if not path:
        return "?"
    rel = os.path.relpath(os.path.normpath(os.path.join(ROOT, path)), ROOT)
    return rel.split(os.sep)[0]


def read_headers():
    header_list = check_definitions.headers(ROOT)
    project = {os.path.relpath(h, ROOT) for h in header_list}

    def in_project(file):
        return file is not None and os.path.relpath(os.path.normpath(os.path.join(ROOT, file)), ROOT) in project

    reader = Reader()
    for before, text in check_definitions.project_chunks(check_definitions.syntax_tree(ROOT, ROOT, header_list),
                                                           in_project):
        reader.file = before
        reader.walk(json.loads(text.rstrip(",")), [], True)
    # Keep what lies in the installed headers (a chunk starts there; its members may not).
    reader.functions = {k: f for k, f in reader.functions.items() if in_project(f.file)}
    reader.classes = {k: c for k, c in reader.classes.items() if in_project(c[1])}
    reader.kept = {k: c for k, c in reader.kept.items() if in_project(c[1])}
    reader.variables = {k: v for k, v in reader.variables.items() if in_project(v[1])}
    return reader


def listed_functions(reader):
    """Keys of the functions that need a line: those forwarding to their base share its line."""
    return {k: f for k, f in reader.functions.items() if not f.forwards}


def read_table(path):
    lines = {}
    problems = []
    if not os.path.exists(path):
        return lines, problems
    with open(path, encoding="utf-8") as f:
        for number, text in enumerate(f, 1):
            text = text.rstrip("\n")
            if not text.strip() or text.lstrip().startswith("#"):
                continue
            if " | " not in text:
                problems.append("%s:%d: no \" | \" in the line" % (os.path.basename(path), number))
                continue
            key, value = text.rsplit(" | ", 1)
            key = key.strip()
            if key in lines:
                problems.append("%s:%d: %s has a line already" % (os.path.basename(path), number, key))
            lines[key] = (value.strip(), number)
    return lines, problems


ROW_VALUE = re.compile(r"^(row|test) (\S+): (.+)$")


def c_literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


_file_texts = {}


def row_exists(kind, file, name):
    path = os.path.join(ROOT, file)
    if file not in _file_texts:
        try:
            with open(path, encoding="utf-8") as f:
                _file_texts[file] = f.read()
        except OSError:
            _file_texts[file] = None
    text = _file_texts[file]
    if text is None:
        return False
    test, _, row = name.partition(": ")
    suite, _, test = test.partition(".")
    m = re.search(r"^TEST(_F|_P)?\(\s*" + re.escape(suite) + r"\s*,\s*" + re.escape(test) + r"\s*\)", text, re.M)
    if m is None:
        return False
    if kind == "test":
        return not row
    following = re.compile(r"^TEST(_F|_P)?\(", re.M).search(text, m.end())
    body = text[m.end(): following.start() if following else len(text)]
    return re.search(r"[{(]\s*" + re.escape(c_literal(row)) + r"\s*,", body) is not None


# A stream that reads: it may read a caller's text in place (BtISStream does).
INPUT_STREAM_TYPE = re.compile(r"\bstd::(basic_)?(i|io|if|f|istring|string)stream\b|\bstd::streambuf\b|"
                               r"\bBtISStream\b|\bBtSStreamBuf\b|\bBtCompIFStream\b")
# A field that holds text: a string, or characters of its own or elsewhere.
TEXT_FIELD = re.compile(r"\bBtStr\b|\bBtStrRep\b|\bstd::(basic_)?string\b|\bchar\s*(\*|\[)")


def holds_text(reader, cls):
    """Whether an object of the class holds text, through members, elements, bases or pointers:
    its own fields and its bases' (not a sibling class of a polymorphic base: the object is not
    one), those of the project's classes derived from it, and all that those fields reach."""
    name = cls.split("::")[-1]
    own = all_bases(reader, name)
    todo = [name]
    while todo:
        c = todo.pop()
        for d, bases in reader.bases.items():
            if c in bases and d not in own:
                own.add(d)
                todo.append(d)
    if own & {"BtStr", "BtStrRep"}:
        return True
    for c in own:
        for t in reader.field_types.get(c, ()):
            if c not in OWNING and TEXT_FIELD.search(t):
                return True
            for k in class_tokens(t) & reader.known:
                classes, types = reach(reader, k)
                if classes & {"BtStr", "BtStrRep"} or any(TEXT_FIELD.search(x) for x in types):
                    return True
    return False


def stream_reason_holds(reader, f):
    """The "stream" reason, checked: every writable parameter is a stream or message list, any
    other reference or pointer is read-only (a const member or a free function), and neither
    the object nor the class of any parameter holds a stream, a message list or a mutable field.
    A member that changes its object and reads an input stream holds no text: a BtISStream
    reads its caller's text in place, and that text may be one the object holds and replaces
    while the stream is still to be read."""
    if f.owner in reader.stream_holders or f.owner in reader.mutable_holders or f.variadic:
        return False  # (a variadic function's further arguments may lie anywhere)
    if (f.owner and not f.const and not f.static and any(INPUT_STREAM_TYPE.search(t) for t in f.types)
            and holds_text(reader, f.owner)):
        return False
    for t in f.types:
        kind = indirection(t)
        if kind is None:
            continue
        base = strip_const(t.rstrip("&* ").replace("* const", "").replace("*const", ""))
        if kind == "writable":
            if not STREAM_TYPE.search(t):
                return False
        elif not f.const and not f.static:
            return False  # a non-const member may keep what it is given
        if base in reader.stream_holders or base in reader.mutable_holders:
            return False
    # A message list holds texts: nothing else read may be one of them, or lie in one.
    if any(indirection(t) == "writable" and "BtMessageList" in t for t in f.types):
        classes, _ = reach(reader, "BtMessageList")
        for t in f.types:
            if indirection(t) is None or "BtMessageList" in t or STREAM_TYPE.search(t):
                continue
            if not (class_tokens(object_type(t)) & reader.known) or class_tokens(object_type(t)) & classes:
                return False
    return True


SCALAR_TYPE = re.compile(r"^(const )?(bool|char|signed char|unsigned char|short|unsigned short|int|unsigned int|"
                         r"unsigned|long|unsigned long|long long|unsigned long long|float|double|long double|"
                         r"std::size_t|size_t|std::ptrdiff_t|ssize_t|off_t|mode_t|std::u?int(8|16|32|64)_t|"
                         r"u?int(8|16|32|64)_t|time_t|std::time_t)$")


def one_reference_holds(reader, f):
    """The "one reference" reason, checked: a free or static function with a single reference or
    pointer parameter, every other one a number, flag or enumerator by value."""
    if not f.static or f.kind == "CXXConstructorDecl" or f.variadic:
        return False
    refs = 0
    for t in f.types:
        if indirection(t) is not None or "(*)" in t or "(&)" in t:
            refs += 1
        elif not (SCALAR_TYPE.match(t.strip()) or strip_const(t) in reader.enums):
            return False
    return refs == 1


IDENTIFIER = re.compile(r"[A-Za-z_]\w*")


def class_tokens(type_text):
    return set(IDENTIFIER.findall(type_text)) - {"const", "volatile", "std", "unsigned", "signed", "struct", "class"}


# A field that views memory held elsewhere (text, numbers): an object with one may refer into
# anything, so no type is unrelated to it.
VIEW_FIELD = re.compile(r"\b(char|signed char|unsigned char|float|double|int|void|std::u?int\w*|u?int\w*_t|[A-Z])\s*"
                        r"(const\s*)?\*|string_view|\bspan<")
# Classes whose raw buffer is their own (allocated and freed by them), not a view.
OWNING = {"BtStrRep", "BtArray", "BtDArray"}


def reach(reader, name):
    """The field types that an object of class `name` holds, through members, elements, bases
    and pointers, and the classes met on the way; an object of a class derived from a
    polymorphic one may stand where that one is named, so its fields count too."""
    seen, types, todo = set(), [], [name]
    while todo:
        c = todo.pop()
        if c in seen:
            continue
        seen.add(c)
        todo += list(reader.bases.get(c, ()))
        if c in reader.polymorphic:
            todo += [d for d, bases in reader.bases.items() if c in bases]
        for t in reader.field_types.get(c, ()):
            types.append(t if c not in OWNING else VIEW_FIELD.sub("", t))
            todo += [k for k in class_tokens(t) if k in reader.known]
    return seen, types


def all_bases(reader, name):
    out, todo = set(), [name]
    while todo:
        c = todo.pop()
        if c not in out:
            out.add(c)
            todo += list(reader.bases.get(c, ()))
    return out


def object_type(t):
    """What a reference or pointer parameter refers to, without const and the last indirection."""
    t = unpacked(t)
    t = t[:-2] if t.endswith("&&") else t[:-1] if t.endswith("&") else t
    t = re.sub(r"\*\s*(const)?\s*$", "", t.strip())
    return strip_const(re.sub(r"\*\s*const\b", "*", t))


def unrelated_types_hold(reader, f):
    """The "unrelated types" reason, checked: each reference or pointer (and the object, for a
    member) refers to a class-typed object, no two of the same type, and none of them can lie
    in another: no class holds, through members, elements, bases or pointers, a field of the
    other's type, its class or one of its bases. Other parameters are plain numbers, flags
    or enumerators by value, or function pointers."""
    if f.variadic or f.kind == "CXXConstructorDecl":
        return False
    objects = []
    if f.owner and not f.static:
        objects.append(f.owner.split("::")[-1])
    for t in f.types:
        if "(*)" in t or "(&)" in t:
            continue
        if indirection(t) is None:
            if not (SCALAR_TYPE.match(t.strip()) or strip_const(t) in reader.enums):
                return False
            continue
        target = object_type(t)
        if target.endswith("*") or not (class_tokens(target) & reader.known):
            return False  # a pointer to pointer, a number or a text may lie in anything
        objects.append(target)
    if len(objects) < 2:
        return False
    for i, a in enumerate(objects):
        for b in objects[i + 1:]:
            if a == b:
                return False
            for x, y in ((a, b), (b, a)):
                classes, types = set(), []
                for k in class_tokens(x) & reader.known:
                    c, t = reach(reader, k)
                    classes |= c
                    types += t
                if any(VIEW_FIELD.search(t) for t in types):
                    return False
                types += [x] if "<" in x else []
                y_classes = set()
                for k in class_tokens(y) & reader.known:
                    y_classes |= all_bases(reader, k)
                if "<" in y:
                    # The same template with the same arguments, a class derived from it, or
                    # a field whose arguments are a template's own parameters (any type).
                    outer, args = y.split("<", 1)
                    forms = [d + "<" + args for d in reader.known if outer.split("::")[-1] in all_bases(reader, d)]
                    if any(y in t or any(f in t for f in forms) for t in types):
                        return False
                    if any(outer + "<" in t and re.search(r"<\s*(const\s+)?[A-Z]\b", t) for t in types):
                        return False
                elif classes & y_classes:
                    return False
    return True


def check_function_value(value):
    m = ROW_VALUE.match(value)
    if m:
        if not row_exists(m.group(1), m.group(2), m.group(3)):
            return "names a test row that does not exist: %s" % value
        return None
    if value not in REASONS:
        return "is neither a test row nor one of the reasons: %s" % value
    return None


# "none", or "derived: FIELDS (WHAT); cost: O(...) per call (HOW)" giving what the check of the
# derived fields costs a call.
FIELDS_VALUE = re.compile(r"^(none|derived: .+; cost: O\([^)]+\) per call\b[^;]*)$")
# "none: REASON", or "kept: FIELDS (WHAT, built from WHAT); cost: O(...) per call[, ...]; test
# FILE: SUITE.TEST" giving what the check of the kept state costs a call and naming the test
# whose table of changes probes it.
KEPT_VALUE = re.compile(r"^(?:none: (?P<reason>.+)|kept: (?P<what>.+); cost: (?P<cost>O\([^)]+\) per [^;]+); "
                        r"test (?P<file>\S+): (?P<test>\S+\.\S+))$")


def kept_entries(reader):
    """Name -> (folder, file, what) of every class with fields not public (or mutable) and
    every variable that is not const."""
    out = {name: (c[0], c[1], ", ".join(c[2])) for name, c in reader.kept.items()}
    for name, (folder, file, t) in reader.variables.items():
        out[name] = (folder, file, "variable of type " + t)
    return out


def check_kept(reader):
    failures = []
    entries = kept_entries(reader)
    table, problems = read_table(KEPT_TABLE)
    failures += problems
    for name in sorted(entries):
        if name not in table:
            failures.append("no line for %s in kept_state_table.txt (%s)" % (name, entries[name][2]))
            continue
        value, number = table[name]
        m = KEPT_VALUE.match(value)
        if not m:
            failures.append("kept_state_table.txt:%d: %s: neither \"none: REASON\" nor \"kept: ...; cost: O(...) "
                            "per call; test FILE: SUITE.TEST\"" % (number, name))
        elif m.group("reason") is not None and m.group("reason") not in KEPT_REASONS:
            failures.append("kept_state_table.txt:%d: %s: \"%s\" is not one of the reasons" % (number, name,
                                                                                              m.group("reason")))
        elif m.group("file") is not None and not row_exists("test", m.group("file"), m.group("test")):
            failures.append("kept_state_table.txt:%d: %s names a test that does not exist: %s: %s"
                            % (number, name, m.group("file"), m.group("test")))
    for name in sorted(set(table) - set(entries)):
        failures.append("kept_state_table.txt:%d: %s keeps no state of its own in the headers" % (table[name][1], name))
    return failures, len(entries), sum(1 for n in entries if n in table and table[n][0].startswith("kept: "))


def check_ownership():
    """Every line of the animated model's ownership table has its five fields and names tests
    that exist."""
    failures = []
    count = 0
    with open(OWNERSHIP_TABLE, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            count += 1
            fields = [x.strip() for x in line.split(" | ")]
            m = re.match(r"test (\S+): (.+)$", fields[-1]) if len(fields) == 5 else None
            if not m or not all(fields):
                failures.append("ownership_table.txt:%d: not \"OBJECT | OWNER | ENDS IT | OTHERS SEE | "
                                "test FILE: SUITE.TEST\"" % number)
                continue
            for name in m.group(2).split(", "):
                if not row_exists("test", m.group(1), name.strip()):
                    failures.append("ownership_table.txt:%d names a test that does not exist: %s: %s"
                                    % (number, m.group(1), name.strip()))
    if count == 0:
        failures.append("ownership_table.txt holds no line")
    return failures


def check(reader):
    failures = check_ownership()
    functions = listed_functions(reader)
    table, problems = read_table(FUNCTION_TABLE)
    failures += problems
    for key in sorted(functions):
        if key not in table:
            f = functions[key]
            failures.append("no line for %s  (%s:%s)" % (key, os.path.relpath(os.path.join(ROOT, f.file), ROOT), f.line))
        else:
            bad = check_function_value(table[key][0])
            if not bad and table[key][0] == "stream" and not stream_reason_holds(reader, functions[key]):
                bad = "is given the reason \"stream\", which does not hold for its parameters or class"
            if not bad and table[key][0] == "one reference" and not one_reference_holds(reader, functions[key]):
                bad = "is given the reason \"one reference\", which does not hold for its parameters"
            if not bad and table[key][0] == "unrelated types" and not unrelated_types_hold(reader, functions[key]):
                bad = "is given the reason \"unrelated types\", which does not hold for its parameters"
            if not bad and table[key][0] == "constructor" and functions[key].kind != "CXXConstructorDecl":
                bad = "is given the reason \"constructor\" but is no constructor"
            if bad:
                failures.append("own_memory_table.txt:%d: %s %s" % (table[key][1], key, bad))
    for key in sorted(set(table) - set(functions)):
        failures.append("own_memory_table.txt:%d: %s is not a listed function" % (table[key][1], key))
    fields, problems = read_table(FIELDS_TABLE)
    failures += problems
    for name in sorted(reader.classes):
        if name not in fields:
            failures.append("no line for the class %s (public fields: %s)" % (name, ", ".join(reader.classes[name][2])))
        elif not FIELDS_VALUE.match(fields[name][0]):
            failures.append("public_fields_table.txt:%d: %s: neither \"none\" nor \"derived: ...; cost: O(...) per call ...\"" % (fields[name][1], name))
    for name in sorted(set(fields) - set(reader.classes)):
        failures.append("public_fields_table.txt:%d: %s has no public fields in the headers" % (fields[name][1], name))
    kept_failures, kept_count, keeping = check_kept(reader)
    failures += kept_failures
    for line in failures:
        print(line)
    if failures:
        print("own_memory_inventory: %d problem(s)" % len(failures))
        return 1
    print("own_memory_inventory: %d functions, %d classes with public fields and %d classes and variables "
          "with state of their own (%d keeping derived state), each with its line"
          % (len(functions), len(reader.classes), kept_count, keeping))
    return 0


def main():
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early ends the listing
    args = sys.argv[1:]
    if len(args) > 1 or (args and args[0] not in ("--check", "--fields", "--draft", "--kept")):
        sys.stderr.write(__doc__)
        return 2
    reader = read_headers()
    if args == ["--check"]:
        return check(reader)
    if args == ["--fields"]:
        for name in sorted(reader.classes):
            folder, _, publics, others = reader.classes[name]
            print("%s\t%s\tpublic: %s\tother: %s" % (folder, name, ", ".join(publics), ", ".join(others)))
        return 0
    if args == ["--kept"]:
        entries = kept_entries(reader)
        for name in sorted(entries, key=lambda n: (entries[n][0], n)):
            print("%s\t%s\t%s" % (entries[name][0], name, entries[name][2]))
        return 0
    functions = listed_functions(reader)
    if args == ["--draft"]:
        table, _ = read_table(FUNCTION_TABLE)
        order = {name: i for i, name in enumerate(check_definitions.LIBRARIES)}
        folder = None
        for key in sorted(functions, key=lambda k: (order.get(functions[k].folder, len(order)), k)):
            if functions[key].folder != folder:
                folder = functions[key].folder
                print("\n# %s" % folder)
            if key in table:
                print("%s | %s" % (key, table[key][0]))
            else:
                print("%s | ?" % key)
        return 0
    for key in sorted(functions, key=lambda k: (functions[k].folder, k)):
        print("%s\t%s" % (functions[key].folder, key))
    return 0


if __name__ == "__main__":
    sys.exit(main())
