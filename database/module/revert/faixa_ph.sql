-- Takes back the plausible pH window.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.parametros(codigo_empresa) ph_minimo_leitura ph_maximo_leitura
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_faixa_ph;
ALTER TABLE vorta_pec.parametros DROP COLUMN ph_maximo_leitura;
ALTER TABLE vorta_pec.parametros DROP COLUMN ph_minimo_leitura;

COMMIT;
