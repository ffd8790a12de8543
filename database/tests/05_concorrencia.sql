-- Two stations at once, on two real connections of a plant user (dblink):
-- confirming the same half, and reversing the same weighing. One wins; the other waits,
-- then gets the refusal; the data holds exactly one result.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT teste.cria_usuario(upper('estacao_' || current_database())) AS conn \gset
SELECT teste.item(101, 1) AS item \gset
SELECT plan(14);

SELECT dblink_connect('e1', :'conn') \gset
SELECT dblink_connect('e2', :'conn') \gset

-- Station 1 confirms the half: item row, then the routine, transaction still open.
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT dblink_exec('e1', format('UPDATE vorta_pec.historico_abertura_camara_item SET usuario_pesagem = user,
       tipo_pesagem = ''B'', nome_terminal = ''ESTACAO-1'' WHERE id_hist_abertura_camara_item = %s', :item)) \gset
SELECT ok((SELECT q FROM dblink('e1', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5, 118, 2.5, 101, 1)', :item))
             AS t (q numeric)) IS NOT NULL, 'station 1 weighs the half (not yet committed)');

-- Station 2 confirms the same half at the same moment, through the routine alone.
SELECT dblink_send_query('e2', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 131.5, 129, 2.5, 101, 1)', :item)) \gset
SELECT pg_sleep(0.5);
SELECT is(dblink_is_busy('e2'), 1, 'station 2 waits for station 1');
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 101), 0,
          'nothing is visible outside before the commit');

SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT is((SELECT count(*)::int FROM dblink_get_result('e2', false) AS t (q numeric)), 0, 'station 2 gets no quartering');
SELECT matches(dblink_error_message('e2'), 'VORTA-20137: Carcaça já pesada: a banda 1 do registro de abate 101',
               'station 2 gets the refusal');
SELECT is((SELECT count(*)::int FROM dblink_get_result('e2') AS t (q numeric)), 0, 'station 2 is idle again') ;

SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 101 AND banda = 1 AND data_estorno IS NULL),
          1, 'exactly one unreversed quartering');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE cracha = '0001A'), 1, 'exactly one stock lot');
SELECT is((SELECT concat_ws(' ', peso_liquido, nome_terminal, usuario_pesagem)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = :item),
          '118.000 ESTACAO-1 ' || upper('estacao_' || current_database()), 'the item holds station 1''s weighing');

-- Both stations confirm the same half the way the screen does (item row first): station 2
-- already waits at its item update and is refused by the routine afterwards.
SELECT teste.item(101, 2) AS item2 \gset
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT dblink_exec('e2', 'BEGIN') \gset
SELECT dblink_exec('e1', format('UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''B'' WHERE id_hist_abertura_camara_item = %s', :item2)) \gset
SELECT dblink_send_query('e2', format('UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''B'' WHERE id_hist_abertura_camara_item = %s', :item2)) \gset
SELECT * FROM dblink('e1', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5, 118, 2.5, 101, 2)', :item2)) AS t (q numeric) \gset
SELECT pg_sleep(0.3);
SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT count(*) FROM dblink_get_result('e2') AS t (s text) \gset
SELECT count(*) FROM dblink_get_result('e2') AS t (s text) \gset
SELECT is((SELECT count(*)::int FROM dblink('e2', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 130, 127.5, 2.5, 101, 2)', :item2), false) AS t (q numeric)),
          0, 'the second screen-like confirmation, released after its item update, fails');
SELECT matches(dblink_error_message('e2'), 'VORTA-20137', 'with the refusal');
SELECT dblink_exec('e2', 'ROLLBACK') \gset

-- Two stations reverse the same weighing at once: one reverses, the other is told there
-- is nothing left to reverse.
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT * FROM dblink('e1', 'SELECT vorta_pcp.estorna_pesagem(101, 1)') AS t (q numeric) \gset
SELECT dblink_send_query('e2', 'CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(101, 1)') \gset
SELECT pg_sleep(0.3);
SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT is((SELECT count(*)::int FROM dblink_get_result('e2', false) AS t (q text)), 0, 'the second reversal fails');
SELECT matches(dblink_error_message('e2'), 'VORTA-20141: Não há pesagem a estornar', 'with the clear message');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE cracha = '0001A' AND cancelado = 1), 1,
          'one lot cancelled, once');

SELECT dblink_disconnect('e1') \gset
SELECT dblink_disconnect('e2') \gset
DO $$ BEGIN PERFORM teste.remove_usuario(upper('estacao_' || current_database())); END $$;
SELECT * FROM finish();
