-- Takes back the pH analysis: its routine and indexes.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric);
DROP INDEX vorta_pec.ix_ordem_compra_gado_fornecedor;
DROP INDEX vorta_pec.ix_historico_abertura_camara_data;

COMMIT;
