-- Least privilege, tried as an ordinary plant login: every forbidden act is refused, and
-- every statement the pH, anomaly, weighing and label screens run still works.
\ir lib/planta.sql
-- A slaughter line of the other company, with one carcass and its session.
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES (9, 2, 'Abate Outra', 'M');
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao) VALUES (9, 2, 9);
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia)
VALUES (9, 9, 2, '2024-03-10', 1);
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_especie, data_abate,
       sequencia_abate, cracha, sexo, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado)
VALUES (901, 2, 9, 1, '2024-03-10', 1, '0901A', 'M', 'EX', 1, 11);
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(9, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT id_historico_abertura_camara AS sessao_outra FROM vorta_pec.historico_abertura_camara WHERE id_linha_producao = 9 \gset
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(:sessao_outra);
-- A live lot (101 A weighed) and a cancelled one (102 A weighed and reversed).
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(101, 1), 120.5, 118, 2.5, 101, 1) IS NOT NULL AS x \gset
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(102, 1), 120.5, 118, 2.5, 102, 1) IS NOT NULL AS x \gset
CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1);
INSERT INTO vorta_ven.layout_exp (id_layout_exp, descricao) VALUES (1, 'Etiqueta garrão');
INSERT INTO vorta_pcp.motivo_segunda_via (id_motivo_segunda_via, descricao) VALUES (1, 'Etiqueta danificada');
SELECT upper('priv_' || current_database()) AS papel, teste.cria_usuario(upper('priv_' || current_database())) AS conn \gset
SELECT teste.estado() AS estado_antes \gset
GRANT USAGE ON SCHEMA teste TO :"papel";
-- The login may write halves off by hand, as the write-off below does.
SELECT teste.permite_baixa(:'papel');

SET SESSION AUTHORIZATION :"papel";
SELECT plan(74);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');

