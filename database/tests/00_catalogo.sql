-- Every object the module names exists: tables and views with their columns, routines
-- with their arguments, sequences, and the search path that finds dual/nvl/decode.
SET client_min_messages = warning;
CREATE TEMP TABLE esperado_coluna (tabela text, coluna text);
INSERT INTO esperado_coluna
SELECT t, unnest(string_to_array(c, ' ')) FROM (VALUES
 ('vorta.vorta_session', 'name c_value n_value'),
 ('vorta.clausula_in', 'chave numero caracter data'),
 ('vorta.config_vorta', 'gerar_estoque_abate utiliza_peso_abate_quarteio'),
 ('vorta_fis.empresa', 'codigo_empresa razao_social logotipo sif'),
 ('vorta_fis.inconsistencia_contabilizacao', 'codigo_empresa data chave especie documento descricao_erro'),
 ('vorta_mat.camara', 'id_camara codigo_camara descricao'),
 ('vorta_mat.endereco_almoxarifado', 'id_endereco_almoxarifado id_camara'),
 ('vorta_pcp.antena_rfid', 'id_antena_rfid descricao'),
 ('vorta_pcp.balanca', 'id_balanca nome_modelo_balanca rotina forma_envio_peso posicao_inicio_seq_pesagem tamanho_seq_pesagem'),
 ('vorta_pcp.conta_corrente_lote', 'id_lote_entrada data_movimento'),
 ('vorta_pcp.historico_horas_tabela_pcp', 'id_tabela_pcp situacao data_fim'),
 ('vorta_pcp.linha_producao', 'id_linha_producao codigo_empresa descricao ativa tipo_processo codigo_fabrica codigo_almoxarifado_producao id_endereco_almoxarifado'),
 ('vorta_pcp.lote_entrada', 'id_lote_entrada numero_caixa data_producao sequencial_produto peso tipo_movimento especie_movimento id_parametro_lote data_validade quantidade tipo_embalagem tara_total reimpressao producao reprocessamento tara_embalagem tara_caixa id_tabela_pcp id_idioma id_item_tabela_pcp data_impressa data_abate id_lote_anterior data_congelamento sexo codigo_sif id_local_producao id_linha_producao id_ordem_venda id_pallet nome_terminal peso_padrao_real id_processo agruparprocesso utiliza_processo_producao qtde_vara id_recipiente_industrial tara_total_vara peso_recipiente id_recepcao_origem id_rastreio_origem id_item_recepcao_produto id_item_lote_devolucao expedido cancelado id_gancheira id_item_pedido_lote segunda_via usuario_criacao'),
 ('vorta_pcp.lote_entrada_lote_abate', 'id_lote_entrada_lote_abate id_lote_entrada id_lote_abate quantidade_peca'),
 ('vorta_pcp.lote_entrada_nao_impresso', 'id_lote_entrada numero_caixa peso motivo usuario data'),
 ('vorta_pcp.item_tabela_pcp', 'id_item_tabela_pcp id_tabela_pcp sequencial_produto quantidade_programada tolerancia situacao'),
 ('vorta_pcp.producao_manual', 'id_producao_manual id_item_tabela_pcp sequencial_produto quantidade peso usuario data'),
 ('vorta_pcp.item_tabela_pcp_materia_prima', 'id_item_tabela_pcp_materia_prima id_item_tabela_pcp sequencial_produto quantidade_pecas peso'),
 ('vorta_pcp.parametro_rendimento', 'id_parametro_rendimento sequencial_produto percentual'),
 ('vorta_pcp.prateleira', 'id_prateleira codigo_empresa corredor numero tipo sequencial_produto posicoes'),
 ('vorta_pcp.prateleira_lote', 'id_prateleira posicao id_lote_entrada data usuario'),
 ('vorta_pcp.etiqueta_interna', 'id_etiqueta_interna codigo_empresa codigo_barra id_lote_entrada data'),
 ('vorta_pcp.producao_automatica', 'id_producao_automatica id_lote_entrada id_pre_etiqueta quantidade_pecas leitura'),
 ('vorta_pcp.parametro_balanca', 'id_parametro_balanca codigo_empresa estacao balanca armazena_buffer bits_dados bits_parada bits_segundos caracter_estab caracter_zerada casas_decimais_arredonda_peso controle_fluxo fim_string inicio_string intervalo_peso mascara_string_peso numero_decimais paridade porta posicoes_estab posicoes_peso quantidade_verificacao_peso sleep tamanho_string utiliza_estabilizacao_balanca variacao_verificacao_peso utiliza_estabilizacao_balancao porta_leitor tipo_leitor string_inicio_leitor string_fim_leitor bits_segundos_leitor bits_dados_leitor bits_parada_leitor paridade_leitor controle_fluxo_leitor enviar_feedback_leitor_serial ativa_leitor_2 porta_leitor_2 tipo_leitor_2 string_inicio_leitor_2 string_fim_leitor_2 bits_segundos_leitor_2 bits_dados_leitor_2 bits_parada_leitor_2 paridade_leitor_2 controle_fluxo_leitor_2 env_feedback_leitor_serial_2 porta_leitor_ph tipo_leitor_ph bits_segundos_leitor_ph bits_dados_leitor_ph bits_parada_leitor_ph paridade_leitor_ph controle_fluxo_leitor_ph utiliza_leitor_ph string_inicio_leitor_ph string_fim_leitor_ph tamanho_medicao_ph posicao_inicio_medicao_ph numero_decimais_medicao_ph usa_spool_impressao_etiqueta terminal_sem_porta_serial utiliza_rfid tamanho_string_leitor_ph tamanho_string_leitor_2 equip_clas_utiliza equip_clas_confirmacao_auto equip_clas_carc_ini_str equip_clas_carc_fim_str equip_clas_porta equip_clas_bits_segundos equip_clas_bits_dados equip_clas_bits_parada equip_clas_paridade equip_clas_controle_fluxo equip_clas_inicio_toucinho equip_clas_tamanho_toucinho equip_clas_inicio_lombo equip_clas_tamanho_lombo equip_clas_inicio_pcm equip_clas_tamanho_pcm trocar_prod_balanca_zerada porta_impressora_1 porta_impressora_2 terminal_dif resolucao_impressora_zebra'),
 ('vorta_pcp.parametro_balanca_item', 'id_parametro_balanca_item id_parametro_balanca id_balanca padrao armazena_buffer bits_dados bits_parada bits_segundos caracter_estab caracter_zerada casas_decimais_arredonda_peso controle_fluxo fim_string inicio_string intervalo_peso mascara_string_peso numero_decimais paridade porta posicoes_estab posicoes_peso quantidade_verificacao_peso sleep tamanho_string utiliza_estabilizacao_balanca variacao_verificacao_peso forma_envio_peso posicao_inicio_seq_pesagem tamanho_seq_pesagem comando_leitura_balanca protocolo_captura_peso comunicacao detectar_porta_serial ip ip_porta tamanho_buffer'),
 ('vorta_pcp.parametro_balanca_rfid', 'id_parametro_balanca id_antena_rfid padrao'),
 ('vorta_pcp.parametro_lote', 'id_parametro_lote numero_lote'),
 ('vorta_pcp.parametro_numero_etiqueta', 'codigo_empresa formato_numero_caixa imprime_empresa'),
 ('vorta_pcp.parametros', 'codigo_empresa bloqueia_quarteio_pesagem_conf ph_minimo ph_maximo ph_maximo_nao_maturado'),
 ('vorta_pcp.quarteio', 'id_quarteio id_registro_abate banda id_lote_entrada id_hist_abertura_camara_item origem usuario_criacao data_estorno'),
 ('vorta_pcp.recepcao_item_rastreado', 'id_recepcao_item_rastreado id_recepcao_produto sequencial_produto ignorar_recepcao sif tipo documento data_producao data_validade lote'),
 ('vorta_pcp.segunda_via', 'id_lote_entrada id_motivo_segunda_via estacao'),
 ('vorta_pcp.tabela_pcp', 'id_tabela_pcp id_linha_producao origem'),
 ('vorta_pcp.usuario_linha_producao', 'id_linha_producao usuario'),
 ('vorta_pec.abate_sanitario', 'id_abate_sanitario id_linha_producao data_abate id_endereco_almoxarifado'),
 ('vorta_pec.carcaca_pesagem', 'id_carcaca_pesagem peso1 peso2'),
 ('vorta_pec.carcaca_pesagem_conferencia', 'id_registro_abate'),
 ('vorta_pec.destino_abate', 'id_destino_abate sigla desclassifica_ph limite_ph'),
 ('vorta_pec.dia', 'id_dia numero_dia'),
 ('vorta_pec.especie_gado', 'id_especie_gado id_grupo_especie sequencial_produto'),
 ('vorta_pec.historico_abertura_camara', 'id_historico_abertura_camara id_linha_producao id_camara id_entidade_funcionario data_abate data_fechamento_camara data_abertura_camara sequencia_fechamento sequencia_abertura maturacao data_inicio_coleta data_fim_coleta data_liberacao usuario_liberacao liberada'),
 ('vorta_pec.historico_abertura_camara_item', 'id_hist_abertura_camara_item id_historico_abertura_camara id_registro_abate id_destino_abate valor_ph banda resultado_classificacao desclassificado_ph peso_bruto peso_liquido tara id_tabela_pcp_tendal usuario_pesagem tipo_pesagem quebra_manual usuario_baixa data_baixa justificativa nome_terminal conferir_pesagem'),
 ('vorta_pec.historico_anomalia', 'id_historico_anomalia id_registro_abate motivo_desclassificacao resultado_classificacao ponto_controle banda manual'),
 ('vorta_pec.lote_abate', 'id_lote_abate sequencia id_ordem_compra_gado data_abate'),
 ('vorta_pec.motivo_desclassificacao', 'sigla descricao ativo visib_camara visib_ph'),
 ('vorta_pec.ordem_compra_gado', 'id_ordem_compra_gado id_linha_producao id_entidade_fornecedor'),
 ('vorta_pec.parametros', 'codigo_empresa exibir_media_pesagem_carcaca tara_pesagem_carcaca codigo_almoxarifado_padrao codigo_tipo_movimentacao utiliza_end_class_final grava_dados_porta imprime_romaneio_final aguarda_estabilizacao etq_abate_sem_rastreabilidade porta_impressao_etq_abate id_layout_etq_abate quando_imp_etq_carcaca_abate perc_desconto_acerto_preco utiliza_desconto_default_preco quantidade_etiquetas layout_etiqueta_classificacao utiliza_desclassificacao_banda local_imp_etq_rastreabilidade digita_ph_coletor utiliza_liberacao_camara observacao_checagem_ph'),
 ('vorta_pec.pesagem_desossa', 'id_pesagem_desossa id_lote_entrada'),
 ('vorta_pec.registro_abate', 'id_registro_abate codigo_empresa id_lote_abate id_dia id_especie data_abate sequencia_abate cracha id_carcaca_pesagem resultado_classificacao procedencia_final procedencia_final_b id_endereco_almoxarifado id_endereco_almoxarifado_b imprimiu segunda_via usuario_segunda_via'),
 ('vorta_pec.tara_grupo_especie', 'id_grupo_especie codigo_empresa tara'),
 ('vorta_rh.funcionario', 'id_entidade username permite_impressao_2_via permite_baixa_carcaca_manual'),
 ('vorta_ven.entidade', 'id_entidade codigo_entidade nome'),
 ('vorta_ven.layout_exp', 'id_layout_exp descricao prefixo extensao tipo id_idioma sql ativo novo_layout layout_etiqueta layout_etiqueta_300dpi layout_etiqueta_600dpi'),
 ('vorta_ven.layout_exp_registro', 'id_layout_exp_registro id_layout_exp ordem fixo'),
 ('vorta_ven.layout_exp_campo', 'id_layout_exp_campo id_layout_exp_registro ordem tipo formato tamanho conteudo nome elimina_espaco_vazio'),
 ('vorta_ven.produto', 'sequencial_produto codigo_produto descricao codigo_unidade_medida'),
 ('vorta_ven.produto_idioma', 'sequencial_produto id_idioma'),
 ('vorta_ven.recepcao_produto', 'id_recepcao_produto data_recepcao tipo_certificado certificado_sanitario')
) v (t, c);

