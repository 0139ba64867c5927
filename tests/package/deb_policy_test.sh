#!/usr/bin/env bash
# The .deb as a distribution would take it: lintian --pedantic reports no error and no warning;
# the copyright file is machine-readable and carries the project's licence and, in full, the
# notices of the libraries linked into the binary; Built-Using names the source packages of
# those libraries at the versions installed here; the changelog and the manual page are
# compressed as Debian does (gzip -9n: best compression, no name, no time) from the texts of the
# source tree. Without lintian or python3-debian the part that needs it is skipped (exit status
# 77) after the others.
set -euo pipefail
usage="usage: deb_policy_test.sh PACKAGE.deb SOURCE_DIR"
package=${1:?$usage}
source=${2:?$usage}

fail() { echo "FAIL: $*"; exit 1; }
contains() { grep -qF -- "$2" "$1" || fail "$1 lacks: $2"; }
skipped=()

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$package" "$scratch/root"
doc=$scratch/root/usr/share/doc/quorvane-upgrade

# gzip's header: flags (no FNAME), a zero time, and XFL 2, which only -9 writes.
for compressed in "$doc/changelog.gz" "$doc/README.md.gz" "$scratch/root/usr/share/man/man1/quorvane-upgrade.1.gz"; do
  [[ -f "$compressed" ]] || fail "no $compressed"
  header=$(od -An -tx1 -N10 "$compressed" | tr -d ' \n')
  [[ $header == 1f8b0800000000000203 ]] || fail "$compressed was not compressed with gzip -9n: header $header"
done
zcat "$doc/changelog.gz" | cmp - "$source/packaging/debian/changelog" || fail "changelog.gz is not the changelog"
zcat "$doc/README.md.gz" | cmp - "$source/README.md" || fail "README.md.gz is not the README"
diff -r "$doc/examples" "$source/examples" || fail "the examples are not those of the tree"
zcat "$scratch/root/usr/share/man/man1/quorvane-upgrade.1.gz" | cmp - "$source/doc/quorvane-upgrade.1" ||
  fail "the compressed manual page is not doc/quorvane-upgrade.1"
echo "changelog.gz, README.md.gz and the manual page: gzip -9n of the texts in the tree; the examples"

