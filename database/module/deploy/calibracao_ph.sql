-- pH meter calibration at the stations (loaded after the change history, whose who and where
-- it uses). Plants calibrate each meter with buffer solutions at the start of a shift and after
-- a probe change, and keep the records for audits: a record is written only by the server
-- routine below (user, station, server time, verdict computed here from what the meter read)
-- and is never changed or deleted afterwards. Every stored reading
-- keeps the calibration it was taken under, so the halves of a bad calibration can be found.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- The company's rules: the buffers its stations use (two or three of 4.01, 7.00 and 10.01), how
-- far a buffer may read from its value, the slope window, how long a calibration holds (0: no
-- rule) and whether a typed pH is taken while the station's calibration is due.
ALTER TABLE vorta_pec.parametros
    ADD COLUMN tampoes_calibracao_ph        numeric(4,2)[] NOT NULL DEFAULT '{4.01,7.00}',
    ADD COLUMN tolerancia_calibracao_ph     numeric(4,3) NOT NULL DEFAULT 0.05,
    ADD COLUMN inclinacao_minima_calibracao numeric(5,2) NOT NULL DEFAULT 95,
    ADD COLUMN inclinacao_maxima_calibracao numeric(5,2) NOT NULL DEFAULT 105,
    ADD COLUMN horas_validade_calibracao    numeric(5,2) NOT NULL DEFAULT 8,
    ADD COLUMN ph_digitado_sem_calibracao   numeric(1) NOT NULL DEFAULT 1,
    ADD CONSTRAINT ck_pec_parametros_tampoes CHECK (cardinality(tampoes_calibracao_ph) BETWEEN 2 AND 3
                                                    AND tampoes_calibracao_ph <@ '{4.01,7.00,10.01}'::numeric[]),
    ADD CONSTRAINT ck_pec_parametros_calibracao CHECK (tolerancia_calibracao_ph > 0
                                                       AND inclinacao_minima_calibracao < inclinacao_maxima_calibracao
                                                       AND horas_validade_calibracao >= 0);

CREATE SEQUENCE vorta_pec.sq_calibracao_ph;
CREATE TABLE vorta_pec.calibracao_ph (
    id_calibracao_ph              numeric NOT NULL DEFAULT nextval('vorta_pec.sq_calibracao_ph'),
    codigo_empresa                numeric,
    estacao                       varchar(100) NOT NULL,
    medidor                       varchar(100) NOT NULL,
    usuario                       varchar(30) NOT NULL,
    data_hora                     timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    temperatura                   numeric(4,1),
    tampao_1                      numeric(4,2) NOT NULL,
    leitura_1                     numeric(5,3) NOT NULL,
    tampao_2                      numeric(4,2) NOT NULL,
    leitura_2                     numeric(5,3) NOT NULL,
    tampao_3                      numeric(4,2),
    leitura_3                     numeric(5,3),
    -- slope in % of the ideal response, and the meter's error at pH 7 (in pH)
    inclinacao                    numeric(6,2) NOT NULL,
    desvio                        numeric(6,3) NOT NULL,
    -- the rules the verdict was given under, as they were then
    tolerancia                    numeric(4,3) NOT NULL,
    inclinacao_minima             numeric(5,2) NOT NULL,
    inclinacao_maxima             numeric(5,2) NOT NULL,
    aprovada                      numeric(1) NOT NULL,
    CONSTRAINT pk_calibracao_ph PRIMARY KEY (id_calibracao_ph),
    CONSTRAINT ck_calibracao_ph_terceiro CHECK ((tampao_3 IS NULL) = (leitura_3 IS NULL))
);
CREATE INDEX ix_calibracao_ph_estacao ON vorta_pec.calibracao_ph (estacao, data_hora);

-- The calibration a stored pH was read under (null: none valid at the station then).
ALTER TABLE vorta_pec.historico_abertura_camara_item
    ADD COLUMN id_calibracao_ph numeric,
    ADD CONSTRAINT fk_hist_item_calibracao_ph FOREIGN KEY (id_calibracao_ph)
        REFERENCES vorta_pec.calibracao_ph (id_calibracao_ph);
CREATE INDEX ix_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item (id_calibracao_ph);

