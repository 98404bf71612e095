#!/usr/bin/env bash
# Runs each example program on each mesh of the check list (scripts/check-list.txt): the
# decimation with its default engine and with --engine openmesh, and the CGAL decimation, each at
# --ratio 0.5, 0.1 and 0.02, the remesher at its default length. A run passes when
# it exits 0 and prints 'check: ok'. Every run is made, whatever failed before; the script exits 1
# at the end when any run failed, and a run that takes longer than $CHECK_LIST_TIMEOUT seconds
# (default 300) is stopped and counted as failed. Without the folder of sample meshes their rows
# are left out, and the script says so.
#
#   scripts/check-list.sh [--quick|--full] [--table] [--bin DIR]
#
# --quick (the default) runs the small meshes, in a minute or two; --full runs them all. --table
# ends with a markdown table of the runs. The programs are taken from DIR, by default
# build/release/examples for --quick (the release preset) and build/examples for --full (the main
# job); modifier-common-generate, which writes the generated meshes, from DIR when it is there, else
# from build/release/examples.
set -uo pipefail
cd "$(dirname "$0")/.."
script=check-list
source scripts/example-programs.sh

subset=quick
table=0
bin=
while [ $# -gt 0 ]; do
  case $1 in
    --quick) subset=quick ;;
    --full) subset=full ;;
    --table) table=1 ;;
    *)
      common_option "$@"
      shift "$taken"
      continue
      ;;
  esac
  shift
done
if [ -z "$bin" ]; then
  if [ "$subset" = quick ]; then bin=build/release/examples; else bin=build/examples; fi
fi
shared=${MODIFIER_COMMON_SAMPLE_MESHES:-../shared/meshes}
assimp=${MODIFIER_COMMON_ASSIMP_MODELS:-/usr/share/assimp/models}
limit=${CHECK_LIST_TIMEOUT:-300}

generator=$(find_programs "$bin" modifier-common-generate) || exit 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$generator" "$work" >/dev/null || exit 2

# The meshes of the subset as "label<TAB>path", each once, in the list's order.
meshes() {
  local set entry place name
  declare -A seen=()
  while read -r set entry; do
    case $set in '' | '#'*) continue ;; esac
    [ "$subset" = full ] || [ "$set" = quick ] || continue
    place=${entry%%:*}
    name=${entry#*:}
    case $place in
      shared)
        # Without the folder of sample meshes (a machine that has none) their rows are left out,
        # as the main job leaves out the bunny; a file missing from the folder still fails.
        [ -d "$shared" ] || continue
        if [ "$name" = '*' ]; then
          find "$shared" -maxdepth 1 -type f -iregex '.*\.\(obj\|off\|ply\|stl\)' | sort |
            while read -r path; do printf 'shared:%s\t%s\n' "${path##*/}" "$path"; done
        else
          printf 'shared:%s\t%s\n' "$name" "$shared/$name"
        fi
        ;;
      assimp) printf '%s\t%s\n' "$entry" "$assimp/$name" ;;
      generated) printf '%s\t%s\n' "$entry" "$work/$name" ;;
      *) printf '%s\t%s\n' "$entry" "" ;;
    esac
  done <scripts/check-list.txt | while IFS=$'\t' read -r label path; do
    [ -n "${seen[$label]:-}" ] && continue
    seen[$label]=1
    printf '%s\t%s\n' "$label" "$path"
  done
}

# Prints the outcome of the run whose exit code is $1 and whose output is in $2: "ok", or the
# failure's message in one line.
outcome() {
  local code=$1 log=$2 check violation
  check=$(grep -m1 -E '^check: ' "$log" | sed -E 's/^check: +//')
  if [ "$code" -eq 0 ] && [[ $check == ok* ]]; then echo ok; return; fi
  if [ "$code" -eq 124 ] || [ "$code" -eq 137 ]; then echo "timed out after $limit s"; return; fi
  violation=$(grep -m1 -E ': violation: ' "$log" | sed -E 's/.*: violation: //')
  if [ -n "$check" ]; then
    echo "exit $code: $check${violation:+: $violation}"
  else
    echo "exit $code: $(grep -v '^ *$' "$log" | tail -n 1)"
  fi
}

runs=0
failed=0
rows=()
while IFS=$'\t' read -r label path; do
  for run in "decimate 0.5" "decimate 0.1" "decimate 0.02" "decimate:openmesh 0.5" \
    "decimate:openmesh 0.1" "decimate:openmesh 0.02" "cgal-decimate 0.5" "cgal-decimate 0.1" \
    "cgal-decimate 0.02" "remesh default"; do
    read -r label_program ratio <<<"$run"
    program=${label_program%%:*}
    args=("$path")
    [ "$label_program" = "$program" ] || args+=(--engine "${label_program#*:}")
    [ "$ratio" = default ] || args+=(--ratio "$ratio")
    start=${EPOCHREALTIME/[.,]/}
    if [ -f "$path" ]; then
      timeout -k 10 "$limit" "$bin/modifier-common-$program" "${args[@]}" >"$work/log" 2>&1 </dev/null
      code=$?
      result=$(outcome "$code" "$work/log")
    else
      : >"$work/log"
      result="the mesh file is missing: $path"
    fi
    micros=$((${EPOCHREALTIME/[.,]/} - start))
    seconds=$(printf '%d.%02d' $((micros / 1000000)) $((micros % 1000000 / 10000)))
    vertices=$(sed -n -E 's/^output: +([0-9]+) vertices.*/\1/p' "$work/log" | head -n 1)
    runs=$((runs + 1))
    [ "$result" = ok ] || failed=$((failed + 1))
    printf '%-4s %-17s %-7s %s (%s vertices, %s s)%s\n' \
      "$([ "$result" = ok ] && echo ok || echo FAIL)" "$label_program" "$ratio" "$label" \
      "${vertices:--}" "$seconds" "$([ "$result" = ok ] || echo ": $result")"
    rows+=("$(printf '| %s | %s | %s | %s | %s | %s |' "$label" "$label_program" "$ratio" \
      "${result//|/\\|}" "${vertices:--}" "$seconds")")
  done
done < <(meshes)

if [ "$table" -eq 1 ]; then
  echo
  echo "| mesh | program | ratio | outcome | output vertices | seconds |"
  echo "|---|---|---|---|---:|---:|"
  printf '%s\n' "${rows[@]}"
fi
echo
[ -d "$shared" ] || echo "the sample meshes are not at $shared: their rows were left out"
echo "check list ($subset): $runs runs, $failed failed"
[ "$failed" -eq 0 ]
