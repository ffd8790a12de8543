-- Takes back the plant users' privileges on the module's objects. Its routines stay closed
-- to PUBLIC: opening them would hand the server-side routines to every login.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

REVOKE ALL ON vorta_pec.historico_alteracao_carcaca, vorta_pec.calibracao_ph FROM "VORTA_USER";
REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA vorta_compat FROM "VORTA_USER";
REVOKE EXECUTE ON FUNCTION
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
    FROM "VORTA_USER";
REVOKE EXECUTE ON PROCEDURE
    vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric, timestamp),
    vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric),
    vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric, numeric)
    FROM "VORTA_USER";

REVOKE USAGE ON SCHEMA vorta_compat FROM "VORTA_USER";

COMMIT;
