-- The module's settings are checked where they are stored and every change is recorded with
-- who, where, when, the old and the new value: the pH window, the calibration rules, the
-- smallest weighing and the classification's pH limits. The checks hold for new values;
-- a row already stored outside them is kept until it is next changed.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- Buffers distinct and in rising order; tolerance, slope window and hours a meter can meet.
ALTER TABLE vorta_pec.parametros
    ADD CONSTRAINT ck_pec_parametros_tampoes_ordem CHECK (
        array_ndims(tampoes_calibracao_ph) = 1 AND array_lower(tampoes_calibracao_ph, 1) = 1
        AND tampoes_calibracao_ph[1] < tampoes_calibracao_ph[2]
        AND (cardinality(tampoes_calibracao_ph) = 2 OR tampoes_calibracao_ph[2] < tampoes_calibracao_ph[3])) NOT VALID,
    ADD CONSTRAINT ck_pec_parametros_calibracao_limites CHECK (
        tolerancia_calibracao_ph <= 0.5
        AND inclinacao_minima_calibracao >= 80 AND inclinacao_maxima_calibracao <= 120
        AND horas_validade_calibracao <= 24
        AND ph_digitado_sem_calibracao IN (0, 1)) NOT VALID;
-- The classification's pH limits inside the pH scale.
ALTER TABLE vorta_pcp.parametros
    ADD CONSTRAINT ck_pcp_parametros_ph_escala CHECK (
        ph_minimo BETWEEN 0 AND 14 AND ph_maximo BETWEEN 0 AND 14 AND ph_maximo_nao_maturado BETWEEN 0 AND 14) NOT VALID;

CREATE SEQUENCE vorta_pec.sq_historico_parametro_ph;
CREATE TABLE vorta_pec.historico_parametro_ph (
    id_historico_parametro_ph  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_historico_parametro_ph'),
    tabela                     varchar(60) NOT NULL,
    codigo_empresa             numeric,
    campo                      varchar(60) NOT NULL,
    valor_anterior             varchar(200),
    valor_novo                 varchar(200),
    usuario                    varchar(30) NOT NULL,
    estacao                    varchar(100),
    data_hora                  timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    CONSTRAINT pk_historico_parametro_ph PRIMARY KEY (id_historico_parametro_ph)
);
CREATE INDEX ix_historico_parametro_ph_empresa ON vorta_pec.historico_parametro_ph (codigo_empresa, data_hora);

-- One row per setting (the trigger's arguments) that a row's insert, change or deletion
-- changed.
CREATE FUNCTION vorta_pec.historico_parametro_registra() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_antes jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
    v_depois jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
BEGIN
    INSERT INTO vorta_pec.historico_parametro_ph
           (tabela, codigo_empresa, campo, valor_anterior, valor_novo, usuario, estacao)
    SELECT TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, (coalesce(v_depois, v_antes) ->> 'codigo_empresa')::numeric, c.campo,
           left(v_antes ->> c.campo, 200), left(v_depois ->> c.campo, 200),
           vorta_pec.historico_usuario(), vorta_pec.historico_estacao()
      FROM unnest(TG_ARGV) WITH ORDINALITY c (campo, ordem)
     WHERE (v_antes -> c.campo) IS DISTINCT FROM (v_depois -> c.campo)
     ORDER BY c.ordem;
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_pec_parametros_historico AFTER INSERT OR UPDATE OR DELETE ON vorta_pec.parametros
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_parametro_registra(
        'ph_minimo_leitura', 'ph_maximo_leitura', 'tampoes_calibracao_ph', 'tolerancia_calibracao_ph',
        'inclinacao_minima_calibracao', 'inclinacao_maxima_calibracao', 'horas_validade_calibracao',
        'ph_digitado_sem_calibracao', 'peso_minimo_pesagem');
CREATE TRIGGER tg_pcp_parametros_historico AFTER INSERT OR UPDATE OR DELETE ON vorta_pcp.parametros
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_parametro_registra('ph_minimo', 'ph_maximo', 'ph_maximo_nao_maturado');

-- Kept as written, like the halves' history.
CREATE TRIGGER tg_historico_parametro_ph_imutavel BEFORE UPDATE OR DELETE ON vorta_pec.historico_parametro_ph
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_alteracao_imutavel();
CREATE TRIGGER tg_historico_parametro_ph_imutavel_truncate BEFORE TRUNCATE ON vorta_pec.historico_parametro_ph
    FOR EACH STATEMENT EXECUTE FUNCTION vorta_pec.historico_alteracao_imutavel();

GRANT SELECT ON vorta_pec.historico_parametro_ph TO "VORTA_USER";
REVOKE EXECUTE ON FUNCTION vorta_pec.historico_parametro_registra() FROM PUBLIC;

COMMIT;
