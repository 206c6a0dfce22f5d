#!/usr/bin/env bash
# Compiles every source of host/ with the mingw-w64 cross compiler against the real Windows
# headers (compile only), and the resource script with its resource compiler. Skipped (77)
# when the cross compiler is not installed.
set -euo pipefail
root=$1
compiler=${MINGW_CXX:-x86_64-w64-mingw32-g++}
if ! command -v "$compiler" >/dev/null 2>&1; then
  echo "mingw-w64 cross compiler not installed; skipped"
  exit 77
fi
for source in "$root"/host/*.cpp; do
  echo "compiling $source"
  "$compiler" -std=c++20 -fsyntax-only -municode -Wall -Wextra -Wpedantic -Werror \
    -I"$root/host" -I"$root/platform" "$source"
done
windres=${MINGW_WINDRES:-x86_64-w64-mingw32-windres}
if command -v "$windres" >/dev/null 2>&1; then
  echo "compiling host/resources/quorvel.rc"
  (cd "$root/host/resources" && "$windres" quorvel.rc -O coff -o /dev/null)
fi
