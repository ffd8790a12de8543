-- The host's privileges for its plant users' group, as a plant's host grants them: users read
-- everything, write only the columns the screens' own statements write, and reach the rest
-- through the server routines; no routine is open to every login. The module grants only on
-- what it creates (module/deploy/permissoes.sql); these stay the host's.
GRANT USAGE ON SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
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

-- Routines: only those the module and the host call, and those their statements reach while
-- running as the user (the session views' identity, the permission flags behind get_no_*).
REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    FROM PUBLIC;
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
    vorta_pcp.pkg_lote_entrada_get_v_motivo_nao_impressao()
    TO "VORTA_USER";
