-- The clock and the station are the server's: a session's time zone changes no stored time
-- and no calibration's validity, and a station bound to its workstation's address is
-- refused from any other. Tried as an ordinary plant login.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('hora_' || current_database()) AS papel, teste.cria_usuario(upper('hora_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
-- The plant is three hours behind UTC all year.
SELECT vorta_pec.define_fuso_horario_planta('America/Sao_Paulo');
CREATE FUNCTION teste.agora_planta() RETURNS timestamp LANGUAGE sql AS $$
    SELECT (now() AT TIME ZONE 'America/Sao_Paulo')::timestamp(0)
$$;
CREATE FUNCTION teste.agora(p timestamp) RETURNS boolean LANGUAGE sql AS $$
    SELECT p BETWEEN teste.agora_planta() - interval '1 minute' AND teste.agora_planta() + interval '1 minute'
$$;
-- A calibration accepted 9 hours ago at another station, and the stations' rows: EST-LONGE
-- is used only from an address that is not this connection's, EST-AQUI from this one's.
INSERT INTO vorta_pec.calibracao_ph (codigo_empresa, estacao, medidor, usuario, data_hora, tampao_1, leitura_1, tampao_2, leitura_2,
       inclinacao, desvio, tolerancia, inclinacao_minima, inclinacao_maxima, aprovada)
VALUES (1, 'EST-VELHA', 'M1', 'X', teste.agora_planta() - interval '9 hours', 4.01, 4.01, 7.00, 7.00, 100, 0, 0.05, 95, 105, 1);
INSERT INTO vorta_pcp.parametro_balanca (codigo_empresa, estacao, enderecos_estacao) VALUES
    (1, 'EST-LONGE', '{10.20.0.7}'), (1, 'EST-AQUI', ARRAY[inet_client_addr()]), (1, 'EST-REDE', '{10.20.0.0/24,192.168.9.9}');

SET SESSION AUTHORIZATION :"papel";
SELECT plan(14);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');
SELECT set_config('vorta.estacao', 'EST-RELOGIO', false) AS x \gset

-- A session 14 hours ahead stamps nothing in the future.
SET timezone = 'Etc/GMT-14';
SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.01,7.00}', 20) AS boa \gset
SELECT ok(teste.agora((SELECT data_hora FROM vorta_pec.calibracao_ph WHERE id_calibracao_ph = :boa)),
          'a calibration is stamped with the plant''s time, not the session''s');
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.62 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT ok(teste.agora((SELECT max(data_hora) FROM vorta_pec.historico_alteracao_carcaca
                        WHERE id_hist_abertura_camara_item = teste.item(101, 1))), 'so is a history row');
INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual)
VALUES (103, 'HEM', 'NE', 'CAM', 'AB', 1);
SELECT ok(teste.agora((SELECT data FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 103)), 'and an anomaly the screen adds');
SELECT ok(teste.agora(vorta_pec.hora_planta()), 'the screens read the plant''s time');
-- The refused calibration after it is the latest: the station is due.
RESET timezone;
SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.20,7.00}', 20) AS recusada \gset
SELECT is((SELECT vencida FROM vorta_pec.calibracao_ph_situacao(1)), 1::numeric,
          'a refused calibration after an accepted one makes the station due, whatever zone either came from');

-- A session 12 hours behind does not bring a 9-hour-old calibration back.
SET timezone = 'Etc/GMT+12';
SELECT set_config('vorta.estacao', 'EST-VELHA', false), set_config('vorta.origem_ph', 'M', false) AS x \gset
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(101, 2)), '%VORTA-20186:%',
                   'a calibration older than the hours stays due in any session zone: the meter''s reading is refused');
SELECT set_config('vorta.origem_ph', '', false) AS x \gset
RESET timezone;

-- The station bound to another workstation.
SELECT set_config('vorta.estacao', 'EST-LONGE', false) AS x \gset
SELECT throws_like($$SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.01,7.00}', 20)$$, '%VORTA-20190:%',
                   'a calibration claiming a station bound elsewhere is refused');
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(101, 2)), '%VORTA-20190:%', 'and so is a reading');
SELECT set_config('vorta.estacao', '', false), set_config('application_name', 'EST-REDE', false) AS x \gset
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(101, 2)), '%VORTA-20190:%', 'also when the station is named by the application name');
SELECT is((SELECT count(*)::int FROM vorta_pec.calibracao_ph WHERE estacao IN ('EST-LONGE', 'EST-REDE')), 0, 'nothing was recorded for them');
-- From its own address, and stations that name no address, as before.
SELECT set_config('application_name', '', false), set_config('vorta.estacao', 'EST-AQUI', false) AS x \gset
SELECT lives_ok($$SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.01,7.00}', 20)$$,
                'the station bound to this address calibrates');
SELECT lives_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = %s',
                       teste.item(101, 2)), 'and records readings');
SELECT set_config('vorta.estacao', 'EST-SEM-ENDERECO', false) AS x \gset
SELECT lives_ok($$SELECT vorta_pec.calibracao_ph_registra(1, 'M1', '{4.01,7.00}', '{4.01,7.00}', 20)$$,
                'a station whose row names no address works from anywhere');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
