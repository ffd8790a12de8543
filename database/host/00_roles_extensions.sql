-- Roles are cluster-wide: created once, reused by every database of the cluster.
-- "VORTA" owns the plant objects and runs the server routines that must bypass the
-- users' own privileges; "VORTA_USER" is the group every plant login belongs to.
DO $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'VORTA') THEN
        CREATE ROLE "VORTA" NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'VORTA_USER') THEN
        CREATE ROLE "VORTA_USER" NOLOGIN;
    END IF;
END
$$;

-- The session tables purge rows of ended sessions; that needs to see every backend.
GRANT pg_read_all_stats TO "VORTA";

CREATE EXTENSION IF NOT EXISTS orafce;

CREATE SCHEMA vorta AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_fis AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_mat AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_pcp AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_pec AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_rh AUTHORIZATION "VORTA";
CREATE SCHEMA vorta_ven AUTHORIZATION "VORTA";

-- Every connection finds dual, nvl, decode and the module's compat forms without qualifying them.
-- Set on the database for connections to it; clones do not inherit it, so the cluster
-- and newdb set it too.
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET search_path = "$user", public, oracle, vorta_compat',
                   current_database());
END
$$;
