#!/usr/bin/env bash
# The deployment command against plant databases of the private cluster (PGCLUSTER_DIR): a
# revert that would drop records needs --to, a confirmation and --drop-records, and dumps them
# first; the host's rows, routines and rights survive a deploy and a full revert; what the login
# or the database lacks is named before anything changes; log names the database login.
#   tests/scripts/db_module_plant.sh scripts/db-module
set -uo pipefail
cmd=$(readlink -f "$1")
root=$(cd "$(dirname "$cmd")/.." && pwd)
# shellcheck disable=SC1091
. "$PGCLUSTER_DIR/env"
export PATH="/usr/lib/postgresql/15/bin:$PATH"
work=$(mktemp -d)
dbs=() roles=()
cleanup() {
    for d in "${dbs[@]}"; do psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$d\" WITH (FORCE)" >/dev/null 2>&1; done
    for r in "${roles[@]}"; do psql -X -q -d postgres -c "DROP ROLE IF EXISTS \"$r\"" >/dev/null 2>&1; done
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
falhas=0
fail() { echo "FAIL: $*" >&2; falhas=$((falhas + 1)); }
newdb() { dbs+=("$1"); "$root/scripts/pgcluster" newdb "$PGCLUSTER_DIR" "$1" "${2:-vorta_template}"; }
q() { local d=$1; shift; psql -X -q -At -v ON_ERROR_STOP=1 -d "$d" "$@"; }
# A login with a password in a pass file of its own next to the cluster's.
cp "$PGPASSFILE" "$work/pgpass"; chmod 600 "$work/pgpass"
login() {
    roles+=("$1")
    q postgres -c "CREATE ROLE \"$1\" LOGIN PASSWORD 'pw_$1' $2"
    echo "*:*:*:$1:pw_$1" >>"$work/pgpass"
}
export PGPASSFILE=$work/pgpass
# run OUTFILE ARGS...: the command's exit code, its output in OUTFILE.
run() { local out=$1; shift; "$cmd" "$@" >"$out" 2>&1 </dev/null; }
expect() { # expect RC PATTERN OUTFILE WHAT
    local rc=$1 pat=$2 out=$3 what=$4 got=$5
    if [ "$got" -ne "$rc" ] && { [ "$rc" -ne 1 ] || [ "$got" -eq 0 ]; }; then fail "$what: exit $got, wanted $rc: $(cat "$out")"; fi
    grep -q -- "$pat" "$out" || fail "$what: no '$pat' in: $(cat "$out")"
}
s=$$
historico="SELECT count(*) FROM vorta_pec.historico_alteracao_carcaca"

# --- A revert needs --to, a confirmation and, for records, --drop-records after a dump.
db=plant_rev_$s; newdb "$db"
q "$db" -c "INSERT INTO vorta_pec.historico_alteracao_carcaca (campo, usuario) VALUES ('VALOR_PH', 'X'), ('PESAGEM', 'Y')"
q "$db" -c "INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Planta')" \
        -c "INSERT INTO vorta_pec.parametros (codigo_empresa, ph_minimo_leitura) VALUES (1, 5.10)" || fail "fixture rows"
while IFS='|' read -r args pat; do
    run "$work/out" revert "$db" $args; rc=$?
    expect 2 "$pat" "$work/out" "revert $args" $rc
    [ "$(q "$db" -c "$historico")" = 2 ] || fail "revert $args dropped the history"
done <<'CASES'
|--to @TAG
-y|--to @TAG
--to @v1.0 -y|--drop-records
--to @v1.0 --drop-records|-y
--to @ROOT -y|--drop-records
--to faixa_ph -y|historico_alteracao_carcaca
CASES
run "$work/out" revert "$db" --to @v1.0 -y --drop-records; rc=$?
expect 0 "records dumped to" "$work/out" "revert --to @v1.0 --drop-records" $rc
run "$work/out" revert "$db" --to @ROOT -y --drop-records; rc=$?
expect 0 "records dumped to" "$work/out" "revert --to @ROOT --drop-records" $rc
dump=$(sed -n 's/.*records dumped to \(.*\.sql\).*/\1/p' "$work/out")
if [ -f "$dump" ]; then
    run "$work/out" deploy "$db"; rc=$?
    expect 0 "" "$work/out" "deploy after the full revert" $rc
    q "$db" -f "$dump" >/dev/null || fail "the dump $dump does not load"
    [ "$(q "$db" -c "$historico")" = 2 ] || fail "the dump did not restore the history"
    [ "$(q "$db" -c "SELECT DISTINCT ph_minimo_leitura FROM vorta_pec.parametros")" = 5.10 ] \
        || fail "the dump did not restore the pH window"
else
    fail "no dump named: $(cat "$work/out")"
fi

# --- On a terminal a revert asks, and only a typed "yes" goes on.
# on_terminal ANSWER ARGS...: the command on a terminal of its own (a pty); ANSWER and Enter are
# typed once it asks. Its output in $work/out, its exit code returned.
on_terminal() {
    python3 - "$@" >"$work/out" 2>&1 <<'PY'
import os, pty, select, sys
answer, args = sys.argv[1], sys.argv[2:]
pid, fd = pty.fork()
if pid == 0:
    os.execvp(args[0], args)
out, typed = b"", False
while True:
    if not select.select([fd], [], [], 120)[0]:
        os.kill(pid, 9)  # neither asked nor ended: what it printed tells why
        break
    try:
        chunk = os.read(fd, 4096)
    except OSError:  # the terminal closes when the command ends
        break
    if not chunk:
        break
    out += chunk
    if not typed and b"Type yes to go on" in out:
        os.write(fd, answer.encode() + b"\r")
        typed = True
sys.stdout.write(out.decode(errors="replace"))
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
PY
}
db=plant_prompt_$s; newdb "$db"
registro="SELECT count(*) FROM sqitch.changes WHERE project = 'digitacaoph'"
antes=$(q "$db" -c "$registro")
while IFS='|' read -r answer want pat; do
    on_terminal "$answer" "$cmd" revert "$db" --to @v1.2 --drop-records; rc=$?
    expect "$want" "$pat" "$work/out" "revert on a terminal answered '$answer'" $rc
    if [ "$want" -ne 0 ] && [ "$(q "$db" -c "$registro")" != "$antes" ]; then
        fail "revert on a terminal answered '$answer' reverted changes"
    fi
done <<'CASES'
|1|nothing reverted
y|1|nothing reverted
Yes|1|nothing reverted
yes|0|records dumped to
CASES
[ "$(q "$db" -c "$registro")" -lt "$antes" ] || fail "revert on a terminal answered 'yes' reverted nothing"

# --- The host's own wording, routines and rights survive a deploy and a full revert.
db=plant_host_$s; newdb "$db" vorta_host
q "$db" <<'SQL'
INSERT INTO vorta.mensagem_restricao VALUES ('uk_camara_codigo', 'Texto da planta');
GRANT USAGE ON SCHEMA vorta_pec TO "VORTA_USER";
GRANT INSERT ON vorta_pec.parametros TO "VORTA_USER";
GRANT EXECUTE ON FUNCTION vorta.permissao_empresa(numeric) TO "VORTA_USER";
CREATE TABLE public.rotina_host AS
SELECT p.oid FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname LIKE 'vorta%';
SQL
direitos="SELECT (SELECT mensagem FROM vorta.mensagem_restricao WHERE nome_restricao = 'uk_camara_codigo'),
    has_schema_privilege('VORTA_USER', 'vorta_pec', 'USAGE'), has_table_privilege('VORTA_USER', 'vorta_pec.parametros', 'INSERT'),
    has_function_privilege('VORTA_USER', 'vorta.permissao_empresa(numeric)', 'EXECUTE'),
    (SELECT count(*) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
      WHERE p.oid IN (SELECT oid FROM public.rotina_host) AND has_function_privilege('public', p.oid, 'EXECUTE'))"
before=$(q "$db" -c "$direitos")
run "$work/out" deploy "$db"; rc=$?
expect 0 "" "$work/out" "deploy over the plant's own wording" $rc
after=$(q "$db" -c "$direitos")
[ "$before" = "$after" ] || fail "deploy changed the host's rows or rights: $before -> $after"
# Deploying again, as IT does on a second machine, finds nothing to do and says so.
run "$work/out" deploy "$db"; rc=$?
expect 0 "Nothing to deploy" "$work/out" "deploy of an up-to-date database" $rc
run "$work/out" revert "$db" --to @ROOT -y --drop-records; rc=$?
expect 0 "" "$work/out" "full revert" $rc
after=$(q "$db" -c "$direitos")
[ "$before" = "$after" ] || fail "the full revert changed the host's rows or rights: $before -> $after"

# --- A routine of a deployed change that a pending change replaces is the module's, however
# many routines the deployed changes list: the upgrade goes on.
db=plant_upgrade_$s; newdb "$db" vorta_host
run "$work/out" deploy "$db" --to @v1.1; rc=$?
expect 0 "" "$work/out" "deploy to @v1.1" $rc
cp -r "$root/database/module" "$work/plan"
{
    echo '/* Routines of a longer release, as deploy reads them from the verify scripts:'
    for i in $(seq 10000); do printf "    ('F', 'vorta_pec.rotina_%05d()', NULL, '', NULL),\n" "$i"; done
    echo '*/'
} >>"$work/plan/verify/empresa_sessao_ph.sql"
DIGITACAOPH_DATABASE_DIR=$work/plan run "$work/out" deploy "$db" --to @v1.2; rc=$?
expect 0 "" "$work/out" "upgrade from @v1.1 with a long list of the module's routines" $rc

# --- A routine the host already has, a database without orafce: named, nothing changed.
db=plant_clash_$s; newdb "$db" vorta_host
q "$db" -c "CREATE FUNCTION vorta_pec.historico_pesos(numeric, numeric, numeric, numeric) RETURNS varchar LANGUAGE sql AS 'SELECT null::varchar'"
run "$work/out" deploy "$db"; rc=$?
expect 1 "vorta_pec.historico_pesos(numeric,numeric,numeric,numeric) already exists" "$work/out" "deploy over a host routine" $rc
[ "$(q "$db" -c "SELECT count(*) FROM pg_namespace WHERE nspname IN ('sqitch', 'vorta_compat')")" = 0 ] \
    || fail "deploy over a host routine changed the database"
db=plant_noorafce_$s; newdb "$db" vorta_host
q "$db" -c "DROP EXTENSION orafce CASCADE" 2>/dev/null
run "$work/out" deploy "$db"; rc=$?
expect 1 "no orafce extension" "$work/out" "deploy without orafce" $rc
db=plant_noorafce2_$s; newdb "$db"
q "$db" -c "DROP EXTENSION orafce CASCADE" 2>/dev/null
run "$work/out" verify "$db"; rc=$?
expect 1 "no orafce extension" "$work/out" "verify without orafce" $rc

# --- The login: its missing rights named first; a registry left by another login explained;
# log and status name the database login.
login "NOMEMBER_$s" ""
login "NOCREATE_$s" "IN ROLE \"VORTA\""
login "DBA_$s" "IN ROLE \"VORTA\""
db=plant_login_$s; newdb "$db" vorta_host
q "$db" -c "GRANT CREATE ON DATABASE \"$db\" TO \"NOMEMBER_$s\", \"DBA_$s\""
PGUSER=NOMEMBER_$s run "$work/out" deploy "$db"; rc=$?
expect 1 "may not act as \"VORTA\"" "$work/out" "deploy by a login outside VORTA" $rc
PGUSER=NOCREATE_$s run "$work/out" deploy "$db"; rc=$?
expect 1 "CREATE on database" "$work/out" "deploy by a login without CREATE" $rc
[ "$(q "$db" -c "SELECT count(*) FROM pg_namespace WHERE nspname IN ('sqitch', 'vorta_compat')")" = 0 ] \
    || fail "a refused login changed the database"
q "$db" -c "SET ROLE \"NOMEMBER_$s\"; CREATE SCHEMA sqitch"
PGUSER=DBA_$s run "$work/out" deploy "$db"; rc=$?
expect 1 "left by a failed first attempt" "$work/out" "deploy over another login's registry" $rc
q "$db" -c "DROP SCHEMA sqitch"
PGUSER=DBA_$s run "$work/out" deploy "$db"; rc=$?
expect 0 "" "$work/out" "deploy by a member with CREATE" $rc
for a in log status; do
    PGUSER=DBA_$s run "$work/out" $a "$db"; rc=$?
    expect 0 "DBA_$s" "$work/out" "$a" $rc
done

exit $falhas
