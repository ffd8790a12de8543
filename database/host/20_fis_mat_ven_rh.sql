-- Companies and accounting (vorta_fis), chambers and storage (vorta_mat),
-- entities, products and label layouts (vorta_ven), employees (vorta_rh).

CREATE TABLE vorta_fis.empresa (
    codigo_empresa  numeric NOT NULL,
    razao_social    varchar(150) NOT NULL,
    nome_fantasia   varchar(100),
    cnpj            varchar(20),
    sif             varchar(20),
    cidade          varchar(60),
    uf              varchar(2),
    logotipo        bytea,
    CONSTRAINT pk_empresa PRIMARY KEY (codigo_empresa)
);

ALTER TABLE vorta.usuario_empresa
    ADD CONSTRAINT fk_usuario_empresa_empresa FOREIGN KEY (codigo_empresa)
        REFERENCES vorta_fis.empresa (codigo_empresa) ON DELETE CASCADE;

-- Inconsistencies of a failed on-line accounting, as shown to the user: private to the
-- connection that met them (the screen clears them with a plain DELETE).
CREATE TABLE vorta_fis.inconsistencia_contabilizacao_dados (
    sessao          text NOT NULL DEFAULT vorta.sessao_id(),
    codigo_empresa  numeric,
    data            timestamp(0),
    chave           numeric,
    especie         varchar(60),
    documento       varchar(60),
    descricao_erro  text
);
CREATE INDEX ix_inconsistencia_contab_sessao ON vorta_fis.inconsistencia_contabilizacao_dados (sessao);
CREATE TRIGGER tg_inconsistencia_contab_purga AFTER INSERT ON vorta_fis.inconsistencia_contabilizacao_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorta.purga_sessoes_encerradas();

CREATE VIEW vorta_fis.inconsistencia_contabilizacao WITH (security_barrier = true) AS
    SELECT codigo_empresa, data, chave, especie, documento, descricao_erro
      FROM vorta_fis.inconsistencia_contabilizacao_dados
     WHERE sessao = vorta.sessao_id()
    WITH LOCAL CHECK OPTION;

-- Inconsistencies the accounting posting has met and not yet handed to the screen
-- (filled through vorta_fis.pkg_inconsistencia_contabil_registra_inconsistencia).
CREATE TABLE vorta_fis.inconsistencia_contabil_pendente (
    sessao          text NOT NULL DEFAULT vorta.sessao_id(),
    codigo_empresa  numeric,
    data            timestamp(0),
    chave           numeric,
    especie         varchar(60),
    documento       varchar(60),
    descricao_erro  text
);
CREATE INDEX ix_inconsistencia_pend_sessao ON vorta_fis.inconsistencia_contabil_pendente (sessao);
CREATE TRIGGER tg_inconsistencia_pend_purga AFTER INSERT ON vorta_fis.inconsistencia_contabil_pendente
    FOR EACH STATEMENT EXECUTE FUNCTION vorta.purga_sessoes_encerradas();

-- vorta_mat ----------------------------------------------------------------------------

CREATE SEQUENCE vorta_mat.sq_camara;
CREATE TABLE vorta_mat.camara (
    id_camara       numeric NOT NULL DEFAULT nextval('vorta_mat.sq_camara'),
    codigo_camara   numeric NOT NULL,
    descricao       varchar(100) NOT NULL,
    codigo_empresa  numeric NOT NULL,
    capacidade      numeric,
    ativa           numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_camara PRIMARY KEY (id_camara),
    CONSTRAINT uk_camara_codigo UNIQUE (codigo_camara),
    CONSTRAINT fk_camara_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);

