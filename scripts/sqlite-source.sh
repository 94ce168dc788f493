#!/usr/bin/env bash
# Makes the SQLite amalgamation (sqlite3.c, sqlite3.h) of the Linux
# library's own version, from Debian's source package with Debian's
# patches, for the Windows DLL, which links SQLite itself. Kept in a cache
# per version; when it is there already, only its folder is printed.
#   bash scripts/sqlite-source.sh            # makes it if needed; prints its folder
#   bash scripts/sqlite-source.sh --cached   # prints its folder; fails if not made
# The machine's apt sources may list binary packages only: then a source
# entry is added beside each one (the same URIs, Types: deb-src).
# DBPRINT_CACHE_DIR chooses the cache (default ~/.cache/dbprint).
set -euo pipefail
shopt -s nullglob

log() { echo "sqlite-source: $*" >&2; }
die() { log "$*"; exit 1; }

package=$(dpkg-query -W -f='${source:Package}' libsqlite3-0 2>/dev/null) ||
  die "libsqlite3-0 is not installed (scripts/setup.sh installs it)"
version=$(dpkg-query -W -f='${source:Version}' libsqlite3-0)
cache=${DBPRINT_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/dbprint}
out=$cache/sqlite3-$version
if [ -s "$out/sqlite3.c" ] && [ -s "$out/sqlite3.h" ]; then
  echo "$out"
  exit 0
fi
[ "${1:-}" != "--cached" ] || die "no amalgamation of $package $version in $cache (run scripts/setup.sh --test)"

mkdir -p "$cache"
# One maker at a time; a second one waits and then finds the result.
exec 9>"$cache/.sqlite-source.lock"
flock 9
if [ -s "$out/sqlite3.c" ] && [ -s "$out/sqlite3.h" ]; then
  echo "$out"
  exit 0
fi

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive

# The tools: apt-get source unpacks with dpkg-source; the amalgamation is
# made by Tcl scripts of the source tree.
need=()
for p in dpkg-dev tcl make gcc; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  log "installing ${need[*]}"
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

# Source entries beside the binary ones: each deb822 stanza of Types: deb
# again as Types: deb-src, each one-line "deb" entry as "deb-src".
src_list=/etc/apt/sources.list.d/dbprint-deb-src.sources
have_deb_src() {
  grep -Eqs '^[[:space:]]*(Types:.*deb-src|deb-src[[:space:]])' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list
}
one_line_lists() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && cat "$f"; done
  return 0
}
if ! have_deb_src; then
  log "adding source entries to the apt sources ($src_list)"
  tmp_list=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    awk '
      function flush() { if (stanza != "" && is_deb) printf "%s\n", stanza; stanza = ""; is_deb = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      /^Types:/ {
        is_deb = ($0 ~ /(^Types:|[[:space:]])deb([[:space:]]|$)/)
        stanza = stanza "Types: deb-src\n"; next
      }
      /^Architectures:/ { next }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "$f" >>"$tmp_list"
  done
  one_line=$(one_line_lists |
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' | sed 's/\[[^]]*arch=[^]]*\][[:space:]]*//')
  [ -s "$tmp_list" ] || [ -n "$one_line" ] || die "no Debian binary entries in the apt sources to mirror"
  if [ -n "$one_line" ]; then
    "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/dbprint-deb-src.list >/dev/null <<<"$one_line"
  fi
  if [ -s "$tmp_list" ]; then
    "${sudo_cmd[@]}" install -m 0644 "$tmp_list" "$src_list"
  fi
  rm -f "$tmp_list"
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
fi

# The source package, downloaded once into the cache; its files are checked
# by apt against the signed index.
downloads=$cache/downloads
mkdir -p "$downloads"
dsc=$(ls "$downloads"/"${package}"_"${version#*:}".dsc 2>/dev/null || true)
if [ -z "$dsc" ]; then
  log "downloading the source of $package $version"
  fetch() { (cd "$downloads" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>"$cache/apt-source.log"); }
  if ! fetch; then
    # An index from before the source entries, or an old one: read it anew.
    "${sudo_cmd[@]}" apt-get update -qq >/dev/null
    if ! fetch; then
      # The archive keeps the newest version only: when the installed library
      # is older, it is brought up to that version, whose source is there.
      candidate=$(apt-cache policy libsqlite3-0 | sed -n 's/^ *Candidate: //p')
      [ -n "$candidate" ] && [ "$candidate" != "(none)" ] && [ "$candidate" != "$version" ] ||
        { cat "$cache/apt-source.log" >&2; die "apt-get source $package=$version failed"; }
      log "the source of $version is gone from the archive; upgrading libsqlite3-0 to $candidate"
      upgrade=(libsqlite3-0)
      dpkg-query -W -f='${Status}' libsqlite3-dev 2>/dev/null | grep -q 'install ok installed' && upgrade+=(libsqlite3-dev)
      "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends --only-upgrade "${upgrade[@]}" >/dev/null
      version=$(dpkg-query -W -f='${source:Version}' libsqlite3-0)
      out=$cache/sqlite3-$version
      fetch || { cat "$cache/apt-source.log" >&2; die "apt-get source $package=$version failed"; }
    fi
  fi
  dsc=$downloads/${package}_${version#*:}.dsc
  [ -f "$dsc" ] || die "apt-get source gave no $dsc"
fi

# Unpacked with Debian's patches, configured, and the amalgamation made by
# the tree's own rule, in a scratch folder; then moved into place.
work=$(mktemp -d "$cache/sqlite3-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$SECONDS
dpkg-source -x "$dsc" "$work/src" >"$work/unpack.log" 2>&1 ||
  { cat "$work/unpack.log" >&2; die "dpkg-source could not unpack $dsc"; }
mkdir "$work/bld"
(cd "$work/bld" && ../src/configure --disable-tcl >"$work/configure.log" 2>&1) ||
  { tail -n 30 "$work/configure.log" >&2; die "configure of the SQLite source failed"; }
make -C "$work/bld" sqlite3.c >"$work/make.log" 2>&1 ||
  { tail -n 30 "$work/make.log" >&2; die "make sqlite3.c failed"; }
mkdir "$work/out"
cp "$work/bld/sqlite3.c" "$work/bld/sqlite3.h" "$work/out/"
echo "$package $version" >"$work/out/VERSION"
rm -rf "$out"
mv "$work/out" "$out"
log "amalgamation of $package $version made in $((SECONDS - start)) s: $out"
echo "$out"
