-- Takes back the staff wording of constraint violations.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DELETE FROM vorta.mensagem_restricao WHERE nome_restricao IN (
    'ck_config_vorta_gerar_estoque',
    'ck_funcionario_username',
    'ck_hist_abertura_coleta',
    'ck_hist_abertura_flags',
    'ck_hist_item_pesos',
    'ck_hist_item_ph',
    'ck_hist_item_quebra',
    'ck_hist_item_resultado',
    'ck_hist_item_tipo_pesagem',
    'ck_historico_anomalia_banda',
    'ck_historico_anomalia_ponto',
    'ck_historico_anomalia_resultado',
    'ck_lote_entrada_flags',
    'ck_parametro_balanca_resolucao',
    'fk_hist_abertura_camara',
    'fk_hist_abertura_funcionario',
    'fk_hist_item_historico',
    'fk_hist_item_registro',
    'fk_historico_anomalia_motivo',
    'fk_historico_anomalia_registro',
    'fk_pesagem_desossa_lote',
    'fk_quarteio_lote_entrada',
    'fk_quarteio_lote_estorno',
    'fk_segunda_via_motivo',
    'uk_camara_codigo',
    'uk_entidade_codigo',
    'uk_funcionario_username',
    'uk_hist_abertura_camara_item',
    'uk_historico_abertura_camara',
    'uk_historico_anomalia',
    'uk_parametro_balanca_estacao',
    'uk_produto_codigo',
    'uk_quarteio_banda_ativa');

COMMIT;
