#!/usr/bin/env python3
"""What a host built against installed headers binds to a library.

Reads clang's JSON dump of a translation unit (clang++ -Xclang
-ast-dump=json) on standard input and prints one line per function or
variable that a header below PREFIX declares and a host may call or take the
address of, so that one of the libraries it links must define it:

    function|variable <mangled name> <header>:<line> <qualified name>

Left out are what the host's own compiler makes of a header (inline,
constexpr, defaulted or deleted functions, definitions in the class body,
templates), pure virtual functions, and what a host cannot reach: private
members and names of unnamed namespaces or with internal linkage.

usage: HeaderSymbols.py PREFIX < dump.json
"""

import json
import os
import sys

FUNCTIONS = {"FunctionDecl", "CXXMethodDecl", "CXXConstructorDecl", "CXXDestructorDecl", "CXXConversionDecl"}


class Locations:
    """The dump names a location's file and line only where they change from
    the location printed before, so they are followed in print order."""

    def __init__(self):
        self.file = ""
        self.line = 0

    def follow(self, value):
        if isinstance(value, dict):
            for key, item in value.items():
                if key == "includedFrom":
                    continue
                if key == "file" and isinstance(item, str):
                    self.file = item
                elif key == "line" and isinstance(item, int):
                    self.line = item
                else:
                    self.follow(item)
        elif isinstance(value, list):
            for item in value:
                self.follow(item)


def defines_body(node):
    return any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))


def reachable(node, access, in_record):
    if access == "private" or node.get("isImplicit") or node.get("inline") or node.get("constexpr"):
        return False
    if node["kind"] in FUNCTIONS:
        if node.get("storageClass") == "static" and not in_record:
            return False
        return not (node.get("explicitlyDeleted") or node.get("explicitlyDefaulted") or node.get("pure")
                    or defines_body(node))
    # A variable a library defines: declared here, not initialised here.
    if "init" in node:
        return False
    return in_record or node.get("storageClass") == "extern"


def main():
    prefix = os.path.realpath(sys.argv[1]) + os.sep
    dump = json.load(sys.stdin)
    where = Locations()
    found = {}
    defined = set()

    def visit(node, scope, access, in_record):
        kind = node.get("kind", "")
        # The dump prints a node's location first, then its range, then
        # the rest.
        where.follow(node.get("loc"))
        path = os.path.realpath(where.file) if where.file else ""
        line = where.line
        for key, item in node.items():
            if key not in ("loc", "inner"):
                where.follow(item)
        name = node.get("name", "")
        if kind in FUNCTIONS | {"VarDecl"} and "mangledName" in node:
            mangled = node["mangledName"]
            if defines_body(node) or node.get("inline") or "init" in node:
                # Defined where it is declared, or later in a header (an
                # inline member defined outside its class).
                defined.add(mangled)
            elif path.startswith(prefix) and reachable(node, access, in_record):
                what = "variable" if kind == "VarDecl" else "function"
                qualified = "::".join(scope + [name])
                found.setdefault(mangled, f"{what} {mangled} {path[len(prefix):]}:{line} {qualified}")
        children = node.get("inner", [])
        descend = kind in ("TranslationUnitDecl", "LinkageSpecDecl") or kind == "NamespaceDecl" and name or (
            kind == "CXXRecordDecl" and node.get("completeDefinition") and not node.get("isImplicit"))
        if not descend:
            # Bodies, parameters, templates, unnamed namespaces: nothing a
            # library defines for the host.
            where.follow(children)
            return
        inner_scope = scope + [name] if name and kind != "LinkageSpecDecl" else scope
        inner_access = access
        if kind == "CXXRecordDecl" and access != "private":
            inner_access = "private" if node.get("tagUsed") == "class" else "public"
        for child in children:
            if child.get("kind") == "AccessSpecDecl":
                where.follow(child)
                if access != "private":
                    inner_access = child.get("access", inner_access)
                continue
            visit(child, inner_scope, inner_access, kind == "CXXRecordDecl")

    visit(dump, [], "public", False)
    for mangled, line in sorted(found.items(), key=lambda item: item[1]):
        if mangled not in defined:
            print(line)


if __name__ == "__main__":
    main()
