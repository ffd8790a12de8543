-- Schema vorta_pec: cattle purchase, slaughter, carcass classification and the pH
-- sessions of chamber openings.

CREATE SEQUENCE vorta_pec.sq_grupo_especie;
CREATE TABLE vorta_pec.grupo_especie (
    id_grupo_especie  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_grupo_especie'),
    descricao         varchar(100) NOT NULL,
    CONSTRAINT pk_grupo_especie PRIMARY KEY (id_grupo_especie)
);

CREATE SEQUENCE vorta_pec.sq_especie_gado;
CREATE TABLE vorta_pec.especie_gado (
    id_especie_gado     numeric NOT NULL DEFAULT nextval('vorta_pec.sq_especie_gado'),
    descricao           varchar(100) NOT NULL,
    sigla               varchar(10),
    id_grupo_especie    numeric,
    sequencial_produto  numeric,
    CONSTRAINT pk_especie_gado PRIMARY KEY (id_especie_gado),
    CONSTRAINT fk_especie_gado_grupo FOREIGN KEY (id_grupo_especie) REFERENCES vorta_pec.grupo_especie (id_grupo_especie),
    CONSTRAINT fk_especie_gado_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
);

-- Hanging tare (hook and hanger) of a species group in a company.
CREATE SEQUENCE vorta_pec.sq_tara_grupo_especie;
CREATE TABLE vorta_pec.tara_grupo_especie (
    id_tara_grupo_especie  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_tara_grupo_especie'),
    id_grupo_especie       numeric NOT NULL,
    codigo_empresa         numeric NOT NULL,
    tara                   numeric(12,3) NOT NULL,
    CONSTRAINT pk_tara_grupo_especie PRIMARY KEY (id_tara_grupo_especie),
    CONSTRAINT uk_tara_grupo_especie UNIQUE (id_grupo_especie, codigo_empresa),
    CONSTRAINT fk_tara_grupo_especie_grupo FOREIGN KEY (id_grupo_especie) REFERENCES vorta_pec.grupo_especie (id_grupo_especie),
    CONSTRAINT fk_tara_grupo_especie_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT ck_tara_grupo_especie_tara CHECK (tara >= 0)
);

-- Slaughter destinations (markets). desclassifica_ph = 1: a half of this destination is
-- downgraded ("NE") when its pH leaves the range; limite_ph, when set, is the
-- destination's own upper pH limit in place of the company's ph_maximo.
CREATE SEQUENCE vorta_pec.sq_destino_abate;
CREATE TABLE vorta_pec.destino_abate (
    id_destino_abate  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_destino_abate'),
    sigla             varchar(10) NOT NULL,
    descricao         varchar(100) NOT NULL,
    desclassifica_ph  numeric(1) NOT NULL DEFAULT 0,
    limite_ph         numeric(4,2),
    ativo             numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_destino_abate PRIMARY KEY (id_destino_abate),
    CONSTRAINT uk_destino_abate_sigla UNIQUE (sigla),
    CONSTRAINT ck_destino_abate_desclassifica CHECK (desclassifica_ph IN (0, 1))
);

CREATE SEQUENCE vorta_pec.sq_motivo_desclassificacao;
CREATE TABLE vorta_pec.motivo_desclassificacao (
    id_motivo_desclassificacao  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_motivo_desclassificacao'),
    sigla                       varchar(10) NOT NULL,
    descricao                   varchar(100) NOT NULL,
    resultado_classificacao     varchar(2) NOT NULL DEFAULT 'NE',
    ativo                       numeric(1),
    visib_camara                numeric(1) NOT NULL DEFAULT 0,
    visib_ph                    numeric(1) NOT NULL DEFAULT 0,
    CONSTRAINT pk_motivo_desclassificacao PRIMARY KEY (id_motivo_desclassificacao),
    CONSTRAINT uk_motivo_desclassificacao_sigla UNIQUE (sigla),
    CONSTRAINT ck_motivo_desclass_resultado CHECK (resultado_classificacao IN ('EX', 'NR', 'NE'))
);

