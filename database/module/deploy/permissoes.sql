-- Privileges of the plant users' group on the module's own objects, least privilege: users
-- read the change history and the calibration records and run the routines the module and the
-- host call; everything else runs with the owner's rights. The module grants and revokes only
-- on what it creates: the host's objects keep the rights the host gave them.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

GRANT USAGE ON SCHEMA vorta_compat TO "VORTA_USER";
GRANT SELECT ON vorta_pec.historico_alteracao_carcaca, vorta_pec.calibracao_ph TO "VORTA_USER";

-- New routines are open to every login: the module's are closed, then granted one by one
-- (a routine added later is closed to users until it gets its line here).
REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA vorta_compat FROM PUBLIC;
REVOKE EXECUTE ON ROUTINE
    vorta_pcp.empresa_sessao(),
    vorta_pcp.estorna_pesagem(numeric,numeric),
    vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean),
    vorta_pcp.item_baixa_confere(),
    vorta_pcp.item_pesagem_direta(),
    vorta_pcp.lote_proprio(numeric,boolean),
    vorta_pcp.ordem_tendal_ativa(numeric,numeric),
    vorta_pcp.permite_baixa_manual(),
    vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric),
    vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean),
    vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb),
    vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text),
    vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric),
    vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric),
    vorta_pcp.pkg_prateleira_armazena(text,text),
    vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric),
    vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric),
    vorta_pcp.trava_meia(numeric,numeric),
    vorta_pec.anomalia_reclassifica(),
    vorta_pec.calibracao_ph_imutavel(),
    vorta_pec.calibracao_ph_meias(numeric),
    vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric),
    vorta_pec.calibracao_ph_situacao(numeric),
    vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric),
    vorta_pec.camara_das_meias(numeric,timestamp without time zone),
    vorta_pec.classificacao_meia(numeric,numeric,numeric,numeric,numeric,numeric),
    vorta_pec.gera_itens_sessao_ph(numeric),
    vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone),
    vorta_pec.historico_alteracao_imutavel(),
    vorta_pec.historico_anomalia_registra(),
    vorta_pec.historico_estacao(),
    vorta_pec.historico_item(),
    vorta_pec.historico_pesos(numeric,numeric,numeric,numeric),
    vorta_pec.historico_usuario(),
    vorta_pec.item_calibracao_ph(),
    vorta_pec.item_classifica(),
    vorta_pec.item_tem_registro(numeric),
    vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric),
    vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric),
    vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone),
    vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric),
    vorta_pec.reclassifica_itens(numeric,numeric,numeric),
    vorta_pec.sessao_ph_fixa()
    FROM PUBLIC;
-- the search path's compat forms
GRANT EXECUTE ON ALL ROUTINES IN SCHEMA vorta_compat TO "VORTA_USER";
GRANT EXECUTE ON FUNCTION
    vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric, numeric, numeric, numeric, numeric, numeric),
    vorta_pcp.estorna_pesagem(numeric, numeric),
    -- what the item's own check asks while running as the user
    vorta_pcp.permite_baixa_manual(),
    vorta_pcp.ordem_tendal_ativa(numeric, numeric),
    -- the label worker's data work: lots, their counts and links, shelves, order item limit
    vorta_pcp.pkg_lote_entrada_gera_lote(numeric, jsonb),
    vorta_pcp.pkg_lote_entrada_producao_automatica(numeric, numeric, numeric, text),
    vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric, numeric),
    vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric, numeric, numeric),
    vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric, text, boolean, boolean, boolean),
    vorta_pcp.pkg_prateleira_armazena(text, text),
    vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric, numeric),
    vorta_pec.pkg_registro_abate_classifica_ph(numeric, numeric),
    vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric),
    -- meter calibration: recorded only through its routine; the station's state; the halves
    -- read under one calibration
    vorta_pec.calibracao_ph_registra(numeric, text, numeric[], numeric[], numeric),
    vorta_pec.calibracao_ph_situacao(numeric),
    vorta_pec.calibracao_ph_meias(numeric),
    -- the generating procedures run as the caller and call these (owner's rights inside)
    vorta_pec.gera_sessoes_ph(numeric, timestamp),
    vorta_pec.gera_itens_sessao_ph(numeric),
    -- the halves of a chamber and day, read by the pH sheets
    vorta_pec.camara_das_meias(numeric, timestamp)
    TO "VORTA_USER";
GRANT EXECUTE ON PROCEDURE
    vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric, timestamp),
    vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric),
    vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric, numeric)
    TO "VORTA_USER";


COMMIT;
