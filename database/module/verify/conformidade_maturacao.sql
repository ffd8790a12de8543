-- Checks that the maturation compliance, the chamber temperature log and the matured mark are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('C', 'vorta_pec.parametros.ph_limite_maturacao', NULL),
    ('C', 'vorta_pec.parametros.horas_maturacao', NULL),
    ('C', 'vorta_pec.parametros.temperatura_minima_maturacao', NULL),
    ('C', 'vorta_pec.parametros.horas_intervalo_temperatura_camara', NULL),
    ('K', 'ck_pec_parametros_maturacao ON vorta_pec.parametros', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.maturada', NULL),
    ('K', 'ck_hist_item_maturada ON vorta_pec.historico_abertura_camara_item', NULL),
    ('R', 'vorta_pec.temperatura_camara', NULL),
    ('R', 'vorta_pec.sq_temperatura_camara', NULL),
    ('R', 'vorta_pec.ix_temperatura_camara_sessao', NULL),
    ('S', 'vorta_pec.temperatura_camara', NULL),
    ('T', 'tg_pec_parametros_historico_maturacao ON vorta_pec.parametros', '40d65ea7f3b15952c4587f0b02f72a43'),
    ('T', 'tg_hist_item_maturada_desmarca ON vorta_pec.historico_abertura_camara_item', '78fcb50f560e8c0a1bbf56736185cf8b'),
    ('T', 'tg_hist_item_maturada_confere ON vorta_pec.historico_abertura_camara_item', '5ddbebde28eb5cff6e7b3c92f1ff46d7');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.temperatura_camara_registra(numeric,timestamp without time zone,numeric,character varying)',
     '8008c877116d2ed5ceb8c7e963d20b6a', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.conformidade_maturacao_sessoes(numeric[])', '31aa4638ca566077ddf4308c230a38eb', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.conformidade_maturacao(numeric)', '68d85cc6bda0db7277ec7cab452d0c52', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_maturada_desmarca()', 'dd40a9cdb2a813c5f0d4ade3180c7496', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_maturada_confere()', '4a1d1e784de65e41fcf6ce6a3eac1952', 'definer search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.temperatura_camara', 'SELECT'),
    ('G', 'vorta_pec.sq_temperatura_camara', ''),
    ('G', 'vorta_pec.temperatura_camara_registra(numeric,timestamp without time zone,numeric,character varying)', 'EXECUTE'),
    ('G', 'vorta_pec.conformidade_maturacao_sessoes(numeric[])', 'EXECUTE'),
    ('G', 'vorta_pec.conformidade_maturacao(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.item_maturada_desmarca()', ''),
    ('G', 'vorta_pec.item_maturada_confere()', '');
\ir ../lib/confere.sql
ROLLBACK;
