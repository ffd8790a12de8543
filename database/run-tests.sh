#!/usr/bin/env bash
# Runs the pgTAP tests of the plant database against a running private cluster:
#   database/run-tests.sh DIR [TEST.sql ...]
# Each test file gets its own fresh clone of vorta_template (the routines under test
# commit), dropped afterwards. Exits non-zero when any test fails.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: database/run-tests.sh DIR [TEST.sql ...]" >&2; exit 2; }
DIR=$(cd "$1" && pwd); shift
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PGCLUSTER="$HERE/../scripts/pgcluster"
[ -f "$DIR/env" ] || { echo "no cluster in $DIR (run scripts/pgcluster start $DIR)" >&2; exit 2; }
# shellcheck disable=SC1091
. "$DIR/env"
export PATH="/usr/lib/postgresql/15/bin:$PATH"

if [ $# -gt 0 ]; then files=("$@"); else files=("$HERE"/tests/*.sql); fi

falhas=0
n=0
for f in "${files[@]}"; do
    n=$((n + 1))
    db="vorta_teste_$$_$n"
    "$PGCLUSTER" newdb "$DIR" "$db"
    psql -X -q -v ON_ERROR_STOP=1 -d "$db" \
         -c 'CREATE EXTENSION IF NOT EXISTS pgtap' -c 'CREATE EXTENSION IF NOT EXISTS dblink' >/dev/null
    if ! (cd "$(dirname "$f")" && pg_prove -d "$db" "$(basename "$f")"); then
        falhas=$((falhas + 1))
    fi
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$db\" WITH (FORCE)" >/dev/null
done
if [ $falhas -gt 0 ]; then
    echo "run-tests: $falhas of $n test files failed" >&2
    exit 1
fi
echo "run-tests: all $n test files passed"
