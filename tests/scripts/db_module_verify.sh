#!/usr/bin/env bash
# verify fails, naming the object, on each way a plant database can lose what the module
# relies on: a trigger added, disabled or re-created on other columns, a routine's body,
# rights or owner changed, grants missing or extra, a host routine with its owner's rights open
# to every login, the database's search path, a routine body or attributes at an earlier release.
#   tests/scripts/db_module_verify.sh scripts/db-module      (cluster in PGCLUSTER_DIR)
set -uo pipefail
cmd=$(readlink -f "$1")
root=$(cd "$(dirname "$cmd")/.." && pwd)
# shellcheck disable=SC1091
. "$PGCLUSTER_DIR/env"
base=verify_base_$$
dbs=("$base")
cleanup() { for d in "${dbs[@]}"; do psql -X -q -d postgres -c "DROP DATABASE IF EXISTS \"$d\" WITH (FORCE)" >/dev/null 2>&1; done; }
trap cleanup EXIT
q() { psql -X -q -At -v ON_ERROR_STOP=1 -d "$db" "$@"; }
work=$(mktemp -d)
trap 'cleanup; rm -rf "$work"' EXIT
cd "$work" || exit 1
"$root/scripts/pgcluster" newdb "$PGCLUSTER_DIR" "$base" vorta_host
"$cmd" deploy "$base" >/dev/null 2>&1 || { echo "deploy of the base failed" >&2; exit 1; }
falhas=0
n=0
while IFS='|' read -r tamper expected; do
    n=$((n + 1))
    db=verify_${n}_$$; dbs+=("$db")
    psql -X -q -d postgres -c "CREATE DATABASE \"$db\" TEMPLATE \"$base\"" &&
        psql -X -q -d postgres -c "ALTER DATABASE \"$db\" SET search_path = \"\$user\", public, oracle, vorta_compat" || exit 1
    eval "$tamper" >/dev/null 2>&1 || { echo "FAIL: could not tamper: $tamper" >&2; falhas=$((falhas + 1)); continue; }
    out=$("$cmd" verify "$db" 2>&1 </dev/null); rc=$?
    if [ -z "$expected" ]; then
        [ "$rc" -eq 0 ] || { echo "FAIL: an untouched database does not verify: $out" >&2; falhas=$((falhas + 1)); }
    elif [ "$rc" -eq 0 ] || ! grep -qF -- "$expected" <<<"$out"; then
        echo "FAIL: $tamper: verify exit $rc, wanted a failure naming '$expected'; output: $(tail -n 5 <<<"$out")" >&2
        falhas=$((falhas + 1))
    fi
    psql -X -q -d postgres -c "DROP DATABASE \"$db\" WITH (FORCE)" >/dev/null
