#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the test suite) needs, skipping
# those already there. Run as root on Debian 12.
set -euo pipefail

packages=(cmake g++ make libacl1-dev)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev googletest faketime strace tmux util-linux man-db groff-base dpkg-dev
             g++-mingw-w64-x86-64-posix wine64
             acl attr mount dosfstools exfatprogs fuse fusefat exfat-fuse)
  # The .deb generator asks file(1) what each installed file is; script(1) gives a run a terminal;
  # the test of the release packages opens the Windows .zip with unzip.
  packages+=(file bsdutils unzip)
  # A console window of a Windows program's own needs a display for wine; the locales in which
  # wine runs the Windows tests must exist on Linux too, or wine cannot name their files.
  packages+=(xvfb locales)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" == "--test" ]]; then
  for locale in fr_FR ru_RU ja_JP; do
    locale -a | grep -qx "$locale.utf8" || localedef -i "$locale" -f UTF-8 "$locale.UTF-8"
  done
fi
