-- Checks that the pH analysis routine with the compliant share is as this version deployed it.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)',
     '5b2ebcec4fcc4dd6a16c9c168a270093', 'search_path=pg_catalog', NULL);
\ir ../lib/confere.sql
ROLLBACK;
