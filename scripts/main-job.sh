#!/usr/bin/env bash
# Sets up the machine, builds the library, installs it into build/prefix, then builds the examples
# against that installed package and runs them: the walkthrough, then the constrained decimation of
# the generated default mesh (with the library's engine, then with OpenMesh's decimater) and, when
# it is there, of stanford-bunny.obj in the folder of sample meshes
# ($MODIFIER_COMMON_SAMPLE_MESHES, ../shared/meshes by default), each with a picture of input and
# output side by side (build/examples/out/*.svg, for a browser), the bunny again with CGAL's
# simplification, and last the Python module's example script.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
jobs=$(nproc)
prefix=$PWD/build/prefix
meshes=${MODIFIER_COMMON_SAMPLE_MESHES:-../shared/meshes}
# The Python module is built for Debian's interpreter, the one setup.sh gives numpy.
python=/usr/bin/python3
cmake -S . -B build/main -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMODIFIER_COMMON_BUILD_PYTHON=ON -DPython3_EXECUTABLE="$python" >/dev/null
cmake --build build/main -j "$jobs" >/dev/null
cmake --install build/main --prefix "$prefix" >/dev/null
cmake -S examples -B build/examples -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build build/examples -j "$jobs" >/dev/null

build/examples/modifier-common-walkthrough

out=build/examples/out
mkdir -p "$out"
echo
echo "== constrained decimation of the default mesh"
build/examples/modifier-common-decimate --lock-border --feature-angle 40 \
  --constraints examples/decimate/default-mesh.constraints \
  -o "$out/default-decimated.ply" --map "$out/default.map" --groups "$out/default.groups" \
  --svg "$out/default.svg"
echo
echo "== the same with OpenMesh's decimater"
build/examples/modifier-common-decimate --engine openmesh --lock-border --feature-angle 40 \
  --constraints examples/decimate/default-mesh.constraints \
  -o "$out/default-openmesh-decimated.ply" --map "$out/default-openmesh.map" \
  --svg "$out/default-openmesh.svg"

bunny=$meshes/stanford-bunny.obj
if [ -f "$bunny" ]; then
  echo
  echo "== constrained decimation of $bunny"
  build/examples/modifier-common-decimate "$bunny" --lock-border --feature-angle 60 \
    -o "$out/bunny-decimated.obj" --map "$out/bunny.map" --svg "$out/bunny.svg"
fi

# The same job in a second framework: CGAL's edge-collapse simplification, skipped when the
# examples were configured without CGAL.
cgal=build/examples/modifier-common-cgal-decimate
if [ -f "$bunny" ] && [ -x "$cgal" ]; then
  echo
  echo "== constrained decimation of $bunny with CGAL"
  "$cgal" "$bunny" --lock-border --feature-angle 60 \
    -o "$out/bunny-cgal-decimated.obj" --map "$out/bunny-cgal.map" --svg "$out/bunny-cgal.svg"
fi

# Feature-preserving remeshing of the generated mesh (at the default length, under the
# decimation's constraints) and of fandisk, whose sharp edges are the showcase: each input
# feature line and the output chain it became, in the feature map and drawn in the picture.
echo
echo "== feature-preserving remeshing of the generated mesh"
build/examples/modifier-common-remesh --grid 400 --feature-angle 40 \
  --constraints examples/decimate/default-mesh.constraints \
  -o "$out/default-remeshed.ply" --map "$out/default-remeshed.map" \
  --feature-map "$out/default-remeshed.features" --svg "$out/default-remeshed.svg"

fandisk=$meshes/fandisk.obj
if [ -f "$fandisk" ]; then
  echo
  echo "== feature-preserving remeshing of $fandisk"
  build/examples/modifier-common-remesh "$fandisk" --feature-angle 40 \
    -o "$out/fandisk-remeshed.obj" --map "$out/fandisk-remeshed.map" \
    --feature-map "$out/fandisk-remeshed.features" --svg "$out/fandisk-remeshed.svg"
fi

# The Python module, installed in the prefix's site-packages: the example that simplifies a mesh,
# carries labels through the vertex map and back by the groups, and keeps five landmarks.
site=$prefix/lib/python$("$python" -c 'import sys; print("%d.%d" % sys.version_info[:2])')/site-packages
echo
echo "== the Python module (PYTHONPATH=$site)"
PYTHONPATH=$site "$python" python/examples/simplify_labels.py

# Last, every example program on every mesh of the check list (scripts/check-list.txt): a few
# minutes; a run that fails its own check fails the job, after all runs are made.
echo
echo "== the check list"
scripts/check-list.sh --full --bin build/examples
