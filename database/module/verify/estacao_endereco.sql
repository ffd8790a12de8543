-- Checks that the station's addresses are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_pec.historico_estacao()', 'a7abdccbecfd39924577e00bacdf15a7'),
    ('C', 'vorta_pcp.parametro_balanca.enderecos_estacao', NULL);
\ir ../lib/confere.sql
ROLLBACK;