CREATE SEQUENCE vorta_mat.sq_endereco_almoxarifado;
CREATE TABLE vorta_mat.endereco_almoxarifado (
    id_endereco_almoxarifado  numeric NOT NULL DEFAULT nextval('vorta_mat.sq_endereco_almoxarifado'),
    codigo_empresa            numeric NOT NULL,
    codigo_almoxarifado       numeric,
    id_camara                 numeric,
    descricao                 varchar(100) NOT NULL,
    trilho                    numeric,
    ativo                     numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_endereco_almoxarifado PRIMARY KEY (id_endereco_almoxarifado),
    CONSTRAINT fk_endereco_almox_camara FOREIGN KEY (id_camara) REFERENCES vorta_mat.camara (id_camara),
    CONSTRAINT fk_endereco_almox_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);
CREATE INDEX ix_endereco_almox_camara ON vorta_mat.endereco_almoxarifado (id_camara);

-- Materials parameters of a company (future production days accepted for stock).
CREATE TABLE vorta_mat.parametros (
    codigo_empresa        numeric NOT NULL,
    dias_futuros_estoque  numeric NOT NULL DEFAULT 0,
    CONSTRAINT pk_mat_parametros PRIMARY KEY (codigo_empresa),
    CONSTRAINT fk_mat_parametros_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa)
);

-- vorta_ven ----------------------------------------------------------------------------

CREATE SEQUENCE vorta_ven.sq_entidade;
CREATE TABLE vorta_ven.entidade (
    id_entidade      numeric NOT NULL DEFAULT nextval('vorta_ven.sq_entidade'),
    codigo_entidade  numeric NOT NULL,
    nome             varchar(150) NOT NULL,
    tipo_pessoa      varchar(1),
    cpf_cnpj         varchar(20),
    cidade           varchar(60),
    uf               varchar(2),
    ativo            numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_entidade PRIMARY KEY (id_entidade),
    CONSTRAINT uk_entidade_codigo UNIQUE (codigo_entidade)
);

CREATE SEQUENCE vorta_ven.sq_produto;
CREATE TABLE vorta_ven.produto (
    sequencial_produto     numeric NOT NULL DEFAULT nextval('vorta_ven.sq_produto'),
    codigo_produto         numeric NOT NULL,
    descricao              varchar(200) NOT NULL,
    codigo_unidade_medida  varchar(6) NOT NULL DEFAULT 'KG',
    dias_validade          numeric,
    ativo                  numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_produto PRIMARY KEY (sequencial_produto),
    CONSTRAINT uk_produto_codigo UNIQUE (codigo_produto)
);

-- Languages a product's label may be printed in.
CREATE TABLE vorta_ven.produto_idioma (
    sequencial_produto  numeric NOT NULL,
    id_idioma           numeric NOT NULL,
    CONSTRAINT pk_produto_idioma PRIMARY KEY (sequencial_produto, id_idioma),
    CONSTRAINT fk_produto_idioma_produto FOREIGN KEY (sequencial_produto) REFERENCES vorta_ven.produto (sequencial_produto)
        ON DELETE CASCADE
);

CREATE SEQUENCE vorta_ven.sq_recepcao_produto;
CREATE TABLE vorta_ven.recepcao_produto (
    id_recepcao_produto    numeric NOT NULL DEFAULT nextval('vorta_ven.sq_recepcao_produto'),
    codigo_empresa         numeric NOT NULL,
    id_entidade            numeric,
    data_recepcao          timestamp(0) NOT NULL,
    tipo_certificado       varchar(20),
    certificado_sanitario  varchar(60),
    CONSTRAINT pk_recepcao_produto PRIMARY KEY (id_recepcao_produto),
    CONSTRAINT fk_recepcao_produto_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT fk_recepcao_produto_entidade FOREIGN KEY (id_entidade) REFERENCES vorta_ven.entidade (id_entidade)
);

