-- Checks that the Oracle compat forms are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_compat.decode(anycompatible,anycompatiblearray)', '89eb1c523056c56b86272a720919c37e', '', NULL),
    ('F', 'vorta_compat.decode(numeric,integer,text)', 'd71bcd916dc686488b28e430ac4f905c', '', NULL),
    ('F', 'vorta_compat.decode(numeric,integer,text,integer,text)', 'fca64e96c34d18c7681b5dbc1e3a650a', '', NULL),
    ('F', 'vorta_compat.decode(numeric,integer,text,integer,text,text)', 'd681b1004f9e688c365a124e8bbcd997', '', NULL),
    ('F', 'vorta_compat.decode(numeric,integer,text,text)', '4de754972d715f14f3060b0ef745d7de', '', NULL),
    ('F', 'vorta_compat.decode(text,text,text)', 'd71bcd916dc686488b28e430ac4f905c', '', NULL),
    ('F', 'vorta_compat.decode(text,text,text,text)', '4de754972d715f14f3060b0ef745d7de', '', NULL),
    ('F', 'vorta_compat.to_char(double precision,text,text)', 'bffc582e554e33e64db067b287912349', '', NULL),
    ('F', 'vorta_compat.to_char(numeric,text,text)', '281e0b857cab55b2508512f9f6f3f395', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_compat.to_char(timestamp without time zone,text,text)', '9c55bf18bc4d1eb8c3872c6397de96b7', '', NULL);
\ir ../lib/confere.sql
-- The module's statements name these forms unqualified: a plain login's search path (the
-- database's setting, which the deploying login's own settings may hide) must reach orafce's
-- schema and ours.
DO $$
DECLARE
    caminho text;
BEGIN
    IF NOT EXISTS (SELECT FROM pg_extension WHERE extname = 'orafce') THEN
        RAISE EXCEPTION 'the database has no orafce extension, which the module''s statements need: as a superuser, CREATE EXTENSION orafce';
    END IF;
    SELECT substr(c, length('search_path=') + 1) INTO caminho
      FROM pg_db_role_setting s, unnest(s.setconfig) c
     WHERE s.setdatabase = (SELECT oid FROM pg_database WHERE datname = current_database())
       AND s.setrole = 0 AND c LIKE 'search_path=%';
    IF caminho IS NULL OR NOT (caminho ~ '(^|[ ,])oracle($|[ ,])' AND caminho ~ '(^|[ ,])vorta_compat($|[ ,])') THEN
        RAISE EXCEPTION 'the database''s search path (%) does not name oracle and vorta_compat: ALTER DATABASE % SET search_path = "$user", public, oracle, vorta_compat',
            coalesce(caminho, 'not set'), quote_ident(current_database());
    END IF;
END
$$;
ROLLBACK;
