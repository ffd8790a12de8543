-- Calibration against the buffers' temperature tables, the plant's instrument list and the
-- shift's check. A buffer's pH moves with temperature (the 7.00 buffer is 7.10 at 5 °C), so a
-- calibration is judged against what each buffer is at the calibration's temperature, now
-- required; the offset is the error measured in the neutral buffer when one is read. Meters
-- are identified by their serial in the company's instrument list. A check is one buffer read
-- at the end of the shift, recorded like a calibration; a failed one makes the station due and
-- marks the halves read under the last good calibration for re-measurement until each is read
-- again under a valid calibration.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- A company's own table for a buffer replaces the default one for that buffer.
CREATE TABLE vorta_pec.tampao_ph_temperatura (
    codigo_empresa   numeric NOT NULL,
    tampao           numeric(4,2) NOT NULL,
    temperatura      numeric(4,1) NOT NULL,
    valor            numeric(5,3) NOT NULL,
    CONSTRAINT pk_tampao_ph_temperatura PRIMARY KEY (codigo_empresa, tampao, temperatura),
    CONSTRAINT ck_tampao_ph_temperatura CHECK (tampao IN (4.01, 7.00, 10.01) AND temperatura BETWEEN -5 AND 100
                                               AND abs(valor - tampao) <= 0.5)
);

-- Each buffer's value by temperature for a company: its own rows, else the technical buffers'
-- published tables (0 to 40 °C).
CREATE FUNCTION vorta_pec.tabela_tampao_ph(p_codigo_empresa numeric)
RETURNS TABLE (tampao numeric, temperatura numeric, valor numeric)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
    WITH padrao (tampao, temperatura, valor) AS (VALUES
        (4.01, 0, 4.01), (4.01, 5, 4.00), (4.01, 10, 4.00), (4.01, 15, 4.00), (4.01, 20, 4.00),
        (4.01, 25, 4.01), (4.01, 30, 4.01), (4.01, 35, 4.02), (4.01, 40, 4.03),
        (7.00, 0, 7.13), (7.00, 5, 7.10), (7.00, 10, 7.07), (7.00, 15, 7.04), (7.00, 20, 7.02),
        (7.00, 25, 7.00), (7.00, 30, 6.99), (7.00, 35, 6.98), (7.00, 40, 6.97),
        (10.01, 0, 10.32), (10.01, 5, 10.25), (10.01, 10, 10.18), (10.01, 15, 10.12), (10.01, 20, 10.06),
        (10.01, 25, 10.01), (10.01, 30, 9.97), (10.01, 35, 9.93), (10.01, 40, 9.89)
    ), propria AS (
        SELECT t.tampao, t.temperatura, t.valor FROM vorta_pec.tampao_ph_temperatura t WHERE t.codigo_empresa = p_codigo_empresa
    )
    SELECT p.tampao::numeric, p.temperatura::numeric, p.valor::numeric FROM padrao p
     WHERE NOT EXISTS (SELECT 1 FROM propria o WHERE o.tampao = p.tampao)
    UNION ALL
    SELECT o.tampao, o.temperatura, o.valor FROM propria o
    ORDER BY 1, 2
$$;

-- A buffer's value at a temperature, linear between the table's rows, three decimals; null
-- outside the table.
CREATE FUNCTION vorta_pec.tampao_ph_valor(p_codigo_empresa numeric, p_tampao numeric, p_temperatura numeric)
RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    WITH t AS (
        SELECT x.temperatura, x.valor FROM vorta_pec.tabela_tampao_ph(p_codigo_empresa) x WHERE x.tampao = p_tampao
    ), abaixo AS (
        SELECT * FROM t WHERE t.temperatura <= p_temperatura ORDER BY t.temperatura DESC LIMIT 1
    ), acima AS (
        SELECT * FROM t WHERE t.temperatura >= p_temperatura ORDER BY t.temperatura LIMIT 1
    )
    SELECT round(CASE WHEN a.temperatura = b.temperatura THEN a.valor
                      ELSE a.valor + (b.valor - a.valor) * (p_temperatura - a.temperatura) / (b.temperatura - a.temperatura) END, 3)
      FROM abaixo a, acima b
$$;

-- The plant's pH meters, each with its serial and the serial of its electrode.
CREATE SEQUENCE vorta_pec.sq_instrumento_ph;
CREATE TABLE vorta_pec.instrumento_ph (
    id_instrumento_ph  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_instrumento_ph'),
    codigo_empresa     numeric NOT NULL,
    serie_medidor      varchar(60) NOT NULL,
    serie_eletrodo     varchar(60),
    descricao          varchar(100),
    ativo              numeric(1) NOT NULL DEFAULT 1,
    CONSTRAINT pk_instrumento_ph PRIMARY KEY (id_instrumento_ph),
    CONSTRAINT uk_instrumento_ph_serie UNIQUE (codigo_empresa, serie_medidor),
    CONSTRAINT ck_instrumento_ph CHECK (ativo IN (0, 1) AND btrim(serie_medidor) <> '')
);