CREATE TEMP TABLE esperado_rotina (assinatura text);
INSERT INTO esperado_rotina VALUES
 ('vorta.pkg_vorta_set_empresa(numeric)'), ('vorta.pkg_vorta_get_empresa()'),
 ('vorta.pkg_vorta_get_no_insert()'), ('vorta.pkg_vorta_get_no_update()'), ('vorta.pkg_vorta_get_no_delete()'),
 ('vorta.permissao_empresa(numeric)'), ('vorta.set_nls_parameters()'), ('vorta.pkg_erro_mensagem_erro(text)'),
 ('vorta_fis.pkg_inconsistencia_contabil_grava_inconsistencia()'),
 ('vorta_fis.pkg_inconsistencia_contabil_zera_inconsistencia()'),
 ('vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(numeric,text)'),
 ('vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)'),
 ('vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric)'),
 ('vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(numeric)'),
 ('vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(text)'),
 ('vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)'),
 ('vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text)'),
 ('vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric)'),
 ('vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric)'),
 ('vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean)'),
 ('vorta_pcp.pkg_prateleira_armazena(text,text)'),
 ('vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric)'),
 ('vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone)'),
 ('vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric)'),
 ('vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric)'),
 ('vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric)'),
 ('vorta_pec.analise_ph(text,timestamp without time zone,timestamp without time zone,numeric,numeric,numeric,numeric,numeric)'),
 ('vorta_ven.pkg_layout_exp_setar_data_utilizacao(numeric)'),
 ('vorta_compat.to_char(numeric,text,text)'),
 ('vorta.gera_demo(integer,integer)');

