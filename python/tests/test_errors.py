"""Bad inputs raise the stated Python exceptions, name the argument and position, and change
nothing; the library's own exceptions arrive as Python ones."""
import numpy as np
import pytest

import modifier_common as mc


def removed_vertex_table():
    """A table in which vertex 5 was removed and 3 merged into 7."""
    table = mc.VerticesModifier()
    table.set_updated_vertex(None, [5])
    table.set_updated_vertex(7, [3])
    return table


def read_only(array):
    array.flags.writeable = False
    return array


CASES = [
    # name, call, exception, words the message must hold
    ("negative index", lambda t: t.updated_vertex(-1), ValueError, "vertex = -1"),
    ("index beyond 32 bits", lambda t: t.updated_vertex(2**32), ValueError, "vertex"),
    ("string index", lambda t: t.updated_vertex("3"), TypeError, "vertex must be an int"),
    ("bool index", lambda t: t.updated_vertex(True), TypeError, "bool"),
    ("float index", lambda t: t.updated_vertex(3.0), TypeError, "float"),
    ("array value below -1", lambda t: t.updated_vertices(np.array([0, -2])), ValueError,
     "vertices[1] = -2"),
    ("array value beyond 32 bits", lambda t: t.updated_vertices(np.array([[0, 1], [2, 2**33]])),
     ValueError, "vertices[1, 1]"),
    ("fractional array value", lambda t: t.updated_vertices(np.array([1.0, 0.5])), ValueError,
     "vertices[1]"),
    ("nan in array", lambda t: t.updated_vertices(np.array([np.nan])), ValueError, "vertices[0]"),
    ("string array", lambda t: t.updated_vertices(np.array(["a"])), TypeError, "integers"),
    ("bool array", lambda t: t.updated_vertices(np.array([True])), TypeError, "integers"),
    ("in place on int16", lambda t: t.updated_vertices(np.zeros(2, np.int16), in_place=True),
     TypeError, "int32, int64 or uint32"),
    ("in place on a list", lambda t: t.updated_vertices([1, 2], in_place=True), TypeError,
     "numpy array"),
    ("in place, read-only", lambda t: t.updated_vertices(read_only(np.zeros(2, np.int64)),
                                                        in_place=True), ValueError, "writable"),
    ("in place, not contiguous", lambda t: t.updated_vertices(np.zeros(4, np.int64)[::2],
                                                             in_place=True),
     ValueError, "contiguous"),
    ("self-record", lambda t: t.set_updated_vertex(7, [3, 7]), ValueError, ""),
    ("old index not an int", lambda t: t.set_updated_vertex(7, [3, "x"]), TypeError,
     "old_indices[1]"),
    ("edge of three", lambda t: mc.ImmuableEdges().add((1, 2, 3)), ValueError, "2 indices"),
    ("triangle array of two columns", lambda t: mc.ForbiddenTriangles().extend([[1, 2]]),
     ValueError, "(n, 3)"),
    ("removed vertex in a query", lambda t: _forbidden_edge(0, 1).is_forbidden((5, 1), t),
     mc.RemovedVertexError, ""),
    ("removed vertex in a stored entry", lambda t: _forbidden_edge(5, 1).is_forbidden((0, 1), t),
     mc.RemovedVertexError, ""),
    ("removed vertex of an oriented edge", lambda t: mc.OrientedEdgeVertices(1, 5).updated(t),
     mc.RemovedVertexError, ""),
    ("permissions of two kinds", lambda t: mc.combined_allowed(
        mc.ALLOWED_COLLAPSE_EDGE_EDGE.BOTH, mc.ALLOWED_COLLAPSE_EDGE_VERTEX.BOTH), TypeError, ""),
]


def _forbidden_edge(a, b):
    edges = mc.ForbiddenEdges()
    edges.add((a, b))
    return edges


@pytest.mark.parametrize("name, call, exception, words", CASES, ids=[c[0] for c in CASES])
def test_bad_input_raises(name, call, exception, words):
    table = removed_vertex_table()
    with pytest.raises(exception) as raised:
        call(table)
    assert words in str(raised.value)
    # Nothing was recorded or resolved differently on the way.
    assert table.updated_vertex(3) == 7 and table.updated_vertex(5) is None
    assert table.updated_vertex(1) == 1


def test_exception_kinds_are_python_families():
    assert issubclass(mc.RemovedVertexError, LookupError)
    assert issubclass(mc.RecordCycleError, RuntimeError)


@pytest.mark.parametrize("dtype", [np.int64, np.int32, np.uint32])
def test_cycle_of_records_raises_on_the_walk(dtype):
    table = mc.VerticesModifier()
    table.set_updated_vertex(7, [3])
    table.set_updated_vertex(3, [7])
    table.set_updated_vertex(4, [9])
    with pytest.raises(mc.RecordCycleError):
        table.updated_vertex(3)
    buffer = np.array([9, 3, 9], dtype=dtype)
    with pytest.raises(mc.RecordCycleError):
        table.updated_vertices(buffer, in_place=True)
    # As in C++: the indices before the failing walk are resolved, it and the ones after are not.
    assert buffer.tolist() == [4, 3, 9]


def test_removed_vertex_reads_as_none_and_minus_one():
    table = removed_vertex_table()
    assert table.updated_vertex(5) is None
    assert table.updated_vertex(None) is None  # NO_INDEX was never recorded: itself
    assert table.updated_vertex(np.uint32(3)) == 7
    assert table.updated_vertices([[3, 5], [-1, 4]]).tolist() == [[7, -1], [-1, 4]]
    raw = np.array([3, 5, mc.NO_INDEX], dtype=np.uint32)
    table.updated_vertices(raw, in_place=True)
    assert raw.tolist() == [7, mc.NO_INDEX, mc.NO_INDEX]


def test_an_edge_replaced_by_one_or_by_many():
    table = mc.EdgesModifier()
    table.set_updated_edge(8, np.int64(7))      # one edge, as numpy hands it out
    table.set_updated_edge(9, np.array([7]))    # a list of edges
    assert table.updated_edge(7) == [8, 9]
