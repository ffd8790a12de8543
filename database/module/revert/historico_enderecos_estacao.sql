-- Takes back the record of the stations' addresses; the rows it wrote stay in the settings'
-- history.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_parametro_balanca_historico_enderecos ON vorta_pcp.parametro_balanca;
DROP FUNCTION vorta_pec.historico_enderecos_estacao();

COMMIT;
