-- Checks that the reading's temperature, time and age are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('C', 'vorta_pcp.parametro_balanca.tamanho_temperatura_ph', NULL),
    ('C', 'vorta_pcp.parametro_balanca.posicao_inicio_temperatura_ph', NULL),
    ('C', 'vorta_pcp.parametro_balanca.numero_decimais_temperatura_ph', NULL),
    ('C', 'vorta_pec.parametros.temperatura_ph_obrigatoria', NULL),
    ('K', 'ck_pec_parametros_temperatura_ph ON vorta_pec.parametros', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.temperatura_ph', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.data_leitura_ph', NULL),
    ('C', 'vorta_pec.historico_abertura_camara_item.horas_pos_abate', NULL),
    ('K', 'ck_hist_item_temperatura_ph ON vorta_pec.historico_abertura_camara_item', NULL),
    ('C', 'vorta_pec.historico_alteracao_carcaca.temperatura_ph', NULL),
    ('R', 'vorta_pec.registro_abate_hora', NULL),
    ('T', 'tg_pec_parametros_historico_temperatura ON vorta_pec.parametros', '71ae716e67ff24e791332a38f772d869'),
    ('T', 'tg_hist_item_leitura_ph ON vorta_pec.historico_abertura_camara_item', 'd3bf37ecaf432d8c07fedd66b3080eb8');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.hora_abate(numeric)', '95ed6eccd9e7a358b81760587fdb9e8e', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_leitura_ph()', '71b78e2e7f7dbf1cddb8e5774ea28307', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.historico_item()', '30cb22d6c6f76f96d4b26477a0365b9b', 'definer search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.registro_abate_hora', 'SELECT'),
    ('G', 'vorta_pec.hora_abate(numeric)', ''),
    ('G', 'vorta_pec.item_leitura_ph()', '');
\ir ../lib/confere.sql
ROLLBACK;