-- D.I.A.: the animal identification document a lot of cattle arrives with.
CREATE SEQUENCE vorta_pec.sq_dia;
CREATE TABLE vorta_pec.dia (
    id_dia          numeric NOT NULL DEFAULT nextval('vorta_pec.sq_dia'),
    codigo_empresa  numeric NOT NULL,
    numero_dia      varchar(20) NOT NULL,
    data_emissao    timestamp(0),
    quantidade      numeric,
    CONSTRAINT pk_dia PRIMARY KEY (id_dia),
    CONSTRAINT fk_dia_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);

CREATE SEQUENCE vorta_pec.sq_ordem_compra_gado;
CREATE TABLE vorta_pec.ordem_compra_gado (
    id_ordem_compra_gado   numeric NOT NULL DEFAULT nextval('vorta_pec.sq_ordem_compra_gado'),
    codigo_empresa         numeric NOT NULL,
    id_linha_producao      numeric NOT NULL,
    id_entidade_fornecedor numeric,
    data_compra            timestamp(0),
    data_abate             timestamp(0),
    quantidade             numeric,
    CONSTRAINT pk_ordem_compra_gado PRIMARY KEY (id_ordem_compra_gado),
    CONSTRAINT fk_ordem_compra_gado_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_ordem_compra_gado_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao),
    CONSTRAINT fk_ordem_compra_gado_fornec FOREIGN KEY (id_entidade_fornecedor) REFERENCES vorta_ven.entidade (id_entidade)
);
CREATE INDEX ix_ordem_compra_gado_linha ON vorta_pec.ordem_compra_gado (id_linha_producao);

-- Slaughter lots: sequencia is the lot's number within its slaughter day.
CREATE SEQUENCE vorta_pec.sq_lote_abate;
CREATE TABLE vorta_pec.lote_abate (
    id_lote_abate         numeric NOT NULL DEFAULT nextval('vorta_pec.sq_lote_abate'),
    id_ordem_compra_gado  numeric NOT NULL,
    codigo_empresa        numeric NOT NULL,
    data_abate            timestamp(0) NOT NULL,
    sequencia             numeric NOT NULL,
    id_dia                numeric,
    quantidade            numeric,
    CONSTRAINT pk_lote_abate PRIMARY KEY (id_lote_abate),
    CONSTRAINT uk_lote_abate_sequencia UNIQUE (codigo_empresa, data_abate, sequencia),
    CONSTRAINT fk_lote_abate_ordem FOREIGN KEY (id_ordem_compra_gado)
        REFERENCES vorta_pec.ordem_compra_gado (id_ordem_compra_gado),
    CONSTRAINT fk_lote_abate_dia FOREIGN KEY (id_dia) REFERENCES vorta_pec.dia (id_dia)
);
CREATE INDEX ix_lote_abate_ordem ON vorta_pec.lote_abate (id_ordem_compra_gado);

ALTER TABLE vorta_pcp.lote_entrada_lote_abate
    ADD CONSTRAINT fk_lote_entrada_lote_abate_la FOREIGN KEY (id_lote_abate) REFERENCES vorta_pec.lote_abate (id_lote_abate);

-- Hot weighing of a carcass at slaughter: peso1 = half A, peso2 = half B.
CREATE SEQUENCE vorta_pec.sq_carcaca_pesagem;
CREATE TABLE vorta_pec.carcaca_pesagem (
    id_carcaca_pesagem  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_carcaca_pesagem'),
    codigo_empresa      numeric NOT NULL,
    data_pesagem        timestamp(0) NOT NULL,
    peso1               numeric(12,3),
    peso2               numeric(12,3),
    usuario             varchar(60),
    estacao             varchar(60),
    CONSTRAINT pk_carcaca_pesagem PRIMARY KEY (id_carcaca_pesagem),
    CONSTRAINT ck_carcaca_pesagem_pesos CHECK (coalesce(peso1, 0) >= 0 AND coalesce(peso2, 0) >= 0)
);