CREATE TEMP TABLE esperado_sequencia (nome text);
INSERT INTO esperado_sequencia VALUES
 ('vorta_pec.sq_historico_anomalia'), ('vorta_pcp.sq_numero_caixa'), ('vorta_pcp.sq_lote_entrada'),
 ('vorta_pcp.sq_lote_entrada_lote_abate'), ('vorta_pcp.sq_producao_automatica');

SELECT plan(9
    + (SELECT count(DISTINCT tabela)::int FROM esperado_coluna)
    + (SELECT count(*)::int FROM esperado_coluna)
    + (SELECT count(*)::int FROM esperado_rotina)
    + (SELECT count(*)::int FROM esperado_sequencia));

SELECT ok(to_regclass(tabela) IS NOT NULL, tabela || ' exists')
  FROM (SELECT DISTINCT tabela FROM esperado_coluna ORDER BY tabela) t;

SELECT ok(EXISTS (SELECT 1 FROM pg_attribute a
                   WHERE a.attrelid = to_regclass(e.tabela) AND a.attname = e.coluna AND NOT a.attisdropped),
          e.tabela || '.' || e.coluna)
  FROM (SELECT * FROM esperado_coluna ORDER BY tabela, coluna) e;

SELECT ok(to_regprocedure(assinatura) IS NOT NULL, assinatura) FROM (SELECT * FROM esperado_rotina ORDER BY 1) r;