-- Records one calibration of the session's station under a company's rules and returns its key. Slope and offset
-- come from a least-squares line of the readings over the buffer values (exact for two
-- buffers); accepted when every buffer reads within the tolerance and the slope is inside
-- its window. Refused calibrations are recorded too: they make the station due.
CREATE FUNCTION vorta_pec.calibracao_ph_registra(p_codigo_empresa numeric, p_medidor text, p_tampoes numeric[],
                                                 p_leituras numeric[], p_temperatura numeric)
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_estacao varchar := vorta_pec.historico_estacao();
    v_tolerancia numeric := 0.05;
    v_minima numeric := 95;
    v_maxima numeric := 105;
    v_inclinacao numeric;
    v_desvio numeric;
    v_dentro boolean;
    v_id numeric;
BEGIN
    IF v_estacao IS NULL THEN
        RAISE EXCEPTION 'VORTA-20180: Calibração de pH sem estação identificada.';
    END IF;
    IF vorta.permissao_empresa(p_codigo_empresa) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20185: Usuário sem acesso à empresa %.', p_codigo_empresa;
    END IF;
    IF nullif(btrim(p_medidor), '') IS NULL THEN
        RAISE EXCEPTION 'VORTA-20181: Calibração de pH sem medidor identificado.';
    END IF;
    IF coalesce(cardinality(p_tampoes), 0) NOT BETWEEN 2 AND 3 OR cardinality(p_leituras) IS DISTINCT FROM cardinality(p_tampoes)
       OR NOT p_tampoes <@ '{4.01,7.00,10.01}'::numeric[]
       OR (SELECT count(DISTINCT t) FROM unnest(p_tampoes) t) <> cardinality(p_tampoes)
       OR EXISTS (SELECT 1 FROM unnest(p_leituras) l WHERE l IS NULL OR l <= 0 OR l >= 14) THEN
        RAISE EXCEPTION 'VORTA-20182: Calibração de pH precisa de dois ou três tampões distintos (4,01, 7,00, 10,01) com a leitura de cada um.';
    END IF;
    IF p_temperatura IS NOT NULL AND p_temperatura NOT BETWEEN -5 AND 100 THEN
        RAISE EXCEPTION 'VORTA-20183: Temperatura da calibração fora da faixa (-5 a 100 °C): %', p_temperatura;
    END IF;
    SELECT p.tolerancia_calibracao_ph, p.inclinacao_minima_calibracao, p.inclinacao_maxima_calibracao
      INTO v_tolerancia, v_minima, v_maxima
      FROM vorta_pec.parametros p WHERE p.codigo_empresa = p_codigo_empresa;
    v_tolerancia := coalesce(v_tolerancia, 0.05);
    v_minima := coalesce(v_minima, 95);
    v_maxima := coalesce(v_maxima, 105);

    SELECT round(regr_slope(b.leitura, b.tampao)::numeric * 100, 2),
           round((regr_slope(b.leitura, b.tampao) * 7 + regr_intercept(b.leitura, b.tampao) - 7)::numeric, 3),
           bool_and(abs(round(b.leitura, 3) - b.tampao) <= v_tolerancia)
      INTO v_inclinacao, v_desvio, v_dentro
      FROM unnest(p_tampoes, p_leituras) b (tampao, leitura);

    INSERT INTO vorta_pec.calibracao_ph
           (codigo_empresa, estacao, medidor, usuario, temperatura,
            tampao_1, leitura_1, tampao_2, leitura_2, tampao_3, leitura_3,
            inclinacao, desvio, tolerancia, inclinacao_minima, inclinacao_maxima, aprovada)
    VALUES (p_codigo_empresa, v_estacao, left(btrim(p_medidor), 100), vorta_pec.historico_usuario(), round(p_temperatura, 1),
            p_tampoes[1], round(p_leituras[1], 3), p_tampoes[2], round(p_leituras[2], 3), p_tampoes[3], round(p_leituras[3], 3),
            v_inclinacao, v_desvio, v_tolerancia, v_minima, v_maxima,
            CASE WHEN v_dentro AND v_inclinacao BETWEEN v_minima AND v_maxima THEN 1 ELSE 0 END)
    RETURNING id_calibracao_ph INTO v_id;
    RETURN v_id;
END
$$;

