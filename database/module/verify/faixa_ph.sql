-- Checks that the plausible pH window are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('C', 'vorta_pec.parametros.ph_maximo_leitura', NULL),
    ('C', 'vorta_pec.parametros.ph_minimo_leitura', NULL),
    ('K', 'ck_pec_parametros_faixa_ph ON vorta_pec.parametros', NULL);
\ir ../lib/confere.sql
ROLLBACK;
