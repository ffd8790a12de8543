-- Shared by the verify scripts: fails, naming them, when an object listed in the temporary
-- table esperado (kind, name, hash, attributes, replaced by) is missing or not as this
-- version deployed it (changed by hand since, or an older version):
--   F routine: body (md5 of its source), owner "VORTA", closed to PUBLIC, attributes: 'definer' for SECURITY
--     DEFINER and its search_path setting ('search_path=...'), '' for neither. A routine that a
--     later change replaces names that change: once it is deployed, the later change checks it.
--   T trigger "name ON table": enabled, and its definition (md5 of pg_get_triggerdef: timing,
--     events, columns, condition, routine). One that a later change re-creates names that
--     change, as a routine does; one that a later change adds names it without a hash: it is
--     checked there, and only allowed here.
--   S table: no triggers on it but its T lines here.
--   G routine, relation or schema: its exact grants to roles other than its owner. The
--     attributes list what "VORTA_USER" holds ('EXECUTE', 'SELECT', 'UPDATE (column)', ...,
--     comma-separated; '' for nothing); anything else, to PUBLIC included, is reported as extra.
--   R relation, C column "table.column", K constraint "name ON table", M wording of a
--     constraint (a plant's own wording for it stays and is only reported).
DO $$
DECLARE
    falhas text;
    proprias text;
BEGIN
    WITH implantada AS (
        -- Changes of this project recorded in the registry (none when it cannot be read).
        SELECT c.change
          FROM pg_class r
          JOIN pg_namespace n ON n.oid = r.relnamespace AND n.nspname = 'sqitch' AND has_schema_privilege(n.oid, 'USAGE'),
               LATERAL (SELECT unnest(xpath('//row/change/text()', x))::text AS change
                          FROM query_to_xml('SELECT change FROM sqitch.changes WHERE project = ''digitacaoph''',
                                            false, false, '') x) c
         WHERE r.relname = 'changes' AND has_table_privilege(r.oid, 'SELECT')
    ), rotina AS (
        SELECT e.nome, p.prosrc, pg_get_userbyid(p.proowner) AS dono,
               concat_ws(' ', CASE WHEN p.prosecdef THEN 'definer' END,
                         (SELECT c FROM unnest(p.proconfig) c WHERE c LIKE 'search_path=%')) AS atributos
          FROM esperado e JOIN pg_proc p ON p.oid = to_regprocedure(e.nome)
         WHERE e.tipo = 'F'
    ), gatilho AS (
        SELECT t.tgname::text || ' ON ' || t.tgrelid::regclass::text AS nome, t.tgrelid, t.tgenabled,
               md5(pg_get_triggerdef(t.oid)) AS hash
          FROM pg_trigger t
         WHERE NOT t.tgisinternal
    ), concedido AS (
        -- Grants to other roles than the owner, on the object and, for a relation, its columns.
        SELECT e.nome, string_agg(t.texto, ', ' ORDER BY t.texto) AS texto
          FROM esperado e,
               LATERAL (SELECT coalesce(p.proacl, acldefault('f', p.proowner)) AS acl, p.proowner AS dono, NULL::name AS coluna
                          FROM pg_proc p WHERE p.oid = CASE WHEN e.nome LIKE '%(%' THEN to_regprocedure(e.nome) END
                        UNION ALL
                        SELECT coalesce(c.relacl, acldefault(CASE c.relkind WHEN 'S' THEN 's' ELSE 'r' END::"char", c.relowner)),
                               c.relowner, NULL
                          FROM pg_class c WHERE c.oid = CASE WHEN e.nome NOT LIKE '%(%' THEN to_regclass(e.nome) END
                        UNION ALL
                        SELECT a.attacl, c.relowner, a.attname
                          FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid AND a.attacl IS NOT NULL
                         WHERE c.oid = CASE WHEN e.nome NOT LIKE '%(%' THEN to_regclass(e.nome) END
                        UNION ALL
                        SELECT coalesce(n.nspacl, acldefault('n', n.nspowner)), n.nspowner, NULL
                          FROM pg_namespace n WHERE n.nspname = e.nome) x,
               aclexplode(x.acl) a,
               LATERAL (SELECT CASE a.grantee WHEN 0 THEN 'PUBLIC' ELSE a.grantee::regrole::text END
                               || ' ' || a.privilege_type || CASE WHEN x.coluna IS NOT NULL THEN format(' (%I)', x.coluna) ELSE '' END AS texto) t
         WHERE e.tipo = 'G' AND a.grantee <> x.dono
         GROUP BY e.nome
    ), falha AS (
        SELECT e.nome || ': ' || CASE
                 WHEN r.nome IS NULL THEN 'missing'
                 WHEN e.substituida_por IN (SELECT change FROM implantada) OR e.hash IS NULL THEN NULL
                 WHEN md5(r.prosrc) <> e.hash THEN 'body changed'
                 WHEN r.atributos <> e.atributos THEN format('attributes "%s", this version''s "%s"', r.atributos, e.atributos)
                 WHEN r.dono <> 'VORTA' THEN format('owned by %s, not "VORTA"', r.dono)
               END AS texto
          FROM esperado e LEFT JOIN rotina r USING (nome)
         WHERE e.tipo = 'F'
        UNION ALL
        -- Every routine of the module is closed to PUBLIC once the users' rights are deployed.
        SELECT e.nome || ': open to every login (PUBLIC)'
          FROM esperado e
         WHERE e.tipo = 'F' AND 'permissoes' IN (SELECT change FROM implantada)
           AND has_function_privilege('public', to_regprocedure(e.nome), 'EXECUTE')
        UNION ALL
        SELECT format('%s: granted %s, this version grants %s', e.nome, coalesce(c.texto, 'nothing'), coalesce(v.texto, 'nothing'))
          FROM esperado e
          LEFT JOIN concedido c USING (nome),
               LATERAL (SELECT string_agg('"VORTA_USER" ' || d, ', ' ORDER BY '"VORTA_USER" ' || d) AS texto
                          FROM regexp_split_to_table(nullif(e.atributos, ''), ', ') d) v
         WHERE e.tipo = 'G' AND c.texto IS DISTINCT FROM v.texto
        UNION ALL
        SELECT e.nome || ': ' || CASE
                 WHEN e.substituida_por IS NOT NULL
                      AND (e.hash IS NULL OR e.substituida_por IN (SELECT change FROM implantada)) THEN NULL
                 WHEN g.nome IS NULL THEN 'missing'
                 WHEN g.tgenabled = 'D' THEN 'disabled'
                 WHEN g.tgenabled <> 'O' THEN 'fires only in replication role ' || g.tgenabled::text
                 WHEN g.hash IS DISTINCT FROM coalesce(e.hash, g.hash) THEN 'definition changed (events, columns, condition or routine)'
               END
          FROM esperado e LEFT JOIN gatilho g USING (nome)
         WHERE e.tipo = 'T'
        UNION ALL
        SELECT g.nome || ': a trigger this version does not have'
          FROM esperado e JOIN gatilho g ON g.tgrelid = to_regclass(e.nome)
         WHERE e.tipo = 'S' AND g.nome NOT IN (SELECT t.nome FROM esperado t WHERE t.tipo = 'T')
        UNION ALL
        SELECT e.nome || ': missing'
          FROM esperado e
         WHERE NOT CASE e.tipo
            WHEN 'R' THEN to_regclass(e.nome) IS NOT NULL
            WHEN 'S' THEN to_regclass(e.nome) IS NOT NULL
            WHEN 'C' THEN EXISTS (SELECT 1 FROM pg_attribute a
                                   WHERE a.attrelid = to_regclass(regexp_replace(e.nome, '\.[^.]+$', ''))
                                     AND a.attname = regexp_replace(e.nome, '^.*\.', '') AND NOT a.attisdropped)
            WHEN 'K' THEN EXISTS (SELECT 1 FROM pg_constraint k
                                   WHERE k.conname = split_part(e.nome, ' ON ', 1)
                                     AND k.conrelid = to_regclass(split_part(e.nome, ' ON ', 2)))
            WHEN 'M' THEN EXISTS (SELECT 1 FROM vorta.mensagem_restricao m WHERE m.nome_restricao = e.nome)
            ELSE true
         END
    )
    SELECT string_agg(texto, '; ' ORDER BY texto) INTO falhas FROM falha WHERE texto IS NOT NULL;
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'missing or changed since this version was deployed: %', falhas;
    END IF;
    SELECT string_agg(e.nome, ', ' ORDER BY e.nome) INTO proprias
      FROM esperado e JOIN vorta.mensagem_restricao m ON m.nome_restricao = e.nome
     WHERE e.tipo = 'M' AND md5(m.mensagem) <> e.hash;
    IF proprias IS NOT NULL THEN
        RAISE WARNING 'the plant''s own wording kept for: %', proprias;
    END IF;
END
$$;
