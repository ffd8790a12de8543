-- The server-written history of a half: pH, anomalies, classification, weighing, reversal
-- and write-off, with user, station, server time, old and new value; read-only for users.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT upper('hist_' || current_database()) AS papel, teste.cria_usuario(upper('hist_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
SELECT teste.permite_baixa(:'papel');
SELECT count(*) AS n_inicial FROM vorta_pec.historico_alteracao_carcaca \gset

SET SESSION AUTHORIZATION :"papel";
SELECT plan(21);
SELECT set_config('vorta.estacao', 'ESTACAO-7', false) AS x \gset
CREATE FUNCTION pg_temp.historico(p_registro numeric, p_banda numeric, p_campo text) RETURNS text LANGUAGE sql AS $$
    SELECT string_agg(concat(coalesce(valor_anterior, '-'), '>', coalesce(valor_novo, '-')), ' | ' ORDER BY id_historico_alteracao_carcaca)
      FROM vorta_pec.historico_alteracao_carcaca
     WHERE id_registro_abate = p_registro AND banda = p_banda AND campo = p_campo
$$;
SELECT is(:n_inicial::int, 0, 'generating sessions and items writes no history');

-- pH typed, changed, cleared (101 A: destination UE, limit 5.90 + 0.50 when not matured)
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.62 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 6.55 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = NULL WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'VALOR_PH'), 3,
          'a pH typed, changed and cleared leaves three rows');
SELECT is(pg_temp.historico(101, 1, 'VALOR_PH'), '->5.62 | 5.62>6.55 | 6.55>-', 'with the old and new value of each change');
SELECT is((SELECT string_agg(DISTINCT concat_ws(' ', usuario, estacao, id_hist_abertura_camara_item = teste.item(101, 1)), ',')
             FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'VALOR_PH'),
          :'papel' || ' ESTACAO-7 t', 'the user, the station and the item');
SELECT ok((SELECT bool_and(data_hora BETWEEN localtimestamp(0) - interval '1 minute' AND localtimestamp(0) + interval '1 minute')
             FROM vorta_pec.historico_alteracao_carcaca), 'the server''s time');
SELECT is(pg_temp.historico(101, 1, 'RESULTADO_CLASSIFICACAO'), 'EX>NE | NE>EX',
          'the downgrade by pH and its undoing are in the history');
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = NULL, nome_terminal = 'X' WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'VALOR_PH'), 3,
          'a save that does not change the pH writes no pH row');

-- Without a station name the client's application name stands in.
SELECT set_config('vorta.estacao', '', false) AS x \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.70 WHERE id_hist_abertura_camara_item = teste.item(103, 1);
SELECT is((SELECT estacao FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'VALOR_PH' AND id_registro_abate = 103),
          nullif(current_setting('application_name'), '')::varchar, 'the application name when the station is not set');
SELECT set_config('vorta.estacao', 'ESTACAO-7', false) AS x \gset

-- Anomalies: one row per half concerned; the classification follows.
INSERT INTO vorta_pec.historico_anomalia (id_historico_anomalia, id_registro_abate, motivo_desclassificacao,
       resultado_classificacao, ponto_controle, banda, manual)
VALUES (nextval('vorta_pec.sq_historico_anomalia'), 104, 'HEM', 'NE', 'CAM', 'AB', 1);
SELECT is(pg_temp.historico(104, 1, 'ANOMALIA') || ' / ' || pg_temp.historico(104, 2, 'ANOMALIA'),
          '->HEM NE (CAM) / ->HEM NE (CAM)', 'an anomaly of the whole carcass is recorded for both halves');
SELECT is(pg_temp.historico(104, 1, 'RESULTADO_CLASSIFICACAO'), 'EX>NE', 'with the downgrade it causes');
SELECT ok((SELECT max(id_historico_alteracao_carcaca) FILTER (WHERE campo = 'ANOMALIA')
                < max(id_historico_alteracao_carcaca) FILTER (WHERE campo = 'RESULTADO_CLASSIFICACAO')
             FROM vorta_pec.historico_alteracao_carcaca WHERE id_registro_abate = 104 AND banda = 1),
          'the anomaly comes before the classification it causes');
