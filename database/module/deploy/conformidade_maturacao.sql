-- Maturation compliance of each half of a session marked for maturation, decided on the
-- server for every screen and sheet:
--   pH:       below the limit of the half's final destination (its pH limit), else the
--             company's maturation limit (6.0 unless set);
--   time:     read at least the company's maturation hours (24 unless set) after slaughter
--             (hora_abate), compared to the second;
--   chamber:  the session's chamber temperature log covers the maturation period, from
--             slaughter to slaughter plus the maturation hours: readings in it, none further
--             apart than the company's largest gap (4 h unless set) and none further than that
--             from either end, every one above the company's minimum (+2.0 °C unless set).
-- A half is non-compliant ('N') as soon as one condition is known to fail (a reading at or
-- below the minimum fails the chamber whatever the gaps), unknown ('I') when none fails but
-- one cannot be decided (no pH, no reading time, a log missing or with gaps), else
-- compliant ('C'). A half is marked matured only when compliant; a new pH unmarks it.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pec.parametros
    ADD COLUMN ph_limite_maturacao numeric(4,2) NOT NULL DEFAULT 6.00,
    ADD COLUMN horas_maturacao numeric(5,2) NOT NULL DEFAULT 24,
    ADD COLUMN temperatura_minima_maturacao numeric(4,1) NOT NULL DEFAULT 2.0,
    ADD COLUMN horas_intervalo_temperatura_camara numeric(5,2) NOT NULL DEFAULT 4,
    ADD CONSTRAINT ck_pec_parametros_maturacao CHECK (
        ph_limite_maturacao BETWEEN 0 AND 14 AND horas_maturacao BETWEEN 0 AND 720
        AND temperatura_minima_maturacao BETWEEN -5 AND 40 AND horas_intervalo_temperatura_camara > 0);
CREATE TRIGGER tg_pec_parametros_historico_maturacao AFTER INSERT OR UPDATE OR DELETE ON vorta_pec.parametros
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_parametro_registra(
        'ph_limite_maturacao', 'horas_maturacao', 'temperatura_minima_maturacao', 'horas_intervalo_temperatura_camara');

ALTER TABLE vorta_pec.historico_abertura_camara_item
    ADD COLUMN maturada numeric(1) NOT NULL DEFAULT 0,
    ADD CONSTRAINT ck_hist_item_maturada CHECK (maturada IN (0, 1));

-- The chamber's temperature during a session: typed by the plant's staff (D) or brought by
-- the plant's data load from the chamber's logger (I).
CREATE SEQUENCE vorta_pec.sq_temperatura_camara;
CREATE TABLE vorta_pec.temperatura_camara (
    id_temperatura_camara         numeric NOT NULL DEFAULT nextval('vorta_pec.sq_temperatura_camara'),
    id_historico_abertura_camara  numeric NOT NULL,
    data_hora                     timestamp(0) NOT NULL,
    temperatura                   numeric(4,1) NOT NULL,
    origem                        varchar(1) NOT NULL,
    usuario                       varchar(30) NOT NULL,
    data_registro                 timestamp(0) NOT NULL,
    CONSTRAINT pk_temperatura_camara PRIMARY KEY (id_temperatura_camara),
    CONSTRAINT fk_temperatura_camara_sessao FOREIGN KEY (id_historico_abertura_camara)
        REFERENCES vorta_pec.historico_abertura_camara (id_historico_abertura_camara),
    CONSTRAINT ck_temperatura_camara_faixa CHECK (temperatura BETWEEN -40 AND 60),
    CONSTRAINT ck_temperatura_camara_origem CHECK (origem IN ('D', 'I'))
);
CREATE INDEX ix_temperatura_camara_sessao ON vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora);

-- A chamber reading of a session of a company the user works for. Typed readings are of the
-- past, not the future; only the plant's data load imports.
CREATE FUNCTION vorta_pec.temperatura_camara_registra(p_id_historico_abertura_camara numeric, p_data_hora timestamp,
                                                      p_temperatura numeric, p_origem varchar DEFAULT 'D')
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_id numeric;
BEGIN
    IF coalesce(vorta.permissao_empresa(vorta_pec.empresa_sessao_ph(p_id_historico_abertura_camara)), 0) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20501: Usuário sem acesso à empresa da sessão de pH %.', p_id_historico_abertura_camara;
    END IF;
    IF p_origem IS NULL OR p_origem NOT IN ('D', 'I') THEN
        RAISE EXCEPTION 'VORTA-20502: Origem da temperatura da câmara % inválida: use D (digitada) ou I (importada).', p_origem;
    END IF;
    IF p_origem = 'I' AND NOT vorta_pec.sessao_administrador() THEN
        RAISE EXCEPTION 'VORTA-20503: Só a carga de dados da planta importa temperaturas da câmara.';
    END IF;
    IF p_data_hora IS NULL OR p_temperatura IS NULL OR p_data_hora > vorta_pec.hora_planta() + interval '5 minutes' THEN
        RAISE EXCEPTION 'VORTA-20504: Temperatura da câmara precisa de data/hora (não futura) e valor.';
    END IF;
    INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario, data_registro)
    VALUES (p_id_historico_abertura_camara, p_data_hora, round(p_temperatura, 1), p_origem,
            vorta_pec.historico_usuario(), vorta_pec.hora_planta())
    RETURNING id_temperatura_camara INTO v_id;
    RETURN v_id;
