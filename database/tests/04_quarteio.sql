-- Weighing (gera_quarteio_aut_abert_camara) and reversal (estorna_quart_aut_abert_camara):
-- effects, refusals, and that a refused call changes nothing.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT plan(39);

-- A scale weighing as the screen does it: item row first, then the routine.
UPDATE vorta_pec.historico_abertura_camara_item
   SET usuario_pesagem = 'OPERADOR', tipo_pesagem = 'B', id_tabela_pcp_tendal = 1, nome_terminal = 'ESTACAO-1'
 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(101, 1), 120.5, 118.0, 2.5, 101, 1) AS q1 \gset

SELECT is((SELECT concat_ws(' ', peso_bruto, peso_liquido, tara, tipo_pesagem, usuario_pesagem, id_tabela_pcp_tendal)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          '120.500 118.000 2.500 B OPERADOR 1', 'the item keeps the weights, kind, user and order');
SELECT is((SELECT concat_ws(' ', origem, tipo_pesagem, usuario_criacao, banda, id_registro_abate, peso_liquido,
                            id_hist_abertura_camara_item = teste.item(101, 1), data_estorno IS NULL)
             FROM vorta_pcp.quarteio WHERE id_quarteio = :q1),
          'H B ' || session_user || ' 1 101 118.000 t t', 'a quartering of origin H created by the database user');
SELECT is((SELECT concat_ws(' ', le.peso, le.quantidade, le.sequencial_produto, le.id_tabela_pcp, le.id_linha_producao,
                            le.codigo_sif, le.cancelado, le.expedido, le.nome_terminal, le.cracha, length(le.numero_caixa))
             FROM vorta_pcp.quarteio q JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
            WHERE q.id_quarteio = :q1),
          '118.000 1 10 1 2 1234 0 0 ESTACAO-1 0001A 8', 'a stock lot of the species product on the tendal order');
SELECT is((SELECT string_agg(c.tipo || ':' || c.peso, ',') FROM vorta_pcp.conta_corrente_lote c
             JOIN vorta_pcp.quarteio q ON q.id_lote_entrada = c.id_lote_entrada WHERE q.id_quarteio = :q1),
          'E:118.000', 'an incoming stock movement');
SELECT is((SELECT data_validade - data_producao FROM vorta_pcp.lote_entrada
            WHERE id_lote_entrada = (SELECT id_lote_entrada FROM vorta_pcp.quarteio WHERE id_quarteio = :q1)),
          interval '10 days', 'expiry from the product shelf life');

-- Refusals of the weighing; none of them changes anything.
CREATE TEMP TABLE antes AS SELECT teste.estado() AS e;
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(101, 1), 130, 127.5, 2.5, 101, 1)$$,
       '%VORTA-20137: Carcaça já pesada: a banda 1 do registro de abate 101 já tem uma pesagem que não foi estornada.%',
       'a half with an unreversed weighing is refused');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(987654, 130, 127.5, 2.5, 101, 1)$$,
       '%VORTA-20135: Item 987654 da sessão de pH não encontrado.%', 'unknown item');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 130, 127.5, 2.5, 104, 2)$$,
       '%VORTA-20136: O item % é a banda 1 do registro de abate 104, não a banda 2 do registro 104.%', 'the other band of the item');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(103, 1), 130, 127.5, 2.5, 104, 1)$$,
       '%VORTA-20136:%registro de abate 103, não a banda 1 do registro 104%', 'a half of another session');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 2.5, 0, 2.5, 104, 1)$$,
       '%VORTA-20132: O peso líquido deve ser maior que zero%', 'zero net weight');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 129, 130, -1, 104, 1)$$,
       '%VORTA-20133: A tara não pode ser negativa%', 'negative tare');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 140, 130, 2.5, 104, 1)$$,
       '%VORTA-20134: O peso bruto (140.000) deve ser o peso líquido (130.000) mais a tara (2.500).%', 'gross that is not net plus tare');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 132.5, 130, 2.5, 104, 3)$$,
       '%VORTA-20131: Banda 3 inválida%', 'band 3');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), NULL, 130, 2.5, 104, 1)$$,
       '%VORTA-20130: Dados da pesagem incompletos%', 'missing gross weight');
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(107, 1), 132.5, 130, 2.5, 107, 1)$$,
       '%VORTA-20148:%registro de abate 107 não tem produto%', 'a species without stock product');
UPDATE vorta_pcp.historico_horas_tabela_pcp SET data_fim = '2024-03-11 18:00';
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 132.5, 130, 2.5, 104, 1)$$,
       '%VORTA-20138: Não existe Ordem de Produção Tendal ativa para a empresa 1.%', 'no running tendal order');
UPDATE vorta_pcp.historico_horas_tabela_pcp SET data_fim = NULL;
SELECT is(teste.estado(), (SELECT e FROM antes), 'refused weighings changed nothing');

-- Without an order on the item the running tendal order is taken.
SELECT ok(vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(104, 1), 132.5, 130, 2.5, 104, 1) > :q1,
          'the other half of another carcass is weighed');
SELECT is((SELECT id_tabela_pcp_tendal FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(104, 1)),
          1::numeric, 'with the running tendal order');

-- Reversal ------------------------------------------------------------------------------
CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(101, 1);
SELECT is((SELECT concat_ws(' ', data_estorno IS NOT NULL, usuario_estorno = session_user, id_lote_entrada IS NULL,
                            id_lote_entrada_estorno IS NOT NULL)
             FROM vorta_pcp.quarteio WHERE id_quarteio = :q1), 't t t t',
          'the quartering is marked reversed, by whom, and no longer points at a live lot');
