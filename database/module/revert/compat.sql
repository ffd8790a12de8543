-- Takes back the Oracle compat forms.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP ROUTINE vorta_compat.decode(anycompatible,anycompatiblearray);
DROP ROUTINE vorta_compat.decode(numeric,integer,text);
DROP ROUTINE vorta_compat.decode(numeric,integer,text,integer,text);
DROP ROUTINE vorta_compat.decode(numeric,integer,text,integer,text,text);
DROP ROUTINE vorta_compat.decode(numeric,integer,text,text);
DROP ROUTINE vorta_compat.decode(text,text,text);
DROP ROUTINE vorta_compat.decode(text,text,text,text);
DROP ROUTINE vorta_compat.to_char(double precision,text,text);
DROP ROUTINE vorta_compat.to_char(numeric,text,text);
DROP ROUTINE vorta_compat.to_char(timestamp without time zone,text,text);
DROP SCHEMA vorta_compat;

COMMIT;
