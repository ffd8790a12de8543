#!/usr/bin/env bash
# Upgrade of a plant database that runs the previous release, against a running private
# cluster:   database/upgrade-test.sh DIR [@TAG]
# The host's database gets the module as of TAG (default: the plan's previous release) and a
# station's work through its routines; then the current plan is deployed, taken back to TAG
# and deployed again. After each step every row the plant's tables held and every sequence's
# position is still there, the installed objects verify, and a new round of work goes through.
# The plan is crossed with a change of the test's own that holds rows and values of a column
# it adds to a host table (added after the plan's changes, in a copy of it): reverting it is
# refused without --drop-records, and with it the rows are dumped and the dump puts them back.
# A revert that drops a table with rows or a column with values otherwise fails the test.
# Last, on a copy, the first release is taken back as well (--drop-records) and its dump
# restores every record.
# UPGRADE_FIXTURE=undeclared (its table) or undeclared-column (its column) makes the test's
# change drop them without declaring them: the test must then fail ("a revert dropped ...").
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
copia="vorta_upgrade_copy_$$"
papel="UPG_$$"
work=$(mktemp -d)
cleanup() {
    for d in "$db" "$copia"; do
        psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$d\" WITH (FORCE)" >/dev/null 2>&1 || true
    done
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS \"$papel\"" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "upgrade-test: $*" >&2; exit 1; }

# The plan with the test's change that holds rows.
cp -r "$HERE/module" "$work/plan"
export DIGITACAOPH_DATABASE_DIR=$work/plan
echo "registro_upgrade $(date -u +%Y-%m-%dT%H:%M:%SZ) upgrade-test <upgrade-test@localhost> # Rows of the upgrade test" >>"$work/plan/sqitch.plan"
cat >"$work/plan/deploy/registro_upgrade.sql" <<'SQL'
BEGIN;
SET LOCAL ROLE "VORTA";
CREATE TABLE vorta_pec.registro_upgrade (id integer PRIMARY KEY, valor text NOT NULL);
ALTER TABLE vorta_pec.registro_abate ADD COLUMN nota_upgrade text;
COMMIT;
SQL
{
    [ "${UPGRADE_FIXTURE:-declared}" = undeclared ] || echo "-- records: vorta_pec.registro_upgrade"
    [ "${UPGRADE_FIXTURE:-declared}" = undeclared-column ] ||
        echo "-- records: vorta_pec.registro_abate(id_registro_abate) nota_upgrade"
    printf 'BEGIN;\nSET LOCAL ROLE "VORTA";\nDROP TABLE vorta_pec.registro_upgrade;\n'
    printf 'ALTER TABLE vorta_pec.registro_abate DROP COLUMN nota_upgrade;\nCOMMIT;\n'
} >"$work/plan/revert/registro_upgrade.sql"
echo "SELECT 1 / count(*) FROM pg_class WHERE oid = to_regclass('vorta_pec.registro_upgrade');" \
    >"$work/plan/verify/registro_upgrade.sql"
registros() {
    sql -c "INSERT INTO vorta_pec.registro_upgrade SELECT g, 'registro ' || g FROM generate_series(1, 3) g" \
        -c "UPDATE vorta_pec.registro_abate SET nota_upgrade = 'nota ' || id_registro_abate"
}

