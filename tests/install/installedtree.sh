#!/bin/sh
# Installs the build into a scratch prefix and checks what lands there:
# exactly the program, its styles and its desktop files (nothing of the
# tests, benchmarks or tools), with their modes; the relative link in bin/;
# the launcher and metainfo as their validators judge them; the icons; the
# manual page; and the installed program, started through the link, finding
# its folder and answering --version without a display.
# Usage: installedtree.sh <cmake> <build folder> <scratch prefix> <styles source folder> <id> <version>
set -eu
cmake=$1 build=$2 prefix=$3 styles=$4 id=$5 version=$6
ICON_SIZES="16 32 48 64 128 256"

fail()
{
  echo "installedtree: $*" >&2
  exit 1
}

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

# Every file with its mode, and every link.
{
  echo "link bin/foldwright"
  echo "755 lib/foldwright/foldwright"
  for style in "$styles"/*.qfsp "$styles"/default.jpg; do
    echo "644 lib/foldwright/styles/${style##*/}"
  done
  echo "644 share/applications/$id.desktop"
  echo "644 share/metainfo/$id.metainfo.xml"
  for size in $ICON_SIZES; do
    echo "644 share/icons/hicolor/${size}x$size/apps/$id.png"
  done
  echo "644 share/icons/hicolor/scalable/apps/$id.svg"
  echo "644 share/man/man1/foldwright.1.gz"
  echo "644 share/doc/foldwright/copyright"
  echo "644 share/doc/foldwright/changelog.Debian.gz"
} | sort >"$prefix.expected"
(cd "$prefix" && find . -type l -printf 'link %P\n' -o ! -type d -printf '%m %P\n') | sort >"$prefix.found"
diff -u "$prefix.expected" "$prefix.found" || fail "the installed files differ from the expected ones (- expected, + found)"

target=$(readlink "$prefix/bin/foldwright") || fail "bin/foldwright is no link"
[ "$target" = ../lib/foldwright/foldwright ] || fail "bin/foldwright links to $target"

# Not a hint or a warning from either validator.
if ! notes=$(/usr/bin/desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || [ -n "$notes" ]; then
  fail "desktop-file-validate: $notes"
fi
grep -qx "Exec=foldwright %f" "$prefix/share/applications/$id.desktop" || fail "the launcher does not start foldwright"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the launcher's icon is not $id"
/usr/bin/appstreamcli validate --no-net --strict "$prefix/share/metainfo/$id.metainfo.xml" >"$prefix.appstream" 2>&1 ||
  { cat "$prefix.appstream"; fail "appstreamcli refuses the metainfo"; }

# Real PNGs of their size, with an alpha channel that the emblem's
# transparent surround uses.
for size in $ICON_SIZES; do
  png=$prefix/share/icons/hicolor/${size}x$size/apps/$id.png
  /usr/bin/pngcheck "$png" >"$prefix.pngcheck" || { cat "$prefix.pngcheck"; fail "pngcheck refuses $png"; }
  grep -q "(${size}x$size, 32-bit RGB+alpha," "$prefix.pngcheck" || fail "$png: $(cat "$prefix.pngcheck")"
  /usr/bin/python3 -c "
import sys
from PIL import Image
alpha = Image.open(sys.argv[1]).getchannel('A')
sys.exit(0 if alpha.getextrema() == (0, 255) else 'alpha ranges over %s, not (0, 255)' % (alpha.getextrema(),))
" "$png" || fail "$png has no transparent surround or no opaque emblem"
done

gzip -t "$prefix/share/man/man1/foldwright.1.gz" || fail "the manual page is no gzip file"
zcat "$prefix/share/man/man1/foldwright.1.gz" | grep -q '^\.TH FOLDWRIGHT 1 ' || fail "the manual page has no title line"

# Through the link, with no display at all.
program=$prefix/bin/foldwright
answer=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) || fail "--version failed"
[ "$answer" = "Foldwright $version" ] || fail "--version answers '$answer'"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help |
  grep -qxF "Built-in styles and default picture: $prefix/lib/foldwright/styles" ||
  fail "the program started through bin/foldwright does not find its folder"
echo "installedtree: $prefix as expected"
