-- A carcass half moved to another chamber keeps item rows in one session only.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT plan(12);

CREATE FUNCTION pg_temp.sessoes_da_meia(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql AS $$
    SELECT coalesce(string_agg(h.id_camara::text, ',' ORDER BY h.id_camara), '')
      FROM vorta_pec.historico_abertura_camara_item i
      JOIN vorta_pec.historico_abertura_camara h USING (id_historico_abertura_camara)
     WHERE i.id_registro_abate = p_registro AND i.banda = p_banda
$$;
SELECT is(pg_temp.sessoes_da_meia(101, 1) || ' ' || pg_temp.sessoes_da_meia(104, 1) || ' ' || pg_temp.sessoes_da_meia(106, 1),
          '1 1 1', 'before: the halves hang in chamber 1');

-- Halves recorded before the move: pH on 104 A, an anomaly on 106 A.
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.6 WHERE id_hist_abertura_camara_item = teste.item(104, 1);
INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual)
VALUES (106, 'HEM', 'NE', 'CAM', 'A', 1);

-- Band A of 101, 104, 105 and 106 go to chamber 2 (101's band B stays in chamber 1).
UPDATE vorta_pec.registro_abate SET id_endereco_almoxarifado = 21 WHERE id_registro_abate IN (101, 104, 105, 106);

-- The new chamber's session first, then the old one's.
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT is(pg_temp.sessoes_da_meia(101, 1), '2', 'an empty half moves: its old row goes, the new session has it');
SELECT is(pg_temp.sessoes_da_meia(101, 2), '1', 'its other half stays where it hangs');
SELECT is(pg_temp.sessoes_da_meia(104, 1), '1', 'a half with pH recorded keeps its row and gets no second one');
SELECT is(pg_temp.sessoes_da_meia(106, 1), '1', 'a half with an anomaly keeps its row and gets no second one');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT is(pg_temp.sessoes_da_meia(101, 1), '2', 'the old session does not take the moved half back');
SELECT is((SELECT valor_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(104, 1)),
          5.60, 'and keeps the recorded pH');

-- The other order: the old session is generated first and lets the moved half go.
SELECT is(pg_temp.sessoes_da_meia(105, 1), '2', '105 A already moved with the first generation');
UPDATE vorta_pec.registro_abate SET id_endereco_almoxarifado = 11 WHERE id_registro_abate = 105;
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT is(pg_temp.sessoes_da_meia(105, 1), '1', 'moved back: the old session generated first takes it back');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT is(pg_temp.sessoes_da_meia(105, 1), '1', 'and the other session does not add it again');

-- No half of the line and date has rows in two sessions.
SELECT is((SELECT count(*)::int FROM (SELECT id_registro_abate, banda FROM vorta_pec.historico_abertura_camara_item
                                        GROUP BY 1, 2 HAVING count(*) > 1) d), 0, 'no half in two sessions');

-- The maturation check of the first session (halves without pH) no longer trips on the
-- empty half that left: the halves hanging in chamber 1 get their pH, and so does 106 A,
-- which stays in this session with its anomaly.
UPDATE vorta_pec.historico_abertura_camara_item i SET valor_ph = 5.7
  FROM vorta_pec.registro_abate r, vorta_mat.endereco_almoxarifado e
 WHERE i.id_historico_abertura_camara = teste.sessao(1) AND i.valor_ph IS NULL
   AND r.id_registro_abate = i.id_registro_abate
   AND e.id_endereco_almoxarifado = CASE WHEN i.banda = 1 THEN r.id_endereco_almoxarifado
                                         ELSE coalesce(r.id_endereco_almoxarifado_b, r.id_endereco_almoxarifado) END
   AND (e.id_camara = 1 OR i.id_registro_abate = 106);
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara_item hi
             JOIN vorta_pec.historico_abertura_camara hc ON hc.id_historico_abertura_camara = hi.id_historico_abertura_camara
            WHERE hi.id_historico_abertura_camara = teste.sessao(1) AND hi.valor_ph IS NULL), 0,
          'the first session has no half without pH once its own halves are measured');

SELECT * FROM finish();
