-- Schema vorta: session hand-over, IN lists, company and user permissions, configuration.

-- Identity of the current connection: backend pid plus its start time, so that a pid
-- reused by a later connection never sees rows an ended connection left behind. Runs with
-- the owner's right to read backend start times, which a session whose current user is not
-- the one it logged in as would otherwise not see.
CREATE FUNCTION vorta.sessao_id() RETURNS text
LANGUAGE sql STABLE PARALLEL RESTRICTED SECURITY DEFINER SET search_path = pg_catalog
AS $$
    SELECT pg_catalog.pg_backend_pid()::text || '@' ||
           pg_catalog.to_char(a.backend_start AT TIME ZONE 'UTC', 'YYYYMMDDHH24MISSUS')
      FROM pg_catalog.pg_stat_get_activity(pg_catalog.pg_backend_pid()) a
$$;

-- Rows of connections that no longer exist are removed whenever a session table grows.
CREATE FUNCTION vorta.purga_sessoes_encerradas() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    EXECUTE format(
        'DELETE FROM %I.%I t WHERE NOT EXISTS (
             SELECT 1 FROM pg_catalog.pg_stat_activity a
              WHERE a.backend_start IS NOT NULL
                AND a.pid::text || ''@'' || to_char(a.backend_start AT TIME ZONE ''UTC'', ''YYYYMMDDHH24MISSUS'') = t.sessao)',
        TG_TABLE_SCHEMA, TG_TABLE_NAME);
    RETURN NULL;
END
$$;

-- Host hand-over of connection parameters (*BDE* rows). Each connection sees, changes
-- and deletes only its own rows through the view vorta.vorta_session.
CREATE TABLE vorta.vorta_session_dados (
    sessao   text NOT NULL DEFAULT vorta.sessao_id(),
    name     varchar(100) NOT NULL,
    c_value  varchar(4000),
    n_value  numeric
);
CREATE INDEX ix_vorta_session_dados_sessao ON vorta.vorta_session_dados (sessao);
CREATE TRIGGER tg_vorta_session_purga AFTER INSERT ON vorta.vorta_session_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorta.purga_sessoes_encerradas();

CREATE VIEW vorta.vorta_session WITH (security_barrier = true) AS
    SELECT name, c_value, n_value
      FROM vorta.vorta_session_dados
     WHERE sessao = vorta.sessao_id()
    WITH LOCAL CHECK OPTION;

-- Server-side IN lists (GravaClausulaIn / ApagaClausulaIn), private to each connection
-- like a temporary table, so two stations never mix their lists.
CREATE TABLE vorta.clausula_in_dados (
    sessao    text NOT NULL DEFAULT vorta.sessao_id(),
    chave     numeric NOT NULL,
    numero    numeric,
    caracter  varchar(4000),
    data      timestamp(0)
);
CREATE INDEX ix_clausula_in_dados_sessao ON vorta.clausula_in_dados (sessao, chave);
CREATE TRIGGER tg_clausula_in_purga AFTER INSERT ON vorta.clausula_in_dados
    FOR EACH STATEMENT EXECUTE FUNCTION vorta.purga_sessoes_encerradas();

CREATE VIEW vorta.clausula_in WITH (security_barrier = true) AS
    SELECT chave, numero, caracter, data
      FROM vorta.clausula_in_dados
     WHERE sessao = vorta.sessao_id()
    WITH LOCAL CHECK OPTION;

-- General configuration of the installation: one row.
CREATE TABLE vorta.config_vorta (
    id_config_vorta              numeric NOT NULL DEFAULT 1,
    gerar_estoque_abate          varchar(1),
    utiliza_peso_abate_quarteio  numeric(1) NOT NULL DEFAULT 0,
    CONSTRAINT pk_config_vorta PRIMARY KEY (id_config_vorta),
    CONSTRAINT ck_config_vorta_unica CHECK (id_config_vorta = 1),
    CONSTRAINT ck_config_vorta_gerar_estoque CHECK (gerar_estoque_abate IN ('A', 'N', 'S'))
);
INSERT INTO vorta.config_vorta (id_config_vorta, gerar_estoque_abate, utiliza_peso_abate_quarteio)
VALUES (1, 'N', 0);

-- Plant users (database login roles, upper case) and what they may work with.
CREATE TABLE vorta.usuario (
    usuario                varchar(60) NOT NULL,
    nome                   varchar(100),
    codigo_empresa_padrao  numeric,
    todas_empresas         numeric(1) NOT NULL DEFAULT 0,
    ativo                  numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_usuario PRIMARY KEY (usuario),
    CONSTRAINT ck_usuario_maiusculo CHECK (usuario = upper(usuario))
);

CREATE TABLE vorta.usuario_empresa (
    usuario         varchar(60) NOT NULL,
    codigo_empresa  numeric NOT NULL,
    CONSTRAINT pk_usuario_empresa PRIMARY KEY (usuario, codigo_empresa),
    CONSTRAINT fk_usuario_empresa_usuario FOREIGN KEY (usuario) REFERENCES vorta.usuario (usuario)
        ON DELETE CASCADE
);

-- Screen rights (NO_Insert, NO_Update, NO_Delete). A row with programa null holds the
-- user's rights on every screen without a row of its own; no row at all means allowed,
-- because the database privileges of VORTA_USER already bound what a user can change.
CREATE SEQUENCE vorta.sq_permissao_programa;
CREATE TABLE vorta.permissao_programa (
    id_permissao_programa  numeric NOT NULL DEFAULT nextval('vorta.sq_permissao_programa'),
    usuario                varchar(60) NOT NULL,
    programa               numeric,
    no_insert              numeric(1) NOT NULL DEFAULT 0,
    no_update              numeric(1) NOT NULL DEFAULT 0,
    no_delete              numeric(1) NOT NULL DEFAULT 0,
    CONSTRAINT pk_permissao_programa PRIMARY KEY (id_permissao_programa),
    CONSTRAINT fk_permissao_programa_usuario FOREIGN KEY (usuario) REFERENCES vorta.usuario (usuario)
        ON DELETE CASCADE,
    CONSTRAINT ck_permissao_programa_flags CHECK (no_insert IN (0, 1) AND no_update IN (0, 1) AND no_delete IN (0, 1))
);
CREATE UNIQUE INDEX uk_permissao_programa ON vorta.permissao_programa (usuario, coalesce(programa, -1));

-- Staff wording for constraint violations, used by the error-message function.
CREATE TABLE vorta.mensagem_restricao (
    nome_restricao  varchar(63) NOT NULL,
    mensagem        varchar(500) NOT NULL,
    CONSTRAINT pk_mensagem_restricao PRIMARY KEY (nome_restricao)
);
