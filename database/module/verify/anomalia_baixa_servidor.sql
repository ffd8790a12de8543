-- Checks that the server's checks of anomalies and write-offs are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_pec.anomalia_confere()', '714f806c8843fd55dfbbd81000ed2732'),
    ('F', 'vorta_pcp.gravado_nesta_transacao(xid)', 'ba0f0bc95b6f9df1d000139742967b30'),
    ('F', 'vorta_pcp.item_baixa_rotina()', '24d51c9076c1638db8f74543c8ba08ec'),
    ('F', 'vorta_pec.historico_baixa()', 'd43cbee909d4426c1f01c14722f36561'),
    ('K', 'ck_historico_alteracao_campo ON vorta_pec.historico_alteracao_carcaca', NULL),
    ('T', 'tg_historico_anomalia_confere ON vorta_pec.historico_anomalia', NULL),
    ('T', 'tg_hist_item_baixa_rotina ON vorta_pec.historico_abertura_camara_item', NULL),
    ('T', 'tg_hist_item_historico_baixa ON vorta_pec.historico_abertura_camara_item', NULL);
\ir ../lib/confere.sql
ROLLBACK;
