-- Checks that the weighing, reversal, write-off and label data routines are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('T', 'tg_hist_item_baixa_confere ON vorta_pec.historico_abertura_camara_item', '2b22876b42aef1d2ad717e424b48d600'),
    ('T', 'tg_hist_item_pesagem_direta ON vorta_pec.historico_abertura_camara_item', '17051fb16e591e348f28233ce97e181c');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pcp.empresa_sessao()', '154c131d5b6fa79384135c6077547d67', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.estorna_pesagem(numeric,numeric)', 'f77a9be7eee0a5801470128336f74073', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean)', 'fdfeb9f6ce6a12d51f57382aab9b8e69', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.item_baixa_confere()', '20ee12934af16423c1681b3a499cbe68', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.item_pesagem_direta()', '3369267fc083f7f87f535ccc5498e50f', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.lote_proprio(numeric,boolean)', '9a94aea51b129c1aa5232cf559b057eb', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.ordem_tendal_ativa(numeric,numeric)', 'a18553e83a974ae4502b9a0f8fb845dd', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.permite_baixa_manual()', 'e0e023f4915d76ad5b701397ab5e5eb7', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric)', 'da58638dd44a7c25cecaecf519a2bf42', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean)', '7e42270d7906f4cde584517d85f75f43', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)', '1b61fc6f73a03b08d6bca75245e14c4f', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text)', '8c48df5d9cbeb513005b4c15997bf012', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric)', '07ab83997d29de2872436512074aaa4c', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric)', '8bdabd0295ea12e1926ce57cdf6d18ac', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_prateleira_armazena(text,text)', 'a99bd27f3c7c6695ac5ca36053929a1c', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric)', '402edce1e3495793349b63cc1fbf2f74', '', NULL),
    ('F', 'vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)', 'a02174ec37180224e36facad7c2913b6', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pcp.trava_meia(numeric,numeric)', 'f15777cab00ecea8789443373c8029c5', 'search_path=pg_catalog', NULL);
\ir ../lib/confere.sql
ROLLBACK;
