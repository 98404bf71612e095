"""`simplify` from Python: the same answers as the engine called from C++, every kind of bad input
refused with the argument and position named, callbacks and Ctrl-C stopping it cleanly."""
import _thread

import numpy as np
import pytest

import modifier_common as mc
from leak_check import assert_calls_keep_nothing

if not hasattr(mc, "simplify"):
    pytest.skip("the module was built without the simplification engine", allow_module_level=True)


def wavy_grid(n):
    """An n by n grid of vertices over a few ripples, two triangles a cell."""
    x, y = np.meshgrid(np.linspace(0, 1, n), np.linspace(0, 1, n), indexing="ij")
    vertices = np.stack([x, y, 0.1 * np.sin(7 * x) * np.cos(5 * y)], axis=-1).reshape(-1, 3)
    at = np.arange(n * n).reshape(n, n)
    a, b, c, d = at[:-1, :-1], at[1:, :-1], at[1:, 1:], at[:-1, 1:]
    faces = np.concatenate([np.stack([a, b, c], -1).reshape(-1, 3), np.stack([a, c, d], -1).reshape(-1, 3)])
    return vertices, faces


VERTICES, FACES = wavy_grid(40)


@pytest.mark.parametrize("target, value, placement", [
    ("ratio", 0.2, "quadric"), ("vertex_count", 333, "quadric"), ("triangle_count", 500, "quadric"),
    ("ratio", 0.2, "volume")])
def test_answers_equal_the_engine_called_from_cpp(driver, tmp_path, target, value, placement):
    path = tmp_path / "mesh.txt"
    with open(path, "w") as out:
        out.write(f"{len(VERTICES)} {len(FACES)}\n")
        np.savetxt(out, VERTICES, fmt="%.17g")
        np.savetxt(out, FACES, fmt="%d")
    lines = driver("simplify", str(path), target, str(value), placement)
    counts = [int(w) for w in lines[0].split()]
    expected_map = np.array([int(w) for w in lines[1:]])

    vertices, faces, vertex_map = mc.simplify(VERTICES, FACES, placement=placement, **{target: value})
    assert [len(vertices), len(faces)] == counts
    assert vertex_map.dtype == np.int64 and np.array_equal(vertex_map, expected_map)
    assert faces.dtype == np.int64 and faces.shape[1] == 3 and vertices.dtype == np.float64


def test_groups_invert_the_map_and_landmarks_stay():
    landmarks = np.array([0, 39, 800, 1599])
    vertices, _, vertex_map, (offsets, members) = mc.simplify(
        VERTICES, FACES, ratio=0.1, immutable_vertices=landmarks, groups=True)
    assert len(offsets) == len(vertices) + 1 and offsets[-1] == len(members)
    for j in range(len(vertices)):
        assert np.all(vertex_map[members[offsets[j]:offsets[j + 1]]] == j)
    assert np.count_nonzero(vertex_map >= 0) == len(members)
    assert np.array_equal(vertices[vertex_map[landmarks]], VERTICES[landmarks])


@pytest.mark.parametrize("vertex_dtype, face_dtype", [
    (np.int32, np.int64), (np.float16, np.int64), (np.float64, np.uint8), (np.float64, np.int16),
    (np.float64, np.float64), (np.float64, np.uint32)])
def test_dtypes_that_convert_without_loss_give_the_same_answer(vertex_dtype, face_dtype):
    vertices, faces = wavy_grid(12)
    vertices = (vertices * 8).astype(vertex_dtype)
    expected = mc.simplify(vertices.astype(np.float64), faces, ratio=0.3)
    answer = mc.simplify(vertices, faces.astype(face_dtype), ratio=0.3)
    for got, wanted in zip(answer, expected):
        assert np.array_equal(got, wanted)


def test_float32_stays_float32():
    vertices, faces, _ = mc.simplify(VERTICES.astype(np.float32), FACES, ratio=0.2)
    assert vertices.dtype == np.float32


def with_value(array, at, value):
    array = array.copy()
    array[at] = value
    return array


