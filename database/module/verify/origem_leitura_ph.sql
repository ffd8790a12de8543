-- Checks that the reading's source and the calibration rule per company and station are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.ix_calibracao_ph_estacao_empresa', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.origem_ph', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.origem_ph', NULL),
    ('K', 'ck_hist_item_origem_ph ON vorta_pec.historico_abertura_camara_item', NULL),
    ('T', 'tg_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item', 'fb98810823b9f07a515b0a042d59d799');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.sessao_administrador()', 'e35ffa2f5f553262895901a504e31092', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.origem_leitura_ph()', 'eb0bb5e9b2d149d8b21f68729b105119', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_calibracao_ph()', '531dca4bdd079d1af9e632e4c8770c1c', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)', 'c766d50c3b8f13edead9600a5f97a798', 'definer search_path=pg_catalog', 'calibracao_ph_temperatura'),
    ('F', 'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)', 'e4335e4b95b13bed5d984a2a5388d079', 'definer search_path=pg_catalog', 'calibracao_ph_temperatura'),
    ('F', 'vorta_pec.historico_item()', 'cb2c17f32e38eb3a7dd06752dfe4505f', 'definer search_path=pg_catalog', 'temperatura_leitura_ph');
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.sessao_administrador()', ''),
    ('G', 'vorta_pec.origem_leitura_ph()', '');
\ir ../lib/confere.sql
ROLLBACK;
