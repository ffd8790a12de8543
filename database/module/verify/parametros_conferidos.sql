-- Checks that the settings' checks and history are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.historico_parametro_ph', NULL),
    ('R', 'vorta_pec.sq_historico_parametro_ph', NULL),
    ('R', 'vorta_pec.pk_historico_parametro_ph', NULL),
    ('R', 'vorta_pec.ix_historico_parametro_ph_empresa', NULL),
    ('K', 'ck_pec_parametros_tampoes_ordem ON vorta_pec.parametros', NULL),
    ('K', 'ck_pec_parametros_calibracao_limites ON vorta_pec.parametros', NULL),
    ('K', 'ck_pcp_parametros_ph_escala ON vorta_pcp.parametros', NULL),
    ('T', 'tg_pec_parametros_historico ON vorta_pec.parametros', '25058e4d4fe8fac42e80dd2ddaf0530f'),
    ('T', 'tg_pcp_parametros_historico ON vorta_pcp.parametros', '1075e559e253dd6bff5e22e67a526ff3'),
    ('T', 'tg_historico_parametro_ph_imutavel ON vorta_pec.historico_parametro_ph', '50ee82ba3fe0e2ea9f30b7b084d1cd49'),
    ('T', 'tg_historico_parametro_ph_imutavel_truncate ON vorta_pec.historico_parametro_ph', '12772540f50d47ce8f0f339f1303c6c4');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.historico_parametro_registra()', '88c79ebb2aa91631be04908321baef4a', 'definer search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.historico_parametro_ph', 'SELECT'),
    ('G', 'vorta_pec.sq_historico_parametro_ph', ''),
    ('G', 'vorta_pec.historico_parametro_registra()', '');
\ir ../lib/confere.sql
ROLLBACK;
