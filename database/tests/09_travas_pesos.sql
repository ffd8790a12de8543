-- Weighing, reversal and write-off of one half from many stations at once: one lock order
-- (no deadlock), one result; and weights checked as they are stored.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT teste.cria_usuario(upper('trava_' || current_database())) AS conn \gset
-- The stations' login may write halves off by hand.
SELECT teste.permite_baixa(upper('trava_' || current_database()));
SELECT plan(23);

-- Rounding and limits ----------------------------------------------------------------------
CREATE TEMP TABLE antes AS SELECT teste.estado() AS e;
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 2.5004, 0.0004, 2.5, 104, 1)', teste.item(104, 1)),
       '%VORTA-20132: O peso líquido deve ser maior que zero (informado 0.0004)%', 'a net weight that rounds to zero is refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5009, 118.0005, 2.5005, 104, 1)', teste.item(104, 1)),
       '%VORTA-20134: O peso bruto (120.501) deve ser o peso líquido (118.001) mais a tara (2.501).%',
       'weights whose stored values break gross = net + tare are refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 1000000002.5, 1e9, 2.5, 104, 1)', teste.item(104, 1)),
       '%VORTA-20149: Peso fora do limite aceito%', 'an absurd weight gets the routine''s own refusal');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 10002.5, 10000, 2.5, 104, 1)', teste.item(104, 1)),
       '%VORTA-20149:%', 'above 9999.999 kg is refused');
SELECT is(teste.estado(), (SELECT e FROM antes), 'refused weights changed nothing');
SELECT lives_ok(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5004, 118.0004, 2.5, 104, 1)', teste.item(104, 1)),
       'weights that round consistently are accepted');
SELECT is((SELECT concat_ws(' ', i.peso_bruto, i.peso_liquido, i.tara, q.peso_bruto, q.peso_liquido, q.tara, le.peso, le.tara_total)
             FROM vorta_pec.historico_abertura_camara_item i
             JOIN vorta_pcp.quarteio q ON q.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item
             JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
            WHERE i.id_hist_abertura_camara_item = teste.item(104, 1)),
          '120.500 118.000 2.500 120.500 118.000 2.500 118.000 2.500', 'and stored as rounded, gross = net + tare');

-- Stations on real connections ---------------------------------------------------------------
-- Sends one statement to each named connection; collects whether it worked and its error.
CREATE FUNCTION pg_temp.envia(p_conns text[], p_sql text[]) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    FOR k IN 1 .. array_length(p_conns, 1) LOOP
        PERFORM dblink_send_query(p_conns[k], p_sql[k]);
    END LOOP;
END $$;
CREATE TEMP TABLE resultado (rodada int, conn text, ok boolean, erro text);
CREATE FUNCTION pg_temp.recolhe(p_rodada int, p_conns text[]) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    c text;
    n int;
BEGIN
    FOREACH c IN ARRAY p_conns LOOP
        SELECT count(*) INTO n FROM dblink_get_result(c, false) AS t (s text);
        INSERT INTO resultado VALUES (p_rodada, c, n = 1, CASE WHEN n <> 1 THEN dblink_error_message(c) END);
        PERFORM count(*) FROM dblink_get_result(c, false) AS t (s text);
    END LOOP;