sql() { psql -X -q -v ON_ERROR_STOP=1 -d "${target:-$db}" "$@"; }
module() { "$ROOT/scripts/db-module" "$@" >"$work/module.log" 2>&1 </dev/null || { cat "$work/module.log" >&2; exit 1; }; }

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
# Fingerprints over the columns noted in set $2 (default: the last noted).
snapshot() { sql -At -F ' ' -c "SELECT * FROM upgrade_teste.retrato('${2:-atual}') ORDER BY 1" >"$work/$1"; }
# Values per column over the columns noted in set $2.
column_values() { sql -At -F ' ' -c "SELECT * FROM upgrade_teste.valores('$2') ORDER BY 1" >"$work/$1"; }
note_columns() { sql -c "SELECT upgrade_teste.registra('${1:-atual}')" >/dev/null; }
# A table of $1 that $2 lacks had no rows, or its rows are in the dump $3.
lost_tables() {
    local t rows
    for t in $(join -v 1 <(cut -d ' ' -f 1 "$work/$1" | sort) <(cut -d ' ' -f 1 "$work/$2" | sort)); do
        rows=$(awk -v t="$t" '$1 == t {print $2}' "$work/$1")
        [ "$rows" = 0 ] || { [ -n "${3:-}" ] && grep -qE "^(COPY|UPDATE) $t |setval\('$t'" "$3"; } ||
            fail "a revert dropped $t with $rows rows and no dump of them"
    done
}
# A column of $1 that $2 lacks held no values, or its values are in the dump $3.
lost_columns() {
    local c t col values
    for c in $(join -v 1 <(cut -d ' ' -f 1 "$work/$1" | sort) <(cut -d ' ' -f 1 "$work/$2" | sort)); do
        t=${c%.*} col=${c##*.}
        values=$(awk -v c="$c" '$1 == c {print $2}' "$work/$1")
        # Dumped with its table's rows, as a value set by an UPDATE, or as the key the UPDATEs
        # name (the redeploy makes the row again and the UPDATE puts its values back).
        [ "$values" = 0 ] || { [ -n "${3:-}" ] && grep -qE "^COPY $t |^UPDATE $t SET \\(([^)]*, )?$col(, [^)]*)?\\)|^UPDATE $t SET .* WHERE $col = " "$3"; } ||
            fail "a revert dropped $c with $values values and no dump of them"
    done
}
# Every table, row and sequence of $1 is in $2; a revert ($3) may take tables.
same_rows() {
    local missing
    missing=$(join -v 1 <(cut -d ' ' -f 1 "$work/$1" | sort) <(cut -d ' ' -f 1 "$work/$2" | sort) || true)
    if [ -n "$missing" ] && [ "${3:-}" != revert ]; then
        fail "tables gone after $2: $missing"
    fi
    local changed
    changed=$(join <(sort "$work/$1") <(sort "$work/$2") | awk '$2 != $4 || $3 != $5')
    [ -z "$changed" ] || fail "rows changed between $1 and $2 (table, rows and hash before and after):
$changed"
    echo "upgrade-test: $2: every row kept ($(wc -l <"$work/$1") tables and sequences)${missing:+; taken back with the revert: $missing}"
}
# The dump a revert with --drop-records wrote, from its output.
dump_of() { sed -n 's/^db-module: records dumped to //p' "$work/module.log"; }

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
registros
round "current plan"
round_current "current plan"

# Over the tag's columns (the revert takes back the ones added since), and over all of them
# for the tables and rows the revert drops.
snapshot before-revert
note_columns todas; snapshot before-revert-all todas; column_values values-before-revert todas
# Refused without --drop-records when the rows would go without a word.
if [ "${UPGRADE_FIXTURE:-declared}" = declared ]; then
    if "$ROOT/scripts/db-module" revert "$db" --to "$tag" -y >"$work/refused" 2>&1 </dev/null; then
        fail "a revert dropping the test change's rows went through without --drop-records"
    fi
    grep -q 'registro_upgrade' "$work/refused" || fail "the refused revert does not name the change: $(cat "$work/refused")"
    echo "upgrade-test: a revert dropping rows is refused without --drop-records"
fi
(cd "$work" && module revert "$db" --to "$tag" -y --drop-records)
dump=$(dump_of)
module verify "$db"
snapshot after-revert; snapshot after-revert-all todas; column_values values-after-revert todas
same_rows before-revert after-revert revert
lost_tables before-revert-all after-revert-all "$dump"
lost_columns values-before-revert values-after-revert "$dump"
round "back at $tag"

note_columns; snapshot before-redeploy
module deploy "$db"
module verify "$db"
[ -z "$dump" ] || sql -f "$dump" >/dev/null
snapshot after-redeploy
same_rows before-redeploy after-redeploy
# The rows the revert dumped are back as they were.
snapshot restored todas
restored=$(join <(sort "$work/before-revert-all") <(sort "$work/restored") | awk '$1 == "vorta_pec.registro_upgrade" && $2 == $4 && $3 == $5')
[ -n "$restored" ] || fail "the dump did not put back the rows of vorta_pec.registro_upgrade"
[ "$(sql -At -c "SELECT count(nota_upgrade) FROM vorta_pec.registro_abate")" = \
  "$(awk '$1 == "vorta_pec.registro_abate.nota_upgrade" {print $2}' "$work/values-before-revert")" ] ||
    fail "the dump did not put back the values of vorta_pec.registro_abate.nota_upgrade"
round "deployed again"
round_current "deployed again"

# The first release taken back as well, on a copy: the records go to the dump, which puts
# every one of them back once the module is deployed again.
note_columns; snapshot before-full-revert
sql -d postgres -c "CREATE DATABASE \"$copia\" TEMPLATE \"$db\"" >/dev/null
sql -d postgres -c "ALTER DATABASE \"$copia\" SET search_path = \"\$user\", public, oracle, vorta_compat" >/dev/null
(cd "$work" && module revert "$copia" --to @ROOT -y --drop-records)
dump=$(dump_of)
[ -f "$dump" ] || fail "the first release's revert named no dump: $(cat "$work/module.log")"
module deploy "$copia"
target=$copia sql -f "$dump" >/dev/null
target=$copia snapshot after-full-revert
same_rows before-full-revert after-full-revert
[ "$(sort "$work/before-full-revert")" = "$(sort "$work/after-full-revert")" ] ||
    fail "after the first release's revert and its dump: $(diff <(sort "$work/before-full-revert") <(sort "$work/after-full-revert"))"
echo "upgrade-test: the first release taken back on a copy; its dump restored every record"
echo "upgrade-test: passed ($tag -> current -> $tag -> current; first release taken back and restored)"