-- One slaughtered animal (carcass). Band A (1) and band B (2) are its halves; each half
-- has its own storage address and final origin (the B columns, when null, follow A).
CREATE SEQUENCE vorta_pec.sq_registro_abate;
CREATE TABLE vorta_pec.registro_abate (
    id_registro_abate           numeric NOT NULL DEFAULT nextval('vorta_pec.sq_registro_abate'),
    codigo_empresa              numeric NOT NULL,
    id_lote_abate               numeric NOT NULL,
    id_dia                      numeric,
    id_especie                  numeric NOT NULL,
    data_abate                  timestamp(0) NOT NULL,
    sequencia_abate             numeric NOT NULL,
    cracha                      varchar(20),
    sexo                        varchar(1),
    id_carcaca_pesagem          numeric,
    resultado_classificacao     varchar(2),
    id_destino_abate            numeric,
    procedencia_final           numeric,
    procedencia_final_b         numeric,
    id_endereco_almoxarifado    numeric,
    id_endereco_almoxarifado_b  numeric,
    imprimiu                    numeric(1),
    segunda_via                 numeric(1),
    usuario_segunda_via         varchar(60),
    CONSTRAINT pk_registro_abate PRIMARY KEY (id_registro_abate),
    CONSTRAINT uk_registro_abate_sequencia UNIQUE (codigo_empresa, data_abate, sequencia_abate),
    CONSTRAINT fk_registro_abate_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_registro_abate_lote FOREIGN KEY (id_lote_abate) REFERENCES vorta_pec.lote_abate (id_lote_abate),
    CONSTRAINT fk_registro_abate_dia FOREIGN KEY (id_dia) REFERENCES vorta_pec.dia (id_dia),
    CONSTRAINT fk_registro_abate_especie FOREIGN KEY (id_especie) REFERENCES vorta_pec.especie_gado (id_especie_gado),
    CONSTRAINT fk_registro_abate_pesagem FOREIGN KEY (id_carcaca_pesagem) REFERENCES vorta_pec.carcaca_pesagem (id_carcaca_pesagem),
    CONSTRAINT fk_registro_abate_destino FOREIGN KEY (id_destino_abate) REFERENCES vorta_pec.destino_abate (id_destino_abate),
    CONSTRAINT fk_registro_abate_proc_final FOREIGN KEY (procedencia_final) REFERENCES vorta_pec.destino_abate (id_destino_abate),
    CONSTRAINT fk_registro_abate_proc_final_b FOREIGN KEY (procedencia_final_b) REFERENCES vorta_pec.destino_abate (id_destino_abate),
    CONSTRAINT fk_registro_abate_endereco FOREIGN KEY (id_endereco_almoxarifado)
        REFERENCES vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado),
    CONSTRAINT fk_registro_abate_endereco_b FOREIGN KEY (id_endereco_almoxarifado_b)
        REFERENCES vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado),
    CONSTRAINT ck_registro_abate_resultado CHECK (resultado_classificacao IN ('EX', 'NR', 'NE')),
    CONSTRAINT ck_registro_abate_sexo CHECK (sexo IN ('M', 'F'))
);
CREATE INDEX ix_registro_abate_lote ON vorta_pec.registro_abate (id_lote_abate);
CREATE INDEX ix_registro_abate_data ON vorta_pec.registro_abate (data_abate);
CREATE INDEX ix_registro_abate_endereco ON vorta_pec.registro_abate (id_endereco_almoxarifado);
CREATE INDEX ix_registro_abate_endereco_b ON vorta_pec.registro_abate (id_endereco_almoxarifado_b);
CREATE INDEX ix_registro_abate_cracha ON vorta_pec.registro_abate (substr(cracha, 1, 4), data_abate);

-- Check weighings of a carcass; a carcass with one may no longer change its check flag.
CREATE SEQUENCE vorta_pec.sq_carcaca_pesagem_conferencia;
CREATE TABLE vorta_pec.carcaca_pesagem_conferencia (
    id_carcaca_pesagem_conferencia  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_carcaca_pesagem_conferencia'),
    id_registro_abate               numeric NOT NULL,
    banda                           numeric(1),
    peso                            numeric(12,3),
    usuario                         varchar(60) NOT NULL DEFAULT session_user,
    data                            timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_carcaca_pesagem_conferencia PRIMARY KEY (id_carcaca_pesagem_conferencia),
    CONSTRAINT fk_carcaca_pesagem_conf_reg FOREIGN KEY (id_registro_abate) REFERENCES vorta_pec.registro_abate (id_registro_abate)
);
CREATE INDEX ix_carcaca_pesagem_conf_reg ON vorta_pec.carcaca_pesagem_conferencia (id_registro_abate);

