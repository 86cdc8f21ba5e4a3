#!/bin/bash
# wine_run.sh PROGRAM.exe ARG...: runs a Windows program under Wine the way
# the test scripts run a Linux one: same arguments, standard input and exit
# code; the CR LF line ends of its output read as LF.
exe="$1"
shift
out=$(mktemp)
err=$(mktemp)
"${DRUMLO_WINE:-wine64}" "$exe" "$@" >"$out" 2>"$err"
rc=$?
sed 's/\r$//' "$out"
sed 's/\r$//' "$err" >&2
rm -f "$out" "$err"
exit $rc
