-- Schema vorta_pcp: production lines, production orders and their items, scales and station
-- parameters, stock lots, shelves, internal labels, quartering and label numbering.

CREATE SEQUENCE vorta_pcp.sq_balanca;
CREATE TABLE vorta_pcp.balanca (
    id_balanca                  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_balanca'),
    nome_modelo_balanca         varchar(60) NOT NULL,
    rotina                      varchar(5),
    forma_envio_peso            numeric,
    posicao_inicio_seq_pesagem  numeric,
    tamanho_seq_pesagem         numeric,
    CONSTRAINT pk_balanca PRIMARY KEY (id_balanca)
);

CREATE SEQUENCE vorta_pcp.sq_antena_rfid;
CREATE TABLE vorta_pcp.antena_rfid (
    id_antena_rfid  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_antena_rfid'),
    descricao       varchar(100) NOT NULL,
    ip              varchar(60),
    ip_porta        numeric,
    ativo           numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_antena_rfid PRIMARY KEY (id_antena_rfid)
);

-- tipo_processo: 'M' slaughter, 'T' tendal (chilled carcass weighing), 'D' deboning.
CREATE SEQUENCE vorta_pcp.sq_linha_producao;
CREATE TABLE vorta_pcp.linha_producao (
    id_linha_producao             numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_linha_producao'),
    codigo_empresa                numeric NOT NULL,
    descricao                     varchar(100) NOT NULL,
    ativa                         numeric(1) NOT NULL DEFAULT 1,
    tipo_processo                 varchar(1) NOT NULL,
    codigo_fabrica                varchar(10),
    codigo_almoxarifado_producao  numeric,
    id_endereco_almoxarifado      numeric,
    CONSTRAINT pk_linha_producao PRIMARY KEY (id_linha_producao),
    CONSTRAINT fk_linha_producao_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_linha_producao_endereco FOREIGN KEY (id_endereco_almoxarifado)
        REFERENCES vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado),
    CONSTRAINT ck_linha_producao_tipo CHECK (tipo_processo IN ('M', 'T', 'D', 'E'))
);

-- Production parameters of a company, among them the pH limits of the chamber check:
-- a half is out of range below ph_minimo or above ph_maximo, plus
-- ph_maximo_nao_maturado when its chamber did not mature.
CREATE TABLE vorta_pcp.parametros (
    codigo_empresa                  numeric NOT NULL,
    bloqueia_quarteio_pesagem_conf  numeric NOT NULL DEFAULT 0,
    ph_minimo                       numeric(4,2),
    ph_maximo                       numeric(4,2),
    ph_maximo_nao_maturado          numeric(4,2),
    CONSTRAINT pk_pcp_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_pcp_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT ck_pcp_parametros_ph CHECK (ph_minimo IS NULL OR ph_maximo IS NULL OR ph_minimo <= ph_maximo)
);

CREATE TABLE vorta_pcp.parametro_numero_etiqueta (
    codigo_empresa        numeric NOT NULL,
    formato_numero_caixa  varchar(30),
    imprime_empresa       numeric(1) NOT NULL DEFAULT 0,
    CONSTRAINT pk_parametro_numero_etiqueta PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_param_numero_etq_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);

-- Lot numbers of a company per production date.
CREATE SEQUENCE vorta_pcp.sq_parametro_lote;
CREATE TABLE vorta_pcp.parametro_lote (
    id_parametro_lote  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_parametro_lote'),
    codigo_empresa     numeric NOT NULL,
    data_producao      timestamp(0) NOT NULL,
    numero_lote        numeric NOT NULL,
    descricao          varchar(100),
    CONSTRAINT pk_parametro_lote PRIMARY KEY (id_parametro_lote),
    CONSTRAINT uk_parametro_lote_data UNIQUE (codigo_empresa, data_producao),
    CONSTRAINT fk_parametro_lote_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);

-- Production orders; origem 'T' marks a tendal order.
CREATE SEQUENCE vorta_pcp.sq_tabela_pcp;
CREATE TABLE vorta_pcp.tabela_pcp (
    id_tabela_pcp      numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_tabela_pcp'),
    codigo_empresa     numeric NOT NULL,
    id_linha_producao  numeric NOT NULL,
    origem             varchar(1) NOT NULL,
    data_producao      timestamp(0) NOT NULL,
    descricao          varchar(100),
    CONSTRAINT pk_tabela_pcp PRIMARY KEY (id_tabela_pcp),
    CONSTRAINT fk_tabela_pcp_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao),
    CONSTRAINT fk_tabela_pcp_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);
