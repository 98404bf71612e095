"""A thousand calls leave reference counts, Python objects and the process's memory where they
were: no call, successful or failing, keeps what it was given or what it made."""
import numpy as np
import pytest

import modifier_common as mc
from leak_check import assert_calls_keep_nothing

BIG = np.arange(20000, dtype=np.int64)  # a leaked copy of it per call would be 160 MB


def table():
    t = mc.VerticesModifier()
    for v in range(0, 20000, 2):
        t.set_updated_vertex(v + 1, [v])
    t.set_updated_vertex(None, [25000])
    return t


TABLE = table()
EDGES = mc.EdgesModifier()
EDGES.set_updated_edge(3, [1, 2])
LIST = mc.ForbiddenEdges()
LIST.extend(np.stack([BIG[:-1], BIG[1:]], axis=1)[:2000])


def raises(call, exception):
    try:
        call()
    except exception:
        return
    raise AssertionError("no exception")


CALLS_TABLE = [
    ("resolve into a new array", lambda: TABLE.updated_vertices(BIG)),
    ("resolve in place", lambda: TABLE.updated_vertices(BIG.copy(), in_place=True)),
    ("resolve one", lambda: TABLE.updated_vertex(4)),
    ("record again", lambda: TABLE.set_updated_vertex(30001, [30000])),
    ("edge answer", lambda: EDGES.updated_edge(1)),
    ("constraint query", lambda: LIST.is_forbidden((10, 11), TABLE)),
    ("list filled from an array", lambda: mc.ImmuableVertices().extend(BIG)),
    ("merges folded", lambda: mc.update_vertex_mappings(
        [mc.MultiMapping(1, [2]), mc.MultiMapping(3, [4])], mc.MultiMapping(9, [1, 3]))),
    ("bad array value", lambda: raises(lambda: TABLE.updated_vertices(np.append(BIG, -5)),
                                       ValueError)),
    ("removed vertex met", lambda: raises(lambda: LIST.is_forbidden((25000, 6), TABLE),
                                          mc.RemovedVertexError)),
    ("self-record", lambda: raises(lambda: TABLE.set_updated_vertex(7, [7]), ValueError)),
]


@pytest.mark.parametrize("name, call", CALLS_TABLE, ids=[c[0] for c in CALLS_TABLE])
def test_thousand_calls_keep_nothing(name, call):
    assert_calls_keep_nothing(call, [BIG, TABLE, LIST])
