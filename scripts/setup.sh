#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when missing: the
# compiler, CMake, the libraries of the library and the tool, and glibc's
# charmaps (locales) from which the language texts take their character
# sets. With --test
# also those of the tests, benchmarks and fuzzing, and the mingw-w64 cross
# compiler and Wine for the Windows DLL test (scripts/test.sh asks for them),
# and the SQLite amalgamation of cdbio.dll (scripts/sqlite-source.sh).
# Quiet when everything is already there; safe to run any number of times.
#   bash scripts/setup.sh [--test]
set -euo pipefail

packages=(g++ cmake make libsqlite3-dev nlohmann-json3-dev libcli11-dev locales)
if [ "${1:-}" = "--test" ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang clang-format libclang-rt-14-dev llvm pkg-config)
  # The 32-bit Windows DLL: the cross compiler, and Wine to test it (wine32
  # comes from the i386 architecture); its batch test finds the runner with
  # pgrep.
  packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 wine wine32:i386 procps)
  # cdbio.dll links SQLite, made from Debian's source package (below):
  # dpkg-source unpacks it, Tcl makes the amalgamation.
  packages+=(dpkg-dev tcl)
  # The browser test renders the HTML reports with headless Chromium; git
  # runs the diff driver test.
  packages+=(chromium git)
  # The manual page test renders it with groff; the package test checks the
  # Debian packages with lintian.
  packages+=(groff-base lintian)
  # The completion test runs the tool's completions in zsh and fish.
  packages+=(zsh fish)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
  "${sudo_cmd[@]}" apt-get update -qq >/dev/null
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The SQLite amalgamation of the Linux library's version for cdbio.dll,
# made once and kept in a cache (scripts/sqlite-source.sh).
if [ "${1:-}" = "--test" ]; then
  bash "$(dirname "$0")/sqlite-source.sh" >/dev/null
fi
