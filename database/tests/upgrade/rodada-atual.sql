-- What this release adds, as a plant login, on a database that has it: the station bound to
-- this connection's address, a meter reading under its calibration recorded as the meter's,
-- and a scale weight below the company's minimum refused. psql variables: papel, reg (a
-- carcass whose band 2 no earlier round read).
\set ON_ERROR_STOP 1
SET client_min_messages = warning;
UPDATE vorta_pcp.parametro_balanca SET enderecos_estacao = ARRAY[inet_client_addr()] WHERE estacao = 'ESTACAO-UPG';
INSERT INTO vorta_pcp.parametro_balanca (codigo_empresa, estacao, enderecos_estacao)
SELECT 1, 'ESTACAO-UPG', ARRAY[inet_client_addr()]
 WHERE NOT EXISTS (SELECT 1 FROM vorta_pcp.parametro_balanca WHERE estacao = 'ESTACAO-UPG');
SET SESSION AUTHORIZATION :"papel";
SELECT set_config('vorta.estacao', 'ESTACAO-UPG', false), set_config('vorta.origem_ph', 'M', false),
       set_config('upgrade.reg', :'reg', false) AS x \gset
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.71 WHERE id_hist_abertura_camara_item = teste.item(:reg, 2);
DO $$
DECLARE
    reg constant numeric := current_setting('upgrade.reg')::numeric;
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara_item i
                    WHERE i.id_hist_abertura_camara_item = teste.item(reg, 2) AND i.origem_ph = 'M'
                      AND i.id_calibracao_ph IS NOT NULL) THEN
        RAISE EXCEPTION 'round on carcass %: the meter reading, its source or its calibration', reg;
    END IF;
    BEGIN
        PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(teste.item(reg, 2), 3.5, 1.0, 2.5, reg, 2);
        RAISE EXCEPTION 'round on carcass %: a weight of 1 kg was stored', reg;
    EXCEPTION WHEN raise_exception THEN
        IF SQLERRM NOT LIKE 'VORTA-20147:%' THEN
            RAISE;
        END IF;
    END;
END
$$;
RESET SESSION AUTHORIZATION;
