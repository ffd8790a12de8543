-- Takes back the maturation compliance: its routines, the chamber temperature log, the
-- halves' matured mark and the company's maturation settings.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.temperatura_camara
-- records: vorta_pec.sq_temperatura_camara
-- records: vorta_pec.historico_abertura_camara_item(id_hist_abertura_camara_item) maturada
-- records: vorta_pec.parametros(codigo_empresa) ph_limite_maturacao horas_maturacao temperatura_minima_maturacao horas_intervalo_temperatura_camara
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_item_maturada_confere ON vorta_pec.historico_abertura_camara_item;
DROP TRIGGER tg_hist_item_maturada_desmarca ON vorta_pec.historico_abertura_camara_item;
DROP FUNCTION vorta_pec.item_maturada_confere();
DROP FUNCTION vorta_pec.item_maturada_desmarca();
DROP FUNCTION vorta_pec.conformidade_maturacao(numeric);
DROP FUNCTION vorta_pec.conformidade_maturacao_sessoes(numeric[]);
DROP FUNCTION vorta_pec.temperatura_camara_registra(numeric, timestamp, numeric, varchar);
DROP TABLE vorta_pec.temperatura_camara;
DROP SEQUENCE vorta_pec.sq_temperatura_camara;
ALTER TABLE vorta_pec.historico_abertura_camara_item
    DROP CONSTRAINT ck_hist_item_maturada,
    DROP COLUMN maturada;
DROP TRIGGER tg_pec_parametros_historico_maturacao ON vorta_pec.parametros;
ALTER TABLE vorta_pec.parametros
    DROP CONSTRAINT ck_pec_parametros_maturacao,
    DROP COLUMN ph_limite_maturacao,
    DROP COLUMN horas_maturacao,
    DROP COLUMN temperatura_minima_maturacao,
    DROP COLUMN horas_intervalo_temperatura_camara;

COMMIT;
