-- Checks that the session's company routine and the item triggers that use it are as this
-- version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.empresa_sessao_ph(numeric)', '63bed969635bd738218370745b495060', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_classifica()', 'dae9de17de1d6b55f61c89034249f4f0', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_calibracao_ph()', '5fa69b5647bb7c7e2013794381802940', 'definer search_path=pg_catalog', 'origem_leitura_ph');
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.empresa_sessao_ph(numeric)', '');
\ir ../lib/confere.sql
ROLLBACK;
