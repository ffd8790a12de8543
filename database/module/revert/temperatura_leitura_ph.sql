-- Takes back the reading's temperature, time and age: the reading's trigger, the station's
-- temperature field, the company's setting and the history as the reading's source left it.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.historico_alteracao_carcaca(id_historico_alteracao_carcaca) temperatura_ph
-- records: vorta_pec.historico_abertura_camara_item(id_hist_abertura_camara_item) temperatura_ph data_leitura_ph horas_pos_abate
-- records: vorta_pec.parametros(codigo_empresa) temperatura_ph_obrigatoria
-- records: vorta_pcp.parametro_balanca(id_parametro_balanca) tamanho_temperatura_ph posicao_inicio_temperatura_ph numero_decimais_temperatura_ph
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- A pH history row keeps the reading's source with its calibration.
CREATE OR REPLACE FUNCTION vorta_pec.historico_item() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_pesos boolean := (OLD.peso_liquido, OLD.peso_bruto, OLD.tara) IS DISTINCT FROM (NEW.peso_liquido, NEW.peso_bruto, NEW.tara);
BEGIN
    INSERT INTO vorta_pec.historico_alteracao_carcaca
           (id_hist_abertura_camara_item, id_registro_abate, banda, campo, valor_anterior, valor_novo, usuario, estacao,
            id_calibracao_ph, origem_ph)
    SELECT NEW.id_hist_abertura_camara_item, NEW.id_registro_abate, NEW.banda, c.campo, c.antes, c.depois,
           vorta_pec.historico_usuario(), vorta_pec.historico_estacao(),
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.id_calibracao_ph END,
           CASE WHEN c.campo = 'VALOR_PH' THEN NEW.origem_ph END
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
SELECT vorta_pec.define_fuso_horario_planta();

DROP TRIGGER tg_hist_item_leitura_ph ON vorta_pec.historico_abertura_camara_item;
DROP FUNCTION vorta_pec.item_leitura_ph();
DROP FUNCTION vorta_pec.hora_abate(numeric);
DROP VIEW vorta_pec.registro_abate_hora;
ALTER TABLE vorta_pec.historico_alteracao_carcaca DROP COLUMN temperatura_ph;
ALTER TABLE vorta_pec.historico_abertura_camara_item
    DROP CONSTRAINT ck_hist_item_temperatura_ph,
    DROP COLUMN temperatura_ph,
    DROP COLUMN data_leitura_ph,
    DROP COLUMN horas_pos_abate;
DROP TRIGGER tg_pec_parametros_historico_temperatura ON vorta_pec.parametros;
ALTER TABLE vorta_pec.parametros
    DROP CONSTRAINT ck_pec_parametros_temperatura_ph,
    DROP COLUMN temperatura_ph_obrigatoria;
ALTER TABLE vorta_pcp.parametro_balanca
    DROP COLUMN tamanho_temperatura_ph,
    DROP COLUMN posicao_inicio_temperatura_ph,
    DROP COLUMN numero_decimais_temperatura_ph;

COMMIT;
