"""Simplifies a mesh, carries a per-vertex label array to the output by the vertex map and back to
the input by the groups, and keeps a handful of landmark vertices where they are.

    python3 simplify_labels.py [mesh.obj] [--ratio 0.1]

Without a file it simplifies a generated bumpy sphere. Run it with the module on PYTHONPATH (see
the README: the install prefix's lib/python3.11/site-packages).
"""
import argparse
import sys

import numpy as np

import modifier_common as mc


def bumpy_sphere(rows=120, columns=240):
    """A UV sphere with ripples, its poles closed by fans."""
    theta = np.linspace(0, np.pi, rows + 2)[1:-1]
    phi = np.linspace(0, 2 * np.pi, columns, endpoint=False)
    t, p = np.meshgrid(theta, phi, indexing="ij")
    radius = 1 + 0.05 * np.sin(6 * t) * np.cos(5 * p)
    ring = np.stack([radius * np.sin(t) * np.cos(p), radius * np.sin(t) * np.sin(p),
                     radius * np.cos(t)], axis=-1).reshape(-1, 3)
    vertices = np.vstack([ring, [[0, 0, 1], [0, 0, -1]]])
    north, south = len(ring), len(ring) + 1
    at = lambda r, c: r * columns + c % columns
    faces = []
    for c in range(columns):
        faces.append((north, at(0, c), at(0, c + 1)))
        faces.append((south, at(rows - 1, c + 1), at(rows - 1, c)))
        for r in range(rows - 1):
            faces.append((at(r, c), at(r + 1, c), at(r + 1, c + 1)))
            faces.append((at(r, c), at(r + 1, c + 1), at(r, c + 1)))
    return vertices, np.array(faces)


def read_obj(path):
    """Positions and triangles of an OBJ file (polygons split as fans; nothing else is read)."""
    vertices, faces = [], []
    with open(path) as lines:
        for line in lines:
            words = line.split()
            if words[:1] == ["v"]:
                vertices.append([float(x) for x in words[1:4]])
            elif words[:1] == ["f"]:
                corners = [int(w.split("/")[0]) - 1 for w in words[1:]]
                faces += [(corners[0], corners[k], corners[k + 1]) for k in range(1, len(corners) - 1)]
    return np.array(vertices), np.array(faces)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mesh", nargs="?", help="an OBJ file (default: a generated bumpy sphere)")
    parser.add_argument("--ratio", type=float, default=0.1)
    arguments = parser.parse_args()
    vertices, faces = read_obj(arguments.mesh) if arguments.mesh else bumpy_sphere()

    # A label per input vertex: which octant it lies in. Five landmarks that must survive as they are.
    centre = vertices.mean(axis=0)
    labels = ((vertices - centre) > 0) @ np.array([1, 2, 4])
    landmarks = np.linspace(0, len(vertices) - 1, 5).astype(np.int64)

    out_vertices, out_faces, vertex_map, (offsets, members) = mc.simplify(
        vertices, faces, ratio=arguments.ratio, immutable_vertices=landmarks, groups=True)

    # To the output by the map: each output vertex takes the label most of its input vertices have.
    kept = vertex_map >= 0
    votes = np.zeros((len(out_vertices), 8), dtype=np.int64)
    np.add.at(votes, (vertex_map[kept], labels[kept]), 1)
    out_labels = votes.argmax(axis=1)

    # Back to the input by the groups: every input vertex merged into output vertex j gets its label.
    back = np.full(len(vertices), -1)
    for j in range(len(out_vertices)):
        back[members[offsets[j]:offsets[j + 1]]] = out_labels[j]
    assert np.array_equal(back[kept], out_labels[vertex_map[kept]])  # the groups invert the map

    moved = np.abs(out_vertices[vertex_map[landmarks]] - vertices[landmarks]).max()
    print(f"input:     {len(vertices)} vertices, {len(faces)} triangles")
    print(f"output:    {len(out_vertices)} vertices, {len(out_faces)} triangles")
    print(f"labels:    {np.mean(back[kept] == labels[kept]):.1%} of the input vertices keep theirs "
          f"after the round trip")
    print(f"landmarks: {len(landmarks)} kept as output vertices "
          f"{vertex_map[landmarks].tolist()}, moved by {moved}")
    return 0 if moved == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
