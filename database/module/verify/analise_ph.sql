-- Checks that the pH analysis routine and its indexes are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.ix_historico_abertura_camara_data', NULL),
    ('R', 'vorta_pec.ix_ordem_compra_gado_fornecedor', NULL);
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)',
     '27e2f01f8580e9a59a5dc4f676b3eb9d', 'search_path=pg_catalog', 'analise_ph_tabelas');
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)', 'EXECUTE');
\ir ../lib/confere.sql
ROLLBACK;
