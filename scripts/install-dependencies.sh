#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the test suite) needs, skipping
# those already there. Run as root on Debian 12.
set -euo pipefail

packages=(cmake g++ make libacl1-dev)
# The DOS build: g++ for 16-bit real mode needs the 32-bit configuration of the C++ headers.
packages+=(g++-multilib)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(libgtest-dev libgmock-dev googletest faketime strace tmux util-linux man-db groff-base dpkg-dev
             g++-mingw-w64-x86-64-posix wine64
             acl attr mount dosfstools exfatprogs fuse3 fusefat exfat-fuse)
  # A FUSE file system that numbers files itself and renames by link and unlink, served by an
  # sshd that the test starts; Debian's sshfs needs fuse3 (which fusefat and exfat-fuse take
  # too) and breaks the older fuse package.
  packages+=(sshfs openssh-server)
  # The .deb generator asks file(1) what each installed file is; script(1) gives a run a terminal;
  # the test of the release packages opens the Windows .zip with unzip.
  packages+=(file bsdutils unzip)
  # The DOS program runs in DOSBox; mtools reads and writes its diskette images from here.
  packages+=(dosbox mtools)
  # The Ansible example is run against scratch folders on localhost.
  packages+=(ansible-core)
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
