-- Checks that the pH meter calibration are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.calibracao_ph', NULL),
    ('R', 'vorta_pec.ix_calibracao_ph_estacao', NULL),
    ('R', 'vorta_pec.ix_hist_item_calibracao_ph', NULL),
    ('R', 'vorta_pec.pk_calibracao_ph', NULL),
    ('R', 'vorta_pec.sq_calibracao_ph', NULL),
    ('C', 'vorta_pec.calibracao_ph.aprovada', NULL),
    ('C', 'vorta_pec.calibracao_ph.codigo_empresa', NULL),
    ('C', 'vorta_pec.calibracao_ph.data_hora', NULL),
    ('C', 'vorta_pec.calibracao_ph.desvio', NULL),
    ('C', 'vorta_pec.calibracao_ph.estacao', NULL),
    ('C', 'vorta_pec.calibracao_ph.id_calibracao_ph', NULL),
    ('C', 'vorta_pec.calibracao_ph.inclinacao', NULL),
    ('C', 'vorta_pec.calibracao_ph.inclinacao_maxima', NULL),
    ('C', 'vorta_pec.calibracao_ph.inclinacao_minima', NULL),
    ('C', 'vorta_pec.calibracao_ph.leitura_1', NULL),
    ('C', 'vorta_pec.calibracao_ph.leitura_2', NULL),
    ('C', 'vorta_pec.calibracao_ph.leitura_3', NULL),
    ('C', 'vorta_pec.calibracao_ph.medidor', NULL),
    ('C', 'vorta_pec.calibracao_ph.tampao_1', NULL),
    ('C', 'vorta_pec.calibracao_ph.tampao_2', NULL),
    ('C', 'vorta_pec.calibracao_ph.tampao_3', NULL),
    ('C', 'vorta_pec.calibracao_ph.temperatura', NULL),
    ('C', 'vorta_pec.calibracao_ph.tolerancia', NULL),
    ('C', 'vorta_pec.calibracao_ph.usuario', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.id_calibracao_ph', NULL),
    ('C', 'vorta_pec.parametros.horas_validade_calibracao', NULL),
    ('C', 'vorta_pec.parametros.inclinacao_maxima_calibracao', NULL),
    ('C', 'vorta_pec.parametros.inclinacao_minima_calibracao', NULL),
    ('C', 'vorta_pec.parametros.ph_digitado_sem_calibracao', NULL),
    ('C', 'vorta_pec.parametros.tampoes_calibracao_ph', NULL),
    ('C', 'vorta_pec.parametros.tolerancia_calibracao_ph', NULL),
    ('K', 'ck_calibracao_ph_terceiro ON vorta_pec.calibracao_ph', NULL),
    ('K', 'ck_pec_parametros_calibracao ON vorta_pec.parametros', NULL),
    ('K', 'ck_pec_parametros_tampoes ON vorta_pec.parametros', NULL),
    ('K', 'fk_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item', NULL),
    ('K', 'pk_calibracao_ph ON vorta_pec.calibracao_ph', NULL),
    ('T', 'tg_calibracao_ph_imutavel ON vorta_pec.calibracao_ph', '5d3f7c10d8f221dbe1046a320bb1e409'),
    ('T', 'tg_calibracao_ph_imutavel_truncate ON vorta_pec.calibracao_ph', '5d6c4631bb64a00a3f9207eb3d8dce87'),
    ('S', 'vorta_pec.calibracao_ph', NULL);
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('T', 'tg_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item', '032d0a827fa6734438443f4609adae69', '', 'origem_leitura_ph'),
    ('F', 'vorta_pec.calibracao_ph_imutavel()', 'e19b99bfa4b7f677a1e6aa6b409ca806', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_meias(numeric)', '679c16ebb1fa6ecd882576c3cf062f16', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)', '1ef9c9adb301d12fa473a0dfc368d2de', 'definer search_path=pg_catalog', 'origem_leitura_ph'),
    ('F', 'vorta_pec.calibracao_ph_situacao(numeric)', '271e8c0cae8b90dc70f29abf86800b9a', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)', '804c6d22b35dd537e0efc778fce49c29', 'definer search_path=pg_catalog', 'origem_leitura_ph'),
    ('F', 'vorta_pec.item_calibracao_ph()', 'b6f0bf3f113ae35a23d55608b5f23d5e', 'definer search_path=pg_catalog', 'empresa_sessao_ph');
\ir ../lib/confere.sql
ROLLBACK;
