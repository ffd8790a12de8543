#!/usr/bin/env bash
# Makes the demo plant database vorta_demo in a running private cluster:
#   database/demo.sh DIR [DAYS] [PER_DAY]        (defaults: 7 days, 200 carcasses a day)
# The login roles OPERADOR (no special rights), SUPERVISOR (second copy and manual
# write-off) and QUALIDADE (second copy) get the password in VORTA_DEMO_PASSWORD, or a
# new random one, which is printed once at the end. Nothing of it is stored in a file.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: database/demo.sh DIR [DAYS] [PER_DAY]" >&2; exit 2; }
DIR=$(cd "$1" && pwd)
DIAS=${2:-7}
POR_DIA=${3:-200}
[[ "$DIAS" =~ ^[0-9]+$ && "$POR_DIA" =~ ^[0-9]+$ ]] || { echo "DAYS and PER_DAY must be whole numbers" >&2; exit 2; }
[ -f "$DIR/env" ] || { echo "no cluster in $DIR (run scripts/pgcluster start $DIR)" >&2; exit 2; }
# shellcheck disable=SC1091
. "$DIR/env"
export PATH="/usr/lib/postgresql/15/bin:$PATH"

SENHA=${VORTA_DEMO_PASSWORD:-$(head -c 32 /dev/urandom | base64 | tr -dc 'a-z0-9' | head -c 12)}
# The password dialog sends what is typed in lower case, so the demo password is lower case.
SENHA=$(printf '%s' "$SENHA" | tr 'A-Z' 'a-z')
[ ${#SENHA} -ge 8 ] || { echo "VORTA_DEMO_PASSWORD must have at least 8 characters" >&2; exit 2; }

# The password reaches the server as a psql variable read from standard input, never as
# a command-line argument.
PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -d postgres -v senha="$SENHA" >/dev/null <<'SQL'
SELECT set_config('vorta.demo_senha', :'senha', false);
DO $$
DECLARE
    u text;
BEGIN
    FOREACH u IN ARRAY ARRAY['OPERADOR', 'SUPERVISOR', 'QUALIDADE'] LOOP
        IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = u) THEN
            EXECUTE format('CREATE ROLE %I LOGIN IN ROLE "VORTA_USER"', u);
        END IF;
        EXECUTE format('ALTER ROLE %I LOGIN PASSWORD %L', u, current_setting('vorta.demo_senha'));
        EXECUTE format('GRANT "VORTA_USER" TO %I', u);
    END LOOP;
END
$$;
DROP DATABASE IF EXISTS vorta_demo WITH (FORCE);
CREATE DATABASE vorta_demo TEMPLATE vorta_template;
ALTER DATABASE vorta_demo SET search_path = "$user", public, oracle, vorta_compat;
SQL

RESUMO=$(psql -X -q -At -v ON_ERROR_STOP=1 -d vorta_demo -v dias="$DIAS" -v por_dia="$POR_DIA" <<'SQL'
SELECT vorta.gera_demo(:dias, :por_dia);
SQL
)
# The plant's pH meter: the simulator's.
psql -X -q -v ON_ERROR_STOP=1 -d vorta_demo >/dev/null <<'SQL'
INSERT INTO vorta_pec.instrumento_ph (codigo_empresa, serie_medidor, serie_eletrodo, descricao)
SELECT e.codigo_empresa, 'DEMO-PH-01', 'DEMO-EL-01', 'Medidor do simulador' FROM vorta_fis.empresa e
    ON CONFLICT DO NOTHING;
SQL
cat <<EOF
$RESUMO
database:   host=127.0.0.1 port=$PGPORT dbname=vorta_demo
users:      OPERADOR, SUPERVISOR (second copy, manual write-off), QUALIDADE (second copy)
password:   $SENHA
station:    run the host with ClientName=DEMO-STATION
EOF