-- The calibration state of a station under a company's rule: its last calibration, until
-- when it holds, and the one valid now (accepted, and within the hours unless the rule is
-- off). Due means the rule is on and nothing is valid.
CREATE FUNCTION vorta_pec.calibracao_ph_situacao_estacao(p_estacao varchar, p_codigo_empresa numeric)
RETURNS TABLE (id_ultima numeric, data_hora timestamp, aprovada numeric, valida_ate timestamp,
               id_vigente numeric, vencida numeric, permite_digitada numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
    WITH regra AS (
        SELECT coalesce(max(p.horas_validade_calibracao), 8) horas, coalesce(max(p.ph_digitado_sem_calibracao), 1) digitada
          FROM vorta_pec.parametros p WHERE p.codigo_empresa = p_codigo_empresa
    ), ultima AS (
        SELECT c.id_calibracao_ph, c.data_hora, c.aprovada
          FROM vorta_pec.calibracao_ph c
         WHERE c.estacao = p_estacao
         ORDER BY c.data_hora DESC, c.id_calibracao_ph DESC
         LIMIT 1
    ), estado AS (
        SELECT u.id_calibracao_ph, u.data_hora, u.aprovada,
               CASE WHEN u.aprovada = 1 AND r.horas > 0 THEN u.data_hora + make_interval(secs => r.horas * 3600) END valida_ate,
               r.horas, r.digitada
          FROM regra r LEFT JOIN ultima u ON true
    )
    SELECT e.id_calibracao_ph, e.data_hora, e.aprovada, e.valida_ate,
           CASE WHEN e.aprovada = 1 AND (e.horas = 0 OR e.valida_ate > localtimestamp(0)) THEN e.id_calibracao_ph END,
           CASE WHEN e.horas > 0 AND NOT coalesce(e.aprovada = 1 AND e.valida_ate > localtimestamp(0), false) THEN 1 ELSE 0 END,
           e.digitada
      FROM estado e
$$;

-- The same for the session's own station (what the detail screen asks).
CREATE FUNCTION vorta_pec.calibracao_ph_situacao(p_codigo_empresa numeric)
RETURNS TABLE (id_ultima numeric, data_hora timestamp, aprovada numeric, valida_ate timestamp,
               id_vigente numeric, vencida numeric, permite_digitada numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
    SELECT * FROM vorta_pec.calibracao_ph_situacao_estacao(vorta_pec.historico_estacao(), p_codigo_empresa)
$$;

-- A stored pH keeps the calibration valid at the writing station then, whoever writes it.
CREATE FUNCTION vorta_pec.item_calibracao_ph() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF NEW.valor_ph IS NULL THEN
        NEW.id_calibracao_ph := NULL;
    ELSE
        SELECT s.id_vigente INTO NEW.id_calibracao_ph
          FROM vorta_pec.historico_abertura_camara h
          JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao,
               LATERAL vorta_pec.calibracao_ph_situacao_estacao(vorta_pec.historico_estacao(), l.codigo_empresa) s
         WHERE h.id_historico_abertura_camara = NEW.id_historico_abertura_camara;
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_hist_item_calibracao_ph BEFORE UPDATE OF valor_ph, id_calibracao_ph
    ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph OR OLD.id_calibracao_ph IS DISTINCT FROM NEW.id_calibracao_ph)
    EXECUTE FUNCTION vorta_pec.item_calibracao_ph();

-- "This calibration was bad: which halves must be measured again?" The halves whose stored
-- pH was read under it.
CREATE FUNCTION vorta_pec.calibracao_ph_meias(p_id_calibracao_ph numeric)
RETURNS TABLE (id_hist_abertura_camara_item numeric, id_historico_abertura_camara numeric, id_registro_abate numeric,
               banda numeric, valor_ph numeric, data_abate timestamp, id_camara numeric)
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT i.id_hist_abertura_camara_item, i.id_historico_abertura_camara, i.id_registro_abate, i.banda, i.valor_ph,
           h.data_abate, h.id_camara
      FROM vorta_pec.historico_abertura_camara_item i
      JOIN vorta_pec.historico_abertura_camara h ON h.id_historico_abertura_camara = i.id_historico_abertura_camara
     WHERE i.id_calibracao_ph = p_id_calibracao_ph
     ORDER BY h.data_abate, i.id_registro_abate, i.banda
$$;

-- Calibration records are written once and kept as written.
CREATE FUNCTION vorta_pec.calibracao_ph_imutavel() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    RAISE EXCEPTION 'VORTA-20184: O registro de calibração de pH não pode ser alterado nem excluído.';
END
$$;
CREATE TRIGGER tg_calibracao_ph_imutavel BEFORE UPDATE OR DELETE ON vorta_pec.calibracao_ph
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.calibracao_ph_imutavel();
CREATE TRIGGER tg_calibracao_ph_imutavel_truncate BEFORE TRUNCATE ON vorta_pec.calibracao_ph
    FOR EACH STATEMENT EXECUTE FUNCTION vorta_pec.calibracao_ph_imutavel();

COMMIT;