-- Forbidden acts: each one is refused for lack of privilege ------------------------------------
CREATE TEMP TABLE proibido (ordem serial, descricao text, comando text);
INSERT INTO proibido (descricao, comando) VALUES
 ('fake a 999 kg item weight with no lot', format('UPDATE vorta_pec.historico_abertura_camara_item SET peso_liquido = 999, peso_bruto = 1001.5, tara = 2.5 WHERE id_hist_abertura_camara_item = %s', teste.item(103, 1))),
 ('move an item to another carcass', format('UPDATE vorta_pec.historico_abertura_camara_item SET id_registro_abate = 102 WHERE id_hist_abertura_camara_item = %s', teste.item(103, 1))),
 ('move an item to another session', format('UPDATE vorta_pec.historico_abertura_camara_item SET id_historico_abertura_camara = %s WHERE id_hist_abertura_camara_item = %s', teste.sessao(1), teste.item(103, 1))),
 ('classify a half by hand', 'UPDATE vorta_pec.historico_abertura_camara_item SET resultado_classificacao = ''EX'', desclassificado_ph = 0'),
 ('delete a session item', 'DELETE FROM vorta_pec.historico_abertura_camara_item'),
 ('insert a session item', format('INSERT INTO vorta_pec.historico_abertura_camara_item (id_historico_abertura_camara, id_registro_abate, banda) VALUES (%s, 201, 1)', teste.sessao(1))),
 ('insert a session', 'INSERT INTO vorta_pec.historico_abertura_camara (id_linha_producao, id_camara, data_abate) VALUES (1, 3, ''2024-03-10'')'),
 ('delete a session', 'DELETE FROM vorta_pec.historico_abertura_camara'),
 ('change who created a session', 'UPDATE vorta_pec.historico_abertura_camara SET usuario_criacao = ''OUTRO'''),
 ('un-cancel lots', 'UPDATE vorta_pcp.lote_entrada SET cancelado = 0 WHERE cancelado = 1'),
 ('mark a lot shipped', 'UPDATE vorta_pcp.lote_entrada SET expedido = 1'),
 ('change a lot''s weight', 'UPDATE vorta_pcp.lote_entrada SET peso = 1'),
 ('insert a lot', 'INSERT INTO vorta_pcp.lote_entrada (numero_caixa, codigo_empresa, peso) VALUES (''99999999'', 1, 999)'),
 ('delete a lot', 'DELETE FROM vorta_pcp.lote_entrada'),
 ('delete stock movements', 'DELETE FROM vorta_pcp.conta_corrente_lote'),
 ('insert a stock movement', 'INSERT INTO vorta_pcp.conta_corrente_lote (id_lote_entrada, tipo, peso) SELECT min(id_lote_entrada), ''E'', 999 FROM vorta_pcp.lote_entrada'),
 ('reopen a reversed weighing', 'UPDATE vorta_pcp.quarteio SET data_estorno = NULL'),
 ('insert a quartering', 'INSERT INTO vorta_pcp.quarteio (id_registro_abate, banda, origem) VALUES (103, 1, ''H'')'),
 ('slaughter-lot counts of a box', 'INSERT INTO vorta_pcp.lote_entrada_lote_abate (id_lote_entrada, id_lote_abate, quantidade_peca) SELECT min(id_lote_entrada), 1, 1 FROM vorta_pcp.lote_entrada'),
 ('change a carcass''s classification at slaughter', 'UPDATE vorta_pec.registro_abate SET resultado_classificacao = ''EX'''),
 ('re-address a carcass', 'UPDATE vorta_pec.registro_abate SET id_endereco_almoxarifado = 21'),
 ('record an anomaly in someone else''s name', 'INSERT INTO vorta_pec.historico_anomalia (id_historico_anomalia, id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual, usuario) VALUES (900, 103, ''HEM'', ''NE'', ''CAM'', ''A'', 1, ''OUTRO'')'),
 ('change an anomaly', 'UPDATE vorta_pec.historico_anomalia SET resultado_classificacao = ''EX'''),
 ('change the pH limits', 'UPDATE vorta_pcp.parametros SET ph_maximo = 9'),
 ('give oneself another company', 'INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) VALUES (session_user, 2)'),
 ('change one''s screen rights', 'INSERT INTO vorta.permissao_programa (usuario, programa) VALUES (session_user, 8011)'),
 ('write the change history', 'INSERT INTO vorta_pec.historico_alteracao_carcaca (campo, usuario) VALUES (''VALOR_PH'', ''X'')'),
 ('change the change history', 'UPDATE vorta_pec.historico_alteracao_carcaca SET valor_novo = ''7.00'''),
 ('delete the change history', 'DELETE FROM vorta_pec.historico_alteracao_carcaca'),
 ('read other connections'' IN lists', 'SELECT count(*) FROM vorta.clausula_in_dados'),
 ('reclassify everything', 'SELECT vorta_pec.reclassifica_itens(NULL, NULL, NULL)'),
 ('the reversal helper with its flag', 'SELECT vorta_pcp.estorna_pesagem_meia(101, 1, false)'),
 ('the half lock helper', 'SELECT vorta_pcp.trava_meia(101, 1)'),
 ('the demo generator', 'SELECT vorta.gera_demo(1, 1)'),
 ('the accounting posting''s own routine', 'SELECT vorta_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, NULL, 1, ''X'', ''X'', ''X'')'),
 ('reset a box-number sequence', 'SELECT setval(''vorta_pcp.sq_numero_caixa'', 1)'),
 ('take keys of a sequence no screen uses', 'SELECT nextval(''vorta_pcp.sq_quarteio'')');
SELECT throws_ok(comando, '42501', NULL, descricao || ': refused') FROM proibido ORDER BY ordem;

-- Company: only through set_empresa, and routines refuse another company's data ---------------
SELECT set_config('vorta.empresa', '2', false) AS x \gset
SELECT is(vorta.pkg_vorta_get_empresa(), 1::numeric, 'a company set by hand that the user may not use is ignored');
SELECT throws_like('SELECT vorta.pkg_vorta_set_empresa(2)', '%VORTA-20003%', 'set_empresa refuses another company');
SELECT lives_ok('SELECT vorta.pkg_vorta_set_empresa(1)', 'set_empresa takes the user''s company');
SELECT is(vorta.pkg_vorta_get_empresa(), 1::numeric, 'which is then current');
SELECT throws_like('CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(9, ''2024-03-10'')',
       '%VORTA-20004: Usuário % sem permissão para a empresa 2%', 'session generation refuses another company''s line');
SELECT throws_like(format('CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(%s)', :sessao_outra),
       '%VORTA-20004%', 'item generation refuses another company''s session');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 120.5, 118, 2.5, 901, 1)', teste.item(901, 1)),
       '%VORTA-20004%', 'weighing refuses another company''s half');
