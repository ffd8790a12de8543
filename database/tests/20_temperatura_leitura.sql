-- Each reading keeps its temperature, the server's time of reading and the hours since
-- slaughter; a company may require the temperature. Tried as an ordinary plant login.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('temp_' || current_database()) AS papel, teste.cria_usuario(upper('temp_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
CREATE FUNCTION teste.agora(p timestamp) RETURNS boolean LANGUAGE sql AS $$
    SELECT p BETWEEN vorta_pec.hora_planta() - interval '1 minute' AND vorta_pec.hora_planta() + interval '1 minute'
$$;
CREATE FUNCTION teste.leitura(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT concat_ws(' ', valor_ph, temperatura_ph, teste.agora(data_leitura_ph),
                     horas_pos_abate = round((extract(epoch FROM data_leitura_ph - timestamp '2024-03-10 08:00') / 3600)::numeric, 2))
      FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
$$;
CREATE FUNCTION teste.le(p_registro numeric, p_banda numeric, p_ph numeric, p_temperatura numeric) RETURNS text LANGUAGE sql AS $$
    UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = p_ph, temperatura_ph = p_temperatura
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
    SELECT 'ok'
$$;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA teste TO :"papel";

SET SESSION AUTHORIZATION :"papel";
SELECT plan(15);
SELECT set_config('vorta.estacao', 'EST-TEMP', false) AS x \gset
-- The session's clock is far ahead: the stored time is still the server's.
SET timezone = 'Etc/GMT-14';

SELECT teste.le(101, 1, 5.62, 3.8) AS x \gset
SELECT is(teste.leitura(101, 1), '5.62 3.8 t t',
          'a reading keeps its temperature, the server''s time and the hours since the hot weighing');
SELECT is((SELECT temperatura_ph FROM vorta_pec.historico_alteracao_carcaca
            WHERE id_hist_abertura_camara_item = teste.item(101, 1) AND campo = 'VALOR_PH'), 3.8,
          'the pH history row keeps the temperature');
SELECT teste.le(101, 2, 5.70, NULL) AS x \gset
SELECT is(teste.leitura(101, 2), '5.70 t t', 'a reading without temperature is taken while the company does not require one');
SELECT throws_ok(format($$UPDATE vorta_pec.historico_abertura_camara_item SET data_leitura_ph = '2024-03-12 08:00'
                          WHERE id_hist_abertura_camara_item = %s$$, teste.item(101, 1)), '42501', NULL,
                 'a client cannot write the time of reading');
SELECT throws_ok(format($$UPDATE vorta_pec.historico_abertura_camara_item SET horas_pos_abate = 48
                          WHERE id_hist_abertura_camara_item = %s$$, teste.item(101, 1)), '42501', NULL,
                 'nor the hours since slaughter');
SELECT throws_ok($$SELECT teste.le(102, 1, 5.62, 80)$$, '23514', NULL, 'a temperature no carcass has is refused');
-- A temperature typed later keeps the time of the reading.
UPDATE vorta_pec.historico_abertura_camara_item SET temperatura_ph = 4.2 WHERE id_hist_abertura_camara_item = teste.item(101, 2);
SELECT is(teste.leitura(101, 2), '5.70 4.2 t t', 'a temperature typed later goes with the reading');
-- Clearing the pH clears what went with it.
SELECT teste.le(101, 2, NULL, 4.2) AS x \gset
SELECT is((SELECT concat_ws(',', temperatura_ph, data_leitura_ph, horas_pos_abate) FROM vorta_pec.historico_abertura_camara_item
            WHERE id_hist_abertura_camara_item = teste.item(101, 2)), '', 'a cleared pH takes its temperature and time with it');
RESET timezone;

-- The company requires the temperature.
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET temperatura_ph_obrigatoria = 1 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like($$SELECT teste.le(105, 1, 5.80, NULL)$$, '%VORTA-20500:%', 'a reading without temperature is refused when required');
SELECT is((SELECT valor_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(105, 1)),
          NULL, 'and nothing is stored');
SELECT lives_ok($$SELECT teste.le(105, 1, 5.80, -1.5)$$, 'with a temperature it is taken');
UPDATE vorta_pec.historico_abertura_camara_item SET temperatura_ph = 2.9 WHERE id_hist_abertura_camara_item = teste.item(105, 2);
SELECT lives_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.90 WHERE id_hist_abertura_camara_item = %s',
                       teste.item(105, 2)), 'a temperature typed before the pH goes with it');
SELECT is(teste.leitura(105, 2), '5.90 2.9 t t', 'and is stored with the reading');
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET temperatura_ph = NULL WHERE id_hist_abertura_camara_item = %s',
                          teste.item(105, 1)), '%VORTA-20500:%', 'the required temperature cannot be removed from a reading');
SELECT is((SELECT string_agg(concat_ws('>', valor_anterior, valor_novo), ';') FROM vorta_pec.historico_parametro_ph
            WHERE campo = 'temperatura_ph_obrigatoria' AND valor_anterior IS NOT NULL), '0>1', 'the setting''s change is recorded');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