BAD = [
    # name, arguments, exception, words the message must hold
    ("complex vertices", dict(vertices=VERTICES.astype(complex)), TypeError, "vertices"),
    ("string vertices", dict(vertices=VERTICES.astype(str)), TypeError, "vertices"),
    ("bool vertices", dict(vertices=VERTICES > 0), TypeError, "vertices"),
    ("long double vertices", dict(vertices=VERTICES.astype(np.longdouble)), TypeError, "without loss"),
    ("vertices of two columns", dict(vertices=VERTICES[:, :2]), ValueError, "(n, 3)"),
    ("flat vertices", dict(vertices=VERTICES.ravel()), ValueError, "(n, 3)"),
    ("nan coordinate", dict(vertices=with_value(VERTICES, (2, 1), np.nan)), ValueError,
     "vertices[2, 1] = nan is not finite"),
    ("infinite coordinate", dict(vertices=with_value(VERTICES, (7, 0), -np.inf)), ValueError,
     "vertices[7, 0]"),
    ("int64 beyond float64", dict(vertices=with_value(VERTICES.astype(np.int64), (3, 2), 2**60)),
     ValueError, "vertices[3, 2]"),
    ("fractional corner", dict(faces=with_value(FACES.astype(float), (4, 1), 0.5)), ValueError,
     "faces[4, 1]"),
    ("corner out of range", dict(faces=with_value(FACES, (1, 2), 1600)), ValueError,
     "faces[1, 2] = 1600 is not a vertex of the 1600 given"),
    ("negative corner", dict(faces=with_value(FACES, (0, 0), -1)), ValueError, "faces[0, 0] = -1"),
    ("corner below -1", dict(faces=with_value(FACES, (0, 0), -7)), ValueError, "faces[0, 0] = -7"),
    ("faces of four corners", dict(faces=np.zeros((3, 4), int)), ValueError, "(m, 3)"),
    ("string faces", dict(faces=FACES.astype(str)), TypeError, "faces"),
    ("landmark out of range", dict(immutable_vertices=[0, 5000]), ValueError,
     "immutable_vertices[1] = 5000"),
    ("edge out of range", dict(forbidden_edges=[[0, 1], [2, 1600]]), ValueError,
     "forbidden_edges[1, 1]"),
    ("triangles of two corners", dict(forbidden_triangles=[[0, 1]]), ValueError, "(k, 3)"),
    ("immutable edges flat", dict(immutable_edges=[0, 1]), ValueError, "(k, 2)"),
    ("two targets", dict(ratio=0.1, vertex_count=10), ValueError, "at most one"),
    ("ratio above one", dict(ratio=1.5), ValueError, "ratio"),
    ("ratio not a number", dict(ratio="a"), TypeError, "ratio"),
    ("negative count", dict(vertex_count=-3), ValueError, "vertex_count"),
    ("nan bound", dict(max_error=float("nan")), ValueError, "max_error"),
    ("progress not callable", dict(progress=3), TypeError, "progress"),
    ("unknown placement", dict(placement="middle"), ValueError, "placement must be 'quadric' or 'volume'"),
]


@pytest.mark.parametrize("name, arguments, exception, words", BAD, ids=[b[0] for b in BAD])
def test_bad_input_raises(name, arguments, exception, words):
    given = dict(vertices=VERTICES, faces=FACES)
    given.update(arguments)
    with pytest.raises(exception) as raised:
        mc.simplify(given.pop("vertices"), given.pop("faces"), **given)
    assert words in str(raised.value)


LARGE_VERTICES, LARGE_FACES = wavy_grid(110)  # more than two batches of collapses


def test_progress_returning_false_stops_the_run():
    calls = []
    vertices, _, _ = mc.simplify(LARGE_VERTICES, LARGE_FACES, ratio=0.05,
                                 progress=lambda done: calls.append(done) or False)
    assert len(calls) == 1 and 0 < calls[0] < 1
    assert len(vertices) > 0.05 * len(LARGE_VERTICES) + 100


@pytest.mark.parametrize("stop", [
    lambda done: 1 / 0,
    lambda done: _thread.interrupt_main(),  # Ctrl-C arriving while the engine runs
])
def test_an_exception_between_batches_stops_the_run_and_is_raised(stop):
    expected = mc.simplify(LARGE_VERTICES, LARGE_FACES, ratio=0.05)
    calls = []

    def progress(done):
        calls.append(done)
        stop(done)

    with pytest.raises((ZeroDivisionError, KeyboardInterrupt)):
        mc.simplify(LARGE_VERTICES, LARGE_FACES, ratio=0.05, progress=progress)
    assert len(calls) == 1
    # Nothing of the stopped run is left behind: the next run gives the whole answer.
    answer = mc.simplify(LARGE_VERTICES, LARGE_FACES, ratio=0.05)
    assert all(np.array_equal(got, wanted) for got, wanted in zip(answer, expected))


SMALL_VERTICES, SMALL_FACES = wavy_grid(30)  # a leaked copy of the answer per run would be 20 MB


@pytest.mark.parametrize("arguments", [
    dict(ratio=0.3, groups=True, immutable_vertices=[1, 2], forbidden_edges=[[3, 4]]),
    dict(ratio=0.3, faces=with_value(SMALL_FACES, (5, 1), 999)),
], ids=["answer", "bad corner"])
def test_thousand_runs_keep_nothing(arguments):
    given = dict(vertices=SMALL_VERTICES, faces=SMALL_FACES)
    given.update(arguments)
    vertices, faces = given.pop("vertices"), given.pop("faces")

    def run():
        try:
            mc.simplify(vertices, faces, **given)
        except ValueError:
            pass

    assert_calls_keep_nothing(run, [vertices, faces])