END $$;
-- Everything about a half must agree: at most one live weighing, the item holds its weights
-- (or none), live lots and live weighings match one to one, every reversed lot is cancelled
-- with its outgoing movement.
CREATE FUNCTION pg_temp.meia_consistente(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql AS $$
    SELECT concat_ws(' ',
        (SELECT count(*) FROM vorta_pcp.quarteio WHERE id_registro_abate = p_registro AND banda = p_banda AND data_estorno IS NULL) <= 1,
        (SELECT (i.peso_liquido, i.peso_bruto, i.tara) IS NOT DISTINCT FROM (q.peso_liquido, q.peso_bruto, q.tara)
           FROM vorta_pec.historico_abertura_camara_item i
           LEFT JOIN vorta_pcp.quarteio q ON q.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item AND q.data_estorno IS NULL
          WHERE i.id_registro_abate = p_registro AND i.banda = p_banda),
        (SELECT bool_and(le.cancelado = 0) FROM vorta_pcp.quarteio q JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
          WHERE q.id_registro_abate = p_registro AND q.banda = p_banda) IS NOT FALSE,
        (SELECT bool_and(le.cancelado = 1 AND (SELECT string_agg(c.tipo, '' ORDER BY c.id_conta_corrente_lote)
                                                 FROM vorta_pcp.conta_corrente_lote c WHERE c.id_lote_entrada = le.id_lote_entrada) = 'ES')
           FROM vorta_pcp.quarteio q JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada_estorno
          WHERE q.id_registro_abate = p_registro AND q.banda = p_banda) IS NOT FALSE,
        (SELECT count(*) FROM vorta_pcp.lote_entrada le WHERE le.id_lote_entrada IN
                (SELECT coalesce(id_lote_entrada, id_lote_entrada_estorno) FROM vorta_pcp.quarteio
                  WHERE id_registro_abate = p_registro AND banda = p_banda))
          = (SELECT count(*) FROM vorta_pcp.quarteio WHERE id_registro_abate = p_registro AND banda = p_banda))
$$;

SELECT array_agg('s' || g ORDER BY g) AS conns FROM generate_series(1, 40) g \gset
SELECT count(dblink_connect('s' || g, :'conn')) FROM generate_series(1, 40) g \gset

-- A weighing holds the half in an open transaction, a reversal and a second weighing come
-- at once. Before the one lock order, the reversal held the carcass and the second
-- weighing the item: deadlock.
SELECT dblink_exec('s1', 'BEGIN') \gset
SELECT dblink_exec('s1', format('UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''B'', usuario_pesagem = user WHERE id_hist_abertura_camara_item = %s', teste.item(101, 1))) \gset
SELECT * FROM dblink('s1', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5, 118, 2.5, 101, 1)', teste.item(101, 1))) AS t (q numeric) \gset
SELECT dblink_send_query('s2', 'CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(101, 1)') \gset
SELECT pg_sleep(0.3);
SELECT dblink_exec('s3', 'BEGIN') \gset
SELECT dblink_send_query('s3', format('UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''B'' WHERE id_hist_abertura_camara_item = %s', teste.item(101, 1))) \gset
SELECT pg_sleep(0.3);
SELECT dblink_exec('s1', 'COMMIT') \gset
SELECT pg_sleep(0.3);
SELECT pg_temp.recolhe(0, ARRAY['s3']);
SELECT dblink_send_query('s3', format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 130.5, 128, 2.5, 101, 1)', teste.item(101, 1))) \gset
SELECT pg_temp.recolhe(0, ARRAY['s3']);
SELECT dblink_exec('s3', 'COMMIT') \gset
SELECT pg_temp.recolhe(0, ARRAY['s2']);
SELECT is((SELECT count(*)::int FROM resultado WHERE erro ~ 'deadlock'), 0,
          'weighing, reversal and a second weighing of one half at once: no deadlock');
SELECT ok((SELECT bool_and(ok) FROM resultado WHERE conn = 's2'), 'the reversal went through');
SELECT is(pg_temp.meia_consistente(101, 1), 't t t t t', 'and the half is consistent');

-- 20 weighings and 20 reversals of one half at once, three times. A weighing is the
-- screen's: its item update, a moment's work, then the routine, in one transaction.
SELECT format('DO $do$ BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''B'', usuario_pesagem = user
     WHERE id_hist_abertura_camara_item = %1$s;
    PERFORM pg_sleep(random() * 0.01);
    PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1$s, 120.5, 118, 2.5, 102, 1);
END $do$', teste.item(102, 1)) AS pesa \gset
SELECT pg_temp.envia(:'conns', array_agg(CASE WHEN g % 2 = 0 THEN :'pesa'
                                             ELSE 'CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1)' END ORDER BY g))
  FROM generate_series(1, 40) g;
SELECT pg_temp.recolhe(1, :'conns');
SELECT pg_temp.envia(:'conns', array_agg(CASE WHEN g % 2 = 1 THEN :'pesa'
                                             ELSE 'CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1)' END ORDER BY g))
  FROM generate_series(1, 40) g;
SELECT pg_temp.recolhe(2, :'conns');
SELECT pg_temp.envia(:'conns', array_agg(CASE WHEN g <= 20 THEN :'pesa'
                                             ELSE 'CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1)' END ORDER BY g))
  FROM generate_series(1, 40) g;
SELECT pg_temp.recolhe(3, :'conns');
SELECT is((SELECT count(*)::int FROM resultado WHERE rodada > 0), 120, 'every call of the three rounds answered');
SELECT is((SELECT count(*)::int FROM resultado WHERE erro ~ 'deadlock'), 0, 'no deadlock');
SELECT is((SELECT count(*)::int FROM resultado WHERE rodada > 0 AND NOT ok AND erro !~ 'VORTA-2013[7]|VORTA-20141'), 0,
          'every refusal is "already weighed" or "nothing to reverse"');
SELECT ok((SELECT count(*) FROM resultado WHERE rodada > 0 AND ok) >= 3, 'weighings and reversals went through');
SELECT is(pg_temp.meia_consistente(102, 1), 't t t t t', 'the half is consistent afterwards');
SELECT is((SELECT count(*)::int + count(data_estorno)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 102 AND banda = 1),
          (SELECT count(*)::int FROM resultado WHERE rodada > 0 AND ok),
          'each weighing that went through made one quartering, each reversal reversed one');

-- 40 manual write-offs of one half at once: one write-off, one lot; the others refused.
SELECT format('DO $do$ BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item
       SET tipo_pesagem = ''M'', usuario_baixa = user, data_baixa = localtimestamp(0), quebra_manual = 2
     WHERE id_hist_abertura_camara_item = %1$s;
    PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1$s, 129.9, 127.4, 2.5, 105, 1);
    UPDATE vorta_pec.historico_abertura_camara_item SET justificativa = ''Carcaça sem pesagem''
     WHERE id_hist_abertura_camara_item = %1$s;
END $do$', teste.item(105, 1)) AS baixa \gset
SELECT pg_temp.envia(:'conns', array_fill(:'baixa'::text, ARRAY[40]));
SELECT pg_temp.recolhe(4, :'conns');
SELECT is((SELECT count(*)::int FROM resultado WHERE rodada = 4 AND ok), 1, 'one of 40 concurrent write-offs goes through');
SELECT is((SELECT count(*)::int FROM resultado WHERE rodada = 4 AND erro ~ 'VORTA-20146: Carcaça já baixada'), 39,
          'the others are refused with a clear message');
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 105 AND banda = 1), 1, 'one write-off');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada le JOIN vorta_pcp.quarteio q
             ON le.id_lote_entrada IN (q.id_lote_entrada, q.id_lote_entrada_estorno)
            WHERE q.id_registro_abate = 105 AND q.banda = 1), 1, 'one lot, never created and cancelled again');
SELECT is(pg_temp.meia_consistente(105, 1), 't t t t t', 'the written-off half is consistent');

-- A write-off with a new shrink still replaces the earlier one.
UPDATE vorta_pec.historico_abertura_camara_item SET quebra_manual = 3 WHERE id_hist_abertura_camara_item = teste.item(105, 1);
SELECT lives_ok(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 128.6, 126.1, 2.5, 105, 1)', teste.item(105, 1)),
       'a write-off with another shrink is accepted');
SELECT is((SELECT string_agg(concat_ws(':', peso_liquido, data_estorno IS NULL), ',' ORDER BY id_quarteio)
             FROM vorta_pcp.quarteio WHERE id_registro_abate = 105 AND banda = 1),
          '127.400:f,126.100:t', 'and replaces the earlier write-off');

SELECT count(dblink_disconnect('s' || g)) FROM generate_series(1, 40) g \gset
DO $$ BEGIN PERFORM teste.remove_usuario(upper('trava_' || current_database())); END $$;
SELECT * FROM finish();
