-- Fingerprints of every row of the plant's tables and of every sequence's position, to show
-- that a deployment or a revert kept them, and the values each column holds. registra() notes the columns the tables have now;
-- retrato() hashes, per table, the rows over those noted columns that still exist, so a
-- column a version adds or takes back does not hide a changed row. Lives outside the plant schemas, which deployments change.
CREATE SCHEMA upgrade_teste;
-- By name: a table a revert took and a deploy made again is the same table. Notes are kept in
-- sets (conjunto), so the columns of a release and those of a later one can be compared apart.
CREATE TABLE upgrade_teste.coluna (conjunto text, tabela text, coluna name);

CREATE FUNCTION upgrade_teste.registra(p_conjunto text DEFAULT 'atual') RETURNS void LANGUAGE sql AS $$
    DELETE FROM upgrade_teste.coluna WHERE conjunto = p_conjunto;
    INSERT INTO upgrade_teste.coluna
    SELECT p_conjunto, c.oid::regclass::text, a.attname
      FROM pg_class c
      JOIN pg_namespace n ON n.oid = c.relnamespace
      JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
     WHERE n.nspname LIKE 'vorta%' AND c.relkind = 'r';
$$;

CREATE FUNCTION upgrade_teste.retrato(p_conjunto text DEFAULT 'atual') RETURNS TABLE (tabela text, linhas bigint, hash text)
LANGUAGE plpgsql AS $$
DECLARE
    t record;
BEGIN
    FOR t IN SELECT k.tabela AS nome, string_agg(quote_ident(k.coluna), ', ' ORDER BY k.coluna) AS colunas
               FROM upgrade_teste.coluna k
               JOIN pg_attribute a ON a.attrelid = to_regclass(k.tabela) AND a.attname = k.coluna AND NOT a.attisdropped
              WHERE k.conjunto = p_conjunto
              GROUP BY k.tabela LOOP
        tabela := t.nome;
        EXECUTE format('SELECT count(*), md5(coalesce(string_agg(r, E''\n'' ORDER BY r), ''''))
                          FROM (SELECT ROW(%s)::text AS r FROM %s) x', t.colunas, t.nome)
           INTO linhas, hash;
        RETURN NEXT;
    END LOOP;
    -- A sequence: its position in place of a row count.
    RETURN QUERY SELECT format('%I.%I', q.schemaname, q.sequencename), coalesce(q.last_value, 0), 'sequence'
                   FROM pg_sequences q WHERE q.schemaname LIKE 'vorta%';
END
$$;

-- The values (not null) each noted column that still exists holds, as "table.column count":
-- a column a revert takes back with values must have them in its dump.
CREATE FUNCTION upgrade_teste.valores(p_conjunto text DEFAULT 'atual') RETURNS TABLE (coluna text, valores bigint)
LANGUAGE plpgsql AS $$
DECLARE
    k record;
BEGIN
    FOR k IN SELECT c.tabela, c.coluna
               FROM upgrade_teste.coluna c
               JOIN pg_attribute a ON a.attrelid = to_regclass(c.tabela) AND a.attname = c.coluna AND NOT a.attisdropped
              WHERE c.conjunto = p_conjunto LOOP
        coluna := k.tabela || '.' || k.coluna;
        EXECUTE format('SELECT count(%I) FROM %s', k.coluna, k.tabela) INTO valores;
        RETURN NEXT;
    END LOOP;
END
$$;
