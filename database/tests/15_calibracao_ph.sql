-- pH meter calibration: the verdict from the buffers, the station's due state, every stored
-- reading keeping its calibration, the halves read under one, and records nobody can change.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('calib_' || current_database()) AS papel, teste.cria_usuario(upper('calib_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";

SET SESSION AUTHORIZATION :"papel";
SELECT plan(25);
SELECT set_config('vorta.estacao', 'ESTACAO-CAL', false) AS x \gset
CREATE FUNCTION pg_temp.calibra(p_tampoes numeric[], p_leituras numeric[]) RETURNS numeric LANGUAGE sql AS $$
    SELECT vorta_pec.calibracao_ph_registra(1, 'HI-98190-0001', p_tampoes, p_leituras, 25)
$$;
CREATE FUNCTION pg_temp.situacao() RETURNS text LANGUAGE sql AS $$
    SELECT concat_ws(' ', 'vencida', vencida, 'vigente', id_vigente IS NOT NULL) FROM vorta_pec.calibracao_ph_situacao(1)
$$;

SELECT is(pg_temp.situacao(), 'vencida 1 vigente f', 'a station that never calibrated is due');

-- At 25 °C the buffers are their nominal values: slope of the least-squares line, offset read at 7.00 (else
-- the line's), verdict by tolerance (0.05) and slope (95-105 %).
CREATE TEMP TABLE caso (n int, tampoes numeric[], leituras numeric[], inclinacao numeric, desvio numeric, aprovada numeric, nome text);
INSERT INTO caso VALUES
    (1, '{4.01,7.00}', '{4.01,7.00}', 100.00, 0.000, 1, 'two buffers read exactly'),
    (2, '{4.01,7.00}', '{4.03,7.02}', 100.00, 0.020, 1, 'two buffers, a common offset'),
    (3, '{7.00,4.01,10.01}', '{6.98,4.03,10.00}', 99.50, -0.020, 1, 'three buffers in any order: the offset read at 7.00'),
    (4, '{4.01,7.00}', '{4.08,7.00}', 97.66, 0.000, 0, 'a buffer out of tolerance'),
    (5, '{4.01,10.01}', '{3.96,10.06}', 101.67, 0.000, 1, 'both ends at the tolerance itself');
SELECT count(*) AS x FROM (SELECT pg_temp.calibra(tampoes, leituras) FROM caso ORDER BY n) c \gset
SELECT results_eq(
    'SELECT inclinacao, desvio, aprovada FROM vorta_pec.calibracao_ph ORDER BY id_calibracao_ph',
    'SELECT inclinacao, desvio, aprovada FROM caso ORDER BY n',
    'slope, offset and verdict of each calibration');
SELECT is((SELECT concat_ws(' ', estacao, medidor, usuario = :'papel', temperatura, tampao_1, leitura_1, tampao_3, leitura_3,
                            tolerancia, inclinacao_minima, inclinacao_maxima, codigo_empresa)
             FROM vorta_pec.calibracao_ph WHERE tampao_3 IS NOT NULL),
          'ESTACAO-CAL HI-98190-0001 t 25.0 7.00 6.980 10.01 10.000 0.050 95.00 105.00 1',
          'station, meter, user, temperature, buffers, readings and the rules applied');
SELECT ok((SELECT bool_and(data_hora BETWEEN localtimestamp(0) - interval '1 minute' AND localtimestamp(0) + interval '1 minute')
             FROM vorta_pec.calibracao_ph), 'the server''s time');

-- A slope outside the window refuses even within a wide tolerance; the company's window holds.
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET tolerancia_calibracao_ph = 0.5, inclinacao_minima_calibracao = 92 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
SELECT pg_temp.calibra('{4.01,7.00}', '{4.30,7.00}') AS inclinada \gset
SELECT pg_temp.calibra('{4.01,7.00}', '{4.20,7.00}') AS larga \gset
SELECT is((SELECT concat_ws(' ', inclinacao, aprovada) FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :inclinada),
          '90.30 0', 'a slope of 90 % is refused');
SELECT is((SELECT concat_ws(' ', inclinacao, aprovada) FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :larga),
          '93.65 1', 'the company''s own slope window');
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET tolerancia_calibracao_ph = 0.05, inclinacao_minima_calibracao = 95 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";

-- What the routine refuses.
SELECT throws_like($$SELECT pg_temp.calibra('{7.00}', '{7.00}')$$, '%VORTA-20182%', 'one buffer');
SELECT throws_like($$SELECT pg_temp.calibra('{7.00,7.00}', '{7.00,7.01}')$$, '%VORTA-20182%', 'the same buffer twice');
SELECT throws_like($$SELECT pg_temp.calibra('{4.00,7.00}', '{4.00,7.00}')$$, '%VORTA-20182%', 'a buffer the plant does not use');
SELECT throws_like($$SELECT pg_temp.calibra('{4.01,7.00}', '{4.01,NULL}')$$, '%VORTA-20182%', 'a buffer without reading');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(1, '', '{4.01,7.00}', '{4.01,7.00}', NULL)$$, '%VORTA-20181%',
                   'no meter');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(2, 'M', '{4.01,7.00}', '{4.01,7.00}', NULL)$$, '%VORTA-20185%',
                   'a company the user has no access to');

-- Due state: the last calibration decides; a refused one makes the station due.
SELECT is(pg_temp.situacao(), 'vencida 0 vigente t', 'valid after an accepted calibration');
SELECT pg_temp.calibra('{4.01,7.00}', '{4.20,7.00}') AS recusada \gset
SELECT is(pg_temp.situacao(), 'vencida 1 vigente f', 'due after a refused one');
SELECT pg_temp.calibra('{4.01,7.00}', '{4.02,7.01}') AS boa \gset
SELECT is((SELECT concat_ws(' ', id_vigente = :boa, valida_ate = data_hora + interval '8 hours', permite_digitada)
             FROM vorta_pec.calibracao_ph_situacao(1)), 't t 1', 'a good one holds for the company''s 8 hours');

-- A stored reading keeps the calibration valid then; its history row too.
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.62 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = teste.item(101, 2);
SELECT is((SELECT id_calibracao_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          :boa::numeric, 'the reading keeps its calibration');
SELECT is((SELECT id_calibracao_ph FROM vorta_pec.historico_alteracao_carcaca
            WHERE campo = 'VALOR_PH' AND id_hist_abertura_camara_item = teste.item(101, 1)),
          :boa::numeric, 'and so does its history row');
SELECT results_eq(format('SELECT id_registro_abate, banda, valor_ph FROM vorta_pec.calibracao_ph_meias(%s)', :boa),
                  $$VALUES (101::numeric, 1::numeric, 5.62::numeric), (101, 2, 5.70)$$,
                  'the halves read under a calibration');

-- An old calibration no longer holds; with the rule off it does, and typed readings may be barred.
RESET SESSION AUTHORIZATION;
INSERT INTO vorta_pec.calibracao_ph (codigo_empresa, estacao, medidor, usuario, data_hora, tampao_1, leitura_1, tampao_2, leitura_2,
       inclinacao, desvio, tolerancia, inclinacao_minima, inclinacao_maxima, aprovada)
VALUES (1, 'ESTACAO-VELHA', 'M1', 'X', localtimestamp(0) - interval '9 hours', 4.01, 4.01, 7.00, 7.00, 100, 0, 0.05, 95, 105, 1);
SELECT is((SELECT concat_ws(' ', vencida, id_vigente IS NULL) FROM vorta_pec.calibracao_ph_situacao_estacao('ESTACAO-VELHA', 1)),
          '1 t', 'a calibration older than the hours is due');
UPDATE vorta_pec.parametros SET horas_validade_calibracao = 0, ph_digitado_sem_calibracao = 0 WHERE codigo_empresa = 1;
SELECT is((SELECT concat_ws(' ', vencida, id_vigente IS NOT NULL, permite_digitada)
             FROM vorta_pec.calibracao_ph_situacao_estacao('ESTACAO-VELHA', 1)),
          '0 t 0', 'hours 0 turn the rule off');
UPDATE vorta_pec.parametros SET horas_validade_calibracao = 8 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = NULL WHERE id_hist_abertura_camara_item = teste.item(101, 2);
SELECT is((SELECT id_calibracao_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 2)),
          NULL, 'a cleared reading has no calibration');

-- The plant login cannot write calibration records, nor set a reading's calibration itself.
SELECT throws_ok(format('INSERT INTO vorta_pec.calibracao_ph (estacao, medidor, usuario, tampao_1, leitura_1, tampao_2, leitura_2,'
                        ' inclinacao, desvio, tolerancia, inclinacao_minima, inclinacao_maxima, aprovada)'
                        ' VALUES (''E'', ''M'', ''U'', 4.01, 4.01, 7.00, 7.00, 100, 0, 0.05, 95, 105, 1)'),
                 '42501', NULL, 'no direct insert');
SELECT throws_ok(format('UPDATE vorta_pec.calibracao_ph SET aprovada = 1 WHERE id_calibracao_ph = %s', :recusada), '42501', NULL,
                 'no direct change');
SELECT throws_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET id_calibracao_ph = %s WHERE id_hist_abertura_camara_item = %s',
                        :boa, teste.item(102, 1)), '42501', NULL, 'no reading''s calibration set by hand');

-- Not even the owner changes or deletes a record.
RESET SESSION AUTHORIZATION;
SET ROLE "VORTA";
SELECT throws_like(format('DELETE FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = %s', :recusada), '%VORTA-20184%',
                   'records are never deleted or changed');

SELECT * FROM finish();
RESET ROLE;
SELECT teste.remove_usuario(:'papel');
