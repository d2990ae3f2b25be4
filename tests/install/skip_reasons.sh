#!/bin/sh
# Every skipped test says why: no GTEST_SKIP() of the tests goes without a
# message, and scripts/skipped_tests lists the skipped tests of a CTest run
# with their reasons (a JUnit file of one GoogleTest skip, one script test
# skipped by its status and one test that passed).
#   skip_reasons.sh SOURCE_DIR
set -u
src=$1
status=0
bare=$(grep -rn 'GTEST_SKIP()' "$src/tests" --include='*.cpp' --include='*.h' | grep -v 'GTEST_SKIP() *<<')
if [ -n "$bare" ]; then
  echo "GTEST_SKIP() without a reason:"; echo "$bare"; status=1
fi
junit=$(mktemp)
trap 'rm -f "$junit"' EXIT
cat > "$junit" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="3" failures="0" disabled="0" skipped="2">
	<testcase name="Open.WithoutPermission" classname="Open.WithoutPermission" time="0.01" status="notrun">
		<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
		<system-out>Running main() from gtest_main.cc
[ RUN      ] Open.WithoutPermission
open_test.cpp:56: Skipped
permissions do not bind the super-user &amp; root&apos;s &lt;files&gt;
[  SKIPPED ] Open.WithoutPermission (0 ms)
</system-out>
	</testcase>
	<testcase name="Kept.Passing" classname="Kept.Passing" time="0.01" status="run">
		<system-out>[       OK ] Kept.Passing (0 ms)
</system-out>
	</testcase>
	<testcase name="Install.ManPages" classname="Install.ManPages" time="0.01" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>neither man nor groff is installed (apt-get install man-db)
</system-out>
	</testcase>
</testsuite>
XML
expected='
2 skipped, each with its reason:
  Open.WithoutPermission: permissions do not bind the super-user & root'"'"'s <files>
  Install.ManPages: neither man nor groff is installed (apt-get install man-db)'
got=$(sh "$src/scripts/skipped_tests" "$junit")
if [ "$got" != "$expected" ]; then
  echo "scripts/skipped_tests gave:"; echo "$got"; echo "not:"; echo "$expected"; status=1
fi
exit $status
