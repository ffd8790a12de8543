-- The weighing and write-off routines and the item's own check, tried as an ordinary plant
-- login with psql: the server stores only what it has checked, whatever the client sends.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
-- An order of the tendal line that has ended.
INSERT INTO vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao)
VALUES (2, 1, 2, 'T', '2024-03-01');
INSERT INTO vorta_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio, data_fim)
VALUES (2, 'C', '2024-03-01 06:00', '2024-03-01 18:00');
SELECT upper('pes_' || current_database()) AS papel, teste.cria_usuario(upper('pes_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
-- A weighing of the screen: item update, then the routine, one transaction.
CREATE FUNCTION teste.pesa(p_registro numeric, p_banda numeric, p_ordem numeric) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item SET id_tabela_pcp_tendal = p_ordem, usuario_pesagem = 'OUTRO',
           tipo_pesagem = 'B', nome_terminal = 'ESTACAO-1'
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
    PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(p_registro, p_banda), 120.5, 118, 2.5,
                                                                  p_registro, p_banda);
END $$;
-- A write-off of the screen: item update, routine, justification.
CREATE FUNCTION teste.baixa(p_registro numeric, p_banda numeric, p_liquido numeric, p_usuario text, p_data timestamp)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item SET usuario_baixa = p_usuario, tipo_pesagem = 'M', data_baixa = p_data,
           quebra_manual = 2, id_tabela_pcp_tendal = 1, nome_terminal = 'ESTACAO-1'
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
    PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(p_registro, p_banda), p_liquido + 2.5, p_liquido,
                                                                  2.5, p_registro, p_banda);
    UPDATE vorta_pec.historico_abertura_camara_item SET justificativa = 'Sem balança'
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
END $$;
GRANT EXECUTE ON FUNCTION teste.pesa(numeric, numeric, numeric), teste.baixa(numeric, numeric, numeric, text, timestamp)
    TO :"papel";
-- A half staged for a write-off by someone else, to call the routine on its own.
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'M', quebra_manual = 2
 WHERE id_hist_abertura_camara_item = teste.item(105, 1);
-- A half staged with the ended order.
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'B', id_tabela_pcp_tendal = 2
 WHERE id_hist_abertura_camara_item = teste.item(106, 1);

SET SESSION AUTHORIZATION :"papel";
SELECT plan(20);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');

-- Write-off without the right ------------------------------------------------------------
SELECT throws_like('SELECT teste.baixa(104, 1, 127.4, user, localtimestamp(0))', '%VORTA-20161:%',
       'a write-off through the screen''s statements needs the write-off right');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 129.9, 127.4, 2.5, 105, 1)',
                          teste.item(105, 1)),
       '%VORTA-20161:%', 'and so does the routine called on a half staged by someone else');
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate IN (104, 105)), 0, 'nothing was written off');

RESET SESSION AUTHORIZATION;
SELECT teste.permite_baixa(:'papel');
SET SESSION AUTHORIZATION :"papel";

-- Write-off with the right: weights, user and time are the server's ------------------------
SELECT throws_like('SELECT teste.baixa(104, 1, 100, user, localtimestamp(0))', '%VORTA-20162:%',
       'a write-off weight that is not the slaughter weight less the shrink is refused');
SELECT lives_ok('SELECT teste.baixa(104, 1, 127.4, ''SUPERVISOR'', ''2020-01-01 08:00'')',
       'a write-off naming another user and an old date goes through');
SELECT is((SELECT concat_ws(' ', peso_liquido, usuario_baixa, usuario_pesagem, data_baixa >= localtimestamp(0) - interval '1 minute')
             FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(104, 1)),
          '127.400 ' || :'papel' || ' ' || :'papel' || ' t', 'but stores the login and the server''s time');
SELECT is((SELECT usuario_criacao FROM vorta_pcp.quarteio WHERE id_registro_abate = 104 AND data_estorno IS NULL), :'papel',
          'and the quartering is the login''s');
SELECT throws_like(format($q$DO $d$ BEGIN
       UPDATE vorta_pec.historico_abertura_camara_item SET quebra_manual = 3 WHERE id_hist_abertura_camara_item = %s;
       SET CONSTRAINTS ALL IMMEDIATE; END $d$ $q$, teste.item(104, 1)),
       '%VORTA-20166:%', 'a new shrink on a written-off half is refused unless the routine stores it');
SELECT lives_ok(format($q$DO $d$ BEGIN
       UPDATE vorta_pec.historico_abertura_camara_item SET quebra_manual = 3 WHERE id_hist_abertura_camara_item = %1$s;
       PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1$s, 128.6, 126.1, 2.5, 104, 1);
       SET CONSTRAINTS ALL IMMEDIATE; END $d$ $q$, teste.item(104, 1)),
       'a new write-off through the routine replaces the earlier one');

-- Production order ------------------------------------------------------------------------
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET id_tabela_pcp_tendal = 2 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(103, 1)),
       '%VORTA-20164:%', 'an ended order cannot be set on a half');
SELECT throws_like('SELECT teste.pesa(103, 1, 2)', '%VORTA-20164:%', 'nor weighed against');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5, 118, 2.5, 106, 1)',
                          teste.item(106, 1)),
       '%VORTA-20164:%', 'the routine refuses a half staged with an ended order');
SELECT lives_ok('SELECT teste.pesa(101, 1, 1)', 'a weighing against the running order goes through');
SELECT is((SELECT concat_ws(' ', usuario_pesagem, id_tabela_pcp_tendal, tipo_pesagem) FROM vorta_pec.historico_abertura_camara_item
            WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          :'papel' || ' 1 B', 'in the login''s name, whatever name the client sent');

-- A weighed half changes only through reversal ----------------------------------------------
CREATE TEMP TABLE mudanca (ordem serial, descricao text, comando text);
INSERT INTO mudanca (descricao, comando) VALUES
 ('its weighing type', 'tipo_pesagem = ''M'''),
 ('its terminal', 'nome_terminal = ''OUTRA-ESTACAO'''),
 ('its order', 'id_tabela_pcp_tendal = NULL'),
 ('its user', 'usuario_pesagem = ''OUTRO''');
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET %s WHERE id_hist_abertura_camara_item = %s',
                          comando, teste.item(101, 1)),
                   '%VORTA-20165:%', 'a weighed half keeps ' || descricao)
  FROM mudanca ORDER BY ordem;
SELECT lives_ok(format($$update /*PRG# 8011*/ vorta_pec.Historico_Abertura_Camara_Item set VALOR_PH = 5.7,
       ID_TABELA_PCP_TENDAL = ID_TABELA_PCP_TENDAL, USUARIO_PESAGEM = USUARIO_PESAGEM, TIPO_PESAGEM = TIPO_PESAGEM,
       NOME_TERMINAL = NOME_TERMINAL where ID_HIST_ABERTURA_CAMARA_ITEM = %s$$, teste.item(101, 1)),
       'its pH is still recorded');
SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
DROP FUNCTION teste.pesa(numeric, numeric, numeric), teste.baixa(numeric, numeric, numeric, text, timestamp);
DO $$ BEGIN PERFORM teste.remove_usuario(upper('pes_' || current_database())); END $$;
