-- Takes back the station's addresses: the station is again whatever the session names.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pcp.parametro_balanca(id_parametro_balanca) enderecos_estacao
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE OR REPLACE FUNCTION vorta_pec.historico_estacao() RETURNS varchar
LANGUAGE sql STABLE
AS $$
    SELECT pg_catalog.left(coalesce(nullif(pg_catalog.current_setting('vorta.estacao', true), ''),
                                    nullif(pg_catalog.current_setting('application_name', true), '')), 100)::varchar
$$;

ALTER TABLE vorta_pcp.parametro_balanca DROP COLUMN enderecos_estacao;

COMMIT;
