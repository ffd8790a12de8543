-- Calibration against the buffers' temperature tables: a correct meter is accepted at every
-- chamber temperature and a bad one refused at every one; the temperature is required and
-- must be in the tables; the plant's instrument list names the meter; the shift's check, the
-- halves it marks and the re-reading that clears each mark.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('temp_' || current_database()) AS papel, teste.cria_usuario(upper('temp_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
INSERT INTO vorta_pec.instrumento_ph (codigo_empresa, serie_medidor, serie_eletrodo, descricao) VALUES
    (1, 'HI-0001', 'EL-77', 'Medidor da sala de cortes'),
    (1, 'HI-0002', 'EL-78', 'Medidor reserva');
UPDATE vorta_pec.parametros SET tampoes_calibracao_ph = '{4.01,7.00,10.01}' WHERE codigo_empresa = 1;

SET SESSION AUTHORIZATION :"papel";
SELECT plan(29);
SELECT set_config('vorta.estacao', 'ESTACAO-FRIA', false) AS x \gset
CREATE FUNCTION pg_temp.calibra(p_leituras numeric[], p_temperatura numeric, p_origem text DEFAULT 'D') RETURNS numeric
LANGUAGE sql AS $$
    SELECT vorta_pec.calibracao_ph_grava(1, 'C', 'HI-0001', '{4.01,7.00,10.01}', p_leituras, p_temperatura, p_origem,
                                         'Técnicos 4/7/10', 'L2411')
$$;
CREATE FUNCTION pg_temp.verifica(p_tampao numeric, p_leitura numeric, p_temperatura numeric) RETURNS numeric LANGUAGE sql AS $$
    SELECT vorta_pec.calibracao_ph_grava(1, 'V', 'HI-0001', ARRAY[p_tampao], ARRAY[p_leitura], p_temperatura, 'D', NULL, NULL)
$$;
CREATE FUNCTION pg_temp.figuras(p_id numeric) RETURNS text LANGUAGE sql AS $$
    SELECT concat_ws(' ', esperado_1, esperado_2, esperado_3, inclinacao, desvio, aprovada)
      FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = p_id
$$;

-- The default tables and the values between their rows.
SELECT results_eq(
    $$SELECT t, vorta_pec.tampao_ph_valor(1, 4.01, t), vorta_pec.tampao_ph_valor(1, 7.00, t), vorta_pec.tampao_ph_valor(1, 10.01, t)
        FROM unnest('{0,5,7.5,25,37.5,40}'::numeric[]) t$$,
    $$VALUES (0::numeric, 4.010::numeric, 7.130::numeric, 10.320::numeric), (5, 4.000, 7.100, 10.250), (7.5, 4.000, 7.085, 10.215),
             (25, 4.010, 7.000, 10.010), (37.5, 4.025, 6.975, 9.910), (40, 4.030, 6.970, 9.890)$$,
    'buffer values by temperature, linear between rows');
SELECT is(vorta_pec.tampao_ph_valor(1, 7.00, 41), NULL, 'nothing outside the table');

-- The meter that the plain rule refused: 4.00 / 7.09 / 10.25 at 5 °C.
SELECT pg_temp.calibra('{4.00,7.09,10.25}', 5) AS fria \gset
SELECT is(pg_temp.figuras(:fria), '4.000 7.100 10.250 100.00 -0.010 1',
          'a good meter in a cold room: judged against the buffers at 5 °C');
SELECT is((SELECT concat_ws(' ', tipo, medidor, id_instrumento_ph IS NOT NULL, serie_eletrodo, temperatura, origem_temperatura,
                            conjunto_tampoes, lote_tampoes)
             FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :fria),
          'C HI-0001 t EL-77 5.0 D Técnicos 4/7/10 L2411', 'instrument, electrode, temperature and its source, buffer set and lot');
SELECT pg_temp.calibra('{4.01,6.98,10.01}', 25) AS neutra \gset
SELECT is(pg_temp.figuras(:neutra), '4.010 7.000 10.010 100.00 -0.020 1', 'the offset is the error read at 7.00');

-- Every chamber temperature of the table and between: the correct meter (the buffer's value,
-- two decimals) is accepted; a weak probe (90 %), a drifted one (+0.08) and a meter typed
-- with the nominal values where they differ are refused.
CREATE TEMP TABLE temperatura AS SELECT t FROM generate_series(0::numeric, 40, 2.5) t;
GRANT SELECT ON temperatura TO PUBLIC;
CREATE TEMP TABLE medidor (t numeric, caso text, id numeric);
INSERT INTO medidor
SELECT t.t, m.caso,
       pg_temp.calibra(ARRAY(SELECT round(CASE m.caso WHEN 'correto' THEN e
                                                      WHEN 'fraco' THEN e7 + 0.90 * (e - e7)
                                                      WHEN 'desviado' THEN e + 0.08
                                                      ELSE b END, 2)
                               FROM unnest('{4.01,7.00,10.01}'::numeric[]) b,
                                    LATERAL (SELECT vorta_pec.tampao_ph_valor(1, b, t.t) e, vorta_pec.tampao_ph_valor(1, 7.00, t.t) e7) x
                              ORDER BY b), t.t)
  FROM temperatura t CROSS JOIN unnest('{correto,fraco,desviado,nominal}'::text[]) m (caso);
SELECT is((SELECT count(*)::int FROM medidor m JOIN vorta_pec.calibracao_ph c ON c.id_calibracao_ph = m.id
            WHERE m.caso = 'correto' AND c.aprovada = 1), 17, 'a correct meter is accepted from 0 to 40 °C');
SELECT is((SELECT count(*)::int FROM medidor m JOIN vorta_pec.calibracao_ph c ON c.id_calibracao_ph = m.id
            WHERE m.caso IN ('fraco', 'desviado') AND c.aprovada = 0), 34, 'a weak or drifted probe is refused at every temperature');
SELECT is((SELECT string_agg(m.t::text, ' ' ORDER BY m.t) FROM medidor m JOIN vorta_pec.calibracao_ph c ON c.id_calibracao_ph = m.id
            WHERE m.caso = 'nominal' AND c.aprovada = 1), '20.0 22.5 25.0 27.5 30.0',
          'the nominal values typed pass only where the buffers are near them');

-- Judged at the temperature it records, in tenths: at 2.54 °C the 10.01 buffer is taken at 2.5 °C (10.285), not 10.284.
SELECT pg_temp.calibra('{4.01,7.12,10.28}', 2.54) AS decimos \gset
SELECT is((SELECT concat_ws(' ', temperatura, esperado_3) FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :decimos),
          '2.5 10.285', 'the temperature in tenths, judged as recorded');
-- The temperature is required and must be in the buffers' tables; the meter comes from the list.
SELECT throws_like($$SELECT pg_temp.calibra('{4.01,7.00,10.01}', NULL)$$, '%VORTA-20433%', 'no temperature');
SELECT throws_like($$SELECT pg_temp.calibra('{4.01,7.00,10.01}', 45)$$, '%VORTA-20435%', 'a temperature the tables do not cover');
SELECT throws_like($$SELECT pg_temp.calibra('{4.01,7.00,10.01}', 20, 'X')$$, '%VORTA-20434%', 'a temperature of no known source');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_grava(1, 'C', '/dev/ttyUSB0', '{4.01,7.00}', '{4.01,7.00}', 25, 'D', NULL, NULL)$$,
                   '%VORTA-20431%', 'a meter the plant does not list');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(1, 'HI-0002', '{4.01,7.00}', '{4.01,7.00}', NULL)$$, '%VORTA-20433%',
                   'the typed form needs the temperature too');
