-- Takes back the pH session and classification routines.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_abertura_fixa ON vorta_pec.historico_abertura_camara;
DROP TRIGGER tg_hist_item_classifica ON vorta_pec.historico_abertura_camara_item;
DROP TRIGGER tg_historico_anomalia_reclassifica ON vorta_pec.historico_anomalia;
DROP ROUTINE vorta_pec.anomalia_reclassifica();
DROP ROUTINE vorta_pec.camara_das_meias(numeric,timestamp without time zone);
DROP ROUTINE vorta_pec.classificacao_meia(numeric,numeric,numeric,numeric,numeric,numeric);
DROP ROUTINE vorta_pec.gera_itens_sessao_ph(numeric);
DROP ROUTINE vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone);
DROP ROUTINE vorta_pec.item_classifica();
DROP ROUTINE vorta_pec.item_tem_registro(numeric);
DROP ROUTINE vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric);
DROP ROUTINE vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric);
DROP ROUTINE vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone);
DROP ROUTINE vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric);
DROP ROUTINE vorta_pec.reclassifica_itens(numeric,numeric,numeric);
DROP ROUTINE vorta_pec.sessao_ph_fixa();

COMMIT;