CREATE INDEX ix_tabela_pcp_linha ON vorta_pcp.tabela_pcp (id_linha_producao, origem);

-- Products planned in an order: quantity in kg, or in units for products measured in 'U';
-- tolerance in percent above it. situacao 'A' active, 'P' paused, 'C' concluded.
CREATE SEQUENCE vorta_pcp.sq_item_tabela_pcp;
CREATE TABLE vorta_pcp.item_tabela_pcp (
    id_item_tabela_pcp     numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_item_tabela_pcp'),
    id_tabela_pcp          numeric NOT NULL,
    sequencial_produto     numeric NOT NULL,
    quantidade_programada  numeric NOT NULL DEFAULT 0,
    tolerancia             numeric NOT NULL DEFAULT 0,
    situacao               varchar(1) NOT NULL DEFAULT 'A',
    CONSTRAINT pk_item_tabela_pcp PRIMARY KEY (id_item_tabela_pcp),
    CONSTRAINT fk_item_tabela_pcp_tabela FOREIGN KEY (id_tabela_pcp) REFERENCES vorta_pcp.tabela_pcp (id_tabela_pcp),
    CONSTRAINT fk_item_tabela_pcp_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto),
    CONSTRAINT ck_item_tabela_pcp_situacao CHECK (situacao IN ('A', 'P', 'C'))
);
CREATE INDEX ix_item_tabela_pcp_tabela ON vorta_pcp.item_tabela_pcp (id_tabela_pcp);

-- Production entered by hand against an order item; no label is made for that product then.
CREATE SEQUENCE vorta_pcp.sq_producao_manual;
CREATE TABLE vorta_pcp.producao_manual (
    id_producao_manual  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_producao_manual'),
    id_item_tabela_pcp  numeric NOT NULL,
    sequencial_produto  numeric NOT NULL,
    quantidade          numeric,
    peso                numeric(12,3),
    usuario             varchar(60) NOT NULL DEFAULT session_user,
    data                timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_producao_manual PRIMARY KEY (id_producao_manual),
    CONSTRAINT fk_producao_manual_item FOREIGN KEY (id_item_tabela_pcp) REFERENCES vorta_pcp.item_tabela_pcp (id_item_tabela_pcp),
    CONSTRAINT fk_producao_manual_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
);
CREATE INDEX ix_producao_manual_item ON vorta_pcp.producao_manual (id_item_tabela_pcp, sequencial_produto);

-- Raw material that entered an order item (pieces available for traced labels).
CREATE SEQUENCE vorta_pcp.sq_item_tabela_pcp_materia_prima;
CREATE TABLE vorta_pcp.item_tabela_pcp_materia_prima (
    id_item_tabela_pcp_materia_prima  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_item_tabela_pcp_materia_prima'),
    id_item_tabela_pcp                numeric NOT NULL,
    sequencial_produto                numeric NOT NULL,
    quantidade_pecas                  numeric NOT NULL DEFAULT 0,
    peso                              numeric(12,3) NOT NULL DEFAULT 0,
    CONSTRAINT pk_item_tabela_pcp_materia_prima PRIMARY KEY (id_item_tabela_pcp_materia_prima),
    CONSTRAINT fk_item_tabela_pcp_mp_item FOREIGN KEY (id_item_tabela_pcp) REFERENCES vorta_pcp.item_tabela_pcp (id_item_tabela_pcp),
    CONSTRAINT fk_item_tabela_pcp_mp_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
);
CREATE INDEX ix_item_tabela_pcp_mp_item ON vorta_pcp.item_tabela_pcp_materia_prima (id_item_tabela_pcp);

