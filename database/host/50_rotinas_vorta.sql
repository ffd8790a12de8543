-- Routines of schema vorta (session company, permissions, NLS, error wording),
-- the accounting inconsistency package, label layout use, station scale port and the
-- Oracle compat forms. A package routine PKG.ROUTINE is the function pkg_routine.

-- Company permission --------------------------------------------------------------------

-- 1 when the session's user may work with the company, else 0. Superusers may work with
-- every company; other users need vorta.usuario.todas_empresas = 1 or a row in
-- vorta.usuario_empresa. A user without any row may work with none.
CREATE FUNCTION vorta.permissao_empresa(p_codigo_empresa numeric) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
    SELECT CASE
             WHEN p_codigo_empresa IS NULL THEN 0
             WHEN NOT EXISTS (SELECT 1 FROM vorta_fis.empresa e WHERE e.codigo_empresa = p_codigo_empresa) THEN 0
             WHEN (SELECT r.rolsuper FROM pg_catalog.pg_roles r WHERE r.rolname = session_user) THEN 1
             WHEN EXISTS (SELECT 1 FROM vorta.usuario u
                           WHERE u.usuario = upper(session_user) AND u.ativo = 1 AND u.todas_empresas = 1) THEN 1
             WHEN EXISTS (SELECT 1 FROM vorta.usuario u
                            JOIN vorta.usuario_empresa ue ON ue.usuario = u.usuario
                           WHERE u.usuario = upper(session_user) AND u.ativo = 1
                             AND ue.codigo_empresa = p_codigo_empresa) THEN 1
             ELSE 0
           END::numeric
$$;

-- Routines that write a company's data call this first, with the company of the line,
-- session or carcass they are about to change.
CREATE FUNCTION vorta.exige_permissao_empresa(p_codigo_empresa numeric) RETURNS void
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
BEGIN
    IF vorta.permissao_empresa(p_codigo_empresa) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20004: Usuário % sem permissão para a empresa %: operação não permitida.',
            session_user, coalesce(p_codigo_empresa::text, 'vazia');
    END IF;
END
$$;

-- Session company (package VORTA.PKG_VORTA) -----------------------------------------------

CREATE FUNCTION vorta.pkg_vorta_set_empresa(p_codigo_empresa numeric) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    IF p_codigo_empresa IS NULL THEN
        RAISE EXCEPTION 'VORTA-20001: Informe a empresa.';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM vorta_fis.empresa WHERE codigo_empresa = p_codigo_empresa) THEN
        RAISE EXCEPTION 'VORTA-20002: Empresa % não cadastrada.', p_codigo_empresa;
    END IF;
    IF vorta.permissao_empresa(p_codigo_empresa) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20003: Usuário % sem permissão para a empresa %.', session_user, p_codigo_empresa;
    END IF;
    PERFORM set_config('vorta.empresa', p_codigo_empresa::text, false);
END
$$;

-- The company set for the session (0: none chosen, every company); without one, the
-- user's default company, else the lowest company the user may work with. The setting is
-- a plain session variable anyone can write, so a company the user may not work with is
-- ignored, as is a non-number.
CREATE FUNCTION vorta.pkg_vorta_get_empresa() RETURNS numeric
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
DECLARE
    v text := nullif(current_setting('vorta.empresa', true), '');
    n numeric;
BEGIN
    IF v ~ '^\s*[0-9]{1,18}\s*$' AND (v::numeric = 0 OR vorta.permissao_empresa(v::numeric) = 1) THEN
        RETURN v::numeric;
    END IF;
    SELECT u.codigo_empresa_padrao INTO n
      FROM vorta.usuario u
     WHERE u.usuario = upper(session_user) AND u.codigo_empresa_padrao IS NOT NULL;
    IF n IS NOT NULL AND vorta.permissao_empresa(n) = 1 THEN
        RETURN n;
    END IF;
    SELECT min(e.codigo_empresa) INTO n
      FROM vorta_fis.empresa e
     WHERE vorta.permissao_empresa(e.codigo_empresa) = 1;
    RETURN n;
END
$$;

-- Screen rights. The current screen is the program number the host or module sets with
-- pkg_vorta_set_programa; the flags say 1 when the user may NOT insert/update/delete.
CREATE FUNCTION vorta.pkg_vorta_set_programa(p_programa numeric) RETURNS void
LANGUAGE sql SET search_path = pg_catalog
AS $$
    SELECT set_config('vorta.programa', coalesce(p_programa::text, ''), false);
    SELECT NULL::void;