-- Sanitary slaughter (animals slaughtered apart under veterinary order).
CREATE SEQUENCE vorta_pec.sq_abate_sanitario;
CREATE TABLE vorta_pec.abate_sanitario (
    id_abate_sanitario        numeric NOT NULL DEFAULT nextval('vorta_pec.sq_abate_sanitario'),
    codigo_empresa            numeric NOT NULL,
    id_linha_producao         numeric NOT NULL,
    data_abate                timestamp(0) NOT NULL,
    sequencia                 numeric NOT NULL,
    id_especie                numeric,
    id_endereco_almoxarifado  numeric,
    peso                      numeric(12,3),
    motivo                    varchar(200),
    CONSTRAINT pk_abate_sanitario PRIMARY KEY (id_abate_sanitario),
    CONSTRAINT fk_abate_sanitario_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_abate_sanitario_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao),
    CONSTRAINT fk_abate_sanitario_especie FOREIGN KEY (id_especie) REFERENCES vorta_pec.especie_gado (id_especie_gado),
    CONSTRAINT fk_abate_sanitario_endereco FOREIGN KEY (id_endereco_almoxarifado)
        REFERENCES vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado)
);
CREATE INDEX ix_abate_sanitario_linha_data ON vorta_pec.abate_sanitario (id_linha_producao, data_abate);

-- pH session: one chamber opening of a slaughter line and date.
CREATE SEQUENCE vorta_pec.sq_historico_abertura_camara;
CREATE TABLE vorta_pec.historico_abertura_camara (
    id_historico_abertura_camara  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_historico_abertura_camara'),
    id_linha_producao             numeric NOT NULL,
    id_camara                     numeric NOT NULL,
    id_entidade_funcionario       numeric,
    data_abate                    timestamp(0) NOT NULL,
    data_fechamento_camara        timestamp(0),
    data_abertura_camara          timestamp(0),
    sequencia_fechamento          numeric,
    sequencia_abertura            numeric,
    maturacao                     numeric(1) NOT NULL DEFAULT 0,
    data_inicio_coleta            timestamp(0),
    data_fim_coleta               timestamp(0),
    data_liberacao                timestamp(0),
    usuario_liberacao             varchar(60),
    liberada                      numeric(1) NOT NULL DEFAULT 0,
    usuario_criacao               varchar(60) NOT NULL DEFAULT session_user,
    data_criacao                  timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_historico_abertura_camara PRIMARY KEY (id_historico_abertura_camara),
    CONSTRAINT uk_historico_abertura_camara UNIQUE (id_linha_producao, data_abate, id_camara),
    CONSTRAINT fk_hist_abertura_linha FOREIGN KEY (id_linha_producao) REFERENCES vorta_pcp.linha_producao (id_linha_producao),
    CONSTRAINT fk_hist_abertura_camara FOREIGN KEY (id_camara) REFERENCES vorta_mat.camara (id_camara),
    CONSTRAINT fk_hist_abertura_funcionario FOREIGN KEY (id_entidade_funcionario) REFERENCES vorta_ven.entidade (id_entidade),
    CONSTRAINT ck_hist_abertura_flags CHECK (maturacao IN (0, 1) AND liberada IN (0, 1)),
    CONSTRAINT ck_hist_abertura_coleta CHECK (data_fim_coleta IS NULL OR data_inicio_coleta IS NULL
                                              OR data_fim_coleta >= data_inicio_coleta)
);

