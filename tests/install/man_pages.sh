#!/bin/sh
# Renders every manual page of the build and fails on any warning of the
# formatter: with man where it is installed, else with groff; with neither,
# the test is skipped (status 77) and says why.
#   man_pages.sh PAGE...
set -u
if command -v man >/dev/null 2>&1; then
  render() { LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null; }
elif command -v groff >/dev/null 2>&1; then
  render() { groff -ww -man -z "$1" 2>&1; }
else
  echo "neither man nor groff is installed (apt-get install man-db): the pages are not rendered"
  exit 77
fi
status=0
for page in "$@"; do
  warnings=$(render "$page")
  if [ -n "$warnings" ]; then
    echo "$page:"; echo "$warnings"; status=1
  fi
  if grep -q '@[A-Z_]*@' "$page"; then
    echo "$page: a placeholder is left"; status=1
  fi
done
exit $status
