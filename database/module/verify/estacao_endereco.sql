-- Checks that the station's addresses are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('C', 'vorta_pcp.parametro_balanca.enderecos_estacao', NULL);
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.historico_estacao()', 'a7abdccbecfd39924577e00bacdf15a7', 'search_path=pg_catalog', NULL);
\ir ../lib/confere.sql
ROLLBACK;
