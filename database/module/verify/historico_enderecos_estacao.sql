-- Checks that the record of the stations' addresses is as this version deployed it.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('T', 'tg_parametro_balanca_historico_enderecos ON vorta_pcp.parametro_balanca', '27ebe94b57cab22421d48df356d8cfc7');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.historico_enderecos_estacao()', '9752ad0af3452201389913eb1eb192dd', 'definer search_path=pg_catalog', NULL);
\ir ../lib/confere.sql
ROLLBACK;