-- One row per carcass half of a session.
CREATE SEQUENCE vorta_pec.sq_hist_abertura_camara_item;
CREATE TABLE vorta_pec.historico_abertura_camara_item (
    id_hist_abertura_camara_item  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_hist_abertura_camara_item'),
    id_historico_abertura_camara  numeric NOT NULL,
    id_registro_abate             numeric NOT NULL,
    banda                         numeric(1) NOT NULL,
    id_destino_abate              numeric,
    valor_ph                      numeric(4,2),
    resultado_classificacao       varchar(2),
    desclassificado_ph            numeric(1) NOT NULL DEFAULT 0,
    peso_bruto                    numeric(12,3),
    peso_liquido                  numeric(12,3),
    tara                          numeric(12,3),
    id_tabela_pcp_tendal          numeric,
    usuario_pesagem               varchar(60),
    tipo_pesagem                  varchar(1),
    data_pesagem                  timestamp(0),
    quebra_manual                 numeric(5,2),
    usuario_baixa                 varchar(60),
    data_baixa                    timestamp(0),
    justificativa                 text,
    nome_terminal                 varchar(60),
    conferir_pesagem              numeric(1),
    CONSTRAINT pk_hist_abertura_camara_item PRIMARY KEY (id_hist_abertura_camara_item),
    CONSTRAINT uk_hist_abertura_camara_item UNIQUE (id_historico_abertura_camara, id_registro_abate, banda),
    CONSTRAINT fk_hist_item_historico FOREIGN KEY (id_historico_abertura_camara)
        REFERENCES vorta_pec.historico_abertura_camara (id_historico_abertura_camara),
    CONSTRAINT fk_hist_item_registro FOREIGN KEY (id_registro_abate) REFERENCES vorta_pec.registro_abate (id_registro_abate),
    CONSTRAINT fk_hist_item_destino FOREIGN KEY (id_destino_abate) REFERENCES vorta_pec.destino_abate (id_destino_abate),
    CONSTRAINT fk_hist_item_tabela_pcp FOREIGN KEY (id_tabela_pcp_tendal) REFERENCES vorta_pcp.tabela_pcp (id_tabela_pcp),
    CONSTRAINT ck_hist_item_banda CHECK (banda IN (1, 2)),
    CONSTRAINT ck_hist_item_resultado CHECK (resultado_classificacao IN ('EX', 'NR', 'NE')),
    CONSTRAINT ck_hist_item_ph CHECK (valor_ph >= 0 AND valor_ph <= 14),
    CONSTRAINT ck_hist_item_tipo_pesagem CHECK (tipo_pesagem IN ('B', 'M')),
    CONSTRAINT ck_hist_item_quebra CHECK (quebra_manual >= 0 AND quebra_manual <= 90),
    CONSTRAINT ck_hist_item_pesos CHECK (coalesce(peso_liquido, 0) >= 0 AND coalesce(tara, 0) >= 0),
    CONSTRAINT ck_hist_item_flags CHECK (desclassificado_ph IN (0, 1) AND coalesce(conferir_pesagem, 0) IN (0, 1))
);
CREATE INDEX ix_hist_item_registro ON vorta_pec.historico_abertura_camara_item (id_registro_abate, banda);

ALTER TABLE vorta_pcp.quarteio
    ADD CONSTRAINT fk_quarteio_registro_abate FOREIGN KEY (id_registro_abate)
        REFERENCES vorta_pec.registro_abate (id_registro_abate),
    ADD CONSTRAINT fk_quarteio_hist_item FOREIGN KEY (id_hist_abertura_camara_item)
        REFERENCES vorta_pec.historico_abertura_camara_item (id_hist_abertura_camara_item);

