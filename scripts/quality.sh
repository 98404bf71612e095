#!/usr/bin/env bash
# Measures what the example programs make of three meshes: the generated default mesh (the
# decimation's 400 x 400 grid, as modifier-common-decimate writes it at --ratio 1), the bunny and
# fandisk of the sample meshes ($MODIFIER_COMMON_SAMPLE_MESHES, ../shared/meshes). The decimation
# (with its default engine and with --engine openmesh) and the CGAL decimation run at --ratio 0.1
# and 0.02 and the remesher at its default length, each without options and with
# --feature-angle 40; the script prints a markdown table of the output's vertex count, its
# symmetric Hausdorff and RMS distances to the input (modifier-common-distance, relative to the
# input's bounding-box diagonal) and the outcome of the program's own check. A few minutes.
#
#   scripts/quality.sh [--bin DIR]
#
# The programs are taken from DIR (default build/release/examples, the release preset), and
# modifier-common-distance from DIR when it is there, else from build/release/examples.
set -uo pipefail
cd "$(dirname "$0")/.."
script=quality
source scripts/example-programs.sh

bin=build/release/examples
while [ $# -gt 0 ]; do
  common_option "$@"
  shift "$taken"
done
shared=${MODIFIER_COMMON_SAMPLE_MESHES:-../shared/meshes}
distance=$(find_programs "$bin" modifier-common-distance) || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/modifier-common-decimate" --ratio 1 -o "$work/default.ply" >/dev/null || exit 2
# (--ratio 1 collapses nothing, whichever engine.)

echo "| mesh | program | ratio | options | output vertices | Hausdorff | RMS | check |"
echo "|---|---|---|---|---:|---:|---:|---|"
for mesh in "$work/default.ply" "$shared/stanford-bunny.obj" "$shared/fandisk.obj"; do
  name=${mesh##*/}
  [ "$mesh" = "$work/default.ply" ] && name="default (generated)"
  if [ ! -f "$mesh" ]; then
    echo "| $name | | | | | | | the mesh file is missing |"
    continue
  fi
  for options in "" "--feature-angle 40"; do
    for run in "decimate 0.1" "decimate 0.02" "decimate:openmesh 0.1" "decimate:openmesh 0.02" \
      "cgal-decimate 0.1" "cgal-decimate 0.02" "remesh default"; do
      read -r label_program ratio <<<"$run"
      program=${label_program%%:*}
      args=("$mesh" -o "$work/output.ply")
      [ "$label_program" = "$program" ] || args+=(--engine "${label_program#*:}")
      [ "$ratio" = default ] || args+=(--ratio "$ratio")
      # shellcheck disable=SC2206 # the options are words on purpose
      args+=($options)
      rm -f "$work/output.ply"
      timeout -k 10 900 "$bin/modifier-common-$program" "${args[@]}" >"$work/log" 2>&1 </dev/null
      code=$?
      check=$(sed -n -E 's/^check: +//p' "$work/log" | head -n 1)
      [ "$code" -eq 0 ] || check="exit $code${check:+: $check}"
      vertices=$(sed -n -E 's/^output: +([0-9]+) vertices.*/\1/p' "$work/log" | head -n 1)
      hausdorff=- rms=-
      if [ -f "$work/output.ply" ]; then
        read -r _ hausdorff _ rms _ < <("$distance" "$mesh" "$work/output.ply")
      fi
      echo "| $name | $label_program | $ratio | ${options:--} | ${vertices:--} | $hausdorff | $rms |" \
        "${check%% (*} |"
    done
  done
done
