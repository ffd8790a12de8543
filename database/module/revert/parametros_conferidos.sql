-- Takes back the settings' checks and their history (dump the history first to keep it).
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.historico_parametro_ph
-- records: vorta_pec.sq_historico_parametro_ph
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_pec_parametros_historico ON vorta_pec.parametros;
DROP TRIGGER tg_pcp_parametros_historico ON vorta_pcp.parametros;
DROP TABLE vorta_pec.historico_parametro_ph;
DROP SEQUENCE vorta_pec.sq_historico_parametro_ph;
DROP ROUTINE vorta_pec.historico_parametro_registra();
ALTER TABLE vorta_pcp.parametros DROP CONSTRAINT ck_pcp_parametros_ph_escala;
ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_calibracao_limites;
ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_tampoes_ordem;

COMMIT;
