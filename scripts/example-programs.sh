# Sourced by the scripts that run the example programs on meshes (check-list.sh, quality.sh), which
# set $script to their name first: the replies to --help and to a bad command line, and finding the
# programs.

# Prints the opening comment of the script file $1, without its first line and the '# '.
print_help() {
  awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$1"
}

# Says "$script: $1 (see --help)" and exits 2.
usage_error() {
  echo "$script: $1 (see --help)" >&2
  exit 2
}

# Takes the option at the head of the command line "$@" that both scripts know: --bin DIR sets
# $bin, --help prints the help of the script $0 and exits; anything else is an error. Sets $taken
# to the number of words taken, for the caller to shift.
common_option() {
  case $1 in
    --bin)
      [ $# -ge 2 ] || usage_error "--bin takes a directory"
      bin=$2
      taken=2
      ;;
    -h | --help) print_help "$0" && exit 0 ;;
    *) usage_error "unknown option '$1'" ;;
  esac
}

# Prints the path of the tool $2 (modifier-common-generate, modifier-common-distance) beside the
# programs in directory $1, or of build/release/examples when $1 has none; exits 2 unless the three
# programs and the tool are there.
find_programs() {
  local tool=$1/$2 program
  [ -x "$tool" ] || tool=build/release/examples/$2
  for program in "$1/modifier-common-decimate" "$1/modifier-common-cgal-decimate" \
    "$1/modifier-common-remesh" "$tool"; do
    [ -x "$program" ] || { echo "$script: $program is missing (build it first)" >&2; exit 2; }
  done
  echo "$tool"
}