END
$$;

-- The rule, for every half of the given sessions that are marked for maturation (none for
-- other sessions), in one statement: for one session on the screens, for a period's sessions
-- in the analysis. Runs with the caller's rights; the callers check the company.
-- Conditions: 1 met, 0 failed, null unknown.
CREATE FUNCTION vorta_pec.conformidade_maturacao_sessoes(p_sessoes numeric[])
RETURNS TABLE (id_historico_abertura_camara numeric, id_hist_abertura_camara_item numeric, situacao varchar,
               ph_conforme numeric, horas_conforme numeric, camara_conforme numeric, limite_ph numeric,
               horas_pos_abate numeric, temperatura_minima_camara numeric, motivo text)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
BEGIN
    -- Planned for the sessions given: a period's hundreds of sessions are joined by hashing,
    -- not half by half.
    RETURN QUERY EXECUTE $q$
        WITH meia AS (
            SELECT i.id_historico_abertura_camara sessao, i.id_hist_abertura_camara_item id, i.valor_ph, i.data_leitura_ph,
                   r.hora_abate abate,
                   coalesce(CASE i.banda WHEN 1 THEN dr.limite_ph ELSE dr2.limite_ph END, dt.limite_ph,
                            coalesce(p.ph_limite_maturacao, 6.00)) limite,
                   coalesce(p.horas_maturacao, 24) horas, coalesce(p.temperatura_minima_maturacao, 2.0) temperatura,
                   coalesce(p.horas_intervalo_temperatura_camara, 4) intervalo
              FROM vorta_pec.historico_abertura_camara h
              JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
              LEFT JOIN vorta_pec.parametros p ON p.codigo_empresa = l.codigo_empresa
              JOIN vorta_pec.historico_abertura_camara_item i ON i.id_historico_abertura_camara = h.id_historico_abertura_camara
              JOIN vorta_pec.registro_abate_hora r ON r.id_registro_abate = i.id_registro_abate
              LEFT JOIN vorta_pec.destino_abate dt ON dt.id_destino_abate = i.id_destino_abate
              LEFT JOIN vorta_pec.destino_abate dr ON dr.id_destino_abate = r.procedencia_final
              LEFT JOIN vorta_pec.destino_abate dr2 ON dr2.id_destino_abate = coalesce(r.procedencia_final_b, r.procedencia_final)
             WHERE h.id_historico_abertura_camara = ANY ($1) AND h.maturacao = 1
        ), periodo AS (
            SELECT m.*, m.abate + make_interval(secs => m.horas * 3600) fim, make_interval(secs => m.intervalo * 3600) folga
              FROM meia m
        ), registro AS (
            -- each chamber reading with its neighbours in the session's log
            SELECT c.id_historico_abertura_camara sessao, c.data_hora, c.temperatura,
                   lag(c.data_hora) OVER w anterior, lead(c.data_hora) OVER w seguinte
              FROM vorta_pec.temperatura_camara c
             WHERE c.id_historico_abertura_camara = ANY ($1)
            WINDOW w AS (PARTITION BY c.id_historico_abertura_camara ORDER BY c.data_hora)
        ), camara AS (
            -- over a maturation period (the halves slaughtered at the same time share it), the
            -- largest gap with its ends included: a neighbour outside the period counts as the
            -- period's end
            SELECT p.sessao, p.abate, p.fim, min(t.temperatura) minima,
                   max(greatest(t.data_hora - greatest(t.anterior, p.abate), least(t.seguinte, p.fim) - t.data_hora))
                       maior_intervalo
              FROM (SELECT DISTINCT sessao, abate, fim FROM periodo) p
              JOIN registro t ON t.sessao = p.sessao AND t.data_hora BETWEEN p.abate AND p.fim
             GROUP BY p.sessao, p.abate, p.fim
        ), decisao AS (
            SELECT p.sessao, p.id, p.limite, p.data_leitura_ph, p.abate, p.horas, p.temperatura, p.valor_ph, c.minima,
                   CASE WHEN p.valor_ph IS NULL THEN NULL WHEN p.valor_ph < p.limite THEN 1 ELSE 0 END ph_ok,
                   CASE WHEN p.data_leitura_ph IS NULL OR p.abate IS NULL THEN NULL
                        WHEN p.data_leitura_ph >= p.fim THEN 1 ELSE 0 END horas_ok,
                   CASE WHEN c.minima <= p.temperatura THEN 0
                        WHEN c.minima IS NULL OR c.maior_intervalo > p.folga THEN NULL
                        ELSE 1 END camara_ok
              FROM periodo p LEFT JOIN camara c ON c.sessao = p.sessao AND c.abate = p.abate AND c.fim = p.fim
        )
        SELECT d.sessao, d.id,
               (CASE WHEN 0 IN (d.ph_ok, d.horas_ok, d.camara_ok) THEN 'N'
                     WHEN d.ph_ok IS NULL OR d.horas_ok IS NULL OR d.camara_ok IS NULL THEN 'I'
                     ELSE 'C' END)::varchar,
               d.ph_ok::numeric, d.horas_ok::numeric, d.camara_ok::numeric, d.limite,
               round((extract(epoch FROM d.data_leitura_ph - d.abate) / 3600)::numeric, 2), d.minima,
               concat_ws('; ',
                   CASE d.ph_ok WHEN 0 THEN format('pH %s não está abaixo de %s', d.valor_ph, d.limite) END,
                   CASE WHEN d.ph_ok IS NULL THEN 'sem pH' END,
                   CASE d.horas_ok WHEN 0 THEN format('lido %s h após o abate (mínimo %s h)',
                                                      round((extract(epoch FROM d.data_leitura_ph - d.abate) / 3600)::numeric, 2),
                                                      d.horas) END,
                   CASE WHEN d.horas_ok IS NULL THEN 'sem hora da leitura' END,
                   CASE d.camara_ok WHEN 0 THEN format('câmara a %s °C (precisa acima de %s °C)', d.minima, d.temperatura) END,
                   CASE WHEN d.camara_ok IS NULL AND d.minima IS NULL THEN 'sem temperatura da câmara no período'
                        WHEN d.camara_ok IS NULL THEN 'temperatura da câmara com intervalos sem registro' END)
          FROM decisao d
    $q$ USING p_sessoes;