SELECT throws_like('CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(901, 1)', '%VORTA-20004%',
       'reversal refuses another company''s half');
SELECT throws_like('UPDATE vorta_pec.historico_abertura_camara SET data_abate = data_abate + interval ''1 day''',
       '%VORTA-20121%', 'a session cannot move to another day');
SELECT is(teste.estado(), :'estado_antes', 'none of the refused acts changed anything');

-- What the screens run still works --------------------------------------------------------
SELECT lives_ok(format($$update /*PRG# 8010*/ VORTA_PEC.HISTORICO_ABERTURA_CAMARA set ID_LINHA_PRODUCAO = 1, ID_CAMARA = 1,
       ID_ENTIDADE_FUNCIONARIO = NULL, DATA_ABATE = '2024-03-10', DATA_FECHAMENTO_CAMARA = '2024-03-10 20:00',
       DATA_ABERTURA_CAMARA = '2024-03-11 06:00', SEQUENCIA_FECHAMENTO = 1, SEQUENCIA_ABERTURA = 1, MATURACAO = 0,
       DATA_INICIO_COLETA = NULL, DATA_FIM_COLETA = NULL, DATA_LIBERACAO = localtimestamp(0), USUARIO_LIBERACAO = user,
       LIBERADA = 1 where ID_HISTORICO_ABERTURA_CAMARA = %s$$, teste.sessao(1)), 'the list''s header update statement');
SELECT lives_ok(format('select /*PRG# 8010*/ vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(%s)', teste.sessao(1)),
       'the maturation re-evaluation');
SELECT lives_ok(format($$update /*PRG# 8011*/ vorta_pec.Historico_Abertura_Camara_Item set VALOR_PH = 5.8, ID_TABELA_PCP_TENDAL = NULL,
       USUARIO_PESAGEM = NULL, TIPO_PESAGEM = NULL, QUEBRA_MANUAL = NULL, USUARIO_BAIXA = NULL, DATA_BAIXA = NULL,
       NOME_TERMINAL = 'ESTACAO-1', CONFERIR_PESAGEM = 1 where ID_HIST_ABERTURA_CAMARA_ITEM = %s$$, teste.item(103, 1)),
       'the detail''s item update statement');
SELECT is((SELECT valor_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(103, 1)),
          5.80, 'which stores the pH');
SELECT lives_ok('update  vorta_pec.historico_abertura_camara_item set CONFERIR_PESAGEM = 1 WHERE id_registro_abate = 103 AND banda <> 1',
       'the weight-check flag of the other half');
SELECT lives_ok($$INSERT INTO vorta_pec.historico_anomalia (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO,
       RESULTADO_CLASSIFICACAO, PONTO_CONTROLE, BANDA, MANUAL)
       VALUES (nextval(lower('VORTA_PEC.SQ_HISTORICO_ANOMALIA')::regclass), 103, 'HEM', 'NE', 'CAM', 'A', 1)$$,
       'the anomaly insert with a key from the sequence');
SELECT is((SELECT usuario FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 103), :'papel', 'recorded in the user''s name');
SELECT lives_ok($q$DO $do$ BEGIN
       DELETE FROM vorta_pec.historico_anomalia h WHERE h.id_historico_anomalia = (SELECT max(id_historico_anomalia) FROM vorta_pec.historico_anomalia);
       PERFORM vorta_pec.pkg_registro_abate_classifica_ph(103, 1); END $do$ $q$, 'the anomaly removal block');
SELECT lives_ok($$INSERT INTO vorta_pec.historico_anomalia (ID_HISTORICO_ANOMALIA, ID_REGISTRO_ABATE, MOTIVO_DESCLASSIFICACAO,
       RESULTADO_CLASSIFICACAO, PONTO_CONTROLE, BANDA, MANUAL) VALUES (nextval('vorta_pec.sq_historico_anomalia'), 103, 'LEV', 'NR', 'PH', 'B', 1)$$,
       'a second anomaly');
SELECT lives_ok('DELETE FROM vorta_pec.historico_anomalia WHERE ID_HISTORICO_ANOMALIA = (SELECT max(id_historico_anomalia) FROM vorta_pec.historico_anomalia)',
       'the anomaly dataset''s delete statement');