# Every relative link of every Markdown text the package ships, compressed or not, leads to a
# file or folder of the package, and its #anchor to a heading of the text it leads to (anchors
# as GitHub makes them from a heading). Links in code are not links.
mapfile -d '' texts < <(find "$scratch/root" -type f \( -name '*.md' -o -name '*.md.gz' \) -print0 | sort -z)
((${#texts[@]} > 0)) || fail "the package ships no Markdown text"
perl -MCwd=abs_path - "$scratch/root" "${texts[@]}" <<'PERL' || fail "dead links in the package's Markdown texts"
use strict;
use warnings;
my ($root, @texts) = @ARGV;
$root = abs_path($root);

# The text without its fenced code blocks.
sub prose {
  my ($path) = @_;
  my $fh;
  if ($path =~ /\.gz$/) { open($fh, '-|', 'gzip', '-dc', $path) or die "gzip $path: $!" }
  else { open($fh, '<', $path) or die "$path: $!" }
  my ($text, $fence) = ('', '');
  while (my $line = <$fh>) {
    if ($fence eq '' && $line =~ /^ {0,3}(`{3,}|~{3,})/) { $fence = $1; next }
    if ($fence ne '') { $fence = '' if $line =~ /^ {0,3}\Q$fence\E\s*$/; next }
    $text .= $line;
  }
  close($fh) or die "reading $path failed";
  return $text;
}

sub anchors {
  my ($text) = @_;
  my %seen;
  for my $heading ($text =~ /^ {0,3}#{1,6}[ \t]+(.*?)[ \t#]*$/mg) {
    (my $slug = lc $heading) =~ s/[^\w\- ]//g;
    $slug =~ tr/ /-/;
    my $count = $seen{"base:$slug"}++;
    $seen{$count ? "$slug-$count" : $slug} = 1;
  }
  return \%seen;
}

my ($links, @dead) = (0);
for my $path (@texts) {
  (my $shown = substr($path, length $root)) =~ s/\.gz$//;
  (my $folder = $path) =~ s{/[^/]*$}{};
  (my $text = prose($path)) =~ s/(`+)(?!`).*?(?<!`)\1(?!`)//gs;
  my @targets = ($text =~ /\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g,
                 $text =~ /^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)/mg);
  for my $target (@targets) {
    next if $target =~ m{^([a-z][a-z0-9+.-]*:|//)}i;
    ++$links;
    my ($file, $anchor) = split /#/, $target, 2;
    my $reached = $file eq '' ? $path : abs_path("$folder/$file");
    if (!defined $reached || !-e $reached || index("$reached/", "$root/") != 0) {
      push @dead, "$shown: $target (no such file in the package)";
      next;
    }
    next if !defined $anchor || $anchor eq '';
    if (-d $reached || $reached !~ /\.md(\.gz)?$/ || !anchors(prose($reached))->{$anchor}) {
      push @dead, "$shown: $target (no such heading)";
    }
  }
}
print "FAIL: a dead link in $_\n" for @dead;
print "the package's Markdown texts: $links relative links, each to a file and heading it holds\n" unless @dead;
exit(@dead ? 1 : 0);
PERL

# Built-Using: the source package and version of whatever package here owns each static library.
built_using=$(dpkg-deb -f "$package" Built-Using)
for library in libc.a libstdc++.a libacl.a; do
  owner=$(dpkg-query --search "$(realpath "$(g++ -print-file-name=$library)")" | cut -d: -f1)
  expected=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' "$owner")
  [[ ", $built_using, " == *", $expected, "* ]] || fail "Built-Using ($built_using) lacks $expected for $library"
done
echo "Built-Using: $built_using"

copyright=$doc/copyright
[[ -f "$copyright" && ! -L "$copyright" ]] || fail "no regular file $copyright"
contains "$copyright" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
contains "$copyright" "Copyright: 2026 the Quorvane developers"
contains "$copyright" " Permission is hereby granted, free of charge, to any person obtaining a copy"
contains "$copyright" " The GNU C Library is free software"
contains "$copyright" " GCC RUNTIME LIBRARY EXCEPTION"
contains "$copyright" " Copyright © 1999-2001,2007-2009 Andreas Gruenbacher"

if [[ -x /usr/bin/python3 ]] && /usr/bin/python3 -c 'import debian.copyright' 2>/dev/null; then
  /usr/bin/python3 - "$copyright" <<'PYTHON' || fail "$copyright is not a machine-readable copyright file"
import sys
from debian import copyright
with open(sys.argv[1], encoding="utf-8") as text:
    parsed = copyright.Copyright(text, strict=True)
program = parsed.find_files_paragraph("usr/bin/quorvane-upgrade")
readme = parsed.find_files_paragraph("usr/share/doc/quorvane-upgrade/README.md.gz")
assert program is not None and readme is not None
names = {paragraph.license.synopsis for paragraph in parsed.all_license_paragraphs()}
for licence in (program.license.synopsis, readme.license.synopsis):
    for name in licence.split(" and "):
        assert name in names, f"no License paragraph for {name}"
assert readme.license.synopsis == "Expat", readme.license.synopsis
assert program.license.synopsis.startswith("Expat and "), program.license.synopsis
print("copyright: machine-readable; the program:", program.license.synopsis)
PYTHON
else
  skipped+=("python3-debian is not installed, so the copyright file was not parsed")
fi

if command -v lintian >/dev/null; then
  findings=$(lintian --pedantic --display-info --show-overrides --no-tag-display-limit "$package" 2>&1) ||
    fail "lintian failed: $findings"
  ! grep -E '^[EW]: ' <<<"$findings" || fail "lintian reports errors or warnings"
  ! grep -E '^I: .*binary-has-unneeded-section' <<<"$findings" || fail "the binary keeps sections it does not need"
  grep -q '^O: quorvane-upgrade: shared-library-lacks-prerequisites' <<<"$findings" ||
    fail "the override of the static PIE's false alarm was not used: $findings"
  echo "lintian --pedantic: no error, no warning"
else
  skipped+=("lintian is not installed")
fi

if ((${#skipped[@]} > 0)); then
  printf 'SKIPPED: %s\n' "${skipped[@]}"
  exit 77
fi
