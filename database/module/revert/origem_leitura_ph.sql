-- Takes back the reading's source: the calibration routines, the reading's trigger and the
-- history as the session's company routine left them.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.historico_alteracao_carcaca(id_historico_alteracao_carcaca) origem_ph
-- records: vorta_pec.historico_abertura_camara_item(id_hist_abertura_camara_item) origem_ph
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE OR REPLACE FUNCTION vorta_pec.item_calibracao_ph() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF NEW.valor_ph IS NULL THEN
        NEW.id_calibracao_ph := NULL;
    ELSE
        SELECT s.id_vigente INTO NEW.id_calibracao_ph
          FROM vorta_pec.calibracao_ph_situacao_estacao(vorta_pec.historico_estacao(),
                                                        vorta_pec.empresa_sessao_ph(NEW.id_historico_abertura_camara)) s;
    END IF;
    RETURN NEW;
END
$$;
DROP TRIGGER tg_hist_item_calibracao_ph ON vorta_pec.historico_abertura_camara_item;
CREATE TRIGGER tg_hist_item_calibracao_ph BEFORE UPDATE OF valor_ph, id_calibracao_ph
    ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph OR OLD.id_calibracao_ph IS DISTINCT FROM NEW.id_calibracao_ph)
    EXECUTE FUNCTION vorta_pec.item_calibracao_ph();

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

CREATE OR REPLACE FUNCTION vorta_pec.historico_item() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_pesos boolean := (OLD.peso_liquido, OLD.peso_bruto, OLD.tara) IS DISTINCT FROM (NEW.peso_liquido, NEW.peso_bruto, NEW.tara);
BEGIN
    INSERT INTO vorta_pec.historico_alteracao_carcaca
           (id_hist_abertura_camara_item, id_registro_abate, banda, campo, valor_anterior, valor_novo, usuario, estacao,
            id_calibracao_ph)
    SELECT NEW.id_hist_abertura_camara_item, NEW.id_registro_abate, NEW.banda, c.campo, c.antes, c.depois,
           vorta_pec.historico_usuario(), vorta_pec.historico_estacao(),
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.id_calibracao_ph END
      FROM (VALUES
            (1, 'VALOR_PH', OLD.valor_ph::varchar, NEW.valor_ph::varchar,
             OLD.valor_ph IS DISTINCT FROM NEW.valor_ph),
            -- the shrink of a write-off goes with its new weights only: the screen sets the
            -- new shrink on the item before the routine stores the weights
            (2, CASE WHEN NEW.peso_liquido IS NULL THEN 'ESTORNO'
                     WHEN NEW.tipo_pesagem = 'M' THEN 'BAIXA_MANUAL' ELSE 'PESAGEM' END,
                CASE WHEN v_pesos THEN vorta_pec.historico_pesos(OLD.peso_liquido, OLD.peso_bruto, OLD.tara, NULL) END,
                CASE WHEN v_pesos THEN vorta_pec.historico_pesos(NEW.peso_liquido, NEW.peso_bruto, NEW.tara,
                                          CASE WHEN NEW.tipo_pesagem = 'M' THEN NEW.quebra_manual END) END,
             v_pesos),
            (3, 'RESULTADO_CLASSIFICACAO', OLD.resultado_classificacao::varchar, NEW.resultado_classificacao::varchar,
             OLD.resultado_classificacao IS DISTINCT FROM NEW.resultado_classificacao))
            c (ordem, campo, antes, depois, mudou)
     WHERE c.mudou
     ORDER BY c.ordem;
    RETURN NULL;
END
$$;

DROP ROUTINE vorta_pec.origem_leitura_ph();
DROP ROUTINE vorta_pec.sessao_administrador();
DROP INDEX vorta_pec.ix_calibracao_ph_estacao_empresa;
ALTER TABLE vorta_pec.historico_alteracao_carcaca DROP COLUMN origem_ph;
ALTER TABLE vorta_pec.historico_abertura_camara_item DROP CONSTRAINT ck_hist_item_origem_ph;
ALTER TABLE vorta_pec.historico_abertura_camara_item DROP COLUMN origem_ph;

COMMIT;