ALTER TABLE vorta_pec.calibracao_ph
    ADD COLUMN tipo                     varchar(1) NOT NULL DEFAULT 'C',
    ADD COLUMN id_instrumento_ph        numeric,
    ADD COLUMN serie_eletrodo           varchar(60),
    ADD COLUMN origem_temperatura       varchar(1),
    ADD COLUMN conjunto_tampoes         varchar(60),
    ADD COLUMN lote_tampoes             varchar(40),
    ADD COLUMN esperado_1               numeric(5,3),
    ADD COLUMN esperado_2               numeric(5,3),
    ADD COLUMN esperado_3               numeric(5,3),
    -- a check: the good calibration it checked
    ADD COLUMN id_calibracao_verificada numeric,
    ALTER COLUMN tampao_2 DROP NOT NULL,
    ALTER COLUMN leitura_2 DROP NOT NULL,
    ALTER COLUMN inclinacao DROP NOT NULL,
    ADD CONSTRAINT fk_calibracao_ph_instrumento FOREIGN KEY (id_instrumento_ph) REFERENCES vorta_pec.instrumento_ph (id_instrumento_ph),
    ADD CONSTRAINT fk_calibracao_ph_verificada FOREIGN KEY (id_calibracao_verificada)
        REFERENCES vorta_pec.calibracao_ph (id_calibracao_ph),
    ADD CONSTRAINT ck_calibracao_ph_tipo CHECK (
        (tipo = 'C' AND tampao_2 IS NOT NULL AND leitura_2 IS NOT NULL AND inclinacao IS NOT NULL)
        OR (tipo = 'V' AND tampao_2 IS NULL AND leitura_2 IS NULL AND tampao_3 IS NULL)),
    ADD CONSTRAINT ck_calibracao_ph_origem_temperatura CHECK (origem_temperatura IN ('M', 'D'));

-- Halves to measure again after a failed check, and when they were.
CREATE TABLE vorta_pec.remedicao_ph (
    id_verificacao_ph             numeric NOT NULL,
    id_hist_abertura_camara_item  numeric NOT NULL,
    id_calibracao_ph              numeric NOT NULL,
    valor_ph                      numeric(4,2) NOT NULL,
    data_hora_releitura           timestamp(0),
    valor_ph_releitura            numeric(4,2),
    id_calibracao_releitura       numeric,
    CONSTRAINT pk_remedicao_ph PRIMARY KEY (id_verificacao_ph, id_hist_abertura_camara_item),
    CONSTRAINT fk_remedicao_ph_verificacao FOREIGN KEY (id_verificacao_ph) REFERENCES vorta_pec.calibracao_ph (id_calibracao_ph),
    CONSTRAINT fk_remedicao_ph_calibracao FOREIGN KEY (id_calibracao_ph) REFERENCES vorta_pec.calibracao_ph (id_calibracao_ph),
    CONSTRAINT fk_remedicao_ph_item FOREIGN KEY (id_hist_abertura_camara_item)
        REFERENCES vorta_pec.historico_abertura_camara_item (id_hist_abertura_camara_item)
);
CREATE INDEX ix_remedicao_ph_pendente ON vorta_pec.remedicao_ph (id_hist_abertura_camara_item) WHERE data_hora_releitura IS NULL;

-- Records a calibration (C: two or three buffers) or a check (V: one buffer) of the session's
-- station and returns its key. Each buffer is judged against its value at the temperature
-- (the meter's when it sends one, M, else typed, D): within the tolerance, and for a
-- calibration a slope (least squares of the readings over those values) inside the window.
-- The offset is the error read in the 7.00 buffer, else the line's at 7 (a check: the error
-- read). A failed check marks the halves read under the good calibration it checked.
CREATE FUNCTION vorta_pec.calibracao_ph_grava(p_codigo_empresa numeric, p_tipo text, p_serie_medidor text,
                                              p_tampoes numeric[], p_leituras numeric[], p_temperatura numeric,
                                              p_origem_temperatura text, p_conjunto_tampoes text, p_lote_tampoes text)
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_estacao varchar := vorta_pec.historico_estacao();
    v_instrumento vorta_pec.instrumento_ph;
    v_tolerancia numeric;
    v_minima numeric;
    v_maxima numeric;
    v_esperados numeric[];
    v_inclinacao numeric;
    v_desvio numeric;
    v_dentro boolean;
    v_aprovada numeric;
    v_verificada numeric;
    v_id numeric;