-- Yield parameters of a product (deboning labels need at least one).
CREATE SEQUENCE vorta_pcp.sq_parametro_rendimento;
CREATE TABLE vorta_pcp.parametro_rendimento (
    id_parametro_rendimento  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_parametro_rendimento'),
    sequencial_produto       numeric NOT NULL,
    percentual               numeric NOT NULL,
    CONSTRAINT pk_parametro_rendimento PRIMARY KEY (id_parametro_rendimento),
    CONSTRAINT fk_parametro_rendimento_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
);
CREATE INDEX ix_parametro_rendimento_produto ON vorta_pcp.parametro_rendimento (sequencial_produto);

-- Working periods of an order; situacao 'A' with no data_fim = running now.
CREATE SEQUENCE vorta_pcp.sq_historico_horas_tabela_pcp;
CREATE TABLE vorta_pcp.historico_horas_tabela_pcp (
    id_historico_horas_tabela_pcp  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_historico_horas_tabela_pcp'),
    id_tabela_pcp                  numeric NOT NULL,
    situacao                       varchar(1) NOT NULL,
    data_inicio                    timestamp(0) NOT NULL,
    data_fim                       timestamp(0),
    usuario                        varchar(60),
    CONSTRAINT pk_historico_horas_tabela_pcp PRIMARY KEY (id_historico_horas_tabela_pcp),
    CONSTRAINT fk_hist_horas_tabela_pcp FOREIGN KEY (id_tabela_pcp) REFERENCES vorta_pcp.tabela_pcp (id_tabela_pcp),
    CONSTRAINT ck_hist_horas_situacao CHECK (situacao IN ('A', 'P', 'C'))
);
CREATE INDEX ix_hist_horas_tabela_pcp ON vorta_pcp.historico_horas_tabela_pcp (id_tabela_pcp);

CREATE SEQUENCE vorta_pcp.sq_usuario_linha_producao;
CREATE TABLE vorta_pcp.usuario_linha_producao (
    id_usuario_linha_producao  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_usuario_linha_producao'),
    id_linha_producao          numeric NOT NULL,
    usuario                    varchar(60) NOT NULL,
    CONSTRAINT pk_usuario_linha_producao PRIMARY KEY (id_usuario_linha_producao),
    CONSTRAINT uk_usuario_linha_producao UNIQUE (id_linha_producao, usuario),
    CONSTRAINT fk_usuario_linha_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao)
        ON DELETE CASCADE
);

