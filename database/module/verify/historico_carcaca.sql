-- Checks that the change history of the halves are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_pec.historico_alteracao_imutavel()', '17d7591f603fd584ab91476693baa3da'),
    ('F', 'vorta_pec.historico_anomalia_registra()', 'e627d95acd40e34e80dbdf9095bf3a5b'),
    ('F', 'vorta_pec.historico_estacao()', NULL),  -- body replaced by estacao_endereco
    ('F', 'vorta_pec.historico_item()', NULL),  -- body replaced by origem_leitura_ph
    ('F', 'vorta_pec.historico_pesos(numeric,numeric,numeric,numeric)', 'd8929c4d043301750b3451060e36912d'),
    ('F', 'vorta_pec.historico_usuario()', 'beba3e3fb8039a8d28ad79c79abd7803'),
    ('R', 'vorta_pec.historico_alteracao_carcaca', NULL),
    ('R', 'vorta_pec.ix_historico_alteracao_item', NULL),
    ('R', 'vorta_pec.ix_historico_alteracao_meia', NULL),
    ('R', 'vorta_pec.pk_historico_alteracao_carcaca', NULL),
    ('R', 'vorta_pec.sq_historico_alteracao_carcaca', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.banda', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.campo', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.data_hora', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.estacao', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.id_calibracao_ph', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.id_hist_abertura_camara_item', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.id_historico_alteracao_carcaca', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.id_registro_abate', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.usuario', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.valor_anterior', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.valor_novo', NULL),
    ('K', 'ck_historico_alteracao_campo ON vorta_pec.historico_alteracao_carcaca', NULL),
    ('K', 'pk_historico_alteracao_carcaca ON vorta_pec.historico_alteracao_carcaca', NULL),
    ('T', 'tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item', NULL),
    ('T', 'tg_historico_alteracao_imutavel ON vorta_pec.historico_alteracao_carcaca', NULL),
    ('T', 'tg_historico_anomalia_historico ON vorta_pec.historico_anomalia', NULL);
\ir ../lib/confere.sql
ROLLBACK;