BEGIN
    IF v_estacao IS NULL THEN
        RAISE EXCEPTION 'VORTA-20180: Calibração de pH sem estação identificada.';
    END IF;
    IF vorta.permissao_empresa(p_codigo_empresa) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20185: Usuário sem acesso à empresa %.', p_codigo_empresa;
    END IF;
    IF p_tipo IS NULL OR p_tipo NOT IN ('C', 'V') THEN
        RAISE EXCEPTION 'VORTA-20430: Registro de medidor de pH % inválido: C (calibração) ou V (verificação).', p_tipo;
    END IF;
    IF nullif(btrim(p_serie_medidor), '') IS NULL THEN
        RAISE EXCEPTION 'VORTA-20181: Calibração de pH sem medidor identificado.';
    END IF;
    SELECT * INTO v_instrumento FROM vorta_pec.instrumento_ph i
     WHERE i.codigo_empresa = p_codigo_empresa AND i.serie_medidor = btrim(p_serie_medidor) AND i.ativo = 1;
    IF v_instrumento.id_instrumento_ph IS NULL
       AND EXISTS (SELECT 1 FROM vorta_pec.instrumento_ph i WHERE i.codigo_empresa = p_codigo_empresa AND i.ativo = 1) THEN
        RAISE EXCEPTION 'VORTA-20431: Medidor de pH % fora da lista de instrumentos da empresa.', btrim(p_serie_medidor);
    END IF;
    IF coalesce(array_ndims(p_tampoes), 1) <> 1 OR coalesce(array_ndims(p_leituras), 1) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20182: Calibração de pH precisa de dois ou três tampões distintos (4,01, 7,00, 10,01) com a leitura de cada um.';
    END IF;
    p_tampoes := ARRAY(SELECT t FROM unnest(p_tampoes) WITH ORDINALITY x (t, n) ORDER BY n);
    p_leituras := ARRAY(SELECT round(l, 3) FROM unnest(p_leituras) WITH ORDINALITY x (l, n) ORDER BY n);
    IF p_tipo = 'V' AND (coalesce(cardinality(p_tampoes), 0) <> 1 OR cardinality(p_leituras) IS DISTINCT FROM 1
                         OR NOT p_tampoes <@ '{4.01,7.00,10.01}'::numeric[] OR p_leituras[1] IS NULL
                         OR p_leituras[1] <= 0 OR p_leituras[1] >= 14) THEN
        RAISE EXCEPTION 'VORTA-20432: Verificação do medidor de pH precisa de um tampão (4,01, 7,00 ou 10,01) com a sua leitura.';
    END IF;
    IF p_tipo = 'C' AND (coalesce(cardinality(p_tampoes), 0) NOT BETWEEN 2 AND 3
       OR cardinality(p_leituras) IS DISTINCT FROM cardinality(p_tampoes)
       OR NOT p_tampoes <@ '{4.01,7.00,10.01}'::numeric[]
       OR (SELECT count(DISTINCT t) FROM unnest(p_tampoes) t) <> cardinality(p_tampoes)
       OR EXISTS (SELECT 1 FROM unnest(p_leituras) l WHERE l IS NULL OR l <= 0 OR l >= 14)) THEN
        RAISE EXCEPTION 'VORTA-20182: Calibração de pH precisa de dois ou três tampões distintos (4,01, 7,00, 10,01) com a leitura de cada um.';
    END IF;
    IF p_temperatura IS NULL THEN
        RAISE EXCEPTION 'VORTA-20433: Informe a temperatura dos tampões.';
    END IF;
    -- judged at the temperature it records
    p_temperatura := round(p_temperatura, 1);
    IF p_temperatura NOT BETWEEN -5 AND 100 THEN
        RAISE EXCEPTION 'VORTA-20183: Temperatura da calibração fora da faixa (-5 a 100 °C): %', p_temperatura;
    END IF;
    IF p_origem_temperatura IS NULL OR p_origem_temperatura NOT IN ('M', 'D') THEN
        RAISE EXCEPTION 'VORTA-20434: Origem da temperatura % inválida: M (medidor) ou D (digitada).', p_origem_temperatura;
    END IF;
    v_esperados := ARRAY(SELECT vorta_pec.tampao_ph_valor(p_codigo_empresa, t, p_temperatura)
                           FROM unnest(p_tampoes) WITH ORDINALITY x (t, n) ORDER BY n);
    IF array_position(v_esperados, NULL) IS NOT NULL THEN
        RAISE EXCEPTION 'VORTA-20435: Temperatura % °C fora da tabela do tampão pH %.', p_temperatura,
            p_tampoes[array_position(v_esperados, NULL)];
    END IF;
    SELECT coalesce(max(p.tolerancia_calibracao_ph), 0.05), coalesce(max(p.inclinacao_minima_calibracao), 95),
           coalesce(max(p.inclinacao_maxima_calibracao), 105)
      INTO v_tolerancia, v_minima, v_maxima
      FROM vorta_pec.parametros p WHERE p.codigo_empresa = p_codigo_empresa;

    SELECT CASE WHEN p_tipo = 'C' THEN round(regr_slope(b.leitura, b.esperado)::numeric * 100, 2) END,
           CASE WHEN p_tipo = 'V' THEN max(b.leitura - b.esperado)
                ELSE coalesce(max(b.leitura - b.esperado) FILTER (WHERE b.tampao = 7.00),
                              round((regr_slope(b.leitura, b.esperado) * 7 + regr_intercept(b.leitura, b.esperado) - 7)::numeric, 3)) END,
           bool_and(abs(b.leitura - b.esperado) <= v_tolerancia)
      INTO v_inclinacao, v_desvio, v_dentro
      FROM unnest(p_tampoes, p_leituras, v_esperados) b (tampao, leitura, esperado);
    v_aprovada := CASE WHEN v_dentro AND (p_tipo = 'V' OR v_inclinacao BETWEEN v_minima AND v_maxima) THEN 1 ELSE 0 END;

    IF p_tipo = 'V' THEN
        SELECT c.id_calibracao_ph INTO v_verificada
          FROM vorta_pec.calibracao_ph c
         WHERE c.estacao = v_estacao AND c.codigo_empresa = p_codigo_empresa AND c.tipo = 'C' AND c.aprovada = 1
         ORDER BY c.data_hora DESC, c.id_calibracao_ph DESC
         LIMIT 1;
    END IF;

    INSERT INTO vorta_pec.calibracao_ph
           (codigo_empresa, estacao, medidor, usuario, temperatura, tipo, id_instrumento_ph, serie_eletrodo, origem_temperatura,
            conjunto_tampoes, lote_tampoes, tampao_1, leitura_1, esperado_1, tampao_2, leitura_2, esperado_2,
            tampao_3, leitura_3, esperado_3, inclinacao, desvio, tolerancia, inclinacao_minima, inclinacao_maxima, aprovada,
            id_calibracao_verificada)
    VALUES (p_codigo_empresa, v_estacao, left(btrim(p_serie_medidor), 100), vorta_pec.historico_usuario(), p_temperatura,
            p_tipo, v_instrumento.id_instrumento_ph, v_instrumento.serie_eletrodo, p_origem_temperatura,
            left(nullif(btrim(p_conjunto_tampoes), ''), 60), left(nullif(btrim(p_lote_tampoes), ''), 40),
            p_tampoes[1], p_leituras[1], v_esperados[1], p_tampoes[2], p_leituras[2], v_esperados[2],
            p_tampoes[3], p_leituras[3], v_esperados[3], v_inclinacao, v_desvio, v_tolerancia, v_minima, v_maxima, v_aprovada,
            v_verificada)
    RETURNING id_calibracao_ph INTO v_id;

    IF p_tipo = 'V' AND v_aprovada = 0 AND v_verificada IS NOT NULL THEN
        INSERT INTO vorta_pec.remedicao_ph (id_verificacao_ph, id_hist_abertura_camara_item, id_calibracao_ph, valor_ph)
        SELECT v_id, i.id_hist_abertura_camara_item, i.id_calibracao_ph, i.valor_ph
          FROM vorta_pec.historico_abertura_camara_item i
         WHERE i.id_calibracao_ph = v_verificada AND i.valor_ph IS NOT NULL;
    END IF;
    RETURN v_id;
