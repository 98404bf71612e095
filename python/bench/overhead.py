"""The module's overhead: `simplify` from Python beside the same engine called from C++ (the
tests' driver), both the best of five runs on the same mesh, target and double positions.

    PYTHONPATH=build/release/python/site-packages python3 python/bench/overhead.py \
        build/release/python/tests/modifier_common_python_driver ../shared/meshes/stanford-bunny.obj
"""
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

import modifier_common as mc

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "examples"))
from simplify_labels import read_obj  # noqa: E402


def main(driver, mesh, ratio=0.1):
    vertices, faces = read_obj(mesh)
    with tempfile.NamedTemporaryFile("w", suffix=".txt") as text:
        text.write(f"{len(vertices)} {len(faces)}\n")
        np.savetxt(text, vertices, fmt="%.17g")
        np.savetxt(text, faces, fmt="%d")
        text.flush()
        done = subprocess.run([driver, "simplify", text.name, "ratio", str(ratio)],
                              capture_output=True, text=True, check=True)
    cpp = float(done.stderr.split("seconds:")[1])
    expected_map = np.array(done.stdout.split()[2:], dtype=np.int64)
    best = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        _, _, vertex_map = mc.simplify(vertices, faces, ratio=ratio)
        best = min(best, time.perf_counter() - start)
    assert np.array_equal(vertex_map, expected_map)
    print(f"{pathlib.Path(mesh).name}: {len(vertices)} vertices, {len(faces)} triangles, ratio {ratio}")
    print(f"C++ {cpp * 1e3:.1f} ms, Python {best * 1e3:.1f} ms: {best / cpp:.3f}x")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
