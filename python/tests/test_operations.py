"""The module answers a seeded sequence of operations exactly as the library does in C++.

Each sequence is written in the driver's text form, run by the C++ driver, and run again here on
the module's objects; the answers must be equal line by line, exceptions included.
"""
import random

import numpy as np
import pytest

import modifier_common as mc

FAR = 0x10000


def random_index(rng):
    """Vertices 0 to 15 carry almost every operation; far indices and None turn up now and then."""
    roll = rng.random()
    if roll < 0.04:
        return None
    if roll < 0.07:
        return FAR + rng.randrange(4)
    return rng.randrange(16)


def random_operations(seed, count):
    rng = random.Random(seed)
    kinds = (["record"] * 8 + ["vertex"] * 6 + ["vertices"] * 3 + ["clean"] +
             ["edge_record"] * 2 + ["edge_merge", "edge"] * 2 + ["edge_clean"] +
             ["iv_add", "iv_query", "ie_add", "ie_query", "ie_involves", "fe_add", "fe_query",
              "fe_involves", "fe_filter", "ft_add", "ft_query", "ft_involves", "ft_filter",
              "ff_add", "ff_query", "ff_filter", "oriented", "combine", "merge_add", "merge"])
    operations = []
    for _ in range(count):
        kind = rng.choice(kinds)
        if kind in ("record", "edge_merge", "merge_add", "merge"):
            arguments = [random_index(rng)] + [random_index(rng) for _ in range(rng.randint(0, 3))]
        elif kind == "vertices":
            arguments = [random_index(rng) for _ in range(rng.randint(0, 6))]
        elif kind in ("clean", "edge_clean"):
            arguments = []
        elif kind == "combine":
            arguments = [rng.randrange(8), rng.randrange(8)]
        elif kind in ("edge_record", "ie_add", "ie_query", "fe_add", "fe_query", "oriented"):
            arguments = [random_index(rng), random_index(rng)]
        elif kind in ("ft_add", "ft_query"):
            arguments = [random_index(rng) for _ in range(3)]
        elif kind in ("ff_add", "ff_query"):
            arguments = [random_index(rng) for _ in range(rng.randint(0, 5))]
        else:
            arguments = [random_index(rng)]
        operations.append((kind, arguments))
    return operations


def as_text(operations):
    return "".join(" ".join([kind] + ["x" if a is None else str(a) for a in arguments]) + "\n"
                   for kind, arguments in operations)


def show(value):
    return "None" if value is None else str(value)


def show_list(values):
    return "[" + ", ".join(show(v) for v in values) + "]"


class Objects:
    """The module's objects of one sequence, and how each operation is asked of them."""

    def __init__(self, rng):
        self.rng = rng
        self.vertices = mc.VerticesModifier()
        self.edges = mc.EdgesModifier()
        self.immuable_vertices = mc.ImmuableVertices()
        self.immuable_edges = mc.ImmuableEdges()
        self.forbidden_edges = mc.ForbiddenEdges()
        self.forbidden_triangles = mc.ForbiddenTriangles()
        self.forbidden_facets = mc.ForbiddenFacets()
        self.merges = []

    def resolve_buffer(self, indices):
        # Each way of resolving a buffer in turn: a new array, in place in int64 and in uint32.
        buffer = np.array([-1 if i is None else i for i in indices], dtype=np.int64)
        mode = self.rng.randrange(3)
        if mode == 0:
            result = self.vertices.updated_vertices(buffer)
            assert result.dtype == np.int64 and result.shape == buffer.shape
        elif mode == 1:
            result = buffer
            assert self.vertices.updated_vertices(result, in_place=True) is None
        else:
            result = buffer.astype(np.uint32)
            self.vertices.updated_vertices(result, in_place=True)
            result = np.where(result == mc.NO_INDEX, -1, result.astype(np.int64))
        return "[" + ", ".join(str(int(v)) for v in result) + "]"

    def run(self, kind, a):
        v = self.vertices
        if kind == "record":
            v.set_updated_vertex(a[0], a[1:])
            return "ok"
        if kind == "vertex":
            return show(v.updated_vertex(a[0]))
        if kind == "vertices":
            return self.resolve_buffer(a)
        if kind == "clean":
            v.clean()
            return str(v.clean_stamp)
        if kind == "edge_record":
            self.edges.set_updated_edge(mc.Mapping(a[0], a[1]))
            return "ok"
        if kind == "edge_merge":
            self.edges.set_updated_edge(a[0], a[1:])
            return "ok"
        if kind == "edge":
            return show_list(self.edges.updated_edge(a[0]))
        if kind == "edge_clean":
            self.edges.clean()
            return "ok"
        lists = {"iv": self.immuable_vertices, "ie": self.immuable_edges,
                 "fe": self.forbidden_edges, "ft": self.forbidden_triangles,
                 "ff": self.forbidden_facets}
        prefix, _, action = kind.partition("_")
        if prefix in lists:
            target = lists[prefix]
            entry = a[0] if prefix == "iv" else a
            if action == "add":
                target.add(entry)
                return "ok"
            if action == "query":
                query = target.is_immuable if prefix in ("iv", "ie") else target.is_forbidden
                return show(query(entry, v))
            if action == "involves":
                return show(target.involves(a[0], v))
            target.filter(a[0], v)
            return "ok"
        if kind == "oriented":
            return mc.OrientedEdgeVertices(a[0], a[1]).updated(v).string()
        if kind == "combine":
            kind_type = mc.ALLOWED_COLLAPSE_EDGE_VERTEX
            return str(int(mc.combined_allowed(kind_type(a[0]), kind_type(a[1]))))
        if kind == "merge_add":
            self.merges.append(mc.MultiMapping(a[0], a[1:]))
            return "ok"
        if kind == "merge":
            mc.update_vertex_mappings(self.merges, mc.MultiMapping(a[0], a[1:]))
            return "".join(f"({show(m.new_index)}, {show_list(m.old_indices)})" for m in self.merges)
        raise AssertionError(kind)


def run_module(operations, seed):
    objects = Objects(random.Random(seed))
    answers = []
    for kind, arguments in operations:
        try:
            answers.append(objects.run(kind, arguments))
        except mc.RemovedVertexError:
            answers.append("removed")
        except ValueError:
            answers.append("invalid")
        except mc.RecordCycleError:
            answers.append("cycle")
    return answers


@pytest.mark.parametrize("seed", range(8))
def test_seeded_sequence_matches_the_library(driver, seed):
    operations = random_operations(seed, 1500)
    expected = driver(text=as_text(operations))
    answers = run_module(operations, seed)
    assert len(answers) == len(expected)
    for number, (operation, answer, wanted) in enumerate(zip(operations, answers, expected)):
        assert answer == wanted, f"operation {number}: {operation}"


def test_sequences_reach_every_kind_of_answer(driver):
    # A sequence that never meets a removed vertex or a cycle would compare little.
    answers = driver(text=as_text(random_operations(0, 1500)))
    for kind in ("removed", "invalid", "cycle", "True", "None"):
        assert kind in answers
