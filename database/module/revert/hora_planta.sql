-- Takes back the plant's time zone: the routines run in the session's zone again.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.fuso_horario_planta(unico) fuso_horario
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DO $$
DECLARE
    r regprocedure;
BEGIN
    FOR r IN SELECT * FROM vorta_pec.rotinas_hora_planta() LOOP
        EXECUTE format('ALTER FUNCTION %s RESET "TimeZone"', r);
    END LOOP;
END
$$;
DROP TRIGGER tg_historico_anomalia_hora ON vorta_pec.historico_anomalia;
DROP TRIGGER tg_segunda_via_hora ON vorta_pcp.segunda_via;
DROP TABLE vorta_pec.fuso_horario_planta;
DROP ROUTINE vorta_pec.define_fuso_horario_planta(text);
DROP ROUTINE vorta_pec.rotinas_hora_planta();
DROP ROUTINE vorta_pec.carimba_hora_planta();
DROP ROUTINE vorta_pec.hora_planta();

COMMIT;
