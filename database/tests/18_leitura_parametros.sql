-- The calibration rule and the reading's source held by the server, per company and station;
-- calibration arrays taken in any form; the module's settings checked and their changes
-- recorded. Tried as an ordinary plant login (settings by the plant's IT, a member of the
-- owner that is no superuser).
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('leit_' || current_database()) AS papel, teste.cria_usuario(upper('leit_' || current_database())) AS conn \gset
SELECT upper('ti_' || current_database()) AS ti, teste.cria_usuario(upper('ti_' || current_database())) AS conn_ti \gset
GRANT USAGE ON SCHEMA teste TO :"papel", :"ti";
GRANT "VORTA" TO :"ti";
-- A second company with looser calibration rules, which the login also works for.
INSERT INTO vorta_pec.parametros (codigo_empresa, tolerancia_calibracao_ph, inclinacao_minima_calibracao) VALUES (2, 0.5, 90);
INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) VALUES (:'papel', 2);
CREATE FUNCTION teste.ph(p_registro numeric, p_banda numeric, p_valor numeric) RETURNS void LANGUAGE sql AS $$
    UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = p_valor
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
$$;
CREATE FUNCTION teste.leitura(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql AS $$
    SELECT concat_ws(' ', valor_ph, origem_ph, id_calibracao_ph IS NOT NULL) FROM vorta_pec.historico_abertura_camara_item
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
$$;
GRANT EXECUTE ON FUNCTION teste.ph(numeric, numeric, numeric), teste.leitura(numeric, numeric) TO :"papel", :"ti";

SET SESSION AUTHORIZATION :"papel";
SELECT plan(26);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');
SELECT set_config('vorta.estacao', 'EST-LEITURA', false) AS x \gset

-- Never calibrated: the meter's reading is refused, a typed one follows the company.
SELECT set_config('vorta.origem_ph', 'M', false) AS x \gset
SELECT throws_like('SELECT teste.ph(101, 1, 5.62)', '%VORTA-20186:%', 'a meter reading while the station is due is refused');
SELECT set_config('vorta.origem_ph', 'D', false) AS x \gset
SELECT lives_ok('SELECT teste.ph(101, 1, 5.62)', 'a typed one is taken while the company allows it');
SELECT is(teste.leitura(101, 1), '5.62 D f', 'stored as typed, with no calibration');
SELECT is((SELECT concat_ws(' ', valor_novo, origem_ph) FROM vorta_pec.historico_alteracao_carcaca
            WHERE campo = 'VALOR_PH' AND id_hist_abertura_camara_item = teste.item(101, 1)), '5.62 D', 'and so is its history row');
SELECT set_config('vorta.origem_ph', 'I', false) AS x \gset
SELECT throws_like('SELECT teste.ph(101, 2, 5.70)', '%VORTA-20189:%', 'a plant login imports no readings');
SELECT set_config('vorta.origem_ph', 'X', false) AS x \gset
SELECT throws_like('SELECT teste.ph(101, 2, 5.70)', '%VORTA-20188:%', 'nor claims another source');
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET ph_digitado_sem_calibracao = 0 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
SELECT set_config('vorta.origem_ph', '', false) AS x \gset
SELECT throws_like('SELECT teste.ph(101, 2, 5.80)', '%VORTA-20187:%',
                   'a direct update naming no source counts as typed and is refused when the company says so');

-- Calibrated under company 2's rules only: still due for company 1.
SELECT vorta_pec.calibracao_ph_registra(2, 'M1', '{4.01,7.00}', '{4.20,7.00}', 20) AS outra \gset
SELECT is((SELECT aprovada FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :outra), 1::numeric,
          'a calibration accepted under company 2''s looser rules');
SELECT is((SELECT vencida FROM vorta_pec.calibracao_ph_situacao(1)), 1::numeric, 'leaves the station due for company 1');
SELECT set_config('vorta.origem_ph', 'M', false) AS x \gset
SELECT throws_like('SELECT teste.ph(101, 2, 5.80)', '%VORTA-20186:%', 'whose meter readings are refused');
-- A calibration of company 1 makes its meter readings good, and they keep it.
SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.01,7.00}', 20) AS boa \gset
SELECT lives_ok('SELECT teste.ph(101, 2, 5.80)', 'a meter reading under a valid calibration of the company');
SELECT is(teste.leitura(101, 2), '5.80 M t', 'stored as the meter''s, with its calibration');