DELETE FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 104;
SELECT is(pg_temp.historico(104, 2, 'ANOMALIA'), '->HEM NE (CAM) | HEM NE (CAM)>-', 'its removal too');
SELECT is(pg_temp.historico(104, 2, 'RESULTADO_CLASSIFICACAO'), 'EX>NE | NE>EX', 'and the classification back');

-- Weighing, reversal, write-off and a new write-off, weights before and after.
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'B', usuario_pesagem = user
 WHERE id_hist_abertura_camara_item = teste.item(102, 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(102, 1), 120.5, 118, 2.5, 102, 1) IS NOT NULL AS x \gset
CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1);
BEGIN;
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'M', usuario_baixa = user, quebra_manual = 2
 WHERE id_hist_abertura_camara_item = teste.item(102, 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(102, 1), 129.9, 127.4, 2.5, 102, 1) IS NOT NULL AS x \gset
COMMIT;
-- A new write-off is staged and stored in one transaction, as the screen does it.
BEGIN;
UPDATE vorta_pec.historico_abertura_camara_item SET quebra_manual = 3 WHERE id_hist_abertura_camara_item = teste.item(102, 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(102, 1), 128.6, 126.1, 2.5, 102, 1) IS NOT NULL AS x \gset
COMMIT;
SELECT is((SELECT string_agg(campo, ',' ORDER BY id_historico_alteracao_carcaca) FROM vorta_pec.historico_alteracao_carcaca
            WHERE id_registro_abate = 102 AND banda = 1 AND campo IN ('PESAGEM', 'ESTORNO', 'BAIXA_MANUAL')),
          'PESAGEM,ESTORNO,BAIXA_MANUAL,BAIXA_MANUAL', 'weighing, reversal and two write-offs, in order');
SELECT is(pg_temp.historico(102, 1, 'PESAGEM'), '->líquido 118.000, bruto 120.500, tara 2.500', 'the weighing''s weights');
SELECT is(pg_temp.historico(102, 1, 'ESTORNO'), 'líquido 118.000, bruto 120.500, tara 2.500>-', 'the reversal''s weights before');
SELECT is(pg_temp.historico(102, 1, 'BAIXA_MANUAL'),
          '->líquido 127.400, bruto 129.900, tara 2.500, quebra 2.00% | líquido 127.400, bruto 129.900, tara 2.500>líquido 126.100, bruto 128.600, tara 2.500, quebra 3.00%',
          'the write-offs'' weights and shrink, before and after');

-- Kept when rows change later and when an item goes; unchangeable for users and owner alike.
SELECT md5(string_agg(concat_ws('|', id_historico_alteracao_carcaca, id_hist_abertura_camara_item, campo, valor_anterior,
                                valor_novo, usuario, estacao, data_hora), ';' ORDER BY id_historico_alteracao_carcaca)) AS h1
  FROM vorta_pec.historico_alteracao_carcaca \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.80 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT throws_ok('UPDATE vorta_pec.historico_alteracao_carcaca SET valor_novo = ''5.00''', '42501', NULL,
                 'a plant login cannot change history rows');
SELECT throws_ok('DELETE FROM vorta_pec.historico_alteracao_carcaca', '42501', NULL, 'a plant login cannot delete history rows');
RESET SESSION AUTHORIZATION;
SELECT throws_like('DELETE FROM vorta_pec.historico_alteracao_carcaca', '%VORTA-20170%', 'nor can the owner');
UPDATE vorta_pec.registro_abate SET id_endereco_almoxarifado = 21 WHERE id_registro_abate = 105;
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT is(md5(string_agg(concat_ws('|', id_historico_alteracao_carcaca, id_hist_abertura_camara_item, campo, valor_anterior,
                                   valor_novo, usuario, estacao, data_hora), ';' ORDER BY id_historico_alteracao_carcaca)), :'h1',
          'earlier rows stay as written when the item changes again and another item goes')
  FROM vorta_pec.historico_alteracao_carcaca WHERE id_historico_alteracao_carcaca <= (
       SELECT max(id_historico_alteracao_carcaca) FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'BAIXA_MANUAL');
SELECT * FROM finish();
DO $$ BEGIN PERFORM teste.remove_usuario(upper('hist_' || current_database())); END $$;
