#!/bin/sh
# Installs the build into a fresh prefix and checks the tree: every program
# built in bin/ (each answering --version with the one version), a manual
# page for each in share/man/man1, the files KELMAR_INSTALLED_FILES names
# (the Python package's, relative to the prefix), nothing else.
#   installed_tree.sh BUILD_DIR VERSION PROGRAM...
set -eu
build=$1 version=$2
shift 2
prefix=$(mktemp -d "${TMPDIR:-/tmp}/kelmar-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for program in "$@"; do
  if [ ! -x "$prefix/bin/$program" ]; then
    echo "not installed: bin/$program"; status=1; continue
  fi
  answer=$(cd "$prefix" && "$prefix/bin/$program" --version)
  [ "$answer" = "$program $version" ] || { echo "bin/$program --version: $answer"; status=1; }
  [ -f "$prefix/share/man/man1/$program.1" ] || { echo "not installed: share/man/man1/$program.1"; status=1; }
done
expected=$( (for p in "$@"; do echo "bin/$p"; echo "share/man/man1/$p.1"; done
  for f in ${KELMAR_INSTALLED_FILES:-}; do echo "$f"; done) | sort)
found=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$found" != "$expected" ]; then
  echo "installed tree differs:"; echo "$found"; status=1
fi
exit $status
