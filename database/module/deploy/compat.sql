-- Oracle forms the module's statements keep, which neither PostgreSQL nor orafce provide.
-- The plant database's search path names vorta_compat after orafce's schema.
BEGIN;
SET LOCAL client_min_messages = warning;
CREATE SCHEMA vorta_compat AUTHORIZATION "VORTA";
SET LOCAL ROLE "VORTA";

-- TO_CHAR(number, format, 'NLS_NUMERIC_CHARACTERS=''dg''') : the decimal (D) and group (G)
-- characters come from the third argument; "." and "," in the format stay literal, as in
-- Oracle. Formats mixing D/G with literal "." or "," are not supported (Oracle refuses them).
CREATE FUNCTION vorta_compat.to_char(p_valor numeric, p_formato text, p_nls text) RETURNS text
LANGUAGE plpgsql STABLE SET lc_numeric = 'C' SET search_path = pg_catalog
AS $$
DECLARE
    m text[];
    r text;
BEGIN
    r := pg_catalog.to_char(p_valor, p_formato);
    m := regexp_match(coalesce(p_nls, ''), 'NLS_NUMERIC_CHARACTERS\s*=\s*''?([^''])([^''])', 'i');
    IF m IS NULL OR r IS NULL THEN
        RETURN r;
    END IF;
    -- D and G outside quoted literal text
    IF regexp_replace(p_formato, '"[^"]*"', '', 'g') ~* '[dg]' THEN
        r := translate(r, '.,', m[1] || m[2]);
    END IF;
    RETURN r;
END
$$;

CREATE FUNCTION vorta_compat.to_char(p_valor double precision, p_formato text, p_nls text) RETURNS text
LANGUAGE sql STABLE
AS $$ SELECT vorta_compat.to_char(p_valor::numeric, p_formato, p_nls) $$;

-- Date form with an NLS argument (NLS_DATE_LANGUAGE): month and day names stay Portuguese-
-- agnostic here; the format is applied as given.
CREATE FUNCTION vorta_compat.to_char(p_valor timestamp, p_formato text, p_nls text) RETURNS text
LANGUAGE sql STABLE
AS $$ SELECT pg_catalog.to_char(p_valor, p_formato) $$;

-- DECODE beyond what orafce offers: keys and results of compatible types (a numeric
-- column against an integer literal, any number of pairs), and numeric keys with text
-- results. DECODE(x, s1, r1, ..., [default]); a null key matches a null search, as in Oracle.
CREATE FUNCTION vorta_compat.decode(p_chave anycompatible, VARIADIC p_args anycompatiblearray)
RETURNS anycompatible
LANGUAGE plpgsql IMMUTABLE
AS $$
DECLARE
    n integer := coalesce(array_length(p_args, 1), 0);
    k integer := 1;
BEGIN
    WHILE k + 1 <= n LOOP
        IF p_chave IS NOT DISTINCT FROM p_args[k] THEN
            RETURN p_args[k + 1];
        END IF;
        k := k + 2;
    END LOOP;
    IF n % 2 = 1 THEN
        RETURN p_args[n];
    END IF;
    RETURN NULL;
END
$$;

-- A numeric column against integer literals with text results (DECODE(banda, 1, 'A', 'B')):
-- orafce wants key and search of one type.
CREATE FUNCTION vorta_compat.decode(numeric, integer, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 END $$;
CREATE FUNCTION vorta_compat.decode(numeric, integer, text, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 ELSE $4 END $$;
CREATE FUNCTION vorta_compat.decode(numeric, integer, text, integer, text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 WHEN $1 IS NOT DISTINCT FROM $4 THEN $5 END $$;
CREATE FUNCTION vorta_compat.decode(numeric, integer, text, integer, text, text) RETURNS text
LANGUAGE sql IMMUTABLE
AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 WHEN $1 IS NOT DISTINCT FROM $4 THEN $5 ELSE $6 END $$;
-- Text key, search and results given as parameters of unknown type (DECODE(:banda, 'AB',
-- h.banda, :banda)), which orafce's polymorphic forms cannot type.
CREATE FUNCTION vorta_compat.decode(text, text, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 END $$;
CREATE FUNCTION vorta_compat.decode(text, text, text, text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT CASE WHEN $1 IS NOT DISTINCT FROM $2 THEN $3 ELSE $4 END $$;

COMMIT;
