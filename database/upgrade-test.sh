#!/usr/bin/env bash
# Upgrade of a plant database that runs the previous release, against a running private
# cluster:   database/upgrade-test.sh DIR [@TAG]
# The host's database gets the module as of TAG (default: the plan's previous release) and a
# station's work through its routines; then the current plan is deployed, taken back to TAG
# and deployed again. After each step every row the plant's tables held is still there, the
# installed objects verify, and a new round of work goes through.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: database/upgrade-test.sh DIR [@TAG]" >&2; exit 2; }
DIR=$(cd "$1" && pwd)
HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ROOT=$(cd "$HERE/.." && pwd)
[ -f "$DIR/env" ] || { echo "no cluster in $DIR (run scripts/pgcluster start $DIR)" >&2; exit 2; }
# shellcheck disable=SC1091
. "$DIR/env"
export PATH="/usr/lib/postgresql/15/bin:$PATH"

# The previous release: the one before the last when the plan ends with a release, else the last.
plan=$HERE/module/sqitch.plan
tags=$(grep -o '^@[^ ]*' "$plan" || true)
[ -n "$tags" ] || { echo "upgrade-test: the plan has no release tag" >&2; exit 1; }
if tail -n 1 "$plan" | grep -q '^@' && [ "$(echo "$tags" | wc -l)" -gt 1 ]; then
    default_tag=$(echo "$tags" | tail -n 2 | head -n 1)
else
    default_tag=$(echo "$tags" | tail -n 1)
fi
tag=${2:-$default_tag}

db="vorta_upgrade_$$"
papel="UPG_$$"
work=$(mktemp -d)
cleanup() {
    psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$db\" WITH (FORCE)" >/dev/null 2>&1 || true
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS \"$papel\"" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
sql() { psql -X -q -v ON_ERROR_STOP=1 -d "$db" "$@"; }
module() { "$ROOT/scripts/db-module" "$@" >"$work/module.log" 2>&1 || { cat "$work/module.log" >&2; exit 1; }; }

rodada=0
round() {
    rodada=$((rodada + 1))
    local reg=$((100 + rodada))
    sql -v papel="$papel" -v reg="$reg" -f "$HERE/tests/upgrade/rodada.sql" >/dev/null
    echo "upgrade-test: $1: a round of work on carcass $reg went through"
}
# A round of what this release adds, where it is deployed.
round_current() {
    sql -v papel="$papel" -v reg="$((100 + rodada))" -f "$HERE/tests/upgrade/rodada-atual.sql" >/dev/null
    echo "upgrade-test: $1: the release's own work on carcass $((100 + rodada)) went through"
}
snapshot() { sql -At -F ' ' -c 'SELECT * FROM upgrade_teste.retrato() ORDER BY 1' >"$work/$1"; }
note_columns() { sql -c 'SELECT upgrade_teste.registra()' >/dev/null; }
# Every table and row of $1 is in $2; a table may be missing only when $3 says a revert took it.
same_rows() {
    local missing
    missing=$(join -v 1 <(cut -d ' ' -f 1 "$work/$1" | sort) <(cut -d ' ' -f 1 "$work/$2" | sort) || true)
    if [ -n "$missing" ] && [ "${3:-}" != revert ]; then
        echo "upgrade-test: tables gone after $2: $missing" >&2; exit 1
    fi
    local changed
    changed=$(join <(sort "$work/$1") <(sort "$work/$2") | awk '$2 != $4 || $3 != $5')
    if [ -n "$changed" ]; then
        echo "upgrade-test: rows changed between $1 and $2 (table, rows and hash before and after):" >&2
        echo "$changed" >&2
        exit 1
    fi
    echo "upgrade-test: $2: every row kept ($(wc -l <"$work/$1") tables)${missing:+; taken back with the revert: $missing}"
}

"$ROOT/scripts/pgcluster" newdb "$DIR" "$db" vorta_host
module deploy "$db" --to "$tag"
module verify "$db"
echo "upgrade-test: deployed $tag"
sql -f "$HERE/tests/lib/planta.sql" -f "$HERE/tests/upgrade/retrato.sql" >/dev/null
sql -v papel="$papel" >/dev/null <<'SQL'
SELECT teste.cria_usuario(:'papel') IS NOT NULL AS x \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
SQL
round "$tag"

note_columns; snapshot at-tag
module deploy "$db"
module verify "$db"
snapshot after-upgrade
same_rows at-tag after-upgrade
round "current plan"
round_current "current plan"

# over the columns the tag has: the revert takes back the ones added since
snapshot before-revert
module revert "$db" --to "$tag" -y
module verify "$db"
snapshot after-revert
same_rows before-revert after-revert revert
round "back at $tag"

note_columns; snapshot before-redeploy
module deploy "$db"
module verify "$db"
snapshot after-redeploy
same_rows before-redeploy after-redeploy
round "deployed again"
round_current "deployed again"
echo "upgrade-test: passed ($tag -> current -> $tag -> current)"
