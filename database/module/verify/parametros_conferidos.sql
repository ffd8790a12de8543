-- Checks that the settings' checks and history are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_pec.historico_parametro_registra()', '88c79ebb2aa91631be04908321baef4a'),
    ('R', 'vorta_pec.historico_parametro_ph', NULL),
    ('R', 'vorta_pec.sq_historico_parametro_ph', NULL),
    ('R', 'vorta_pec.pk_historico_parametro_ph', NULL),
    ('R', 'vorta_pec.ix_historico_parametro_ph_empresa', NULL),
    ('K', 'ck_pec_parametros_tampoes_ordem ON vorta_pec.parametros', NULL),
    ('K', 'ck_pec_parametros_calibracao_limites ON vorta_pec.parametros', NULL),
    ('K', 'ck_pcp_parametros_ph_escala ON vorta_pcp.parametros', NULL),
    ('T', 'tg_pec_parametros_historico ON vorta_pec.parametros', NULL),
    ('T', 'tg_pcp_parametros_historico ON vorta_pcp.parametros', NULL),
    ('T', 'tg_historico_parametro_ph_imutavel ON vorta_pec.historico_parametro_ph', NULL),
    ('T', 'tg_historico_parametro_ph_imutavel_truncate ON vorta_pec.historico_parametro_ph', NULL);
\ir ../lib/confere.sql
ROLLBACK;
