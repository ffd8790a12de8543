-- Takes back the change history of the halves.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.historico_alteracao_carcaca
-- records: vorta_pec.sq_historico_alteracao_carcaca
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item;
DROP TRIGGER tg_historico_anomalia_historico ON vorta_pec.historico_anomalia;
DROP TABLE vorta_pec.historico_alteracao_carcaca;
DROP SEQUENCE vorta_pec.sq_historico_alteracao_carcaca;
DROP ROUTINE vorta_pec.historico_alteracao_imutavel();
DROP ROUTINE vorta_pec.historico_anomalia_registra();
DROP ROUTINE vorta_pec.historico_estacao();
DROP ROUTINE vorta_pec.historico_item();
DROP ROUTINE vorta_pec.historico_pesos(numeric,numeric,numeric,numeric);
DROP ROUTINE vorta_pec.historico_usuario();

COMMIT;
