-- Maturation compliance per half: pH below the destination's limit, read the maturation
-- hours after slaughter, the chamber above the minimum over the period; only a compliant
-- half is marked matured; only the company's users see it.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
UPDATE vorta_pec.historico_abertura_camara SET maturacao = 1 WHERE id_camara IN (1, 2);
SELECT upper('matur_' || current_database()) AS papel, teste.cria_usuario(upper('matur_' || current_database())) AS conn \gset
SELECT upper('outra_' || current_database()) AS outra, teste.cria_usuario(upper('outra_' || current_database())) AS conn2 \gset
DELETE FROM vorta.usuario_empresa WHERE usuario = :'outra';
INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) VALUES (:'outra', 2);
GRANT USAGE ON SCHEMA teste TO :"papel", :"outra";
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA teste TO :"papel", :"outra";

-- Readings as the plant's data load brings them (pH and its time); hot weighing 2024-03-10 08:00.
CREATE FUNCTION teste.leu(p_registro numeric, p_banda numeric, p_ph numeric, p_quando timestamp) RETURNS void LANGUAGE sql AS $$
    UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = p_ph, data_leitura_ph = p_quando
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
$$;
CREATE FUNCTION teste.conformidade(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT concat_ws(' ', c.situacao, coalesce(c.ph_conforme::text, '?'), coalesce(c.horas_conforme::text, '?'),
                     coalesce(c.camara_conforme::text, '?'))
      FROM vorta_pec.historico_abertura_camara_item i,
           LATERAL vorta_pec.conformidade_maturacao(i.id_historico_abertura_camara) c
     WHERE i.id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
       AND c.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item
$$;
-- The chamber of session 1 every two hours at 3.0 °C over the whole period.
INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro)
SELECT teste.sessao(1), timestamp '2024-03-10 08:00' + g * interval '2 hours', 3.0, 'I', 'CARGA', localtimestamp(0)
  FROM generate_series(0, 12) g;
-- Session 2's log stops after 12 hours.
INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro)
SELECT teste.sessao(2), timestamp '2024-03-10 08:00' + g * interval '2 hours', 3.0, 'I', 'CARGA', localtimestamp(0)
  FROM generate_series(0, 6) g;

SELECT teste.leu(101, 1, 5.80, '2024-03-11 08:00');   -- destination UE: the company's 6.0
SELECT teste.leu(101, 2, 6.00, '2024-03-11 08:00');   -- at the limit
SELECT teste.leu(105, 1, 5.80, '2024-03-11 07:59');   -- 23 h 59 min
SELECT teste.leu(104, 1, 6.10, '2024-03-11 09:00');   -- destination CH: its own 6.20
SELECT teste.leu(104, 2, 6.25, '2024-03-11 09:00');
SELECT teste.leu(107, 1, 5.60, NULL);                 -- a reading stored before times were kept
SELECT teste.leu(103, 1, 5.60, '2024-03-11 09:00');   -- session 2
UPDATE vorta_pec.historico_abertura_camara_item SET data_leitura_ph = NULL, horas_pos_abate = NULL
 WHERE id_hist_abertura_camara_item = teste.item(107, 1);

SET SESSION AUTHORIZATION :"papel";
SELECT plan(21);

CREATE TEMP TABLE caso (registro numeric, banda numeric, esperado text, nome text);
INSERT INTO caso VALUES
    (101, 1, 'C 1 1 1', 'pH below 6.0, read 24 h after slaughter, chamber above +2 °C: compliant'),
    (101, 2, 'N 0 1 1', 'pH exactly at the limit is not below it'),
    (105, 1, 'N 1 0 1', 'read 23 h 59 min after slaughter is too early'),
    (104, 1, 'C 1 1 1', 'the destination''s own limit (6.20) replaces the company''s'),
    (104, 2, 'N 0 1 1', 'and holds above it'),
    (105, 2, 'I ? ? 1', 'a half without pH is unknown'),
    (107, 1, 'I 1 ? 1', 'a reading without its time is unknown'),
    (103, 1, 'I 1 1 ?', 'a chamber log that stops before the period ends is unknown');
SELECT is(teste.conformidade(registro, banda), esperado, nome) FROM caso ORDER BY registro, banda;
SELECT alike((SELECT motivo FROM vorta_pec.conformidade_maturacao(teste.sessao(1)) WHERE id_hist_abertura_camara_item = teste.item(105, 1)),
            '%23.98 h%24%', 'the reason names the hours and the minimum');

-- Marking matured: only a compliant half.
SELECT lives_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET maturada = 1 WHERE id_hist_abertura_camara_item = %s',
                       teste.item(101, 1)), 'a compliant half is marked matured');
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET maturada = 1 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(101, 2)), '%VORTA-20505:%pH 6.00%', 'a non-compliant one is refused, with the reason');
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET maturada = 1 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(105, 2)), '%VORTA-20505:%sem pH%', 'so is an unknown one');

-- Chamber readings typed by the staff; a cold one fails the period.
SELECT lives_ok($$SELECT vorta_pec.temperatura_camara_registra(teste.sessao(1), '2024-03-10 21:00', 1.5)$$,
                'a chamber reading is typed');
SELECT is(teste.conformidade(101, 1), 'N 1 1 0', 'a chamber at +1.5 °C in the period fails it');
SELECT is((SELECT maturada FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          1::numeric, 'the mark already given stays until the half is read again');
SELECT set_config('vorta.estacao', 'EST-MAT', false) AS x \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.75 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT is((SELECT maturada FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          0::numeric, 'a new pH takes the mark away');
SELECT throws_like($$SELECT vorta_pec.temperatura_camara_registra(teste.sessao(1), '2024-03-10 22:00', 3.0, 'I')$$,
                   '%VORTA-20503:%', 'a plant login does not import chamber logs');
SELECT throws_like($$SELECT vorta_pec.temperatura_camara_registra(teste.sessao(1), vorta_pec.hora_planta() + interval '1 day', 3.0)$$,
                   '%VORTA-20504:%', 'nor types a reading of the future');

-- Another company's user sees nothing.
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"outra";
SELECT throws_like($$SELECT * FROM vorta_pec.conformidade_maturacao(teste.sessao(1))$$, '%VORTA-20501:%',
                   'another company''s user cannot read the compliance');
SELECT throws_like($$SELECT vorta_pec.temperatura_camara_registra(teste.sessao(1), '2024-03-10 21:00', 3.0)$$, '%VORTA-20501:%',
                   'nor record the chamber''s temperature');
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.historico_abertura_camara SET maturacao = 0 WHERE id_camara = 2;
SET SESSION AUTHORIZATION :"papel";
SELECT is((SELECT count(*)::int FROM vorta_pec.conformidade_maturacao(teste.sessao(2))), 0,
          'a session not marked for maturation has no compliance');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
SELECT teste.remove_usuario(:'outra');
