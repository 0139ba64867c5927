# Shared by the tests that run the Windows build under wine: its programs, scratch folders, the
# transcripts the utility writes, and waiting for a program to get somewhere.
#
# Sourced with the test's arguments, which start with: WINE_RUN UTILITY HELPERS DEMO_DATA
# (the wine wrapper, quorvane-upgrade.exe, the folder of the helper programs, and the script
# that writes a sample data file). They are taken off; the test's own ones follow.
wine_run=${1:?usage: $0 WINE_RUN UTILITY HELPERS DEMO_DATA ...}
utility=${2:?}
helpers=${3:?}
make_demo_data=${4:?}
shift 4

scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch"; rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

skip() {
  echo "SKIP: $*"
  exit 77
}

# The wine prefix that the wine wrapper runs programs in.
wine_prefix=${QUORVANE_WINEPREFIX:-/tmp/quorvane-wineprefix}

# A path as a Windows program under wine names it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The environment that Windows programs run in: a test may set a locale here.
wine_environment=(env)

run_wine() { "${wine_environment[@]}" "$wine_run" "$@"; }

helper() {
  local name=$1
  shift
  run_wine "$helpers/quorvane_$name.exe" "$@"
}

# Runs a command in a terminal of its own, where wine gives its programs a console, with its
# standard output in OUTPUT:  in_console OUTPUT COMMAND...
in_console() {
  command -v script > /dev/null || skip "script(1) is not installed: a console needs a terminal"
  local output=$1
  shift
  script -qec "$(printf '%q ' "${wine_environment[@]}" "$@") > $(printf '%q' "$output")" \
    /dev/null > /dev/null
}

# Lines with the utility's line ends.
lines() { printf '%s\r\n' "$@"; }

banner() { lines "Quorvane v1.2 to 1.4 update utility. Copyright (c) the Quorvane developers." ""; }

success_transcript() {
  banner
  lines "Renaming QUORVANE.CHP to QUORVANE.OLD" "" "Updating QUORVANE.CHP v1.2 to v1.4" "" \
    "File conversion complete..."
}

# Makes $scratch/NAME with a sample data file, and keeps a copy of it as $scratch/NAME.original.
data_folder() {
  mkdir "$scratch/$1"
  "$make_demo_data" "$scratch/$1"
  cp "$scratch/$1/QUORVANE.CHP" "$scratch/$1.original"
}

# The folder $scratch/NAME holds the untouched data file and nothing else of the upgrade's.
check_unchanged() {
  cmp -s "$scratch/$1/QUORVANE.CHP" "$scratch/$1.original" || fail "$1: QUORVANE.CHP changed"
  [[ ! -e "$scratch/$1/QUORVANE.OLD" ]] || fail "$1: QUORVANE.OLD was made"
}

# The folder $scratch/NAME holds the version 1.2 file as the backup and a 1382-byte new file.
check_upgraded() {
  cmp -s "$scratch/$1/QUORVANE.OLD" "$scratch/$1.original" || fail "$1: QUORVANE.OLD differs"
  [[ $(stat -c %s "$scratch/$1/QUORVANE.CHP") -eq 1382 ]] || fail "$1: QUORVANE.CHP is not 1382 bytes"
}

# Has another program hold the data file of the folder $scratch/NAME from now on, as hold_file
# does with MODE (none or "delete"), until `let_go NAME`.
hold_data_file() {
  local folder=$scratch/$1
  mkfifo "$folder.release"
  # Opened for reading and writing, the pipe does not wait for a writer.
  helper hold_file "$(windows_path "$folder/QUORVANE.CHP")" ${2:-} <> "$folder.release" \
    > "$folder.held" &
  holder=$!
  wait_for_text "$folder.held" held 30
}

let_go() {
  echo > "$scratch/$1.release"
  wait "$holder"
}

# Waits until FILE holds TEXT, for at most SECONDS.
wait_for_text() {
  local file=$1 text=$2 seconds=$3
  local deadline=$((SECONDS + seconds))
  until grep -qF -- "$text" "$file" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "waited $seconds s in vain for \"$text\" in $file"
    sleep 0.05
  done
}

# The system's words for a Win32 error as UTF-8, closed as the utility leaves them: without the
# line end, the spaces and the full stop (Latin, ideographic or fullwidth) that end them.
system_words() {
  helper system_words_probe words "$1" | iconv -f UTF-16LE -t UTF-8 | tr -d '\r\n' |
    sed -E 's/[[:space:]]+$//; s/(\.|。|．)$//; s/[[:space:]]+$//'
}
