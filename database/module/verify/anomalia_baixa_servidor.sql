-- Checks that the server's checks of anomalies and write-offs are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('K', 'ck_historico_alteracao_campo ON vorta_pec.historico_alteracao_carcaca', NULL),
    ('T', 'tg_historico_anomalia_confere ON vorta_pec.historico_anomalia', '8cc5808d0e965300ed35d9df9cbf0a9d'),
    ('T', 'tg_hist_item_baixa_rotina ON vorta_pec.historico_abertura_camara_item', '9f3e8d84469166fab2f6d17511e5a4d1'),
    ('T', 'tg_hist_item_historico_baixa ON vorta_pec.historico_abertura_camara_item', '983be9a1759a42b638a9087e30c22645');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.anomalia_confere()', '714f806c8843fd55dfbbd81000ed2732', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.gravado_nesta_transacao(xid)', 'ba0f0bc95b6f9df1d000139742967b30', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.item_baixa_rotina()', '24d51c9076c1638db8f74543c8ba08ec', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.historico_baixa()', 'd43cbee909d4426c1f01c14722f36561', 'definer search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.anomalia_confere()', ''),
    ('G', 'vorta_pcp.gravado_nesta_transacao(xid)', ''),
    ('G', 'vorta_pcp.item_baixa_rotina()', ''),
    ('G', 'vorta_pec.historico_baixa()', '');
\ir ../lib/confere.sql
ROLLBACK;
