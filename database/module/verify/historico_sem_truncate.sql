-- Checks that the TRUNCATE guard of the halves' history are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('T', 'tg_historico_alteracao_imutavel_truncate ON vorta_pec.historico_alteracao_carcaca', '695894dbc71aee02e76653ccb0c84271');
\ir ../lib/confere.sql
ROLLBACK;
