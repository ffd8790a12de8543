-- Checks the plant users' privileges: on the module's objects exactly what this version grants
-- (no more, nothing to PUBLIC); on the host's, the writes the screens make and no write on what
-- only the server routines change; and no host routine that runs with its owner's rights open
-- to every login (the host's to close: the module does not change the host's rights).
BEGIN;
DO $$
DECLARE
    falhas text;
BEGIN
    WITH direito (tipo, nome, esperado) AS (VALUES
        ('f', 'vorta_compat.decode(anycompatible,anycompatiblearray)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(numeric,integer,text)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(numeric,integer,text,integer,text)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(numeric,integer,text,integer,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(numeric,integer,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(text,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.decode(text,text,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.to_char(double precision,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.to_char(numeric,text,text)', 'EXECUTE'),
        ('f', 'vorta_compat.to_char(timestamp without time zone,text,text)', 'EXECUTE'),
        ('f', 'vorta_pcp.empresa_sessao()', ''),
        ('f', 'vorta_pcp.estorna_pesagem(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean)', ''),
        ('f', 'vorta_pcp.item_baixa_confere()', ''),
        ('f', 'vorta_pcp.item_pesagem_direta()', ''),
        ('f', 'vorta_pcp.lote_proprio(numeric,boolean)', ''),
        ('f', 'vorta_pcp.ordem_tendal_ativa(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.permite_baixa_manual()', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_prateleira_armazena(text,text)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pcp.trava_meia(numeric,numeric)', ''),
        ('f', 'vorta_pec.anomalia_reclassifica()', ''),
        ('f', 'vorta_pec.calibracao_ph_imutavel()', ''),
        ('f', 'vorta_pec.calibracao_ph_meias(numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.calibracao_ph_situacao(numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)', ''),
        ('f', 'vorta_pec.camara_das_meias(numeric,timestamp without time zone)', 'EXECUTE'),
        ('f', 'vorta_pec.classificacao_meia(numeric,numeric,numeric,numeric,numeric,numeric)', ''),
        ('f', 'vorta_pec.gera_itens_sessao_ph(numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone)', 'EXECUTE'),
        ('f', 'vorta_pec.historico_alteracao_imutavel()', ''),
        ('f', 'vorta_pec.historico_anomalia_registra()', ''),
        ('f', 'vorta_pec.historico_estacao()', ''),
        ('f', 'vorta_pec.historico_item()', ''),
        ('f', 'vorta_pec.historico_pesos(numeric,numeric,numeric,numeric)', ''),
        ('f', 'vorta_pec.historico_usuario()', ''),
        ('f', 'vorta_pec.item_calibracao_ph()', ''),
        ('f', 'vorta_pec.item_classifica()', ''),
        ('f', 'vorta_pec.item_tem_registro(numeric)', ''),
        ('f', 'vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone)', 'EXECUTE'),
        ('f', 'vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric)', 'EXECUTE'),
        ('f', 'vorta_pec.reclassifica_itens(numeric,numeric,numeric)', ''),
        ('f', 'vorta_pec.sessao_ph_fixa()', ''),
        ('r', 'vorta_pec.historico_alteracao_carcaca', 'SELECT'),
        ('r', 'vorta_pec.calibracao_ph', 'SELECT'),
        ('r', 'vorta_pec.sq_historico_alteracao_carcaca', ''),
        ('r', 'vorta_pec.sq_calibracao_ph', ''),
        ('n', 'vorta_compat', 'USAGE')
    ), acl AS (
        SELECT d.nome, x.acl, x.dono
          FROM direito d,
               LATERAL (SELECT coalesce(p.proacl, acldefault('f', p.proowner)) AS acl, p.proowner AS dono
                          FROM pg_proc p WHERE d.tipo = 'f' AND p.oid = to_regprocedure(d.nome)
                        UNION ALL
                        SELECT coalesce(c.relacl, acldefault(CASE c.relkind WHEN 'S' THEN 's' ELSE 'r' END::"char", c.relowner)), c.relowner
                          FROM pg_class c WHERE d.tipo = 'r' AND c.oid = to_regclass(d.nome)
                        UNION ALL
                        SELECT coalesce(n.nspacl, acldefault('n', n.nspowner)), n.nspowner
                          FROM pg_namespace n WHERE d.tipo = 'n' AND n.nspname = d.nome) x
    ), dado AS (
        SELECT a.nome, string_agg(x.texto, ', ' ORDER BY x.texto) AS concedido
          FROM acl a, aclexplode(a.acl) g,
               LATERAL (SELECT CASE g.grantee WHEN 0 THEN 'PUBLIC' ELSE g.grantee::regrole::text END
                               || ' ' || g.privilege_type AS texto) x
         WHERE g.grantee <> a.dono
         GROUP BY a.nome
    )
    SELECT string_agg(format('%s: granted %s, this version grants %s', d.nome, coalesce(g.concedido, 'nothing'),
                             coalesce('"VORTA_USER" ' || nullif(d.esperado, ''), 'nothing')), '; ' ORDER BY d.nome)
      INTO falhas
      FROM direito d LEFT JOIN dado g USING (nome)
     WHERE coalesce(g.concedido, '') <> coalesce('"VORTA_USER" ' || nullif(d.esperado, ''), '');
    IF falhas IS NULL THEN
        SELECT string_agg(e.objeto || ' ' || e.direito || CASE WHEN e.esperado THEN ' missing' ELSE ' granted' END, ', ')
          INTO falhas
      FROM (VALUES
        ('vorta_pec.historico_abertura_camara.liberada', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.valor_ph', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.justificativa', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.peso_liquido', 'UPDATE', false),
        ('vorta_pec.historico_abertura_camara_item.resultado_classificacao', 'UPDATE', false),
        ('vorta_pec.historico_abertura_camara_item.id_calibracao_ph', 'UPDATE', false),
        ('vorta_pcp.quarteio.peso_liquido', 'UPDATE', false),
        ('vorta_pec.registro_abate.segunda_via', 'UPDATE', true),
        ('vorta_pec.registro_abate.resultado_classificacao', 'UPDATE', false),
        ('vorta_pec.historico_anomalia.banda', 'INSERT', true),
        ('vorta_pec.calibracao_ph.aprovada', 'INSERT', false),
        ('vorta_pec.historico_alteracao_carcaca.valor_novo', 'UPDATE', false),
        ('vorta_pec.historico_alteracao_carcaca.valor_novo', 'SELECT', true)
      ) AS e(objeto, direito, esperado)
     WHERE has_column_privilege('VORTA_USER', regexp_replace(e.objeto, '\.[^.]+$', ''),
                                regexp_replace(e.objeto, '^.*\.', ''), e.direito) <> e.esperado;
    END IF;
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'plant users'' privileges differ from this version''s: %', falhas;
    END IF;
    SELECT string_agg(p.oid::regprocedure::text, ', ') INTO falhas
      FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname IN ('vorta', 'vorta_fis', 'vorta_mat', 'vorta_pcp', 'vorta_pec', 'vorta_rh', 'vorta_ven')
       AND p.prosecdef AND has_function_privilege('public', p.oid, 'EXECUTE');
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'host routines that run with their owner''s rights are open to every login: % (the host''s to close: as "VORTA", REVOKE EXECUTE ON ROUTINE ... FROM PUBLIC)', falhas;
    END IF;
END
$$;
ROLLBACK;
