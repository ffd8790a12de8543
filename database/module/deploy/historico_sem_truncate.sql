-- The halves' history refuses TRUNCATE too, as the calibration records do: a statement that
-- empties a table fires no row trigger.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE TRIGGER tg_historico_alteracao_imutavel_truncate BEFORE TRUNCATE ON vorta_pec.historico_alteracao_carcaca
    FOR EACH STATEMENT EXECUTE FUNCTION vorta_pec.historico_alteracao_imutavel();

COMMIT;
