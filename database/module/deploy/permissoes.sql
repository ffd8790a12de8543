-- Privileges of the plant users' group, least privilege: users read what they need, write
-- only the columns the screens' own statements write, and reach everything else (weights,
-- classification, lots, stock movements, quartering) through the server routines, which
-- run with the owner's rights. A routine or table added later is closed until it is
-- granted here.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

GRANT USAGE ON SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    TO "VORTA_USER";

GRANT SELECT ON ALL TABLES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    TO "VORTA_USER";
-- Session tables are reached only through their per-connection views.
REVOKE ALL ON vorta.vorta_session_dados, vorta.clausula_in_dados,
              vorta_fis.inconsistencia_contabilizacao_dados, vorta_fis.inconsistencia_contabil_pendente
    FROM "VORTA_USER";
GRANT INSERT, UPDATE, DELETE ON vorta.vorta_session, vorta.clausula_in,
                                vorta_fis.inconsistencia_contabilizacao TO "VORTA_USER";

-- pH session header: the list's update statement.
GRANT UPDATE (id_linha_producao, id_camara, id_entidade_funcionario, data_abate, data_fechamento_camara,
              data_abertura_camara, sequencia_fechamento, sequencia_abertura, maturacao, data_inicio_coleta,
              data_fim_coleta, data_liberacao, usuario_liberacao, liberada)
    ON vorta_pec.historico_abertura_camara TO "VORTA_USER";
-- Session items: the detail's update statement, the weight-check flag of the other half and
-- the write-off justification. Weights and classification are the server's.
GRANT UPDATE (valor_ph, id_tabela_pcp_tendal, usuario_pesagem, tipo_pesagem, quebra_manual, usuario_baixa,
              data_baixa, nome_terminal, conferir_pesagem, justificativa)
    ON vorta_pec.historico_abertura_camara_item TO "VORTA_USER";
-- Manual anomalies: the anomaly screen's insert (who and when come from the server) and delete.
GRANT INSERT (id_historico_anomalia, id_registro_abate, motivo_desclassificacao, resultado_classificacao,
              ponto_controle, banda, manual), DELETE
    ON vorta_pec.historico_anomalia TO "VORTA_USER";
-- Carcass label reprint: print marks of the slaughter record, the second-copy mark of the
-- box and its record.
GRANT UPDATE (imprimiu, segunda_via, usuario_segunda_via) ON vorta_pec.registro_abate TO "VORTA_USER";
GRANT UPDATE (segunda_via) ON vorta_pcp.lote_entrada TO "VORTA_USER";
GRANT INSERT (id_lote_entrada, id_motivo_segunda_via, estacao) ON vorta_pcp.segunda_via TO "VORTA_USER";

GRANT USAGE, SELECT ON SEQUENCE vorta_pec.sq_historico_anomalia, vorta_pcp.sq_numero_caixa,
                                vorta_pcp.sq_lote_entrada, vorta_pcp.sq_lote_entrada_lote_abate,
                                vorta_pcp.sq_producao_automatica, vorta_pcp.sq_segunda_via
    TO "VORTA_USER";

-- Routines: only those the module and the host call, and those their statements reach
-- while running as the user (the search path's compat forms, the session views' identity,
-- the permission flags behind get_no_*).
REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    FROM PUBLIC;
GRANT EXECUTE ON ALL ROUTINES IN SCHEMA vorta_compat TO "VORTA_USER";
GRANT EXECUTE ON FUNCTION
    vorta.sessao_id(),
    vorta.permissao_empresa(numeric),
    vorta.pkg_vorta_set_empresa(numeric),
    vorta.pkg_vorta_get_empresa(),
    vorta.pkg_vorta_set_programa(numeric),
    vorta.pkg_vorta_get_programa(),
    vorta.permissao_programa_flag(text, numeric),
    vorta.pkg_vorta_get_no_insert(), vorta.pkg_vorta_get_no_update(), vorta.pkg_vorta_get_no_delete(),
    vorta.pkg_vorta_get_no_insert(numeric), vorta.pkg_vorta_get_no_update(numeric), vorta.pkg_vorta_get_no_delete(numeric),
    vorta.set_nls_parameters(),
    vorta.nome_campo(text),
    vorta.pkg_erro_mensagem_erro(text),
    vorta_fis.pkg_inconsistencia_contabil_grava_inconsistencia(),
    vorta_fis.pkg_inconsistencia_contabil_zera_inconsistencia(),
    vorta_ven.pkg_layout_exp_setar_data_utilizacao(numeric),
    vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(numeric, text),
    vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(numeric),
    vorta_pcp.pkg_lote_entrada_get_v_cancelando_impressao(),
    vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(text),
    vorta_pcp.pkg_lote_entrada_get_v_motivo_nao_impressao(),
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
