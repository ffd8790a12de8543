#!/usr/bin/env bash
# A deploy killed at each change boundary (the change's script committed, sqitch killed before
# it records the change) completes when deploy runs again: the database then verifies and the
# registry holds every change up to it.
#   tests/scripts/db_module_interrupted.sh scripts/db-module      (cluster in PGCLUSTER_DIR)
set -uo pipefail
cmd=$(readlink -f "$1")
root=$(cd "$(dirname "$cmd")/.." && pwd)
plan=$root/database/module/sqitch.plan
# shellcheck disable=SC1091
. "$PGCLUSTER_DIR/env"
work=$(mktemp -d)
dbs=()
cleanup() {
    for d in "${dbs[@]}"; do psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$d\" WITH (FORCE)" >/dev/null 2>&1; done
    rm -rf "$work"
}
trap cleanup EXIT
# The client sqitch runs for each script: psql, then, after KILL_AFTER's deploy script went
# through, sqitch itself is killed before it can record the change.
cat >"$work/psql" <<'EOF'
#!/usr/bin/env bash
psql "$@"; rc=$?
if [ "$rc" -eq 0 ] && [[ " $* " == *[\ /]"deploy/$KILL_AFTER.sql "* ]]; then kill -9 "$PPID"; fi
exit "$rc"
EOF
chmod +x "$work/psql"
registered() {
    psql -X -q -At -d "$1" -c "SELECT count(*) FROM sqitch.changes WHERE project = 'digitacaoph' AND change = '$2'" 2>/dev/null || echo 0
}
falhas=0
total=0
for change in $(grep -vE '^[[:space:]]*($|[%#@])' "$plan" | awk '{print $1}'); do
    total=$((total + 1))
    db=interrupted_${change}_$$; dbs+=("$db")
    "$root/scripts/pgcluster" newdb "$PGCLUSTER_DIR" "$db" vorta_host
    KILL_AFTER=$change "$cmd" deploy "$db" --to "$change" --db-client "$work/psql" >"$work/first" 2>&1 </dev/null
    if [ "$(registered "$db" "$change")" != 0 ]; then
        echo "FAIL: $change: the first deploy was not stopped before recording it: $(tail -n 3 "$work/first")" >&2
        falhas=$((falhas + 1)); continue
    fi
    # The killed run's session ends (and frees sqitch's lock) when the server notices; on a busy
    # machine that can take a while, so what is left of it is ended as an administrator would.
    for i in $(seq 100); do
        [ "$(psql -X -q -At -d postgres -c "SELECT count(*) FROM pg_stat_activity WHERE datname = '$db'")" = 0 ] && break
        [ "$i" = 50 ] && psql -X -q -d postgres -c "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '$db'" >/dev/null
        sleep 0.2
    done
    # Up to the change: what follows it is sqitch's own work.
    if ! "$cmd" deploy "$db" --to "$change" >"$work/again" 2>&1 </dev/null; then
        echo "FAIL: $change: deploy after the interruption failed: $(tail -n 5 "$work/again")" >&2
        falhas=$((falhas + 1)); continue
    fi
    if ! "$cmd" verify "$db" >"$work/verify" 2>&1 </dev/null; then
        echo "FAIL: $change: the completed deploy does not verify: $(grep -i error "$work/verify" | head -n 3)" >&2
        falhas=$((falhas + 1)); continue
    fi
    [ "$(registered "$db" "$change")" = 1 ] || { echo "FAIL: $change: not recorded after the second deploy" >&2; falhas=$((falhas + 1)); }
    psql -X -q -d postgres -c "DROP DATABASE \"$db\" WITH (FORCE)" >/dev/null
done
echo "$total change boundaries, $falhas failed"
exit $falhas
