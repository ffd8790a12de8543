-- Anomalies, write-offs, weights and the history, tried as plant logins: automatic anomalies
-- are the server's, nothing about a shipped half changes, a write-off is the routine's, a
-- scale weighing meets the company's minimum, and the history cannot be emptied.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT upper('anb_' || current_database()) AS papel, teste.cria_usuario(upper('anb_' || current_database())) AS conn \gset
SELECT upper('anc_' || current_database()) AS outro, teste.cria_usuario(upper('anc_' || current_database())) AS conn_outro \gset
SELECT upper('dono_' || current_database()) AS dono, teste.cria_usuario(upper('dono_' || current_database())) AS conn_dono \gset
GRANT USAGE ON SCHEMA teste TO :"papel", :"outro", :"dono";
GRANT "VORTA" TO :"dono";
SELECT teste.permite_baixa(:'papel'), teste.permite_baixa(:'outro');
-- A write-off of the screen: item update, routine, justification.
CREATE FUNCTION teste.baixa(p_registro numeric, p_banda numeric) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item SET usuario_baixa = user, tipo_pesagem = 'M', data_baixa = localtimestamp(0),
           quebra_manual = 2, id_tabela_pcp_tendal = 1, nome_terminal = 'ESTACAO-1'
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
    PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(p_registro, p_banda), 129.9, 127.4, 2.5,
                                                                  p_registro, p_banda);
    UPDATE vorta_pec.historico_abertura_camara_item SET justificativa = 'Sem balança'
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda);
END $$;
-- Runs a statement and the deferred checks a commit would run.
CREATE FUNCTION teste.comita(p_comando text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE p_comando;
    SET CONSTRAINTS ALL IMMEDIATE;
    SET CONSTRAINTS ALL DEFERRED;
END $$;
GRANT EXECUTE ON FUNCTION teste.baixa(numeric, numeric), teste.comita(text) TO :"papel", :"outro";
-- An automatic anomaly of carcass 101; carcass 102's band A weighed and shipped, with a manual anomaly.
INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual)
VALUES (101, 'LEV', 'NR', 'DIF', 'AB', 0), (102, 'HEM', 'NE', 'CAM', 'A', 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(102, 1), 120.5, 118, 2.5, 102, 1) AS q \gset
UPDATE vorta_pcp.lote_entrada SET expedido = 1 WHERE id_lote_entrada = (SELECT id_lote_entrada FROM vorta_pcp.quarteio WHERE id_quarteio = :q);

SET SESSION AUTHORIZATION :"papel";
SELECT plan(17);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');

-- Anomalies --------------------------------------------------------------------------------
SELECT throws_like('DELETE FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 101 AND manual = 0', '%VORTA-20171:%',
                   'a plant login does not delete an automatic anomaly');
SELECT throws_like($$INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao,
                     ponto_controle, banda, manual) VALUES (103, 'HEM', 'NE', 'DIF', 'A', 0)$$, '%VORTA-20171:%',
                   'nor forges one');
SELECT lives_ok($$INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao,
                  ponto_controle, banda, manual) VALUES (103, 'HEM', 'NE', 'CAM', 'A', 1)$$, 'a manual anomaly is added');
SELECT lives_ok('DELETE FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 103 AND manual = 1', 'and removed');
SELECT throws_like($$INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao,
                     ponto_controle, banda, manual) VALUES (102, 'PHA', 'NE', 'PH', 'AB', 1)$$, '%VORTA-20160:%',
                   'no anomaly is added to a shipped half');
SELECT throws_like($q$DO $d$ BEGIN
                       DELETE FROM vorta_pec.historico_anomalia h WHERE h.id_registro_abate = 102 AND h.manual = 1;
                       PERFORM vorta_pec.pkg_registro_abate_classifica_ph(102, 1);
                     END $d$$q$, '%VORTA-20160:%', 'nor removed from it, as the screen''s removal does');
SELECT is((SELECT string_agg(concat_ws(' ', id_registro_abate, motivo_desclassificacao, manual), ', ' ORDER BY id_registro_abate)
             FROM vorta_pec.historico_anomalia), '101 LEV 0, 102 HEM 1', 'the anomalies are as they were');

-- Write-offs -------------------------------------------------------------------------------
SELECT lives_ok('SELECT teste.comita(''SELECT teste.baixa(104, 1)'')', 'a write-off through the routine goes through');
SELECT is((SELECT valor_novo FROM vorta_pec.historico_alteracao_carcaca WHERE campo = 'JUSTIFICATIVA'
            AND id_hist_abertura_camara_item = teste.item(104, 1)), 'Sem balança', 'its justification has a history row');
SELECT throws_like(format($$SELECT teste.comita('UPDATE vorta_pec.historico_abertura_camara_item SET tipo_pesagem = ''M'',
                            quebra_manual = 2, usuario_baixa = user, data_baixa = localtimestamp(0)
                            WHERE id_hist_abertura_camara_item = %s')$$, teste.item(105, 2)), '%VORTA-20168:%',
                   'a write-off staged on an unweighed half without the routine is refused');
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"outro";
CREATE TEMP TABLE reescrita (ordem serial, descricao text, comando text);
INSERT INTO reescrita (descricao, comando) VALUES
 ('user and date', 'usuario_baixa = ''QUALQUER'', data_baixa = localtimestamp(0)'),
 ('justification', 'justificativa = ''Outra justificativa''');
SELECT throws_like(format($$SELECT teste.comita('UPDATE vorta_pec.historico_abertura_camara_item SET %s
                            WHERE id_hist_abertura_camara_item = %s')$$, replace(comando, '''', ''''''), teste.item(104, 1)),
                   '%VORTA-20169:%', 'another login does not rewrite a write-off''s ' || descricao)
  FROM reescrita ORDER BY ordem;
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"papel";

-- Weights ----------------------------------------------------------------------------------
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 2.501, 0.001, 2.5, 101, 1)',
                          teste.item(101, 1)), '%VORTA-20147:%', 'a scale weight of 0.001 kg is refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 19.999, 17.499, 2.5, 101, 1)',
                          teste.item(101, 1)), '%VORTA-20147:%', 'and so is one just below the company''s 20 kg');
SELECT lives_ok(format('SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(%s, 20, 17.5, 2.5, 101, 1)',
                       teste.item(101, 1)), 'the company''s minimum itself is weighed');

-- History ----------------------------------------------------------------------------------
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"dono";
SELECT throws_like('TRUNCATE vorta_pec.historico_alteracao_carcaca', '%VORTA-20170:%',
                   'a member of the owner, no superuser, cannot empty the halves'' history');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel'), teste.remove_usuario(:'outro'), teste.remove_usuario(:'dono');
