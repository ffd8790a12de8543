-- Checks that the buffers' tables, the instrument list and the shift's check are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.tampao_ph_temperatura', NULL),
    ('R', 'vorta_pec.instrumento_ph', NULL),
    ('R', 'vorta_pec.sq_instrumento_ph', NULL),
    ('R', 'vorta_pec.remedicao_ph', NULL),
    ('R', 'vorta_pec.ix_remedicao_ph_pendente', NULL),
    ('C', 'vorta_pec.calibracao_ph.tipo', NULL),
    ('C', 'vorta_pec.calibracao_ph.id_instrumento_ph', NULL),
    ('C', 'vorta_pec.calibracao_ph.serie_eletrodo', NULL),
    ('C', 'vorta_pec.calibracao_ph.origem_temperatura', NULL),
    ('C', 'vorta_pec.calibracao_ph.conjunto_tampoes', NULL),
    ('C', 'vorta_pec.calibracao_ph.lote_tampoes', NULL),
    ('C', 'vorta_pec.calibracao_ph.esperado_1', NULL),
    ('C', 'vorta_pec.calibracao_ph.esperado_2', NULL),
    ('C', 'vorta_pec.calibracao_ph.esperado_3', NULL),
    ('C', 'vorta_pec.calibracao_ph.id_calibracao_verificada', NULL),
    ('K', 'ck_calibracao_ph_tipo ON vorta_pec.calibracao_ph', NULL),
    ('K', 'ck_calibracao_ph_origem_temperatura ON vorta_pec.calibracao_ph', NULL),
    ('K', 'ck_tampao_ph_temperatura ON vorta_pec.tampao_ph_temperatura', NULL),
    ('K', 'ck_instrumento_ph ON vorta_pec.instrumento_ph', NULL),
    ('T', 'tg_hist_item_remedicao_ph ON vorta_pec.historico_abertura_camara_item', '00fb1a15d7e42e2ef0af1e9437e2fffb');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.tabela_tampao_ph(numeric)', '7b392b5ef5783b637c88b0fd04d9fa91', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.tampao_ph_valor(numeric,numeric,numeric)', '42ba93efe085d7eb06e5220c4e6d6fd0', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_grava(numeric,text,text,numeric[],numeric[],numeric,text,text,text)', 'e73278a82b922a1e56941860753d12ea', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)', 'e98ea94a4ae3314023e465340380f1ad', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)', 'c2c5791c5e1e01cddd9719aca53847cb', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.remedicao_ph_relida()', '564a97e1ec05ca049fbca039adfecf1f', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.verificacao_ph_meias(numeric)', 'f055f26770e6baeec5974f5b9b7b971b', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.rotinas_hora_planta()', 'eef64054425f574e1eef1c8251001694', 'search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.tampao_ph_temperatura', 'SELECT'),
    ('G', 'vorta_pec.instrumento_ph', 'SELECT'),
    ('G', 'vorta_pec.sq_instrumento_ph', ''),
    ('G', 'vorta_pec.remedicao_ph', 'SELECT'),
    ('G', 'vorta_pec.tabela_tampao_ph(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.tampao_ph_valor(numeric,numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.calibracao_ph_grava(numeric,text,text,numeric[],numeric[],numeric,text,text,text)', 'EXECUTE'),
    ('G', 'vorta_pec.remedicao_ph_relida()', ''),
    ('G', 'vorta_pec.verificacao_ph_meias(numeric)', 'EXECUTE');
\ir ../lib/confere.sql
ROLLBACK;