done <<'CASES'
true|
q -c "CREATE FUNCTION public.descarta() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'" -c "CREATE TRIGGER tg_descarta BEFORE INSERT ON vorta_pec.historico_alteracao_carcaca FOR EACH ROW EXECUTE FUNCTION public.descarta()"|tg_descarta ON vorta_pec.historico_alteracao_carcaca
q -c "CREATE FUNCTION public.descarta() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN RETURN NULL; END'" -c "CREATE TRIGGER tg_descarta BEFORE INSERT ON vorta_pec.calibracao_ph FOR EACH ROW EXECUTE FUNCTION public.descarta()"|tg_descarta ON vorta_pec.calibracao_ph
q -c "ALTER TABLE vorta_pec.historico_abertura_camara_item DISABLE TRIGGER tg_hist_item_historico"|tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item: disabled
q -c "ALTER TABLE vorta_pec.historico_alteracao_carcaca DISABLE TRIGGER tg_historico_alteracao_imutavel"|tg_historico_alteracao_imutavel ON vorta_pec.historico_alteracao_carcaca: disabled
q -c "ALTER TABLE vorta_pec.calibracao_ph ENABLE REPLICA TRIGGER tg_calibracao_ph_imutavel"|tg_calibracao_ph_imutavel ON vorta_pec.calibracao_ph: fires only
q -c "DROP TRIGGER tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item" -c "CREATE TRIGGER tg_hist_item_historico AFTER UPDATE OF justificativa ON vorta_pec.historico_abertura_camara_item FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_item()"|tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item: definition changed
q -c "ALTER FUNCTION vorta_pec.historico_item() SECURITY INVOKER"|vorta_pec.historico_item(): attributes
q -c "ALTER FUNCTION vorta_pec.historico_anomalia_registra() RESET search_path"|vorta_pec.historico_anomalia_registra(): attributes
q -c "ALTER FUNCTION vorta_pec.historico_pesos(numeric,numeric,numeric,numeric) OWNER TO postgres"|vorta_pec.historico_pesos(numeric,numeric,numeric,numeric): owned by postgres
q -c "CREATE OR REPLACE FUNCTION vorta_pec.historico_usuario() RETURNS varchar LANGUAGE sql STABLE AS 'SELECT ''X''::varchar'"|vorta_pec.historico_usuario(): body changed
q -c "REVOKE EXECUTE ON FUNCTION vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric) FROM \"VORTA_USER\""|vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric): granted nothing
q -c "REVOKE SELECT ON vorta_pec.historico_alteracao_carcaca FROM \"VORTA_USER\""|vorta_pec.historico_alteracao_carcaca: granted nothing
q -c "GRANT INSERT, DELETE, TRUNCATE ON vorta_pec.historico_alteracao_carcaca TO \"VORTA_USER\""|vorta_pec.historico_alteracao_carcaca: granted "VORTA_USER" DELETE
q -c "GRANT EXECUTE ON FUNCTION vorta_pec.historico_item() TO PUBLIC"|vorta_pec.historico_item(): granted PUBLIC EXECUTE
q -c "GRANT EXECUTE ON FUNCTION vorta_pec.empresa_sessao_ph(numeric) TO PUBLIC"|vorta_pec.empresa_sessao_ph(numeric): open to every login
q -c "GRANT UPDATE ON vorta_pec.calibracao_ph TO \"VORTA_USER\""|vorta_pec.calibracao_ph: granted
q -c "REVOKE UPDATE (valor_ph) ON vorta_pec.historico_abertura_camara_item FROM \"VORTA_USER\""|vorta_pec.historico_abertura_camara_item.valor_ph UPDATE missing
q -c "GRANT INSERT, DELETE, TRUNCATE ON vorta_pec.remedicao_ph TO \"VORTA_USER\""|vorta_pec.remedicao_ph: granted "VORTA_USER" DELETE, "VORTA_USER" INSERT, "VORTA_USER" SELECT, "VORTA_USER" TRUNCATE
q -c "GRANT INSERT, DELETE, TRUNCATE ON vorta_pec.temperatura_camara TO \"VORTA_USER\""|vorta_pec.temperatura_camara: granted "VORTA_USER" DELETE, "VORTA_USER" INSERT, "VORTA_USER" SELECT, "VORTA_USER" TRUNCATE
q -c "GRANT UPDATE ON vorta_pec.historico_parametro_ph TO \"VORTA_USER\""|vorta_pec.historico_parametro_ph: granted "VORTA_USER" SELECT, "VORTA_USER" UPDATE
q -c "GRANT UPDATE (valor_ph_releitura) ON vorta_pec.remedicao_ph TO \"VORTA_USER\""|vorta_pec.remedicao_ph: granted "VORTA_USER" SELECT, "VORTA_USER" UPDATE (valor_ph_releitura)
q -c "GRANT USAGE ON SEQUENCE vorta_pec.sq_instrumento_ph TO \"VORTA_USER\""|vorta_pec.sq_instrumento_ph: granted "VORTA_USER" USAGE
q -c "GRANT EXECUTE ON FUNCTION vorta_pec.empresa_sessao_ph(numeric) TO \"VORTA_USER\""|vorta_pec.empresa_sessao_ph(numeric): granted "VORTA_USER" EXECUTE
q -c "GRANT EXECUTE ON FUNCTION vorta_pec.define_fuso_horario_planta(text) TO PUBLIC"|vorta_pec.define_fuso_horario_planta(text): granted PUBLIC EXECUTE
q -c "REVOKE SELECT ON vorta_pec.instrumento_ph FROM \"VORTA_USER\""|vorta_pec.instrumento_ph: granted nothing
q -c "REVOKE EXECUTE ON FUNCTION vorta_pec.hora_planta() FROM \"VORTA_USER\""|vorta_pec.hora_planta(): granted nothing
q -c "GRANT EXECUTE ON FUNCTION vorta.purga_sessoes_encerradas() TO PUBLIC"|vorta.purga_sessoes_encerradas()
q -c "ALTER DATABASE \"$db\" SET search_path = public, oracle"|the database's search path
q -c "ALTER DATABASE \"$db\" SET search_path = public, oracle" -c "ALTER ROLE postgres IN DATABASE \"$db\" SET search_path = public, oracle, vorta_compat"|the database's search path
"$cmd" revert "$db" --to @v1.0 -y --drop-records && q -c "ALTER FUNCTION vorta_pec.item_classifica() SET search_path = public"|vorta_pec.item_classifica(): attributes
"$cmd" revert "$db" --to @v1.0 -y --drop-records && q -c "ALTER TABLE vorta_pec.historico_abertura_camara_item DISABLE TRIGGER tg_hist_item_calibracao_ph"|tg_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item: disabled
"$cmd" revert "$db" --to @v1.0 -y --drop-records && q -c "CREATE OR REPLACE FUNCTION vorta_pec.item_calibracao_ph() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS 'BEGIN RETURN NEW; END'"|vorta_pec.item_calibracao_ph(): body changed
"$cmd" revert "$db" --to @v1.1 -y --drop-records && q -c "CREATE OR REPLACE FUNCTION vorta_pec.item_calibracao_ph() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog AS 'BEGIN RETURN NEW; END'"|vorta_pec.item_calibracao_ph(): body changed
CASES
echo "$n cases, $falhas failed"
exit $falhas
