-- Takes back the weighing, reversal, write-off and label data routines.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_item_baixa_confere ON vorta_pec.historico_abertura_camara_item;
DROP TRIGGER tg_hist_item_pesagem_direta ON vorta_pec.historico_abertura_camara_item;
DROP ROUTINE vorta_pcp.empresa_sessao();
DROP ROUTINE vorta_pcp.estorna_pesagem(numeric,numeric);
DROP ROUTINE vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean);
DROP ROUTINE vorta_pcp.item_baixa_confere();
DROP ROUTINE vorta_pcp.item_pesagem_direta();
DROP ROUTINE vorta_pcp.lote_proprio(numeric,boolean);
DROP ROUTINE vorta_pcp.ordem_tendal_ativa(numeric,numeric);
DROP ROUTINE vorta_pcp.permite_baixa_manual();
DROP ROUTINE vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric);
DROP ROUTINE vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean);
DROP ROUTINE vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb);
DROP ROUTINE vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text);
DROP ROUTINE vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric);
DROP ROUTINE vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric);
DROP ROUTINE vorta_pcp.pkg_prateleira_armazena(text,text);
DROP ROUTINE vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric);
DROP ROUTINE vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric);
DROP ROUTINE vorta_pcp.trava_meia(numeric,numeric);

COMMIT;