END
$$;

-- One row per half of a session marked for maturation (none for other sessions), for a user
-- of the session's company.
CREATE FUNCTION vorta_pec.conformidade_maturacao(p_id_historico_abertura_camara numeric)
RETURNS TABLE (id_hist_abertura_camara_item numeric, situacao varchar, ph_conforme numeric, horas_conforme numeric,
               camara_conforme numeric, limite_ph numeric, horas_pos_abate numeric, temperatura_minima_camara numeric,
               motivo text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF coalesce(vorta.permissao_empresa(vorta_pec.empresa_sessao_ph(p_id_historico_abertura_camara)), 0) <> 1 THEN
        RAISE EXCEPTION 'VORTA-20501: Usuário sem acesso à empresa da sessão de pH %.', p_id_historico_abertura_camara;
    END IF;
    RETURN QUERY
    SELECT c.id_hist_abertura_camara_item, c.situacao, c.ph_conforme, c.horas_conforme, c.camara_conforme, c.limite_ph,
           c.horas_pos_abate, c.temperatura_minima_camara, c.motivo
      FROM vorta_pec.conformidade_maturacao_sessoes(ARRAY[p_id_historico_abertura_camara]) c
     ORDER BY c.id_hist_abertura_camara_item;
END
$$;

-- Refuses marking matured a half that is not compliant; a new pH unmarks it.
CREATE FUNCTION vorta_pec.item_maturada_desmarca() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    NEW.maturada := 0;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_hist_item_maturada_desmarca BEFORE UPDATE OF valor_ph ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph AND OLD.maturada = 1)
    EXECUTE FUNCTION vorta_pec.item_maturada_desmarca();

CREATE FUNCTION vorta_pec.item_maturada_confere() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    c record;
BEGIN
    SELECT * INTO c FROM vorta_pec.conformidade_maturacao(NEW.id_historico_abertura_camara) x
     WHERE x.id_hist_abertura_camara_item = NEW.id_hist_abertura_camara_item;
    IF c.situacao IS DISTINCT FROM 'C' THEN
        RAISE EXCEPTION 'VORTA-20505: Meia carcaça não pode ser marcada como maturada: %.',
            coalesce(nullif(c.motivo, ''), 'a sessão não está marcada para maturação');
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_hist_item_maturada_confere AFTER UPDATE OF maturada ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (NEW.maturada = 1 AND OLD.maturada = 0)
    EXECUTE FUNCTION vorta_pec.item_maturada_confere();

GRANT SELECT ON vorta_pec.temperatura_camara TO "VORTA_USER";
GRANT UPDATE (maturada) ON vorta_pec.historico_abertura_camara_item TO "VORTA_USER";
REVOKE EXECUTE ON FUNCTION vorta_pec.temperatura_camara_registra(numeric, timestamp, numeric, varchar),
    vorta_pec.conformidade_maturacao_sessoes(numeric[]), vorta_pec.conformidade_maturacao(numeric), vorta_pec.item_maturada_desmarca(), vorta_pec.item_maturada_confere()
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vorta_pec.temperatura_camara_registra(numeric, timestamp, numeric, varchar),
    vorta_pec.conformidade_maturacao_sessoes(numeric[]), vorta_pec.conformidade_maturacao(numeric) TO "VORTA_USER";

COMMIT;
