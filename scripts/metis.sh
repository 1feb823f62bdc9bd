#!/usr/bin/env bash
# Provides the two METIS library files the analysis loads at run time, in one
# directory of the build tree (never in the system's library directories):
#
#   libmetis_gp.so.5      Debian's METIS 5.1 (32-bit idx_t), a link to the
#                         libmetis.so.5 of the libmetis-dev package
#   libmetis_gp_i64.so.5  METIS 5.1 with 64-bit idx_t, built from Debian's own
#                         metis source package, with its own SONAME, linked
#                         -Bsymbolic and exporting only METIS_*
#
# Usage: scripts/metis.sh OUTDIR
#
# Needs libmetis-dev, dpkg-dev and a C compiler (the README's set-up command
# installs them). The source package comes from the Debian archive the
# machine's apt sources name: where they list no deb-src entries, a private
# source list is written from the binary entries into a private apt state
# under OUTDIR, and nothing of the system's apt configuration is changed. A
# result already present in OUTDIR is kept.
set -euo pipefail

out=${1:?usage: metis.sh OUTDIR}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# -- 32-bit: Debian's library under our file name --------------------------------
multiarch=$(gcc -print-multiarch 2>/dev/null || echo x86_64-linux-gnu)
sys32=
for d in "/usr/lib/$multiarch" /usr/lib /usr/lib64; do
  if [ -e "$d/libmetis.so.5" ]; then sys32="$d/libmetis.so.5"; break; fi
done
if [ -z "$sys32" ]; then
  echo "metis.sh: libmetis.so.5 not found; install libmetis-dev" >&2
  exit 1
fi
ln -sfn "$sys32" "$out/libmetis_gp.so.5"

# -- 64-bit index: built from the Debian source package ---------------------------
lib64="$out/libmetis_gp_i64.so.5"
if [ -s "$lib64" ]; then
  exit 0
fi

work="$out/i64-build"
rm -rf "$work"
mkdir -p "$work/download"

# Fetches the source package into $work/download. Uses the machine's own
# deb-src entries when there are any; otherwise a private list made from the
# binary entries.
fetch_source() {
  if (cd "$work/download" && apt-get source --download-only -qq metis) >/dev/null 2>&1; then
    return 0
  fi
  local state="$work/apt"
  mkdir -p "$state/parts" "$state/lists/partial" "$state/cache/archives/partial"
  local n=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$f" > "$state/parts/src$n.sources"
    n=$((n + 1))
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    grep -E '^[[:space:]]*deb[[:space:]]' "$f" |
      sed -e 's/^[[:space:]]*deb[[:space:]]/deb-src /' > "$state/parts/src$n.list" || true
    n=$((n + 1))
  done
  local opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$state/parts"
              -o "Dir::State::Lists=$state/lists" -o "Dir::Cache=$state/cache"
              -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" update -qq >/dev/null
  (cd "$work/download" && apt-get "${opts[@]}" source --download-only -qq metis) >/dev/null
}

if ! fetch_source; then
  echo "metis.sh: could not fetch Debian's metis source package" >&2
  exit 1
fi
dsc=$(ls "$work"/download/metis_*.dsc | head -n 1)
# dpkg-source checks the files against the checksums of the .dsc, which apt
# took from the archive's signed index; its note that the .dsc's own
# signature cannot be checked without Debian's keyring is kept in a log.
if ! dpkg-source -x "$dsc" "$work/src" >"$work/dpkg-source.log" 2>&1; then
  cat "$work/dpkg-source.log" >&2
  exit 1
fi

src="$work/src"
mkdir -p "$work/include" "$work/obj"
# The index width is a define in metis.h itself: a private copy with 64.
sed -e 's/^#define IDXTYPEWIDTH 32$/#define IDXTYPEWIDTH 64/' "$src/include/metis.h" \
  > "$work/include/metis.h"
grep -q '^#define IDXTYPEWIDTH 64$' "$work/include/metis.h"

cflags=(-O3 -fPIC -std=c99 -fno-strict-aliasing -DLINUX -D_FILE_OFFSET_BITS=64
        -DNDEBUG -DNDEBUG2 -DHAVE_EXECINFO_H -DHAVE_GETLINE -w
        -I"$work/include" -I"$src/GKlib" -I"$src/libmetis")
jobs=$(nproc 2>/dev/null || echo 4)
printf '%s\n' "$src"/GKlib/*.c "$src"/libmetis/*.c |
  xargs -P "$jobs" -I{} sh -c 'gcc "$@" -c "{}" -o "'"$work/obj"'/$(basename "$(dirname "{}")")_$(basename "{}" .c).o"' _ "${cflags[@]}"

printf '{\n  global:\n    METIS_*;\n  local:\n    *;\n};\n' > "$work/metis.map"
gcc -shared -o "$work/libmetis_gp_i64.so.5" "$work"/obj/*.o \
  -Wl,-soname,libmetis_gp_i64.so.5 -Wl,-Bsymbolic -Wl,--version-script="$work/metis.map" -lm
mv "$work/libmetis_gp_i64.so.5" "$lib64"
rm -rf "$work"
