-- Checks that the TRUNCATE guard of the halves' history are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('T', 'tg_historico_alteracao_imutavel_truncate ON vorta_pec.historico_alteracao_carcaca', NULL);
\ir ../lib/confere.sql
ROLLBACK;
