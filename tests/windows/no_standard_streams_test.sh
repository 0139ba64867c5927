#!/usr/bin/env bash
# Started without standard streams, as services and deployment tools start programs (detached,
# or with null or invalid standard handles), the utility has nobody to tell and loses nothing:
# an upgrade ends with 0, a check with 0 where the folder is ready and 3 where it is upgraded
# already, as on Linux where such streams are the null device. Status 4 is for output that had
# somewhere to go and was lost.
#
#   no_standard_streams_test.sh WINE_RUN UTILITY HELPERS DEMO_DATA
set -euo pipefail
source "$(dirname "$0")/wine_support.sh"

# Starts the utility in the folder $scratch/NAME as WAY says, with WORDS, and prints its exit
# code as the launcher reports it:  started NAME WAY WORD...
started() {
  local name=$1 way=$2
  shift 2
  local how=(--detached)
  [[ $way == detached ]] || how=(--standard-handles "$way")
  helper launch --in "$(windows_path "$scratch/$name")" "${how[@]}" -- "$utility" "$@" \
    < /dev/null > "$scratch/$name.end" 2> /dev/null
  sed -n 's/^exit //p' "$scratch/$name.end" | tr -d '\r'
}

for way in detached null invalid; do
  data_folder "$way"
  status=$(started "$way" "$way" --check)
  [[ $status == 0x00000000 ]] || fail "$way: a check of a ready folder ended with $status"
  check_unchanged "$way"
  status=$(started "$way" "$way")
  [[ $status == 0x00000000 ]] || fail "$way: the upgrade ended with $status"
  check_upgraded "$way"
  status=$(started "$way" "$way" --check)
  [[ $status == 0x00000003 ]] || fail "$way: a check of the upgraded folder ended with $status"
  check_upgraded "$way"
  echo "$way: the check ended with 0, the upgrade with 0, the check after it with 3"
done