SELECT pg_temp.calibra('{4.01,7.11,10.26}', 5, 'M') AS do_medidor \gset
SELECT is((SELECT concat_ws(' ', temperatura, origem_temperatura, pg_temp.figuras(id_calibracao_ph)) FROM vorta_pec.calibracao_ph
            WHERE id_calibracao_ph = :do_medidor),
          '5.0 M 4.000 7.100 10.250 100.00 0.010 1', 'the meter''s own temperature, recorded as the meter''s');

-- A company's own table for a buffer replaces the default one.
RESET SESSION AUTHORIZATION;
INSERT INTO vorta_pec.tampao_ph_temperatura (codigo_empresa, tampao, temperatura, valor) VALUES
    (1, 7.00, 0, 7.12), (1, 7.00, 10, 7.06), (1, 7.00, 30, 6.99);
SET SESSION AUTHORIZATION :"papel";
SELECT is(concat_ws(' ', vorta_pec.tampao_ph_valor(1, 7.00, 5), coalesce(vorta_pec.tampao_ph_valor(1, 7.00, 35)::text, '-'),
                    vorta_pec.tampao_ph_valor(1, 4.01, 5)),
          '7.090 - 4.000', 'the company''s rows for the 7.00 buffer, the defaults for the others');
RESET SESSION AUTHORIZATION;
DELETE FROM vorta_pec.tampao_ph_temperatura;
SET SESSION AUTHORIZATION :"papel";

