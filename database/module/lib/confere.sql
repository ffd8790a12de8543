-- Shared by the verify scripts: fails, naming them, when an object listed in the temporary
-- table esperado (kind, name, hash) is missing, or when a routine's body or a message's text
-- is not the one this version deployed (changed by hand since, or an older version). A routine
-- without a hash is only looked for: a later change replaces its body and checks that.
DO $$
DECLARE
    faltam text;
BEGIN
    SELECT string_agg(e.nome, ', ' ORDER BY e.nome) INTO faltam
      FROM esperado e
     WHERE NOT CASE e.tipo
        WHEN 'F' THEN EXISTS (SELECT 1 FROM pg_proc p
                               WHERE p.oid = to_regprocedure(e.nome)
                                 AND (e.hash IS NULL OR md5(p.prosrc) = e.hash))
        WHEN 'R' THEN to_regclass(e.nome) IS NOT NULL
        WHEN 'C' THEN EXISTS (SELECT 1 FROM pg_attribute a
                               WHERE a.attrelid = to_regclass(regexp_replace(e.nome, '\.[^.]+$', ''))
                                 AND a.attname = regexp_replace(e.nome, '^.*\.', '') AND NOT a.attisdropped)
        WHEN 'T' THEN EXISTS (SELECT 1 FROM pg_trigger t
                               WHERE t.tgname = split_part(e.nome, ' ON ', 1)
                                 AND t.tgrelid = to_regclass(split_part(e.nome, ' ON ', 2)))
        WHEN 'K' THEN EXISTS (SELECT 1 FROM pg_constraint k
                               WHERE k.conname = split_part(e.nome, ' ON ', 1)
                                 AND k.conrelid = to_regclass(split_part(e.nome, ' ON ', 2)))
        WHEN 'M' THEN EXISTS (SELECT 1 FROM vorta.mensagem_restricao m
                               WHERE m.nome_restricao = e.nome AND md5(m.mensagem) = e.hash)
     END;
    IF faltam IS NOT NULL THEN
        RAISE EXCEPTION 'missing or changed since this version was deployed: %', faltam;
    END IF;
END
$$;
