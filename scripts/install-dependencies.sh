#!/usr/bin/env bash
# Installs the Debian packages that building the utility on Linux needs; with --packages, also
# what the three release packages need; with --test, also what the test suite needs. Skips
# those already there. Run as root on Debian 12.
#   install-dependencies.sh [--packages | --test]
set -euo pipefail
case "${1:-}" in
  "" | --packages | --test) ;;
  *) echo "usage: $0 [--packages | --test]" >&2; exit 2 ;;
esac

# The Linux program: a C++ compiler, CMake, and the ACL library it links in.
packages=(cmake g++ make libacl1-dev)
# The packages: the .deb generator asks file(1) what each installed file is; their time is the
# last commit's (git); the Windows .zip is cross-built with mingw-w64, with its build's tests
# from the GoogleTest sources, which the build lists by running them under wine; the DOS
# program is built by g++ for 16-bit real mode, which needs the 32-bit configuration of the C++
# headers.
if [[ -n "${1:-}" ]]; then
  packages+=(file git g++-mingw-w64-x86-64-posix googletest wine64 g++-multilib)
fi
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev faketime strace tmux util-linux man-db groff-base dpkg-dev
             acl attr mount dosfstools exfatprogs fuse3 fusefat exfat-fuse)
  # A FUSE file system that numbers files itself and renames by link and unlink, served by an
  # sshd that the test starts; Debian's sshfs needs fuse3 (which fusefat and exfat-fuse take
  # too) and breaks the older fuse package.
  packages+=(sshfs openssh-server)
  # bindfs shows another folder's files with their owners, through FUSE; xfs_io cuts an ext4
  # image off as a power cut would (its shutdown request).
  packages+=(bindfs xfsprogs)
  # script(1) gives a run a terminal; the test of the release packages opens the Windows .zip
  # with unzip; lintian and python3-debian judge the .deb and its copyright file; clang builds
  # it a second way.
  packages+=(bsdutils unzip lintian python3-debian clang)
  # The DOS program runs in DOSBox; mtools reads and writes its diskette images from here.
  packages+=(dosbox mtools)
  # The local time reckoned from a zone's file is held to the C library's for every zone.
  packages+=(tzdata)
  # FreeDOS, a real DOS kernel, boots in QEMU from the images in tests/freedos.
  packages+=(qemu-system-x86)
  # The Ansible example is run against scratch folders on localhost.
  packages+=(ansible-core)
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
