-- Checks that the pH session and classification routines are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('T', 'tg_hist_abertura_fixa ON vorta_pec.historico_abertura_camara', 'e7361b265bc2c6484271a3d8f5a42888'),
    ('T', 'tg_hist_item_classifica ON vorta_pec.historico_abertura_camara_item', '4f4af5271d9db04f1eb42a820db9954c'),
    ('T', 'tg_historico_anomalia_reclassifica ON vorta_pec.historico_anomalia', 'a54dc92e1baf43c0bde73698b7643249');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.anomalia_reclassifica()', 'bf44fdcf893e61adaa444dd12b237093', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.camara_das_meias(numeric,timestamp without time zone)', '3972575761a1980157bbd308631f1ac3', '', NULL),
    ('F', 'vorta_pec.classificacao_meia(numeric,numeric,numeric,numeric,numeric,numeric)', 'c9f0c9d7bd2c2f81905faf61c0c4e00b', '', NULL),
    ('F', 'vorta_pec.gera_itens_sessao_ph(numeric)', 'eb0827d6c788c0b78a5cefb626d6c15e', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone)', '1124ea88801dbb3c735d3aa809229c41', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.item_classifica()', 'df4226991cdecfbc28c7538333898a7f', 'definer search_path=pg_catalog', 'empresa_sessao_ph'),
    ('F', 'vorta_pec.item_tem_registro(numeric)', '8f00cb6fa550f29e448658d3f7145bf5', '', NULL),
    ('F', 'vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric)', '538e59896e30eb3b19ab5758f5ab0962', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric)', '614e9c59132f5721bea9cb67321a4e84', '', NULL),
    ('F', 'vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone)', 'f1bf31eb3257f1eaab777ed52554c947', '', NULL),
    ('F', 'vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric)', 'd6e5314af369c31c9d17e4a8f9873178', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.reclassifica_itens(numeric,numeric,numeric)', '6d11d30d331d4bd531e6036ae57e98c5', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.sessao_ph_fixa()', 'bb28b31bac0a3c0ab646707e300d2196', 'search_path=pg_catalog', NULL);
\ir ../lib/confere.sql
ROLLBACK;