$$;

CREATE FUNCTION vorta.pkg_vorta_get_programa() RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT nullif(current_setting('vorta.programa', true), '')::numeric
$$;

CREATE FUNCTION vorta.permissao_programa_flag(p_flag text, p_programa numeric) RETURNS numeric
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
    SELECT coalesce(
             (SELECT CASE p_flag WHEN 'I' THEN p.no_insert WHEN 'U' THEN p.no_update ELSE p.no_delete END
                FROM vorta.permissao_programa p
               WHERE p.usuario = upper(session_user)
                 AND (p.programa = p_programa OR p.programa IS NULL)
               ORDER BY p.programa NULLS LAST
               LIMIT 1),
             0)
$$;

CREATE FUNCTION vorta.pkg_vorta_get_no_insert() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('I', vorta.pkg_vorta_get_programa()) $$;
CREATE FUNCTION vorta.pkg_vorta_get_no_update() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('U', vorta.pkg_vorta_get_programa()) $$;
CREATE FUNCTION vorta.pkg_vorta_get_no_delete() RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('D', vorta.pkg_vorta_get_programa()) $$;
CREATE FUNCTION vorta.pkg_vorta_get_no_insert(p_programa numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('I', p_programa) $$;
CREATE FUNCTION vorta.pkg_vorta_get_no_update(p_programa numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('U', p_programa) $$;
CREATE FUNCTION vorta.pkg_vorta_get_no_delete(p_programa numeric) RETURNS numeric
LANGUAGE sql STABLE AS $$ SELECT vorta.permissao_programa_flag('D', p_programa) $$;

-- Language and number/date formats of the session: Brazilian day-month-year input,
-- comma as decimal separator for the NLS-aware compat forms. Output of dates stays ISO,
-- which is what the client library parses.
CREATE FUNCTION vorta.set_nls_parameters() RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM set_config('DateStyle', 'ISO, DMY', false);
    PERFORM set_config('vorta.nls_language', 'BRAZILIAN PORTUGUESE', false);
    PERFORM set_config('vorta.nls_numeric_characters', ',.', false);
    PERFORM set_config('vorta.nls_date_format', 'DD/MM/YYYY HH24:MI:SS', false);
END
$$;

-- Error wording (package VORTA.PKG_ERRO) ------------------------------------------------

CREATE FUNCTION vorta.nome_campo(p_coluna text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT upper(replace(p_coluna, '_', ' ')) $$;

-- Turns the technical text of an error (as the client library reports it) into one
-- sentence for plant staff. Our own raises carry "VORTA-nnnnn: sentence"; constraint
-- violations are worded from vorta.mensagem_restricao or a general sentence.
CREATE FUNCTION vorta.pkg_erro_mensagem_erro(p_mensagem text) RETURNS text
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
DECLARE
    t text := coalesce(p_mensagem, '');
    m text[];
    r text;
    linha text;
BEGIN
    IF btrim(t) = '' THEN
        RETURN 'Ocorreu um erro sem descrição. Tente novamente e, se persistir, chame o suporte.';
    END IF;

    m := regexp_match(t, '(?:VORTA|ORA)-(2\d{4}): *([^\r\n]*)');
    IF m IS NOT NULL AND btrim(m[2]) <> '' THEN
        RETURN btrim(m[2]);
    END IF;

    m := regexp_match(t, 'duplicate key value violates unique constraint "([^"]+)"');
    IF m IS NOT NULL OR t ~ 'ORA-00001' THEN
        SELECT mensagem INTO r FROM vorta.mensagem_restricao WHERE nome_restricao = m[1];
        RETURN coalesce(r, 'Registro duplicado: já existe um registro com estes dados.');
    END IF;

    m := regexp_match(t, 'update or delete on table "([^"]+)" violates foreign key constraint "([^"]+)" on table "([^"]+)"');
    IF m IS NOT NULL OR t ~ 'ORA-02292' THEN
        SELECT mensagem INTO r FROM vorta.mensagem_restricao WHERE nome_restricao = m[2];
        RETURN coalesce(r, 'Não é possível excluir ou alterar este registro: existem outros registros que dependem dele.');
    END IF;

    m := regexp_match(t, 'insert or update on table "([^"]+)" violates foreign key constraint "([^"]+)"');
    IF m IS NOT NULL OR t ~ 'ORA-02291' THEN
        SELECT mensagem INTO r FROM vorta.mensagem_restricao WHERE nome_restricao = m[2];
        RETURN coalesce(r, 'Não é possível gravar: um código informado não existe no cadastro.');
    END IF;

    m := regexp_match(t, 'violates check constraint "([^"]+)"');
    IF m IS NOT NULL OR t ~ 'ORA-02290' THEN
        SELECT mensagem INTO r FROM vorta.mensagem_restricao WHERE nome_restricao = m[1];
        RETURN coalesce(r, 'Valor inválido: um dos dados informados está fora do permitido.');
    END IF;

    m := regexp_match(t, 'null value in column "([^"]+)"');
    IF m IS NOT NULL THEN
        RETURN format('O campo %s é obrigatório.', vorta.nome_campo(m[1]));
    END IF;
    IF t ~ 'ORA-01400' THEN
        RETURN 'Um campo obrigatório não foi preenchido.';
    END IF;

    m := regexp_match(t, 'value too long for type character varying\((\d+)\)');
    IF m IS NOT NULL THEN
        RETURN format('O texto informado é maior que o permitido (%s caracteres).', m[1]);
    END IF;
    IF t ~ 'invalid input syntax for type (timestamp|date|time)|date/time field value out of range|ORA-018[0-9][0-9]' THEN
        RETURN 'Data ou hora inválida.';
    END IF;
    IF t ~ 'numeric field overflow|(integer|bigint|smallint) out of range|value out of range|ORA-01438' THEN
        RETURN 'O valor informado é maior que o permitido.';
    END IF;
    IF t ~ 'invalid input syntax for type (numeric|integer|bigint|smallint|double precision|real)|ORA-01722' THEN
        RETURN 'Valor numérico inválido.';
    END IF;
    IF t ~ 'division by zero|ORA-01476' THEN
        RETURN 'Cálculo inválido: divisão por zero.';
    END IF;
    IF t ~ 'deadlock detected|could not obtain lock|lock timeout|ORA-00060|ORA-00054' THEN
        RETURN 'O registro está sendo alterado por outro usuário. Aguarde um instante e tente novamente.';
    END IF;
    IF t ~ 'statement timeout|canceling statement due to user request' THEN
        RETURN 'A operação foi interrompida antes de terminar. Tente novamente.';
    END IF;
    IF t ~ 'password authentication failed|ORA-01017' THEN
        RETURN 'Usuário ou senha inválidos.';
    END IF;
    IF t ~ 'permission denied|must be owner|ORA-01031' THEN
        RETURN 'Usuário sem permissão para esta operação.';
    END IF;
    IF t ~* 'server closed the connection|no connection to the server|could not connect to server|connection to server .* failed|terminating connection|connection not open|ORA-03113|ORA-03114|ORA-12541' THEN
        RETURN 'A conexão com o banco de dados foi perdida. Feche a tela e entre novamente no sistema.';
    END IF;

    -- Anything else: the first line, without the severity prefix.
    linha := btrim(split_part(regexp_replace(t, '^\s*(ERROR|ERRO|FATAL|PANIC):\s*', ''), E'\n', 1));
    RETURN 'Erro no banco de dados: ' || linha;
END
$$;

-- Accounting inconsistencies (package VORTA_FIS.PKG_INCONSISTENCIA_CONTABIL) --------------

-- Used by the accounting posting to note an inconsistency it meets.
CREATE FUNCTION vorta_fis.pkg_inconsistencia_contabil_registra_inconsistencia(
    p_codigo_empresa numeric, p_data timestamp, p_chave numeric,
    p_especie text, p_documento text, p_descricao_erro text) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$
    INSERT INTO vorta_fis.inconsistencia_contabil_pendente
           (codigo_empresa, data, chave, especie, documento, descricao_erro)
    VALUES (p_codigo_empresa, p_data, p_chave, p_especie, p_documento, p_descricao_erro);
$$;

-- Hands the connection's pending inconsistencies to the screen's table.
CREATE FUNCTION vorta_fis.pkg_inconsistencia_contabil_grava_inconsistencia() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$
    INSERT INTO vorta_fis.inconsistencia_contabilizacao_dados
           (sessao, codigo_empresa, data, chave, especie, documento, descricao_erro)
    SELECT p.sessao, p.codigo_empresa, p.data, p.chave, p.especie, p.documento, p.descricao_erro
      FROM vorta_fis.inconsistencia_contabil_pendente p
     WHERE p.sessao = vorta.sessao_id();
$$;

CREATE FUNCTION vorta_fis.pkg_inconsistencia_contabil_zera_inconsistencia() RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$
    DELETE FROM vorta_fis.inconsistencia_contabil_pendente WHERE sessao = vorta.sessao_id();
$$;

-- Label layouts and station scale (packages of vorta_ven and vorta_pcp) -------------------

CREATE FUNCTION vorta_ven.pkg_layout_exp_setar_data_utilizacao(p_id_layout_exp numeric) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    UPDATE vorta_ven.layout_exp
       SET data_utilizacao = localtimestamp(0), usuario_utilizacao = session_user
     WHERE id_layout_exp = p_id_layout_exp;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20301: Layout de etiqueta % não cadastrado.', p_id_layout_exp;
    END IF;
END
$$;

CREATE FUNCTION vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(
    p_id_parametro_balanca_item numeric, p_porta text) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF nullif(btrim(p_porta), '') IS NULL THEN
        RAISE EXCEPTION 'VORTA-20310: Informe a porta serial da balança.';
    END IF;
    IF length(btrim(p_porta)) > 100 THEN
        RAISE EXCEPTION 'VORTA-20311: Nome de porta serial inválido.';
    END IF;
    UPDATE vorta_pcp.parametro_balanca_item
       SET porta = upper(btrim(p_porta))
     WHERE id_parametro_balanca_item = p_id_parametro_balanca_item;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20312: Balança % não cadastrada para a estação.', p_id_parametro_balanca_item;
    END IF;
END
$$;

-- Package variables of VORTA_PCP.PKG_LOTE_ENTRADA: session settings. While
-- v_cancelando_impressao is 1, deleting a lot records it as the undoing of a failed print
-- with the reason v_motivo_nao_impressao.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(p_valor numeric) RETURNS void
LANGUAGE sql SET search_path = pg_catalog
AS $$
    SELECT set_config('vorta_pcp.pkg_lote_entrada.v_cancelando_impressao', coalesce(p_valor, 0)::text, false);
    SELECT NULL::void;
$$;
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_get_v_cancelando_impressao() RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT coalesce(nullif(current_setting('vorta_pcp.pkg_lote_entrada.v_cancelando_impressao', true), ''), '0')::numeric
$$;
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(p_valor text) RETURNS void
LANGUAGE sql SET search_path = pg_catalog
AS $$
    SELECT set_config('vorta_pcp.pkg_lote_entrada.v_motivo_nao_impressao', coalesce(p_valor, ''), false);
    SELECT NULL::void;
$$;
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_get_v_motivo_nao_impressao() RETURNS text
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT nullif(current_setting('vorta_pcp.pkg_lote_entrada.v_motivo_nao_impressao', true), '')
$$;

CREATE FUNCTION vorta_pcp.lote_entrada_antes_excluir() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF OLD.expedido = 1 THEN
        RAISE EXCEPTION 'VORTA-20320: O lote % (caixa %) já foi expedido e não pode ser excluído.',
            OLD.id_lote_entrada, OLD.numero_caixa;
    END IF;
    IF vorta_pcp.pkg_lote_entrada_get_v_cancelando_impressao() = 1 THEN
        INSERT INTO vorta_pcp.lote_entrada_nao_impresso (id_lote_entrada, numero_caixa, peso, motivo)
        VALUES (OLD.id_lote_entrada, OLD.numero_caixa, OLD.peso,
                coalesce(vorta_pcp.pkg_lote_entrada_get_v_motivo_nao_impressao(), 'Falha na impressão'))
        ON CONFLICT (id_lote_entrada) DO UPDATE SET motivo = EXCLUDED.motivo, data = EXCLUDED.data;
    END IF;
    RETURN OLD;
END
$$;
CREATE TRIGGER tg_lote_entrada_antes_excluir BEFORE DELETE ON vorta_pcp.lote_entrada
    FOR EACH ROW EXECUTE FUNCTION vorta_pcp.lote_entrada_antes_excluir();