-- Label and export layouts. New kind (novo_layout = 1): data statement plus ZPL
-- templates per printer resolution. Old kind: records and fields below.
CREATE SEQUENCE vorta_ven.sq_layout_exp;
CREATE TABLE vorta_ven.layout_exp (
    id_layout_exp           numeric NOT NULL DEFAULT nextval('vorta_ven.sq_layout_exp'),
    descricao               varchar(100) NOT NULL,
    prefixo                 varchar(20),
    extensao                varchar(10),
    tipo                    varchar(2),
    id_idioma               numeric,
    sql                     text,
    ativo                   numeric(1) NOT NULL DEFAULT 1,
    novo_layout             numeric(1),
    layout_etiqueta         text,
    layout_etiqueta_300dpi  text,
    layout_etiqueta_600dpi  text,
    data_utilizacao         timestamp(0),
    usuario_utilizacao      varchar(60),
    CONSTRAINT pk_layout_exp PRIMARY KEY (id_layout_exp)
);

CREATE SEQUENCE vorta_ven.sq_layout_exp_registro;
CREATE TABLE vorta_ven.layout_exp_registro (
    id_layout_exp_registro  numeric NOT NULL DEFAULT nextval('vorta_ven.sq_layout_exp_registro'),
    id_layout_exp           numeric NOT NULL,
    ordem                   numeric NOT NULL,
    fixo                    numeric(1) NOT NULL DEFAULT 0,
    descricao               varchar(100),
    CONSTRAINT pk_layout_exp_registro PRIMARY KEY (id_layout_exp_registro),
    CONSTRAINT uk_layout_exp_registro_ordem UNIQUE (id_layout_exp, ordem),
    CONSTRAINT fk_layout_exp_registro_layout FOREIGN KEY (id_layout_exp)
        REFERENCES vorta_ven.layout_exp (id_layout_exp) ON DELETE CASCADE
);

CREATE SEQUENCE vorta_ven.sq_layout_exp_campo;
CREATE TABLE vorta_ven.layout_exp_campo (
    id_layout_exp_campo     numeric NOT NULL DEFAULT nextval('vorta_ven.sq_layout_exp_campo'),
    id_layout_exp_registro  numeric NOT NULL,
    ordem                   numeric NOT NULL,
    tipo                    varchar(1) NOT NULL DEFAULT 'C',
    formato                 varchar(60),
    tamanho                 numeric,
    conteudo                varchar(4000),
    nome                    varchar(60),
    elimina_espaco_vazio    numeric(1) NOT NULL DEFAULT 0,
    CONSTRAINT pk_layout_exp_campo PRIMARY KEY (id_layout_exp_campo),
    CONSTRAINT uk_layout_exp_campo_ordem UNIQUE (id_layout_exp_registro, ordem),
    CONSTRAINT fk_layout_exp_campo_registro FOREIGN KEY (id_layout_exp_registro)
        REFERENCES vorta_ven.layout_exp_registro (id_layout_exp_registro) ON DELETE CASCADE
);

-- vorta_rh -----------------------------------------------------------------------------

CREATE SEQUENCE vorta_rh.sq_funcionario;
CREATE TABLE vorta_rh.funcionario (
    id_funcionario                 numeric NOT NULL DEFAULT nextval('vorta_rh.sq_funcionario'),
    id_entidade                    numeric NOT NULL,
    codigo_empresa                 numeric NOT NULL,
    matricula                      numeric,
    username                       varchar(60),
    permite_impressao_2_via        numeric(1) NOT NULL DEFAULT 0,
    permite_baixa_carcaca_manual   numeric(1) NOT NULL DEFAULT 0,
    ativo                          numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_funcionario PRIMARY KEY (id_funcionario),
    CONSTRAINT uk_funcionario_username UNIQUE (username),
    CONSTRAINT fk_funcionario_entidade FOREIGN KEY (id_entidade) REFERENCES vorta_ven.entidade (id_entidade),
    CONSTRAINT fk_funcionario_empresa FOREIGN KEY (codigo_empresa) REFERENCES vorta_fis.empresa (codigo_empresa),
    CONSTRAINT ck_funcionario_username CHECK (username = upper(username)),
    CONSTRAINT ck_funcionario_direitos CHECK (permite_impressao_2_via IN (0, 1) AND permite_baixa_carcaca_manual IN (0, 1))
);