-- The shift's check. A good calibration, readings under it, a check that passes changes nothing.
SELECT pg_temp.calibra('{4.00,7.10,10.25}', 5) AS boa \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.62 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = teste.item(101, 2);
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.81 WHERE id_hist_abertura_camara_item = teste.item(102, 1);
SELECT pg_temp.verifica(7.00, 7.12, 5) AS passou \gset
SELECT is((SELECT concat_ws(' ', tipo, tampao_1, leitura_1, esperado_1, inclinacao IS NULL, desvio, aprovada, id_calibracao_verificada = :boa)
             FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :passou),
          'V 7.00 7.120 7.100 t 0.020 1 t', 'a check that passes: one buffer, its error, the calibration it checked');
SELECT is((SELECT concat_ws(' ', vencida, id_vigente = :boa) FROM vorta_pec.calibracao_ph_situacao(1)), '0 t',
          'a check that passes leaves the calibration in force, its hours unchanged');
SELECT is((SELECT count(*)::int FROM vorta_pec.remedicao_ph), 0, 'and marks nothing');

-- A failed check: the station is due and the halves read under the calibration are marked.
SELECT pg_temp.verifica(4.01, 4.09, 5) AS falhou \gset
SELECT is((SELECT concat_ws(' ', desvio, aprovada) FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :falhou), '0.090 0',
          'a check out of tolerance fails');
SELECT is((SELECT vencida FROM vorta_pec.calibracao_ph_situacao(1)), 1::numeric, 'the station is due after it');
SELECT results_eq(format('SELECT id_registro_abate, banda, valor_ph, pendente FROM vorta_pec.verificacao_ph_meias(%s)', :falhou),
                  $$VALUES (101::numeric, 1::numeric, 5.62::numeric, 1::numeric), (101, 2, 5.70, 1), (102, 1, 5.81, 1)$$,
                  'the halves read since the good calibration, to measure again');

-- The mark stays until the half is read again under a new valid calibration.
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET ph_digitado_sem_calibracao = 0 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like($$UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.64
                      WHERE id_hist_abertura_camara_item = teste.item(101, 1)$$,
                   '%VORTA-20187%', 'no typed reading while the station is due, where the company bars it');
SELECT pg_temp.calibra('{4.00,7.10,10.25}', 5) AS nova \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.64 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT results_eq(format('SELECT id_registro_abate, banda, valor_ph_releitura, pendente FROM vorta_pec.verificacao_ph_meias(%s)', :falhou),
                  $$VALUES (101::numeric, 1::numeric, 5.64::numeric, 0::numeric), (101, 2, NULL, 1), (102, 1, NULL, 1)$$,
                  'a new reading clears its half''s mark, the others stay');
SELECT is((SELECT id_calibracao_releitura FROM vorta_pec.remedicao_ph WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          :nova::numeric, 'under the new calibration');

-- Marks and tables are the server's: the plant login reads them only.
SELECT throws_ok(format('UPDATE vorta_pec.remedicao_ph SET data_hora_releitura = localtimestamp WHERE id_verificacao_ph = %s', :falhou),
                 '42501', NULL, 'no mark cleared by hand');
SELECT throws_ok($$INSERT INTO vorta_pec.instrumento_ph (codigo_empresa, serie_medidor) VALUES (1, 'X')$$, '42501', NULL,
                 'the instrument list is kept by the plant''s administrators');
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_grava(2, 'V', 'HI-0001', '{7.00}', '{7.00}', 25, 'D', NULL, NULL)$$,
                   '%VORTA-20185%', 'a company the user has no access to');
SELECT throws_like($$SELECT pg_temp.verifica(7.00, NULL, 25)$$, '%VORTA-20432%', 'a check needs one buffer with its reading');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