-- Anomalies (defects) of a carcass or half; banda 'A', 'B' or 'AB' (whole carcass).
CREATE SEQUENCE vorta_pec.sq_historico_anomalia;
CREATE TABLE vorta_pec.historico_anomalia (
    id_historico_anomalia    numeric NOT NULL DEFAULT nextval('vorta_pec.sq_historico_anomalia'),
    id_registro_abate        numeric NOT NULL,
    motivo_desclassificacao  varchar(10) NOT NULL,
    resultado_classificacao  varchar(2) NOT NULL,
    ponto_controle           varchar(3) NOT NULL,
    banda                    varchar(2) NOT NULL,
    manual                   numeric(1) NOT NULL DEFAULT 0,
    usuario                  varchar(60) NOT NULL DEFAULT session_user,
    data                     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_historico_anomalia PRIMARY KEY (id_historico_anomalia),
    CONSTRAINT uk_historico_anomalia UNIQUE (id_registro_abate, banda, motivo_desclassificacao, ponto_controle),
    CONSTRAINT fk_historico_anomalia_registro FOREIGN KEY (id_registro_abate)
        REFERENCES vorta_pec.registro_abate (id_registro_abate),
    CONSTRAINT fk_historico_anomalia_motivo FOREIGN KEY (motivo_desclassificacao)
        REFERENCES vorta_pec.motivo_desclassificacao (sigla),
    CONSTRAINT ck_historico_anomalia_banda CHECK (banda IN ('A', 'B', 'AB')),
    CONSTRAINT ck_historico_anomalia_resultado CHECK (resultado_classificacao IN ('EX', 'NR', 'NE')),
    CONSTRAINT ck_historico_anomalia_ponto CHECK (ponto_controle IN ('CUR', 'CAL', 'CRO', 'DIF', 'FIN', 'PH', 'CAM'))
);
CREATE INDEX ix_historico_anomalia_registro ON vorta_pec.historico_anomalia (id_registro_abate);

-- Boxes read by the deboning room; a lot read there can no longer be reversed.
CREATE SEQUENCE vorta_pec.sq_pesagem_desossa;
CREATE TABLE vorta_pec.pesagem_desossa (
    id_pesagem_desossa  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_pesagem_desossa'),
    id_lote_entrada     numeric NOT NULL,
    peso                numeric(12,3),
    usuario             varchar(60) NOT NULL DEFAULT session_user,
    data                timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_pesagem_desossa PRIMARY KEY (id_pesagem_desossa),
    CONSTRAINT fk_pesagem_desossa_lote FOREIGN KEY (id_lote_entrada) REFERENCES vorta_pcp.lote_entrada (id_lote_entrada)
);
CREATE INDEX ix_pesagem_desossa_lote ON vorta_pec.pesagem_desossa (id_lote_entrada);

-- Cattle purchase and slaughter parameters of a company.
CREATE TABLE vorta_pec.parametros (
    codigo_empresa                  numeric NOT NULL,
    utiliza_liberacao_camara        numeric(1) NOT NULL DEFAULT 0,
    exibir_media_pesagem_carcaca    numeric(1) NOT NULL DEFAULT 0,
    tara_pesagem_carcaca            numeric(12,3) NOT NULL DEFAULT 0,
    codigo_almoxarifado_padrao      numeric,
    codigo_tipo_movimentacao        numeric,
    utiliza_end_class_final         numeric(1) NOT NULL DEFAULT 0,
    grava_dados_porta               numeric(1) NOT NULL DEFAULT 0,
    imprime_romaneio_final          numeric(1) NOT NULL DEFAULT 0,
    aguarda_estabilizacao           numeric(1) NOT NULL DEFAULT 1,
    etq_abate_sem_rastreabilidade   numeric(1) NOT NULL DEFAULT 0,
    porta_impressao_etq_abate       varchar(100),
    id_layout_etq_abate             numeric,
    quando_imp_etq_carcaca_abate    varchar(1),
    perc_desconto_acerto_preco      numeric(5,2),
    utiliza_desconto_default_preco  numeric(1) NOT NULL DEFAULT 0,
    quantidade_etiquetas            numeric,
    layout_etiqueta_classificacao   numeric,
    utiliza_desclassificacao_banda  numeric(1) NOT NULL DEFAULT 0,
    local_imp_etq_rastreabilidade   numeric(1) NOT NULL DEFAULT 0,
    digita_ph_coletor               numeric(1) NOT NULL DEFAULT 0,
    observacao_checagem_ph          varchar(2000),
    CONSTRAINT pk_pec_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_pec_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_pec_parametros_layout_class FOREIGN KEY (layout_etiqueta_classificacao)
        REFERENCES vorta_ven.layout_exp (id_layout_exp),
    CONSTRAINT ck_pec_parametros_tara CHECK (tara_pesagem_carcaca >= 0)
);
