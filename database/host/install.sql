-- Stand-in of the host's database: roles, schemas, orafce, the host's tables and the host's
-- own routines (session company, permissions, error wording, accounting, label layouts, lot
-- package variables) and the demo plant generator. The module's objects are not here: they
-- are deployed on top with scripts/db-module (database/module).
-- Run as a superuser: psql -v ON_ERROR_STOP=1 -d DB -f database/host/install.sql
\set ON_ERROR_STOP 1
SET client_min_messages = warning;
\ir 00_roles_extensions.sql
SET ROLE "VORTA";
\ir 10_vorta.sql
\ir 20_fis_mat_ven_rh.sql
\ir 30_pcp.sql
\ir 40_pec.sql
\ir 50_rotinas_vorta.sql
\ir 80_demo.sql
\ir 90_privilegios.sql
RESET ROLE;