-- Arrays of any bounds are taken by position; other shapes are refused.
SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '[0:2]={4.01,7.00,10.01}', '[5:7]={4.02,7.01,10.00}', 25) AS limites \gset
SELECT is((SELECT concat_ws(' ', tampao_1, leitura_1, tampao_2, leitura_2, tampao_3, leitura_3, aprovada)
             FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :limites),
          '4.01 4.020 7.00 7.010 10.01 10.000 1', 'three buffers with lower bounds 0 and 5 are stored as three buffers');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00,10.01}', '[0:1]={4.01,7.00}', 20)$$,
                   '%VORTA-20182:%', 'a reading missing is refused');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{{4.01,7.00},{4.01,7.00}}', '{{4.01,7.00},{4.01,7.00}}', 20)$$,
                   '%VORTA-20182:%', 'a two-dimensional array is refused');
RESET SESSION AUTHORIZATION;

-- Settings: the plant's IT changes them within sane bounds, and every change is recorded.
SET SESSION AUTHORIZATION :"ti";
CREATE TEMP TABLE ajuste (ordem serial, descricao text, comando text);
INSERT INTO ajuste (descricao, comando) VALUES
 ('the same buffer three times', 'vorta_pec.parametros SET tampoes_calibracao_ph = ''{7.00,7.00,7.00}'''),
 ('buffers out of order', 'vorta_pec.parametros SET tampoes_calibracao_ph = ''{7.00,4.01}'''),
 ('buffers with another lower bound', 'vorta_pec.parametros SET tampoes_calibracao_ph = ''[0:1]={4.01,7.00}'''),
 ('a tolerance of 9.999', 'vorta_pec.parametros SET tolerancia_calibracao_ph = 9.999'),
 ('a slope window of 0 to 999', 'vorta_pec.parametros SET inclinacao_minima_calibracao = 0, inclinacao_maxima_calibracao = 999'),
 ('a pH window past 14', 'vorta_pec.parametros SET ph_maximo_leitura = 14.5'),
 ('classification limits past 14', 'vorta_pcp.parametros SET ph_maximo = 15');
SELECT throws_ok(format('UPDATE %s WHERE codigo_empresa = 1', comando), '23514', NULL, 'refused: ' || descricao)
  FROM ajuste ORDER BY ordem;
-- The plant's data load imports readings, with no calibration and whatever the station's state.
SELECT set_config('vorta.estacao', 'CARGA', false), set_config('vorta.origem_ph', 'I', false) AS x \gset
SELECT lives_ok('SELECT teste.ph(102, 1, 5.55)', 'an administrator imports a reading while no calibration holds');
SELECT is(teste.leitura(102, 1), '5.55 I f', 'stored as imported');
SELECT set_config('vorta.origem_ph', '', false) AS x \gset
UPDATE vorta_pec.parametros SET tampoes_calibracao_ph = '{4.01,7.00,10.01}', ph_maximo_leitura = 7.50 WHERE codigo_empresa = 1;
UPDATE vorta_pcp.parametros SET ph_maximo = 6.00 WHERE codigo_empresa = 1;
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"papel";
SELECT results_eq(format($$SELECT tabela::text, codigo_empresa, campo::text, valor_anterior::text, valor_novo::text, usuario = %L
                             FROM vorta_pec.historico_parametro_ph
                            WHERE usuario <> 'postgres' AND data_hora IS NOT NULL ORDER BY id_historico_parametro_ph$$, :'ti'),
                  $$VALUES ('vorta_pec.parametros', 1::numeric, 'ph_maximo_leitura', '8.00', '7.50', true),
                           ('vorta_pec.parametros', 1::numeric, 'tampoes_calibracao_ph', '[4.01, 7.00]', '[4.01, 7.00, 10.01]', true),
                           ('vorta_pcp.parametros', 1::numeric, 'ph_maximo', '5.90', '6.00', true)$$,
                  'each change of a setting is recorded with who, old and new, readable by the plant login');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
SELECT teste.remove_usuario(:'ti');