END
$$;

-- A calibration with the typed temperature, the meter named by its serial.
CREATE OR REPLACE FUNCTION vorta_pec.calibracao_ph_registra(p_codigo_empresa numeric, p_medidor text, p_tampoes numeric[],
                                                            p_leituras numeric[], p_temperatura numeric)
RETURNS numeric
LANGUAGE sql SECURITY DEFINER SET search_path = pg_catalog
AS $$
    SELECT vorta_pec.calibracao_ph_grava(p_codigo_empresa, 'C', p_medidor, p_tampoes, p_leituras, p_temperatura, 'D', NULL, NULL)
$$;

-- The station's validity comes from its calibrations; a check only takes it away, when it fails.
CREATE OR REPLACE FUNCTION vorta_pec.calibracao_ph_situacao_estacao(p_estacao varchar, p_codigo_empresa numeric)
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
         WHERE c.estacao = p_estacao AND c.codigo_empresa = p_codigo_empresa AND (c.tipo = 'C' OR c.aprovada = 0)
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

-- A half measured again under a valid calibration other than the one its mark names clears
-- the mark.
CREATE FUNCTION vorta_pec.remedicao_ph_relida() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    UPDATE vorta_pec.remedicao_ph r
       SET data_hora_releitura = localtimestamp(0), valor_ph_releitura = NEW.valor_ph, id_calibracao_releitura = NEW.id_calibracao_ph
     WHERE r.id_hist_abertura_camara_item = NEW.id_hist_abertura_camara_item AND r.data_hora_releitura IS NULL
       AND r.id_calibracao_ph <> NEW.id_calibracao_ph;
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_hist_item_remedicao_ph AFTER UPDATE OF valor_ph ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (NEW.valor_ph IS NOT NULL AND NEW.id_calibracao_ph IS NOT NULL AND OLD.valor_ph IS DISTINCT FROM NEW.valor_ph)
    EXECUTE FUNCTION vorta_pec.remedicao_ph_relida();

