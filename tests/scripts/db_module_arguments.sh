#!/usr/bin/env bash
# The deployment command refuses, before it reaches sqitch or a server, what it must not take:
# a password in the address (it would sit in the shell history and the process list), a
# database name that is not one, an unknown action.
set -uo pipefail
cmd=$1
falhas=0
while IFS='|' read -r args expected; do
    # shellcheck disable=SC2086
    out=$($cmd $args 2>&1); rc=$?
    if [ "$rc" -ne 2 ] || ! grep -q -- "$expected" <<<"$out"; then
        echo "db-module $args: exit $rc, output: $out (wanted exit 2 and '$expected')" >&2
        falhas=$((falhas + 1))
    fi
done <<'CASES'
deploy postgresql://dba:s3cret@db.plant/plant|~/.pgpass
verify postgres://dba:s3cret@db.plant:5432/plant|~/.pgpass
deploy plant;drop|neither a database name
deploy ../plant|neither a database name
install plant|deploy DATABASE
deploy|deploy DATABASE
CASES
exit $falhas
