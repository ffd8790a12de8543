-- One round of a station's work through the module's routines, as a plant login, with the
-- effects each step must have: calibrate the meter, read a half's pH, weigh it, reverse the
-- weighing, record an anomaly. psql variables: papel (the login), reg (a carcass of the
-- fixture's line 1 on 2024-03-10, not used by an earlier round).
\set ON_ERROR_STOP 1
SET client_min_messages = warning;
SET SESSION AUTHORIZATION :"papel";
SELECT set_config('vorta.estacao', 'ESTACAO-UPG', false) AS x \gset

CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT set_config('upgrade.reg', :'reg', false) AS x,
       set_config('upgrade.calibracao',
                  vorta_pec.calibracao_ph_registra(1, '/dev/ttyS1', '{4.01,7.00}', '{4.02,7.01}', 21.0)::text, false) AS y \gset

UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.62
 WHERE id_hist_abertura_camara_item = teste.item(:reg, 1);
SELECT vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(:reg, 1), 120.5, 118.0, 2.5, :reg, 1) AS x \gset
CALL vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(:reg, 1);
INSERT INTO vorta_pec.historico_anomalia (id_historico_anomalia, id_registro_abate, motivo_desclassificacao,
       resultado_classificacao, ponto_controle, banda, manual)
VALUES (nextval('vorta_pec.sq_historico_anomalia'), :reg, 'HEM', 'NE', 'CAM', 'A', 1);

-- What the round must have left.
DO $$
DECLARE
    reg constant numeric := current_setting('upgrade.reg')::numeric;
    falhas text[] := '{}';
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara_item i
                    WHERE i.id_hist_abertura_camara_item = teste.item(reg, 1) AND i.valor_ph = 5.62
                      AND i.id_calibracao_ph = current_setting('upgrade.calibracao')::numeric
                      AND i.resultado_classificacao = 'NE' AND i.peso_liquido IS NULL) THEN
        falhas := falhas || 'pH, calibration, classification or reversed weight of the half'::text;
    END IF;
    IF (SELECT count(*) FROM vorta_pcp.quarteio q
         WHERE q.id_registro_abate = reg AND q.banda = 1 AND q.data_estorno IS NOT NULL) <> 1 THEN
        falhas := falhas || 'the reversed weighing'::text;
    END IF;
    IF (SELECT count(DISTINCT h.campo) FROM vorta_pec.historico_alteracao_carcaca h
         WHERE h.id_registro_abate = reg AND h.usuario = session_user AND h.estacao = 'ESTACAO-UPG') < 3 THEN
        falhas := falhas || 'the history of the half'::text;
    END IF;
    IF cardinality(falhas) > 0 THEN
        RAISE EXCEPTION 'round on carcass %: %', reg, array_to_string(falhas, '; ');
    END IF;
END
$$;
