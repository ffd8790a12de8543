-- Creates the plant database on an empty PostgreSQL 15 database.
-- Run as a superuser: psql -v ON_ERROR_STOP=1 -d DB -f database/install.sql
\set ON_ERROR_STOP 1
SET client_min_messages = warning;
\ir schema/00_roles_extensions.sql
SET ROLE "VORTA";
\ir schema/10_vorta.sql
\ir schema/20_fis_mat_ven_rh.sql
\ir schema/30_pcp.sql
\ir schema/40_pec.sql
\ir schema/50_rotinas_vorta.sql
\ir schema/60_rotinas_pec.sql
\ir schema/70_rotinas_pcp.sql
\ir schema/75_historico_carcaca.sql
\ir schema/77_calibracao_ph.sql
\ir schema/80_demo.sql
\ir schema/85_mensagens.sql
RESET ROLE;
\ir schema/90_grants.sql