-- Station parameters: one row per company and station (estacao = terminal name).
CREATE SEQUENCE vorta_pcp.sq_parametro_balanca;
CREATE TABLE vorta_pcp.parametro_balanca (
    id_parametro_balanca              numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_parametro_balanca'),
    codigo_empresa                    numeric NOT NULL,
    estacao                           varchar(60) NOT NULL,
    balanca                           varchar(60),
    armazena_buffer                   numeric(1),
    bits_dados                        numeric,
    bits_parada                       numeric,
    bits_segundos                     numeric,
    caracter_estab                    varchar(5),
    caracter_zerada                   varchar(5),
    casas_decimais_arredonda_peso     numeric,
    controle_fluxo                    varchar(20),
    fim_string                        numeric,
    inicio_string                     numeric,
    intervalo_peso                    numeric,
    mascara_string_peso               varchar(60),
    numero_decimais                   numeric,
    paridade                          varchar(20),
    porta                             varchar(100),
    posicoes_estab                    numeric,
    posicoes_peso                     numeric,
    quantidade_verificacao_peso       numeric,
    sleep                             numeric,
    tamanho_string                    numeric,
    utiliza_estabilizacao_balanca     numeric,
    variacao_verificacao_peso         numeric,
    utiliza_estabilizacao_balancao    numeric,
    -- barcode reader
    porta_leitor                      varchar(100),
    tipo_leitor                       varchar(1),
    string_inicio_leitor              varchar(20),
    string_fim_leitor                 varchar(20),
    bits_segundos_leitor              numeric,
    bits_dados_leitor                 numeric,
    bits_parada_leitor                numeric,
    paridade_leitor                   varchar(20),
    controle_fluxo_leitor             varchar(20),
    enviar_feedback_leitor_serial     numeric,
    -- second barcode reader
    ativa_leitor_2                    numeric,
    porta_leitor_2                    varchar(100),
    tipo_leitor_2                     varchar(1),
    string_inicio_leitor_2            varchar(20),
    string_fim_leitor_2               varchar(20),
    bits_segundos_leitor_2            numeric,
    bits_dados_leitor_2               numeric,
    bits_parada_leitor_2              numeric,
    paridade_leitor_2                 varchar(20),
    controle_fluxo_leitor_2           varchar(20),
    env_feedback_leitor_serial_2      numeric,
    tamanho_string_leitor_2           numeric,
    -- pH meter
    utiliza_leitor_ph                 numeric,
    porta_leitor_ph                   varchar(100),
    tipo_leitor_ph                    varchar(1),
    bits_segundos_leitor_ph           numeric,
    bits_dados_leitor_ph              numeric,
    bits_parada_leitor_ph             numeric,
    paridade_leitor_ph                varchar(20),
    controle_fluxo_leitor_ph          varchar(20),
    string_inicio_leitor_ph           varchar(20),
    string_fim_leitor_ph              varchar(20),
    tamanho_medicao_ph                numeric,
    posicao_inicio_medicao_ph         numeric,
    numero_decimais_medicao_ph        numeric,
    tamanho_string_leitor_ph          numeric,
    -- carcass classification device
    equip_clas_utiliza                numeric,
    equip_clas_confirmacao_auto       numeric,
    equip_clas_carc_ini_str           varchar(20),
    equip_clas_carc_fim_str           varchar(20),
    equip_clas_porta                  varchar(100),
    equip_clas_bits_segundos          numeric,
    equip_clas_bits_dados             numeric,
    equip_clas_bits_parada            numeric,
    equip_clas_paridade               varchar(20),
    equip_clas_controle_fluxo         varchar(20),
    equip_clas_inicio_toucinho        numeric,
    equip_clas_tamanho_toucinho       numeric,
    equip_clas_inicio_lombo           numeric,
    equip_clas_tamanho_lombo          numeric,
    equip_clas_inicio_pcm             numeric,
    equip_clas_tamanho_pcm            numeric,
    -- station in general and label printers
    usa_spool_impressao_etiqueta      numeric,
    terminal_sem_porta_serial         numeric,
    utiliza_rfid                      numeric,
    trocar_prod_balanca_zerada        numeric,
    porta_impressora_1                varchar(100),
    porta_impressora_2                varchar(100),
    terminal_dif                      numeric,
    resolucao_impressora_zebra        varchar(1),
    CONSTRAINT pk_parametro_balanca PRIMARY KEY (id_parametro_balanca),
    CONSTRAINT uk_parametro_balanca_estacao UNIQUE (codigo_empresa, estacao),
    CONSTRAINT fk_parametro_balanca_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT ck_parametro_balanca_resolucao CHECK (resolucao_impressora_zebra IN ('1', '2', '3'))
);

-- The scales of a station; padrao = 1 marks its default scale.
CREATE SEQUENCE vorta_pcp.sq_parametro_balanca_item;
CREATE TABLE vorta_pcp.parametro_balanca_item (
    id_parametro_balanca_item         numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_parametro_balanca_item'),
    id_parametro_balanca              numeric NOT NULL,
    id_balanca                        numeric,
    padrao                            numeric(1),
    armazena_buffer                   numeric(1),
    bits_dados                        numeric,
    bits_parada                       numeric,
    bits_segundos                     numeric,
    caracter_estab                    varchar(5),
    caracter_zerada                   varchar(5),
    casas_decimais_arredonda_peso     numeric,
    controle_fluxo                    varchar(20),
    fim_string                        numeric,
    inicio_string                     numeric,
    intervalo_peso                    numeric,
    mascara_string_peso               varchar(60),
    numero_decimais                   numeric,
    paridade                          varchar(20),
    porta                             varchar(100),
    posicoes_estab                    numeric,
    posicoes_peso                     numeric,
    quantidade_verificacao_peso       numeric,
    sleep                             numeric,
    tamanho_string                    numeric,
    utiliza_estabilizacao_balanca     numeric,
    variacao_verificacao_peso         numeric,
    forma_envio_peso                  numeric,
    posicao_inicio_seq_pesagem        numeric,
    tamanho_seq_pesagem               numeric,
    comando_leitura_balanca           numeric,
    protocolo_captura_peso            numeric,
    comunicacao                       varchar(1),
    detectar_porta_serial             numeric(1),
    ip                                varchar(60),
    ip_porta                          numeric,
    tamanho_buffer                    numeric,
    CONSTRAINT pk_parametro_balanca_item PRIMARY KEY (id_parametro_balanca_item),
    CONSTRAINT fk_param_balanca_item_param FOREIGN KEY (id_parametro_balanca)
        REFERENCES vorta_pcp.parametro_balanca (id_parametro_balanca) ON DELETE CASCADE,
    CONSTRAINT fk_param_balanca_item_balanca FOREIGN KEY (id_balanca) REFERENCES vorta_pcp.balanca (id_balanca),
    CONSTRAINT ck_param_balanca_item_comunic CHECK (comunicacao IN ('S', 'I'))
);
CREATE INDEX ix_param_balanca_item_param ON vorta_pcp.parametro_balanca_item (id_parametro_balanca);

