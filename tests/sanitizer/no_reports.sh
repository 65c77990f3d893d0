#!/usr/bin/env bash
# Fails when any program of the sanitizer test run left a report in the
# reports directory, and shows them.
#   no_reports.sh REPORTS_DIR
dir=$1
shopt -s nullglob
reports=("$dir"/*)
if [ ${#reports[@]} -eq 0 ]; then
    echo "no sanitizer reports"
    exit 0
fi
for r in "${reports[@]}"; do
    echo "==== $r"
    cat "$r"
done
exit 1
