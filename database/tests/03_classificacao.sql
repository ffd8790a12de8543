-- Classification of halves: pH rules of the destination, maturation, anomalies ("NE"
-- wins), classifica_ph and desclass_ph_tempo_maturacao, and their refusals.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));

-- Cases: carcass, band, chamber maturation, pH -> expected "result/pH-downgrade".
-- Company limits 5.40 .. 5.90, +0.50 without maturation; UE downgrades with those limits,
-- CH downgrades with its own limit 6.20, MI never downgrades.
CREATE TEMP TABLE caso (n serial, registro numeric, banda numeric, maturacao numeric, ph numeric, esperado text, nome text);
INSERT INTO caso (registro, banda, maturacao, ph, esperado, nome) VALUES
 (101, 1, 1, NULL, 'EX/0', 'no pH yet keeps the slaughter classification'),
 (101, 1, 1, 5.40, 'EX/0', 'UE matured: 5.40 is inside'),
 (101, 1, 1, 5.90, 'EX/0', 'UE matured: 5.90 is inside'),
 (101, 1, 1, 5.91, 'NE/1', 'UE matured: above 5.90 is downgraded'),
 (101, 1, 1, 5.39, 'NE/1', 'UE matured: below 5.40 is downgraded'),
 (101, 1, 0, 6.40, 'EX/0', 'UE not matured: tolerance up to 6.40'),
 (101, 1, 0, 6.41, 'NE/1', 'UE not matured: above 6.40 is downgraded'),
 (102, 1, 1, 7.00, 'EX/0', 'MI never downgrades by pH'),
 (104, 1, 1, 6.20, 'EX/0', 'CH: its own limit 6.20 is inside'),
 (104, 1, 1, 6.21, 'NE/1', 'CH: above its own limit is downgraded'),
 (105, 1, 1, 7.00, 'EX/0', 'band A follows its final origin MI over the item destination UE'),
 (105, 2, 1, 7.00, 'NE/1', 'band B follows its own final origin UE'),
 (103, 1, 1, 5.70, 'NR/0', 'NR at slaughter stays NR with a good pH'),
 (103, 1, 1, 6.00, 'NE/1', 'NR at slaughter becomes NE with a bad pH'),
 (106, 1, 1, 5.70, 'NE/0', 'NE at slaughter stays NE whatever the pH');

SELECT plan((SELECT count(*)::int FROM caso) + 16);

-- each case: set the chamber's maturation, record the pH as the screen does
CREATE FUNCTION pg_temp.aplica(c caso) RETURNS text LANGUAGE plpgsql AS $$
BEGIN
    UPDATE vorta_pec.historico_abertura_camara h SET maturacao = c.maturacao
     WHERE h.id_historico_abertura_camara = (SELECT id_historico_abertura_camara
                                               FROM vorta_pec.historico_abertura_camara_item
                                              WHERE id_hist_abertura_camara_item = teste.item(c.registro, c.banda));
    UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = NULL
     WHERE id_hist_abertura_camara_item = teste.item(c.registro, c.banda);
    UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = c.ph
     WHERE id_hist_abertura_camara_item = teste.item(c.registro, c.banda);
    RETURN teste.classe(c.registro, c.banda);
END
$$;
SELECT is(pg_temp.aplica(c), c.esperado, c.nome) FROM (SELECT * FROM caso ORDER BY n) c;

-- Anomalies -----------------------------------------------------------------------------
UPDATE vorta_pec.historico_abertura_camara SET maturacao = 1;
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.60 WHERE id_registro_abate = 101;
INSERT INTO vorta_pec.historico_anomalia (id_historico_anomalia, id_registro_abate, motivo_desclassificacao,
       resultado_classificacao, ponto_controle, banda, manual)
VALUES (nextval('vorta_pec.sq_historico_anomalia'), 101, 'HEM', 'NE', 'CAM', 'A', 1);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NE/0 EX/0',
          'an NE anomaly of band A downgrades band A only');
INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda, manual)
VALUES (101, 'LEV', 'NR', 'PH', 'AB', 1);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NE/0 NR/0',
          'an NR anomaly of the whole carcass: NE wins on A, NR on B');
DELETE FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 101 AND motivo_desclassificacao = 'HEM';
SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 1);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NR/0 NR/0',
          'after removing the NE anomaly and classifying, band A is NR again');
DELETE FROM vorta_pec.historico_anomalia WHERE id_registro_abate = 101;
SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 0);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'EX/0 EX/0', 'with no anomaly left both halves are EX');

-- classifica_ph applies rules changed since the pH was recorded; band 0 = both halves.
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 6.10 WHERE id_registro_abate = 101;
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NE/1 NE/1', 'pH 6.10 in a matured chamber: UE downgrades');
UPDATE vorta_pec.destino_abate SET limite_ph = 6.50 WHERE sigla = 'UE';
SELECT is(teste.classe(101, 1), 'NE/1', 'a rule change alone does not touch stored rows');
SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 2);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NE/1 EX/0', 'classifica_ph(band 2) reclassifies band B only');
SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 0);
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'EX/0 EX/0', 'classifica_ph(band 0) reclassifies both');
UPDATE vorta_pec.destino_abate SET limite_ph = NULL WHERE sigla = 'UE';

-- desclass_ph_tempo_maturacao: the session's maturation decides the upper limit.
SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 0);
UPDATE vorta_pec.historico_abertura_camara SET maturacao = 0;
SELECT is(teste.classe(101, 1), 'NE/1', 'changing the maturation flag alone does not reclassify');
SELECT vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(teste.sessao(1));
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'EX/0 EX/0',
          'desclass_ph_tempo_maturacao lifts the downgrade of 6.10 without maturation');
UPDATE vorta_pec.historico_abertura_camara SET maturacao = 1 WHERE id_historico_abertura_camara = teste.sessao(1);
SELECT vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(teste.sessao(1));
SELECT is(teste.classe(101, 1) || ' ' || teste.classe(101, 2), 'NE/1 NE/1', 'and restores it when the chamber matures');
SELECT is(teste.classe(103, 1), 'NE/1',
          'halves of another session are not touched (pH 6.00 would pass there without maturation)');

-- Bad input raises and changes nothing
CREATE TEMP TABLE antes AS SELECT teste.estado() AS e;
SELECT throws_like($$SELECT vorta_pec.pkg_registro_abate_classifica_ph(999, 1)$$,
                   '%VORTA-20152: Registro de abate 999 não encontrado.%', 'unknown slaughter record');
SELECT throws_like($$SELECT vorta_pec.pkg_registro_abate_classifica_ph(101, 3)$$,
                   '%VORTA-20151: Banda 3 inválida%', 'band other than 0, 1, 2');
SELECT throws_like($$SELECT vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(424242)$$,
                   '%VORTA-20120: Sessão de pH 424242 não encontrada.%', 'unknown session');
SELECT is(teste.estado(), (SELECT e FROM antes), 'refused calls changed nothing');

SELECT * FROM finish();
