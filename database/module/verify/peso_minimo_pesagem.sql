-- Checks that the company's smallest weighing are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('C', 'vorta_pec.parametros.peso_minimo_pesagem', NULL),
    ('K', 'ck_pec_parametros_peso_minimo ON vorta_pec.parametros', NULL),
    ('T', 'tg_quarteio_peso_minimo ON vorta_pcp.quarteio', '9e8723c38144447b0e0c11177f05f436');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pcp.quarteio_peso_minimo()', '0ddeaf481f97c378833c34f466605da6', 'definer search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pcp.quarteio_peso_minimo()', '');
\ir ../lib/confere.sql
ROLLBACK;