SELECT ok((SELECT relkind FROM pg_class WHERE oid = to_regclass(nome)) = 'S', nome || ' is a sequence')
  FROM (SELECT * FROM esperado_sequencia ORDER BY 1) s;

-- Column types the module relies on: keys numeric, flags numeric, dates timestamp(0), logo bytea.
SELECT col_type_is('vorta_pec', 'historico_abertura_camara_item', 'id_hist_abertura_camara_item', 'numeric', 'keys are numeric');
SELECT col_type_is('vorta_pec', 'historico_abertura_camara', 'data_abate', 'timestamp(0) without time zone', 'dates are timestamp(0)');
SELECT col_type_is('vorta_pec', 'historico_abertura_camara', 'maturacao', 'numeric(1,0)', 'flags are numbers 1/0');
SELECT col_type_is('vorta_fis', 'empresa', 'logotipo', 'bytea', 'company logo is bytea');

-- Committing routines are procedures; the others are functions.
SELECT is((SELECT string_agg(p.proname || ':' || p.prokind::text, ',' ORDER BY p.proname)
             FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE (n.nspname, p.proname) IN (
                  ('vorta_pec', 'pkg_historico_abertura_camara_gera_historico_abertura_camara'),
                  ('vorta_pec', 'pkg_historico_abertura_camara_gera_hist_abertura_camara_item'),
                  ('vorta_pcp', 'pkg_quarteio_estorna_quart_aut_abert_camara'),
                  ('vorta_pcp', 'pkg_quarteio_gera_quarteio_aut_abert_camara'))),
          'pkg_historico_abertura_camara_gera_hist_abertura_camara_item:p,pkg_historico_abertura_camara_gera_historico_abertura_camara:p,pkg_quarteio_estorna_quart_aut_abert_camara:p,pkg_quarteio_gera_quarteio_aut_abert_camara:f',
          'generation and reversal are procedures; weighing is a function in the caller''s transaction');

-- The database's own search path (kept by clones) finds orafce's dual, nvl and decode.
SELECT ok((SELECT setconfig::text FROM pg_db_role_setting s JOIN pg_database d ON d.oid = s.setdatabase
            WHERE d.datname = current_database() AND s.setrole = 0) LIKE '%oracle%',
          'database search_path includes oracle');
SELECT is((SELECT dummy FROM dual)::text, 'X', 'dual is found unqualified');
SELECT is(nvl(NULL::numeric, 0) + decode(1::numeric, 1, 2, 3), 2::numeric, 'nvl and decode are found unqualified');
SELECT is(to_char(1234.5::numeric, '9G990D00', 'NLS_NUMERIC_CHARACTERS='',.'''), ' 1.234,50',
          'TO_CHAR with NLS numeric characters');

SELECT * FROM finish();
