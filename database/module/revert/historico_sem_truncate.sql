-- Takes back the TRUNCATE guard of the halves' history.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_historico_alteracao_imutavel_truncate ON vorta_pec.historico_alteracao_carcaca;

COMMIT;