CREATE SEQUENCE vorta_pcp.sq_parametro_balanca_rfid;
CREATE TABLE vorta_pcp.parametro_balanca_rfid (
    id_parametro_balanca_rfid  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_parametro_balanca_rfid'),
    id_parametro_balanca       numeric NOT NULL,
    id_antena_rfid             numeric NOT NULL,
    padrao                     numeric(1),
    CONSTRAINT pk_parametro_balanca_rfid PRIMARY KEY (id_parametro_balanca_rfid),
    CONSTRAINT uk_parametro_balanca_rfid UNIQUE (id_parametro_balanca, id_antena_rfid),
    CONSTRAINT fk_param_balanca_rfid_param FOREIGN KEY (id_parametro_balanca)
        REFERENCES vorta_pcp.parametro_balanca (id_parametro_balanca) ON DELETE CASCADE,
    CONSTRAINT fk_param_balanca_rfid_antena FOREIGN KEY (id_antena_rfid) REFERENCES vorta_pcp.antena_rfid (id_antena_rfid)
);

-- Stock lots: one row per labelled box or quartered half.
CREATE SEQUENCE vorta_pcp.sq_lote_entrada;
CREATE SEQUENCE vorta_pcp.sq_numero_caixa;
CREATE TABLE vorta_pcp.lote_entrada (
    id_lote_entrada            numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_lote_entrada'),
    numero_caixa               varchar(30),
    codigo_empresa             numeric,
    data_producao              timestamp(0),
    sequencial_produto         numeric,
    peso                       numeric(12,3),
    tipo_movimento             numeric,
    especie_movimento          varchar(10),
    id_parametro_lote          numeric,
    data_validade              timestamp(0),
    quantidade                 numeric,
    tipo_embalagem             numeric,
    tara_total                 numeric(12,3),
    reimpressao                numeric(1) NOT NULL DEFAULT 0,
    producao                   numeric(1) NOT NULL DEFAULT 0,
    reprocessamento            numeric(1) NOT NULL DEFAULT 0,
    tara_embalagem             numeric(12,3),
    tara_caixa                 numeric(12,3),
    id_tabela_pcp              numeric,
    id_idioma                  numeric,
    id_item_tabela_pcp         numeric,
    data_impressa              timestamp(0),
    data_abate                 timestamp(0),
    id_lote_anterior           numeric,
    data_congelamento          timestamp(0),
    sexo                       varchar(1),
    codigo_sif                 varchar(20),
    id_local_producao          numeric,
    id_linha_producao          numeric,
    id_ordem_venda             numeric,
    id_pallet                  numeric,
    nome_terminal              varchar(60),
    peso_padrao_real           numeric(12,3),
    id_processo                numeric,
    agruparprocesso            varchar(10),
    utiliza_processo_producao  numeric(1),
    qtde_vara                  numeric,
    id_recipiente_industrial   numeric,
    tara_total_vara            numeric(12,3),
    peso_recipiente            numeric(12,3),
    id_recepcao_origem         numeric,
    id_rastreio_origem         numeric,
    id_item_recepcao_produto   numeric,
    id_item_lote_devolucao     numeric,
    id_gancheira               numeric,
    id_item_pedido_lote        numeric,
    cracha                     varchar(20),
    id_carcaca_pesagem         numeric,
    expedido                   numeric(1) NOT NULL DEFAULT 0,
    cancelado                  numeric(1) NOT NULL DEFAULT 0,
    segunda_via                numeric(1) NOT NULL DEFAULT 0,
    usuario_criacao            varchar(60) NOT NULL DEFAULT session_user,
    data_criacao               timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_cancelamento       varchar(60),
    data_cancelamento          timestamp(0),
    CONSTRAINT pk_lote_entrada PRIMARY KEY (id_lote_entrada),
    CONSTRAINT fk_lote_entrada_parametro_lote FOREIGN KEY (id_parametro_lote)
        REFERENCES vorta_pcp.parametro_lote (id_parametro_lote),
    CONSTRAINT fk_lote_entrada_tabela_pcp FOREIGN KEY (id_tabela_pcp) REFERENCES vorta_pcp.tabela_pcp (id_tabela_pcp),
    CONSTRAINT fk_lote_entrada_item_tabela_pcp FOREIGN KEY (id_item_tabela_pcp)
        REFERENCES vorta_pcp.item_tabela_pcp (id_item_tabela_pcp),
    CONSTRAINT fk_lote_entrada_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto),
    CONSTRAINT fk_lote_entrada_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao),
    CONSTRAINT ck_lote_entrada_flags CHECK (expedido IN (0, 1) AND cancelado IN (0, 1) AND segunda_via IN (0, 1))
);
CREATE INDEX ix_lote_entrada_numero_caixa ON vorta_pcp.lote_entrada (numero_caixa);
CREATE INDEX ix_lote_entrada_rastreio ON vorta_pcp.lote_entrada (id_rastreio_origem);
CREATE INDEX ix_lote_entrada_item_tabela_pcp ON vorta_pcp.lote_entrada (id_item_tabela_pcp) WHERE cancelado = 0;

