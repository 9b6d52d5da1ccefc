"""The type stubs name what the module has: every public function, class, method and attribute,
with the module's parameter names."""

import ast
import inspect
import re
from pathlib import Path

import tarvik

STUB = ast.parse((Path(tarvik.__file__).parent / "__init__.pyi").read_text())


def stub_items():
    functions, classes = {}, {}
    for node in STUB.body:
        if isinstance(node, ast.FunctionDef):
            functions[node.name] = node
        elif isinstance(node, ast.ClassDef):
            members = {}
            for item in node.body:
                if isinstance(item, ast.FunctionDef):
                    members[item.name] = item
                elif isinstance(item, ast.AnnAssign):
                    members[item.target.id] = None
            classes[node.name] = members
    return functions, classes


def stub_parameters(fn):
    a = fn.args
    return [p.arg for p in a.posonlyargs + a.args + a.kwonlyargs if p.arg != "self"]


def runtime_parameters(obj):
    """Parameter names of a function of the module: from its signature, or the first line of a
    pybind11 docstring ("name(a: int, *, b: str = ...) -> ...")."""
    try:
        return [p for p in inspect.signature(obj).parameters if p != "self"]
    except (TypeError, ValueError):
        head = obj.__doc__.splitlines()[0]
        inside = head[head.index("(") + 1:head.rindex(")")]
        inside = re.sub(r"\(.*?\)", "", inside)  # defaults such as (1.0, 1.0, 1.0)
        names = [p.split(":")[0].strip() for p in inside.split(",")]
        return [n for n in names if n not in ("self", "*", "") and not n.startswith("*")]


def public(cls):
    return {n for n in dir(cls) if not n.startswith("_")}


def test_stubs_name_every_public_item_with_its_parameters():
    functions, classes = stub_items()
    for name in tarvik.__all__:
        item = getattr(tarvik, name)
        if inspect.isclass(item):
            assert name in classes, name
            assert public(item) == {n for n in classes[name] if not n.startswith("_")}, name
            for member, node in classes[name].items():
                if node is not None and member != "__init__" and not member.startswith("__"):
                    assert stub_parameters(node) == runtime_parameters(getattr(item, member)), (
                        name, member)
            assert stub_parameters(classes[name]["__init__"]) == runtime_parameters(
                item.__init__), name
        elif callable(item):
            assert stub_parameters(functions[name]) == runtime_parameters(item), name
        else:
            assert any(isinstance(n, ast.AnnAssign) and n.target.id == name for n in STUB.body)
