-- Privileges of the plant users' group. Users read everything they need, write only the
-- tables the screens write, and reach the rest through the server routines, which run
-- with the owner's rights where they touch tables the users may not change.
GRANT USAGE ON SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    TO "VORTA_USER";

GRANT SELECT ON ALL TABLES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    TO "VORTA_USER";
-- Session tables are reached only through their per-connection views.
REVOKE ALL ON vorta.vorta_session_dados, vorta.clausula_in_dados,
              vorta_fis.inconsistencia_contabilizacao_dados, vorta_fis.inconsistencia_contabil_pendente
    FROM "VORTA_USER";

GRANT INSERT, UPDATE, DELETE ON vorta.vorta_session, vorta.clausula_in,
                                vorta_fis.inconsistencia_contabilizacao TO "VORTA_USER";
GRANT UPDATE ON vorta_pec.historico_abertura_camara, vorta_pec.historico_abertura_camara_item TO "VORTA_USER";
GRANT INSERT, DELETE ON vorta_pec.historico_anomalia TO "VORTA_USER";
GRANT UPDATE (imprimiu, segunda_via, usuario_segunda_via) ON vorta_pec.registro_abate TO "VORTA_USER";
GRANT INSERT, UPDATE, DELETE ON vorta_pcp.lote_entrada TO "VORTA_USER";
GRANT INSERT, UPDATE ON vorta_pcp.lote_entrada_lote_abate TO "VORTA_USER";
GRANT INSERT, DELETE ON vorta_pcp.conta_corrente_lote TO "VORTA_USER";
GRANT INSERT ON vorta_pcp.segunda_via, vorta_pcp.producao_automatica TO "VORTA_USER";

GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven
    TO "VORTA_USER";

REVOKE EXECUTE ON ALL ROUTINES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    FROM PUBLIC;
GRANT EXECUTE ON ALL ROUTINES IN SCHEMA vorta, vorta_fis, vorta_mat, vorta_pcp, vorta_pec, vorta_rh, vorta_ven, vorta_compat
    TO "VORTA_USER";
-- The demo generator fills a whole plant: for whoever set the database up, not for users.
DO $$
BEGIN
    IF to_regprocedure('vorta.gera_demo(integer,integer)') IS NOT NULL THEN
        REVOKE EXECUTE ON FUNCTION vorta.gera_demo(integer, integer) FROM "VORTA_USER";
    END IF;
END
$$;
