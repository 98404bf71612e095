"""The type stubs name what the module has: every public name, and every public member of its
classes, in both."""
import ast
import pathlib

import modifier_common as mc

STUB = pathlib.Path(__file__).resolve().parents[1] / "modifier_common.pyi"
HELPERS = {"Index", "IndexArray", "Groups"}  # aliases of the stub alone


def stub_names():
    tree = ast.parse(STUB.read_text())
    names, members = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.ClassDef, ast.FunctionDef)):
            names.add(node.name)
        elif isinstance(node, (ast.Assign, ast.AnnAssign)):
            for target in node.targets if isinstance(node, ast.Assign) else [node.target]:
                names.add(target.id)
        if isinstance(node, ast.ClassDef):
            members[node.name] = {
                item.name if isinstance(item, ast.FunctionDef) else
                (item.target.id if isinstance(item, ast.AnnAssign) else item.targets[0].id)
                for item in node.body
                if isinstance(item, (ast.FunctionDef, ast.AnnAssign, ast.Assign))}
    return names - HELPERS, members


def public(names):
    return {name for name in names if not name.startswith("_")}


def test_stub_and_module_name_the_same_things():
    names, members = stub_names()
    assert public(names) == public(dir(mc))
    for name, stubbed in members.items():
        cls = getattr(mc, name)
        own = public(vars(cls)) - {"name", "value"}  # what pybind11 adds to every enumeration
        if issubclass(cls, BaseException):
            continue
        assert public(stubbed) == own, name
