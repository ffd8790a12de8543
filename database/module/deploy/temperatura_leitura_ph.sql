-- Each pH reading keeps the sample's temperature (sent by the meter or typed), when it was
-- taken (the server's clock in the plant's zone, never the client's) and the hours since
-- slaughter. Slaughter time is the hot weighing's, which the slaughter line stamps as the
-- carcass leaves it, else the slaughter date. A company may require the temperature with
-- every reading. The station's settings say where a meter puts the temperature in its
-- packets, as they do for the pH.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pcp.parametro_balanca
    ADD COLUMN tamanho_temperatura_ph numeric,
    ADD COLUMN posicao_inicio_temperatura_ph numeric,
    ADD COLUMN numero_decimais_temperatura_ph numeric;

ALTER TABLE vorta_pec.parametros
    ADD COLUMN temperatura_ph_obrigatoria numeric(1) NOT NULL DEFAULT 0,
    ADD CONSTRAINT ck_pec_parametros_temperatura_ph CHECK (temperatura_ph_obrigatoria IN (0, 1));
CREATE TRIGGER tg_pec_parametros_historico_temperatura AFTER INSERT OR UPDATE OR DELETE ON vorta_pec.parametros
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_parametro_registra('temperatura_ph_obrigatoria');

ALTER TABLE vorta_pec.historico_abertura_camara_item
    ADD COLUMN temperatura_ph numeric(4,1),
    ADD COLUMN data_leitura_ph timestamp(0),
    ADD COLUMN horas_pos_abate numeric(7,2),
    ADD CONSTRAINT ck_hist_item_temperatura_ph CHECK (temperatura_ph BETWEEN -5 AND 50);
ALTER TABLE vorta_pec.historico_alteracao_carcaca ADD COLUMN temperatura_ph numeric(4,1);

-- When each slaughter record was slaughtered (its hot weighing, else its slaughter date), with
-- the final destinations the maturation rule reads. A view, so that statements over many halves
-- join it instead of calling the routine once per half; only the columns it names tie it to the
-- host's table.
CREATE VIEW vorta_pec.registro_abate_hora AS
    SELECT r.id_registro_abate, r.procedencia_final, r.procedencia_final_b,
           coalesce(cp.data_pesagem, r.data_abate) AS hora_abate
      FROM vorta_pec.registro_abate r
      LEFT JOIN vorta_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem;
CREATE FUNCTION vorta_pec.hora_abate(p_id_registro_abate numeric) RETURNS timestamp
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT h.hora_abate FROM vorta_pec.registro_abate_hora h WHERE h.id_registro_abate = p_id_registro_abate
$$;

-- A reading's temperature, time and age. The plant's data load (administrators) brings
-- its own reading times; everyone else gets the server's.
CREATE FUNCTION vorta_pec.item_leitura_ph() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    -- A temperature may be typed before the half's pH; clearing the pH takes it away.
    IF NEW.valor_ph IS NULL THEN
        IF OLD.valor_ph IS NOT NULL THEN
            NEW.temperatura_ph := NULL;
        END IF;
        NEW.data_leitura_ph := NULL;
        NEW.horas_pos_abate := NULL;
        RETURN NEW;
    END IF;
    IF NEW.temperatura_ph IS NULL
       AND (SELECT p.temperatura_ph_obrigatoria FROM vorta_pec.parametros p
             WHERE p.codigo_empresa = vorta_pec.empresa_sessao_ph(NEW.id_historico_abertura_camara)) = 1 THEN
        RAISE EXCEPTION 'VORTA-20500: Leitura de pH sem temperatura: a empresa exige a temperatura da meia carcaça com cada leitura.';
    END IF;
    IF OLD.valor_ph IS DISTINCT FROM NEW.valor_ph OR OLD.data_leitura_ph IS DISTINCT FROM NEW.data_leitura_ph THEN
        IF NOT (vorta_pec.sessao_administrador() AND NEW.data_leitura_ph IS DISTINCT FROM OLD.data_leitura_ph) THEN
            NEW.data_leitura_ph := vorta_pec.hora_planta();
        END IF;
        NEW.horas_pos_abate := round((extract(epoch FROM NEW.data_leitura_ph - vorta_pec.hora_abate(NEW.id_registro_abate))
                                      / 3600)::numeric, 2);
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_hist_item_leitura_ph BEFORE UPDATE OF valor_ph, temperatura_ph, data_leitura_ph, horas_pos_abate
    ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph OR OLD.temperatura_ph IS DISTINCT FROM NEW.temperatura_ph
          OR OLD.data_leitura_ph IS DISTINCT FROM NEW.data_leitura_ph OR OLD.horas_pos_abate IS DISTINCT FROM NEW.horas_pos_abate)
    EXECUTE FUNCTION vorta_pec.item_leitura_ph();

-- A pH history row keeps the reading's source, calibration and temperature.
CREATE OR REPLACE FUNCTION vorta_pec.historico_item() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_pesos boolean := (OLD.peso_liquido, OLD.peso_bruto, OLD.tara) IS DISTINCT FROM (NEW.peso_liquido, NEW.peso_bruto, NEW.tara);
BEGIN
    INSERT INTO vorta_pec.historico_alteracao_carcaca
           (id_hist_abertura_camara_item, id_registro_abate, banda, campo, valor_anterior, valor_novo, usuario, estacao,
            id_calibracao_ph, origem_ph, temperatura_ph)
    SELECT NEW.id_hist_abertura_camara_item, NEW.id_registro_abate, NEW.banda, c.campo, c.antes, c.depois,
           vorta_pec.historico_usuario(), vorta_pec.historico_estacao(),
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.id_calibracao_ph END,
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.origem_ph END,
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.temperatura_ph END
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
-- The replaced routine runs in the plant's zone again.
SELECT vorta_pec.define_fuso_horario_planta();

GRANT UPDATE (temperatura_ph) ON vorta_pec.historico_abertura_camara_item TO "VORTA_USER";
GRANT SELECT ON vorta_pec.registro_abate_hora TO "VORTA_USER";
REVOKE EXECUTE ON FUNCTION vorta_pec.hora_abate(numeric), vorta_pec.item_leitura_ph() FROM PUBLIC;

COMMIT;