SELECT is((SELECT concat_ws(' ', le.cancelado, le.usuario_cancelamento = session_user)
             FROM vorta_pcp.quarteio q JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada_estorno
            WHERE q.id_quarteio = :q1), '1 t', 'its lot is cancelled');
SELECT is((SELECT string_agg(c.tipo || ':' || c.peso, ',' ORDER BY c.id_conta_corrente_lote) FROM vorta_pcp.conta_corrente_lote c
             JOIN vorta_pcp.quarteio q ON q.id_lote_entrada_estorno = c.id_lote_entrada WHERE q.id_quarteio = :q1),
          'E:118.000,S:118.000', 'with an outgoing movement');
SELECT is((SELECT concat_ws(',', peso_bruto, peso_liquido, tara, tipo_pesagem, usuario_pesagem, id_tabela_pcp_tendal)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          '', 'the item''s weighing is cleared');
DELETE FROM antes; INSERT INTO antes SELECT teste.estado();
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(101, 1)$$,
       '%VORTA-20141: Não há pesagem a estornar para a banda 1 do registro de abate 101 (já estornada ou não pesada).%',
       'reversing twice is refused with a clear message');
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(555, 1)$$,
       '%VORTA-20152: Registro de abate 555 não encontrado.%', 'unknown slaughter record');
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(101, 7)$$,
       '%VORTA-20131: Banda 7 inválida%', 'band 7');
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 2)$$,
       '%VORTA-20141:%', 'a half never weighed');
SELECT is(teste.estado(), (SELECT e FROM antes), 'refused reversals changed nothing');

-- After a reversal the half can be weighed again.
SELECT ok(vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(101, 1), 121.5, 119.0, 2.5, 101, 1) IS NOT NULL,
          'a reversed half is weighed again');
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio WHERE id_registro_abate = 101 AND banda = 1 AND data_estorno IS NULL),
          1, 'with one unreversed weighing');

-- Reversal refused for lots that left the chamber.
UPDATE vorta_pcp.lote_entrada SET expedido = 1
 WHERE id_lote_entrada = (SELECT id_lote_entrada FROM vorta_pcp.quarteio WHERE id_registro_abate = 104 AND banda = 1 AND data_estorno IS NULL);
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(104, 1)$$,
       '%VORTA-20143: Não é possível estornar: a carcaça (caixa %) já foi expedida.%', 'a shipped lot');
SELECT throws_like($$UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.8 WHERE id_hist_abertura_camara_item = teste.item(104, 1)$$,
       '%VORTA-20160: Operação não permitida! Carcaça já foi Expedida!%', 'the pH of a shipped half is refused');
UPDATE vorta_pcp.lote_entrada SET expedido = 0
 WHERE id_lote_entrada = (SELECT id_lote_entrada FROM vorta_pcp.quarteio WHERE id_registro_abate = 104 AND banda = 1 AND data_estorno IS NULL);
INSERT INTO vorta_pec.pesagem_desossa (id_lote_entrada, peso)
SELECT id_lote_entrada, 130 FROM vorta_pcp.quarteio WHERE id_registro_abate = 104 AND banda = 1 AND data_estorno IS NULL;
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(104, 1)$$,
       '%VORTA-20144: Não é possível estornar: a etiqueta (caixa %) já foi lida na desossa.%', 'a lot read by deboning');
INSERT INTO vorta_pcp.quarteio (id_registro_abate, banda, origem) VALUES (102, 1, 'E');
SELECT throws_like($$CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(102, 1)$$,
       '%VORTA-20142:%outra área (origem E)%', 'a weighing of another area');

-- Manual write-off: a new write-off of a half written off replaces the earlier one;
-- a scale weighing of a written-off half is refused.
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'M', usuario_baixa = 'SUPERVISOR', quebra_manual = 2
 WHERE id_hist_abertura_camara_item = teste.item(105, 1);
SELECT ok(vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(105, 1), 129.9, 127.4, 2.5, 105, 1) IS NOT NULL,
          'a manual write-off is stored');
UPDATE vorta_pec.historico_abertura_camara_item SET quebra_manual = 3
 WHERE id_hist_abertura_camara_item = teste.item(105, 1);
SELECT ok(vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(105, 1), 128.6, 126.1, 2.5, 105, 1) IS NOT NULL,
          'a second write-off of the same half is accepted');
SELECT is((SELECT string_agg(concat_ws(':', tipo_pesagem, peso_liquido, data_estorno IS NULL), ',' ORDER BY id_quarteio)
             FROM vorta_pcp.quarteio WHERE id_registro_abate = 105 AND banda = 1),
          'M:127.400:f,M:126.100:t', 'and replaces the first one');
SELECT is((SELECT concat_ws(' ', peso_liquido, tipo_pesagem, quebra_manual, usuario_baixa)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(105, 1)),
          '126.100 M 3.00 SUPERVISOR', 'the item keeps the new write-off');
UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = 'B' WHERE id_hist_abertura_camara_item = teste.item(105, 1);
SELECT throws_like($$SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(105, 1), 130, 127.5, 2.5, 105, 1)$$,
       '%VORTA-20137:%', 'a scale weighing of a written-off half is refused');

SELECT * FROM finish();
