-- History of the changes of a carcass half: pH, anomalies, classification, weighing,
-- reversal and manual write-off. Written by the server (triggers) with user, station and
-- server time; plants are audited on it, so rows are never changed or deleted, and they
-- stay when the item or anomaly they describe changes or goes later (no foreign keys).
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE SEQUENCE vorta_pec.sq_historico_alteracao_carcaca;
CREATE TABLE vorta_pec.historico_alteracao_carcaca (
    id_historico_alteracao_carcaca  numeric NOT NULL DEFAULT nextval('vorta_pec.sq_historico_alteracao_carcaca'),
    id_hist_abertura_camara_item    numeric,
    id_registro_abate               numeric,
    banda                           numeric,
    campo                           varchar(30) NOT NULL,
    valor_anterior                  varchar(200),
    valor_novo                      varchar(200),
    usuario                         varchar(30) NOT NULL,
    estacao                         varchar(100),
    data_hora                       timestamp(0) NOT NULL DEFAULT localtimestamp(0),
    -- a pH row: the meter calibration the new value was read under
    id_calibracao_ph                numeric,
    CONSTRAINT pk_historico_alteracao_carcaca PRIMARY KEY (id_historico_alteracao_carcaca),
    CONSTRAINT ck_historico_alteracao_campo CHECK (campo IN ('VALOR_PH', 'ANOMALIA', 'RESULTADO_CLASSIFICACAO',
                                                             'PESAGEM', 'ESTORNO', 'BAIXA_MANUAL'))
);
CREATE INDEX ix_historico_alteracao_meia ON vorta_pec.historico_alteracao_carcaca (id_registro_abate, banda);
CREATE INDEX ix_historico_alteracao_item ON vorta_pec.historico_alteracao_carcaca (id_hist_abertura_camara_item);

-- Who and where: the login, and the station the module named at connection time
-- (vorta.estacao), else the client's application name. (Plain SQL without settings, so the
-- trigger functions, which fix their own search path, inline them.)
CREATE FUNCTION vorta_pec.historico_usuario() RETURNS varchar
LANGUAGE sql STABLE
AS $$ SELECT pg_catalog.left(session_user::text, 30)::varchar $$;

CREATE FUNCTION vorta_pec.historico_estacao() RETURNS varchar
LANGUAGE sql STABLE
AS $$
    SELECT pg_catalog.left(coalesce(nullif(pg_catalog.current_setting('vorta.estacao', true), ''),
                                    nullif(pg_catalog.current_setting('application_name', true), '')), 100)::varchar
$$;

-- The weights of a half as one readable value; null when it has none.
CREATE FUNCTION vorta_pec.historico_pesos(p_liquido numeric, p_bruto numeric, p_tara numeric, p_quebra numeric)
RETURNS varchar
LANGUAGE sql IMMUTABLE
AS $$
    SELECT CASE WHEN coalesce(p_liquido, p_bruto, p_tara) IS NOT NULL THEN
               (format('líquido %s, bruto %s, tara %s', p_liquido, p_bruto, p_tara)
                || CASE WHEN p_quebra IS NOT NULL THEN format(', quebra %s%%', p_quebra) ELSE '' END)::varchar
           END
$$;

-- Item changes: pH, classification and weights, one row per value that changed.
CREATE FUNCTION vorta_pec.historico_item() RETURNS trigger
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
CREATE TRIGGER tg_hist_item_historico AFTER UPDATE ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph
          OR OLD.resultado_classificacao IS DISTINCT FROM NEW.resultado_classificacao
          OR (OLD.peso_liquido, OLD.peso_bruto, OLD.tara) IS DISTINCT FROM (NEW.peso_liquido, NEW.peso_bruto, NEW.tara))
    EXECUTE FUNCTION vorta_pec.historico_item();

-- An anomaly recorded or removed: one row for each half it concerns ("AB": both).
CREATE FUNCTION vorta_pec.historico_anomalia_registra() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_registro numeric := CASE WHEN TG_OP = 'DELETE' THEN OLD.id_registro_abate ELSE NEW.id_registro_abate END;
    v_banda varchar := CASE WHEN TG_OP = 'DELETE' THEN OLD.banda ELSE NEW.banda END;
    v_antes varchar;
    v_depois varchar;
BEGIN
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        v_antes := format('%s %s (%s)', OLD.motivo_desclassificacao, OLD.resultado_classificacao, OLD.ponto_controle);
    END IF;
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        v_depois := format('%s %s (%s)', NEW.motivo_desclassificacao, NEW.resultado_classificacao, NEW.ponto_controle);
    END IF;
    IF v_antes IS NOT DISTINCT FROM v_depois THEN
        RETURN NULL;
    END IF;
    INSERT INTO vorta_pec.historico_alteracao_carcaca
           (id_hist_abertura_camara_item, id_registro_abate, banda, campo, valor_anterior, valor_novo, usuario, estacao)
    SELECT (SELECT max(i.id_hist_abertura_camara_item) FROM vorta_pec.historico_abertura_camara_item i
             WHERE i.id_registro_abate = v_registro AND i.banda = b.banda),
           v_registro, b.banda, 'ANOMALIA', v_antes, v_depois,
           vorta_pec.historico_usuario(), vorta_pec.historico_estacao()
      FROM (VALUES (1::numeric), (2::numeric)) b (banda)
     WHERE v_banda = 'AB' OR b.banda = CASE v_banda WHEN 'A' THEN 1 ELSE 2 END
     ORDER BY b.banda;
    RETURN NULL;
END
$$;
-- Named to fire before the reclassification trigger, so the anomaly comes first in the
-- history and the classification it causes after it.
CREATE TRIGGER tg_historico_anomalia_historico AFTER INSERT OR UPDATE OR DELETE
    ON vorta_pec.historico_anomalia
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_anomalia_registra();

-- History is written once and kept as written.
CREATE FUNCTION vorta_pec.historico_alteracao_imutavel() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    RAISE EXCEPTION 'VORTA-20170: O histórico de alterações da carcaça não pode ser alterado nem excluído.';
END
$$;
CREATE TRIGGER tg_historico_alteracao_imutavel BEFORE UPDATE OR DELETE
    ON vorta_pec.historico_alteracao_carcaca
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_alteracao_imutavel();

COMMIT;
