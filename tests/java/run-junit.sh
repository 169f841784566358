#!/bin/sh
# Runs a command (the JUnit console launcher) with HOME and TMPDIR on a fresh folder under the
# folder given first, and removes that folder after it.
#   run-junit.sh <parent folder> <command> [arguments...]
parent=$1
shift
mkdir -p "$parent"
dir=$(mktemp -d "$parent/junit.XXXXXX") || exit 1
HOME=$dir TMPDIR=$dir "$@"
status=$?
rm -rf "$dir"
exit $status
