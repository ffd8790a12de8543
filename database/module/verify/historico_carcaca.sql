-- Checks that the change history of the halves are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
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
    ('T', 'tg_hist_item_historico ON vorta_pec.historico_abertura_camara_item', 'f34ecf0cff2b84eac38360c9e1a609a7'),
    ('T', 'tg_historico_alteracao_imutavel ON vorta_pec.historico_alteracao_carcaca', '40e7353abf4c0dd3856def3bf69dac22'),
    ('T', 'tg_historico_anomalia_historico ON vorta_pec.historico_anomalia', '347753177d5f5be7365ffd761d129d0e'),
    ('S', 'vorta_pec.historico_alteracao_carcaca', NULL);
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.historico_alteracao_imutavel()', '17d7591f603fd584ab91476693baa3da', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.historico_anomalia_registra()', 'e627d95acd40e34e80dbdf9095bf3a5b', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.historico_estacao()', '05ba2234811d1d60ca569a86426e6064', '', 'estacao_endereco'),
    ('F', 'vorta_pec.historico_item()', '13130f6cf3f2b7b26eea38d2b67a7b81', 'definer search_path=pg_catalog', 'origem_leitura_ph'),
    ('F', 'vorta_pec.historico_pesos(numeric,numeric,numeric,numeric)', 'd8929c4d043301750b3451060e36912d', '', NULL),
    ('F', 'vorta_pec.historico_usuario()', 'beba3e3fb8039a8d28ad79c79abd7803', '', NULL),
    ('T', 'tg_historico_alteracao_imutavel_truncate ON vorta_pec.historico_alteracao_carcaca', NULL, '', 'historico_sem_truncate');
\ir ../lib/confere.sql
ROLLBACK;
