-- Takes back the plant users' privileges. Routines stay closed to PUBLIC: opening them again
-- would hand the server-side routines to every login.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

REVOKE ALL ON ALL TABLES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    FROM "VORTA_USER";
REVOKE ALL ON ALL SEQUENCES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    FROM "VORTA_USER";
REVOKE ALL ON ALL ROUTINES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    FROM "VORTA_USER";
REVOKE USAGE ON SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    FROM "VORTA_USER";

COMMIT;
