-- Checks that the Oracle compat forms are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text) ON COMMIT DROP;
INSERT INTO esperado VALUES
    ('F', 'vorta_compat.decode(anycompatible,anycompatiblearray)', '89eb1c523056c56b86272a720919c37e'),
    ('F', 'vorta_compat.decode(numeric,integer,text)', 'd71bcd916dc686488b28e430ac4f905c'),
    ('F', 'vorta_compat.decode(numeric,integer,text,integer,text)', 'fca64e96c34d18c7681b5dbc1e3a650a'),
    ('F', 'vorta_compat.decode(numeric,integer,text,integer,text,text)', 'd681b1004f9e688c365a124e8bbcd997'),
    ('F', 'vorta_compat.decode(numeric,integer,text,text)', '4de754972d715f14f3060b0ef745d7de'),
    ('F', 'vorta_compat.decode(text,text,text)', 'd71bcd916dc686488b28e430ac4f905c'),
    ('F', 'vorta_compat.decode(text,text,text,text)', '4de754972d715f14f3060b0ef745d7de'),
    ('F', 'vorta_compat.to_char(double precision,text,text)', 'bffc582e554e33e64db067b287912349'),
    ('F', 'vorta_compat.to_char(numeric,text,text)', '281e0b857cab55b2508512f9f6f3f395'),
    ('F', 'vorta_compat.to_char(timestamp without time zone,text,text)', '9c55bf18bc4d1eb8c3872c6397de96b7');
\ir ../lib/confere.sql
-- The module's statements name these forms unqualified: the database's search path must
-- reach orafce's schema and ours.
DO $$
BEGIN
    IF NOT ('oracle' = ANY (current_schemas(false)) AND 'vorta_compat' = ANY (current_schemas(false))) THEN
        RAISE EXCEPTION 'the search path (%) does not name oracle and vorta_compat: ALTER DATABASE ... SET search_path = "$user", public, oracle, vorta_compat',
            current_setting('search_path');
    END IF;
END
$$;
ROLLBACK;
