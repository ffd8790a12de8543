-- Checks that the plant's time zone and the routines that carry it are as this version deployed them.
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, hash) VALUES
    ('R', 'vorta_pec.fuso_horario_planta', NULL),
    ('R', 'vorta_pec.pk_fuso_horario_planta', NULL),
    ('T', 'tg_fuso_horario_planta_historico ON vorta_pec.fuso_horario_planta', 'ff5f767012fe4d9210f84eb44a4296cc'),
    ('T', 'tg_historico_anomalia_hora ON vorta_pec.historico_anomalia', '7243c42e839c3224470f24a9ebdeb97a'),
    ('T', 'tg_segunda_via_hora ON vorta_pcp.segunda_via', 'f37fc78f058a2ce4472fcb513db9cfb8');
INSERT INTO esperado (tipo, nome, hash, atributos, substituida_por) VALUES
    ('F', 'vorta_pec.hora_planta()', '3de49495be09a6a6ab3327c58547ecf2', 'search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.carimba_hora_planta()', '59f5953024997c9b64a0472135107a21', 'definer search_path=pg_catalog', NULL),
    ('F', 'vorta_pec.rotinas_hora_planta()', '8d671e16f68a55fe5f77c6abaef2fea5', 'search_path=pg_catalog', 'calibracao_ph_temperatura'),
    ('F', 'vorta_pec.define_fuso_horario_planta(text)', 'a29fe63073e9c519af767293f19cd30c', 'search_path=pg_catalog', NULL);
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_pec.fuso_horario_planta', 'SELECT'),
    ('G', 'vorta_pec.hora_planta()', 'EXECUTE'),
    ('G', 'vorta_pec.carimba_hora_planta()', ''),
    ('G', 'vorta_pec.rotinas_hora_planta()', ''),
    ('G', 'vorta_pec.define_fuso_horario_planta(text)', '');
\ir ../lib/confere.sql
-- Every routine that stamps or compares times runs in the plant's zone.
DO $$
DECLARE
    faltam text;
BEGIN
    SELECT string_agg(r::text, ', ') INTO faltam
      FROM vorta_pec.rotinas_hora_planta() r
      JOIN pg_proc p ON p.oid = r
     WHERE NOT coalesce('TimeZone=' || (SELECT f.fuso_horario FROM vorta_pec.fuso_horario_planta f) = ANY (p.proconfig), false);
    IF faltam IS NOT NULL THEN
        RAISE EXCEPTION 'not in the plant''s time zone (run vorta_pec.define_fuso_horario_planta()): %', faltam;
    END IF;
END
$$;
ROLLBACK;
