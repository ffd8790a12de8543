-- Stored times are the server clock in the plant's time zone, a setting of the database
-- (vorta_pec.fuso_horario_planta), never the session's TimeZone, which a client sets as it
-- likes. The module's routines that stamp or compare times run in that zone (each carries
-- it as its own TimeZone setting, so defaults and comparisons inside them follow it);
-- anomalies and second-copy marks that the screens insert get the server's stamp; the
-- screens read the plant's time from vorta_pec.hora_planta(). The deployment takes the zone
-- of the deploying session; vorta_pec.define_fuso_horario_planta(zone) changes it (as the
-- owner), and with no zone applies it again to the routines, which a later change that
-- replaces one of them does last.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE TABLE vorta_pec.fuso_horario_planta (
    unico         boolean NOT NULL DEFAULT true,
    fuso_horario  varchar(64) NOT NULL,
    CONSTRAINT pk_fuso_horario_planta PRIMARY KEY (unico),
    CONSTRAINT ck_fuso_horario_planta_unico CHECK (unico)
);
CREATE TRIGGER tg_fuso_horario_planta_historico AFTER INSERT OR UPDATE OR DELETE ON vorta_pec.fuso_horario_planta
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_parametro_registra('fuso_horario');
INSERT INTO vorta_pec.fuso_horario_planta (fuso_horario) VALUES (current_setting('TimeZone'));

-- Now, in the plant's zone.
CREATE FUNCTION vorta_pec.hora_planta() RETURNS timestamp(0)
LANGUAGE sql VOLATILE SET search_path = pg_catalog
AS $$
    SELECT (clock_timestamp() AT TIME ZONE f.fuso_horario)::timestamp(0) FROM vorta_pec.fuso_horario_planta f
$$;

-- The server's stamp of the time column named by the trigger's argument on a row a plant
-- login inserts.
CREATE FUNCTION vorta_pec.carimba_hora_planta() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF NOT vorta_pec.sessao_administrador() THEN
        NEW := jsonb_populate_record(NEW, jsonb_build_object(TG_ARGV[0], localtimestamp(0)));
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_historico_anomalia_hora BEFORE INSERT ON vorta_pec.historico_anomalia
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.carimba_hora_planta('data');
CREATE TRIGGER tg_segunda_via_hora BEFORE INSERT ON vorta_pcp.segunda_via
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.carimba_hora_planta('data');

-- The module's routines that stamp or compare times (procedures excluded: they commit, and a
-- routine with its own settings may not; the functions they call carry the zone).
CREATE FUNCTION vorta_pec.rotinas_hora_planta() RETURNS SETOF regprocedure
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT to_regprocedure(r)
      FROM unnest(ARRAY[
           'vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean)',
           'vorta_pcp.estorna_pesagem(numeric,numeric)',
           'vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)',
           'vorta_pcp.item_pesagem_direta()',
           'vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)',
           'vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text)',
           'vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric)',
           'vorta_pcp.pkg_prateleira_armazena(text,text)',
           'vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean)',
           'vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone)',
           'vorta_pec.gera_itens_sessao_ph(numeric)',
           'vorta_pec.historico_item()',
           'vorta_pec.historico_anomalia_registra()',
           'vorta_pec.historico_baixa()',
           'vorta_pec.historico_parametro_registra()',
           'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)',
           'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)',
           'vorta_pec.carimba_hora_planta()']) r
     WHERE to_regprocedure(r) IS NOT NULL
$$;

CREATE FUNCTION vorta_pec.define_fuso_horario_planta(p_fuso_horario text DEFAULT NULL) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    v_fuso text;
    r regprocedure;
BEGIN
    IF p_fuso_horario IS NOT NULL THEN
        IF NOT EXISTS (SELECT 1 FROM pg_timezone_names WHERE name = p_fuso_horario) THEN
            RAISE EXCEPTION 'VORTA-20191: Fuso horário % desconhecido (use um nome como America/Sao_Paulo).', p_fuso_horario;
        END IF;
        UPDATE vorta_pec.fuso_horario_planta SET fuso_horario = p_fuso_horario;
    END IF;
    SELECT f.fuso_horario INTO v_fuso FROM vorta_pec.fuso_horario_planta f;
    FOR r IN SELECT * FROM vorta_pec.rotinas_hora_planta() LOOP
        EXECUTE format('ALTER FUNCTION %s SET "TimeZone" = %L', r, v_fuso);
    END LOOP;
END
$$;
SELECT vorta_pec.define_fuso_horario_planta();

GRANT SELECT ON vorta_pec.fuso_horario_planta TO "VORTA_USER";
REVOKE EXECUTE ON FUNCTION vorta_pec.hora_planta(), vorta_pec.carimba_hora_planta(), vorta_pec.rotinas_hora_planta(),
    vorta_pec.define_fuso_horario_planta(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vorta_pec.hora_planta() TO "VORTA_USER";

COMMIT;
