-- Checks that the pH analysis routines, the tables in one pass and one grouping, are as this
-- version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.analise_ph_tabelas(text[],timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)',
     '7f274df268265cbbb4df271ccd4a280d', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)',
     'cbacfa83271342f9ece1f541e470a5ec', 'search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.analise_ph_tabelas(text[],timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)', 'EXECUTE');
\ir ../lib/confere.sql
ROLLBACK;
