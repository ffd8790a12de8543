-- Takes back the pH meter calibration.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.calibracao_ph
-- records: vorta_pec.sq_calibracao_ph
-- records: vorta_pec.parametros(codigo_empresa) tampoes_calibracao_ph tolerancia_calibracao_ph inclinacao_minima_calibracao inclinacao_maxima_calibracao horas_validade_calibracao ph_digitado_sem_calibracao
-- records: vorta_pec.historico_abertura_camara_item(id_hist_abertura_camara_item) id_calibracao_ph
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item;
ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_calibracao;
ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_tampoes;
ALTER TABLE vorta_pec.historico_abertura_camara_item DROP CONSTRAINT fk_hist_item_calibracao_ph;
DROP INDEX vorta_pec.ix_hist_item_calibracao_ph;
ALTER TABLE vorta_pec.historico_abertura_camara_item DROP COLUMN id_calibracao_ph;
ALTER TABLE vorta_pec.parametros DROP COLUMN horas_validade_calibracao;
ALTER TABLE vorta_pec.parametros DROP COLUMN inclinacao_maxima_calibracao;
ALTER TABLE vorta_pec.parametros DROP COLUMN inclinacao_minima_calibracao;
ALTER TABLE vorta_pec.parametros DROP COLUMN ph_digitado_sem_calibracao;
ALTER TABLE vorta_pec.parametros DROP COLUMN tampoes_calibracao_ph;
ALTER TABLE vorta_pec.parametros DROP COLUMN tolerancia_calibracao_ph;
DROP TABLE vorta_pec.calibracao_ph;
DROP SEQUENCE vorta_pec.sq_calibracao_ph;
DROP ROUTINE vorta_pec.calibracao_ph_imutavel();
DROP ROUTINE vorta_pec.calibracao_ph_meias(numeric);
DROP ROUTINE vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric);
DROP ROUTINE vorta_pec.calibracao_ph_situacao(numeric);
DROP ROUTINE vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric);
DROP ROUTINE vorta_pec.item_calibracao_ph();

COMMIT;
