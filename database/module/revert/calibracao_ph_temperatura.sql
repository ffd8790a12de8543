-- Takes back the buffers' temperature tables, the instrument list and the shift's check: the
-- calibration routines as the reading's source left them. Checks are dropped with the marks.
-- records: vorta_pec.tampao_ph_temperatura
-- records: vorta_pec.instrumento_ph
-- records: vorta_pec.sq_instrumento_ph
-- records: vorta_pec.remedicao_ph
-- records: vorta_pec.calibracao_ph(id_calibracao_ph) tipo id_instrumento_ph serie_eletrodo origem_temperatura conjunto_tampoes lote_tampoes esperado_1 esperado_2 esperado_3 id_calibracao_verificada
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_hist_item_remedicao_ph ON vorta_pec.historico_abertura_camara_item;
DROP FUNCTION vorta_pec.remedicao_ph_relida();
DROP FUNCTION vorta_pec.verificacao_ph_meias(numeric);
DROP TABLE vorta_pec.remedicao_ph;
CREATE OR REPLACE FUNCTION vorta_pec.calibracao_ph_registra(p_codigo_empresa numeric, p_medidor text, p_tampoes numeric[],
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
    IF coalesce(array_ndims(p_tampoes), 1) <> 1 OR coalesce(array_ndims(p_leituras), 1) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20182: Calibração de pH precisa de dois ou três tampões distintos (4,01, 7,00, 10,01) com a leitura de cada um.';
    END IF;
    p_tampoes := ARRAY(SELECT t FROM unnest(p_tampoes) WITH ORDINALITY x (t, n) ORDER BY n);
    p_leituras := ARRAY(SELECT l FROM unnest(p_leituras) WITH ORDINALITY x (l, n) ORDER BY n);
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
DROP FUNCTION vorta_pec.calibracao_ph_grava(numeric, text, text, numeric[], numeric[], numeric, text, text, text);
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
         WHERE c.estacao = p_estacao AND c.codigo_empresa = p_codigo_empresa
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

-- The checks go with the columns that tell them apart (records are otherwise never deleted).
ALTER TABLE vorta_pec.calibracao_ph DISABLE TRIGGER tg_calibracao_ph_imutavel;
DELETE FROM vorta_pec.calibracao_ph WHERE tipo = 'V';
ALTER TABLE vorta_pec.calibracao_ph ENABLE TRIGGER tg_calibracao_ph_imutavel;
ALTER TABLE vorta_pec.calibracao_ph
    DROP CONSTRAINT ck_calibracao_ph_tipo,
    DROP CONSTRAINT ck_calibracao_ph_origem_temperatura,
    DROP CONSTRAINT fk_calibracao_ph_verificada,
    DROP CONSTRAINT fk_calibracao_ph_instrumento,
    ALTER COLUMN tampao_2 SET NOT NULL,
    ALTER COLUMN leitura_2 SET NOT NULL,
    ALTER COLUMN inclinacao SET NOT NULL,
    DROP COLUMN id_calibracao_verificada,
    DROP COLUMN esperado_3,
    DROP COLUMN esperado_2,
    DROP COLUMN esperado_1,
    DROP COLUMN lote_tampoes,
    DROP COLUMN conjunto_tampoes,
    DROP COLUMN origem_temperatura,
    DROP COLUMN serie_eletrodo,
    DROP COLUMN id_instrumento_ph,
    DROP COLUMN tipo;
DROP TABLE vorta_pec.instrumento_ph;
DROP SEQUENCE vorta_pec.sq_instrumento_ph;
DROP FUNCTION vorta_pec.tampao_ph_valor(numeric, numeric, numeric);
DROP FUNCTION vorta_pec.tabela_tampao_ph(numeric);
DROP TABLE vorta_pec.tampao_ph_temperatura;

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
           'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)',
           'vorta_pec.carimba_hora_planta()']) r
     WHERE to_regprocedure(r) IS NOT NULL
$$;
SELECT vorta_pec.define_fuso_horario_planta();

COMMIT;
