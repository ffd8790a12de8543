-- Checks that the session's company routine and the item triggers that use it are as this
-- version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_pec.empresa_sessao_ph(numeric)', '63bed969635bd738218370745b495060'),
    ('F', 'vorta_pec.item_classifica()', 'dae9de17de1d6b55f61c89034249f4f0'),
    ('F', 'vorta_pec.item_calibracao_ph()', NULL);  -- body replaced by origem_leitura_ph
\ir ../lib/confere.sql
ROLLBACK;