-- Lots undone because their label could not be printed (pkg_lote_entrada variables).
CREATE TABLE vorta_pcp.lote_entrada_nao_impresso (
    id_lote_entrada   numeric NOT NULL,
    numero_caixa      varchar(30),
    peso              numeric(12,3),
    motivo            varchar(4000),
    usuario           varchar(60) NOT NULL DEFAULT session_user,
    data              timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_lote_entrada_nao_impresso PRIMARY KEY (id_lote_entrada)
);

-- Shelves of a company: tipo 'P' holds boxes of one product, 'A' is a loose shelf for any
-- product. Each has posicoes numbered from 1; a box (lot) sits in at most one position.
CREATE SEQUENCE vorta_pcp.sq_prateleira;
CREATE TABLE vorta_pcp.prateleira (
    id_prateleira       numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_prateleira'),
    codigo_empresa      numeric NOT NULL,
    corredor            numeric NOT NULL,
    numero              numeric NOT NULL,
    tipo                varchar(1) NOT NULL,
    sequencial_produto  numeric,
    posicoes            numeric NOT NULL,
    CONSTRAINT pk_prateleira PRIMARY KEY (id_prateleira),
    CONSTRAINT uk_prateleira_endereco UNIQUE (codigo_empresa, corredor, numero),
    CONSTRAINT fk_prateleira_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_prateleira_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto),
    CONSTRAINT ck_prateleira_tipo CHECK (tipo IN ('P', 'A')),
    CONSTRAINT ck_prateleira_produto CHECK ((tipo = 'P' AND sequencial_produto IS NOT NULL)
                                            OR (tipo = 'A' AND sequencial_produto IS NULL)),
    CONSTRAINT ck_prateleira_posicoes CHECK (posicoes > 0 AND posicoes = trunc(posicoes))
);

CREATE TABLE vorta_pcp.prateleira_lote (
    id_prateleira    numeric NOT NULL,
    posicao          numeric NOT NULL,
    id_lote_entrada  numeric NOT NULL,
    data             timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario          varchar(60) NOT NULL DEFAULT session_user,
    CONSTRAINT pk_prateleira_lote PRIMARY KEY (id_prateleira, posicao),
    CONSTRAINT uk_prateleira_lote_lote UNIQUE (id_lote_entrada),
    CONSTRAINT fk_prateleira_lote_prateleira FOREIGN KEY (id_prateleira) REFERENCES vorta_pcp.prateleira (id_prateleira),
    CONSTRAINT fk_prateleira_lote_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE CASCADE,
    CONSTRAINT ck_prateleira_lote_posicao CHECK (posicao >= 1 AND posicao = trunc(posicao))
);