-- The halves a check marked, in session order, each with its re-reading when made.
CREATE FUNCTION vorta_pec.verificacao_ph_meias(p_id_verificacao numeric)
RETURNS TABLE (id_hist_abertura_camara_item numeric, id_historico_abertura_camara numeric, id_registro_abate numeric,
               banda numeric, valor_ph numeric, data_abate timestamp, id_camara numeric, camara varchar,
               data_hora_releitura timestamp, valor_ph_releitura numeric, pendente numeric)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa numeric;
BEGIN
    SELECT c.codigo_empresa INTO v_empresa FROM vorta_pec.calibracao_ph c WHERE c.id_calibracao_ph = p_id_verificacao;
    IF vorta.permissao_empresa(v_empresa) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20185: Usuário sem acesso à empresa %.', v_empresa;
    END IF;
    RETURN QUERY
    SELECT r.id_hist_abertura_camara_item, h.id_historico_abertura_camara, i.id_registro_abate, i.banda, r.valor_ph,
           h.data_abate, h.id_camara, c.descricao, r.data_hora_releitura, r.valor_ph_releitura,
           CASE WHEN r.data_hora_releitura IS NULL THEN 1 ELSE 0 END::numeric
      FROM vorta_pec.remedicao_ph r
      JOIN vorta_pec.historico_abertura_camara_item i ON i.id_hist_abertura_camara_item = r.id_hist_abertura_camara_item
      JOIN vorta_pec.historico_abertura_camara h ON h.id_historico_abertura_camara = i.id_historico_abertura_camara
      LEFT JOIN vorta_mat.camara c ON c.id_camara = h.id_camara
     WHERE r.id_verificacao_ph = p_id_verificacao
     ORDER BY h.data_abate, i.id_registro_abate, i.banda;
END
$$;

-- The routines that stamp or compare times, with this change's.
CREATE OR REPLACE FUNCTION vorta_pec.rotinas_hora_planta() RETURNS SETOF regprocedure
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
           'vorta_pec.calibracao_ph_grava(numeric,text,text,numeric[],numeric[],numeric,text,text,text)',
           'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)',
           'vorta_pec.remedicao_ph_relida()',
           'vorta_pec.carimba_hora_planta()']) r
     WHERE to_regprocedure(r) IS NOT NULL
$$;
SELECT vorta_pec.define_fuso_horario_planta();

GRANT SELECT ON vorta_pec.instrumento_ph, vorta_pec.tampao_ph_temperatura, vorta_pec.remedicao_ph TO "VORTA_USER";
REVOKE EXECUTE ON FUNCTION
    vorta_pec.tabela_tampao_ph(numeric),
    vorta_pec.tampao_ph_valor(numeric, numeric, numeric),
    vorta_pec.calibracao_ph_grava(numeric, text, text, numeric[], numeric[], numeric, text, text, text),
    vorta_pec.remedicao_ph_relida(),
    vorta_pec.verificacao_ph_meias(numeric)
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION
    vorta_pec.tabela_tampao_ph(numeric),
    vorta_pec.tampao_ph_valor(numeric, numeric, numeric),
    vorta_pec.calibracao_ph_grava(numeric, text, text, numeric[], numeric[], numeric, text, text, text),
    vorta_pec.verificacao_ph_meias(numeric)
    TO "VORTA_USER";

COMMIT;