-- weighing as the screen does it: item update, then the routine, one transaction
SELECT lives_ok(format($q$DO $do$ BEGIN
       update vorta_pec.Historico_Abertura_Camara_Item set VALOR_PH = VALOR_PH, ID_TABELA_PCP_TENDAL = 1, USUARIO_PESAGEM = user,
              TIPO_PESAGEM = 'B', NOME_TERMINAL = 'ESTACAO-1' where ID_HIST_ABERTURA_CAMARA_ITEM = %1$s;
       PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1$s, 120.5, 118, 2.5, 104, 1); END $do$ $q$, teste.item(104, 1)),
       'a weighing');
SELECT is((SELECT concat_ws(' ', peso_liquido, usuario_pesagem) FROM vorta_pec.historico_abertura_camara_item
            WHERE id_hist_abertura_camara_item = teste.item(104, 1)), '118.000 ' || :'papel', 'stores the weight');
-- manual write-off: item update, routine, justification
SELECT lives_ok(format($q$DO $do$ BEGIN
       update vorta_pec.Historico_Abertura_Camara_Item set USUARIO_BAIXA = user, TIPO_PESAGEM = 'M', DATA_BAIXA = localtimestamp(0),
              QUEBRA_MANUAL = 2, ID_TABELA_PCP_TENDAL = 1, NOME_TERMINAL = 'ESTACAO-1' where ID_HIST_ABERTURA_CAMARA_ITEM = %1$s;
       PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%1$s, 129.9, 127.4, 2.5, 106, 1);
       update vorta_pec.historico_abertura_camara_item set JUSTIFICATIVA = 'Carcaça caiu da nória' where ID_HIST_ABERTURA_CAMARA_ITEM = %1$s;
       END $do$ $q$, teste.item(106, 1)),
       'a manual write-off');
-- label reprint statements
SELECT lives_ok($$update vorta_pec.registro_abate set SEGUNDA_VIA = 1, USUARIO_SEGUNDA_VIA = trim(user)
       where substr(CRACHA, 1, 4) = substr('0001A', 1, 4) and DATA_ABATE = '2024-03-10' and CODIGO_EMPRESA = 1 and nvl(IMPRIMIU, 0) = 1$$,
       'the slaughter record''s second-copy mark');
SELECT lives_ok($$update vorta_pec.registro_abate set IMPRIMIU = 1 where substr(CRACHA, 1, 4) = '0001' and CODIGO_EMPRESA = 1$$,
       'the slaughter record''s print mark');
SELECT lives_ok($$update vorta_pcp.lote_entrada set segunda_via = 1 where numero_caixa = (select min(numero_caixa) from vorta_pcp.lote_entrada)$$,
       'the box''s second-copy mark');
SELECT lives_ok($$insert into vorta_pcp.segunda_via (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO)
       select min(id_lote_entrada), 1, 'ESTACAO-1' from vorta_pcp.lote_entrada$$, 'the second-copy record');
SELECT lives_ok($$SELECT nextval(lower('VORTA_PCP.SQ_NUMERO_CAIXA')::regclass) FROM DUAL$$, 'a box number');
SELECT lives_ok('SELECT vorta_ven.pkg_layout_exp_setar_data_utilizacao(1)', 'the layout use mark');
SELECT lives_ok($$INSERT INTO VORTA.CLAUSULA_IN (CHAVE, NUMERO, CARACTER) VALUES (2, NULL, 'A'), (3, 1, NULL)$$, 'the IN-list rows');
SELECT lives_ok('DELETE FROM VORTA.CLAUSULA_IN WHERE CHAVE IN (2, 3)', 'and their removal');
SELECT lives_ok($$INSERT INTO vorta.vorta_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '1', 1)$$, 'the host hand-over rows');
SELECT lives_ok($$DELETE FROM vorta.vorta_session WHERE name LIKE '*BDE*%'$$, 'and their removal');
SELECT lives_ok('SELECT vorta.pkg_vorta_set_programa(8011), vorta.pkg_vorta_get_no_update(), vorta.set_nls_parameters(), vorta.pkg_erro_mensagem_erro(''x'')',
       'screen rights, formats and error wording');
SELECT lives_ok('SELECT count(*) FROM vorta_pec.historico_alteracao_carcaca', 'the change history is readable');
-- the committing procedures, as the module calls them (outside a transaction block)
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(104, 1);
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 104 AND banda = 1 AND data_estorno IS NOT NULL), 1,
          'session and item generation and the reversal run as the plant login');
SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
DO $$ BEGIN PERFORM teste.remove_usuario(upper('priv_' || current_database())); END $$;