-- Internal labels (barcodes printed for use inside the plant), linked to the box they went into.
CREATE SEQUENCE vorta_pcp.sq_etiqueta_interna;
CREATE TABLE vorta_pcp.etiqueta_interna (
    id_etiqueta_interna  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_etiqueta_interna'),
    codigo_empresa       numeric NOT NULL,
    codigo_barra         varchar(60),
    id_lote_entrada      numeric,
    data                 timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_etiqueta_interna PRIMARY KEY (id_etiqueta_interna),
    CONSTRAINT fk_etiqueta_interna_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_etiqueta_interna_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE SET NULL
);
CREATE INDEX ix_etiqueta_interna_lote ON vorta_pcp.etiqueta_interna (id_lote_entrada);

-- Stock movements of a lot ('E' in, 'S' out).
CREATE SEQUENCE vorta_pcp.sq_conta_corrente_lote;
CREATE TABLE vorta_pcp.conta_corrente_lote (
    id_conta_corrente_lote  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_conta_corrente_lote'),
    id_lote_entrada         numeric NOT NULL,
    data_movimento          timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    tipo                    varchar(1) NOT NULL,
    tipo_movimento          numeric,
    especie_movimento       varchar(10),
    quantidade              numeric NOT NULL DEFAULT 0,
    peso                    numeric(12,3) NOT NULL DEFAULT 0,
    usuario                 varchar(60) NOT NULL DEFAULT session_user,
    historico               varchar(200),
    CONSTRAINT pk_conta_corrente_lote PRIMARY KEY (id_conta_corrente_lote),
    CONSTRAINT fk_conta_corrente_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE CASCADE,
    CONSTRAINT ck_conta_corrente_tipo CHECK (tipo IN ('E', 'S'))
);
CREATE INDEX ix_conta_corrente_lote ON vorta_pcp.conta_corrente_lote (id_lote_entrada);

-- Pieces of each slaughter lot inside a box (foreign key to the slaughter lot below, in vorta_pec).
CREATE SEQUENCE vorta_pcp.sq_lote_entrada_lote_abate;
CREATE TABLE vorta_pcp.lote_entrada_lote_abate (
    id_lote_entrada_lote_abate  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_lote_entrada_lote_abate'),
    id_lote_entrada             numeric NOT NULL,
    id_lote_abate               numeric NOT NULL,
    quantidade_peca             numeric NOT NULL DEFAULT 0,
    CONSTRAINT pk_lote_entrada_lote_abate PRIMARY KEY (id_lote_entrada_lote_abate),
    CONSTRAINT uk_lote_entrada_lote_abate UNIQUE (id_lote_entrada, id_lote_abate),
    CONSTRAINT fk_lote_entrada_lote_abate_le FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE CASCADE
);

-- Automatic production entries recorded with a lot (pre-label data).
CREATE SEQUENCE vorta_pcp.sq_producao_automatica;
CREATE TABLE vorta_pcp.producao_automatica (
    id_producao_automatica  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_producao_automatica'),
    id_lote_entrada         numeric NOT NULL,
    id_pre_etiqueta         numeric,
    quantidade_pecas        numeric,
    leitura                 varchar(4000),
    usuario                 varchar(60) NOT NULL DEFAULT session_user,
    data                    timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_producao_automatica PRIMARY KEY (id_producao_automatica),
    CONSTRAINT fk_producao_automatica_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE CASCADE
);

-- Traced items of a product reception.
CREATE SEQUENCE vorta_pcp.sq_recepcao_item_rastreado;
CREATE TABLE vorta_pcp.recepcao_item_rastreado (
    id_recepcao_item_rastreado  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_recepcao_item_rastreado'),
    id_recepcao_produto         numeric NOT NULL,
    sequencial_produto          numeric NOT NULL,
    ignorar_recepcao            numeric(1),
    sif                         varchar(20),
    tipo                        varchar(20),
    documento                   varchar(60),
    data_producao               timestamp(0),
    data_validade               timestamp(0),
    lote                        varchar(30),
    CONSTRAINT pk_recepcao_item_rastreado PRIMARY KEY (id_recepcao_item_rastreado),
    CONSTRAINT fk_recepcao_item_recepcao FOREIGN KEY (id_recepcao_produto)
        REFERENCES vorta_ven.recepcao_produto (id_recepcao_produto),
    CONSTRAINT fk_recepcao_item_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
);

-- Second copies of box labels and their reasons.
CREATE SEQUENCE vorta_pcp.sq_motivo_segunda_via;
CREATE TABLE vorta_pcp.motivo_segunda_via (
    id_motivo_segunda_via  numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_motivo_segunda_via'),
    descricao              varchar(100) NOT NULL,
    ativo                  numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_motivo_segunda_via PRIMARY KEY (id_motivo_segunda_via)
);

CREATE SEQUENCE vorta_pcp.sq_segunda_via;
CREATE TABLE vorta_pcp.segunda_via (
    id_segunda_via         numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_segunda_via'),
    id_lote_entrada        numeric,
    id_motivo_segunda_via  numeric,
    estacao                varchar(60),
    usuario                varchar(60) NOT NULL DEFAULT session_user,
    data                   timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_segunda_via PRIMARY KEY (id_segunda_via),
    CONSTRAINT fk_segunda_via_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
        ON DELETE CASCADE,
    CONSTRAINT fk_segunda_via_motivo FOREIGN KEY (id_motivo_segunda_via)
        REFERENCES vorta_pcp.motivo_segunda_via (id_motivo_segunda_via)
);

-- Quartering of chilled halves. Origem 'H' = weighed in a chamber-opening (pH) session;
-- other origins belong to shipping ('E'), product reception ('R') and the hook scale ('G').
-- Foreign keys to the slaughter record and session item are added with vorta_pec.
CREATE SEQUENCE vorta_pcp.sq_quarteio;
CREATE TABLE vorta_pcp.quarteio (
    id_quarteio                   numeric NOT NULL DEFAULT nextval('vorta_pcp.sq_quarteio'),
    id_registro_abate             numeric NOT NULL,
    banda                         numeric(1) NOT NULL,
    id_lote_entrada               numeric,
    -- the lot of a reversed weighing, kept apart so the half no longer points at a live lot
    id_lote_entrada_estorno       numeric,
    id_hist_abertura_camara_item  numeric,
    id_tabela_pcp                 numeric,
    origem                        varchar(1) NOT NULL,
    tipo_pesagem                  varchar(1),
    peso_bruto                    numeric(12,3),
    peso_liquido                  numeric(12,3),
    tara                          numeric(12,3),
    usuario_criacao               varchar(60) NOT NULL DEFAULT session_user,
    data_criacao                  timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    usuario_estorno               varchar(60),
    data_estorno                  timestamp(0),
    CONSTRAINT pk_quarteio PRIMARY KEY (id_quarteio),
    CONSTRAINT fk_quarteio_lote_entrada FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada),
    CONSTRAINT fk_quarteio_lote_estorno FOREIGN KEY (id_lote_entrada_estorno) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada),
    CONSTRAINT fk_quarteio_tabela_pcp FOREIGN KEY (id_tabela_pcp) REFERENCES vorta_pcp.tabela_pcp (id_tabela_pcp),
    CONSTRAINT ck_quarteio_banda CHECK (banda IN (1, 2)),
    CONSTRAINT ck_quarteio_origem CHECK (origem IN ('H', 'E', 'R', 'G')),
    CONSTRAINT ck_quarteio_tipo_pesagem CHECK (tipo_pesagem IN ('B', 'M'))
);
-- A half carries at most one weighing that has not been reversed.
CREATE UNIQUE INDEX uk_quarteio_banda_ativa ON vorta_pcp.quarteio (id_registro_abate, banda)
    WHERE data_estorno IS NULL;
CREATE INDEX ix_quarteio_item ON vorta_pcp.quarteio (id_hist_abertura_camara_item);
CREATE INDEX ix_quarteio_usuario ON vorta_pcp.quarteio (usuario_criacao, origem) WHERE data_estorno IS NULL;
CREATE INDEX ix_quarteio_lote ON vorta_pcp.quarteio (id_lote_entrada);
