-- pH sessions and carcass classification (packages VORTA_PEC.PKG_HISTORICO_ABERTURA_CAMARA
-- and VORTA_PEC.PKG_REGISTRO_ABATE).
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- Classification of one carcass half. The result is the most severe of:
--   * the carcass's classification at slaughter (registro_abate.resultado_classificacao);
--   * the anomalies recorded for the half or the whole carcass ("NE" wins over all);
--   * "NE" when the half's destination downgrades by pH and the pH is out of range.
-- The destination is the half's final origin (band B: its own, else band A's), else the
-- item's destination. The pH range is the company's ph_minimo .. upper limit, the upper
-- limit being the destination's limite_ph or else ph_maximo, plus ph_maximo_nao_maturado
-- when the chamber did not mature (the same limits as the PSO/PHS check sheet).
CREATE FUNCTION vorta_pec.classificacao_meia(
    p_id_registro_abate numeric, p_banda numeric, p_valor_ph numeric,
    p_id_destino_abate numeric, p_maturacao numeric, p_codigo_empresa numeric)
RETURNS TABLE (resultado varchar, desclassificado_ph numeric)
LANGUAGE sql STABLE
AS $$
    SELECT (CASE greatest(b.sev, a.sev, CASE WHEN f.fora THEN 2 ELSE 0 END)
              WHEN 0 THEN 'EX' WHEN 1 THEN 'NR' ELSE 'NE' END)::varchar,
           (CASE WHEN f.fora THEN 1 ELSE 0 END)::numeric
      FROM (SELECT CASE coalesce(r.resultado_classificacao, 'EX') WHEN 'EX' THEN 0 WHEN 'NR' THEN 1 ELSE 2 END AS sev,
                   CASE WHEN p_banda = 1 THEN r.procedencia_final
                        ELSE coalesce(r.procedencia_final_b, r.procedencia_final) END AS procedencia
              FROM vorta_pec.registro_abate r
             WHERE r.id_registro_abate = p_id_registro_abate) b
     CROSS JOIN LATERAL (
            SELECT coalesce(max(CASE h.resultado_classificacao WHEN 'EX' THEN 0 WHEN 'NR' THEN 1 ELSE 2 END), 0) AS sev
              FROM vorta_pec.historico_anomalia h
             WHERE h.id_registro_abate = p_id_registro_abate
               AND h.banda IN ('AB', CASE WHEN p_banda = 1 THEN 'A' ELSE 'B' END)) a
     CROSS JOIN LATERAL (
            SELECT coalesce(dr.desclassifica_ph, dt.desclassifica_ph, 0) = 1
                   AND p_valor_ph IS NOT NULL
                   AND (   (pp.ph_minimo IS NOT NULL AND p_valor_ph < pp.ph_minimo)
                        OR (coalesce(dr.limite_ph, dt.limite_ph, pp.ph_maximo) IS NOT NULL
                            AND p_valor_ph > coalesce(dr.limite_ph, dt.limite_ph, pp.ph_maximo)
                                             + CASE WHEN coalesce(p_maturacao, 0) = 1 THEN 0
                                                    ELSE coalesce(pp.ph_maximo_nao_maturado, 0) END)) AS fora
              FROM (SELECT 1) x
              LEFT JOIN vorta_pec.destino_abate dr ON dr.id_destino_abate = b.procedencia
              LEFT JOIN vorta_pec.destino_abate dt ON dt.id_destino_abate = p_id_destino_abate
              LEFT JOIN vorta_pcp.parametros pp ON pp.codigo_empresa = p_codigo_empresa) f
$$;

-- Brings the stored classification of session items up to date; null filters mean any.
-- Planned for the filters of each call (one carcass uses its index, a session its own).
CREATE FUNCTION vorta_pec.reclassifica_itens(
    p_id_registro_abate numeric, p_banda numeric, p_id_historico_abertura_camara numeric) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog SET plan_cache_mode = force_custom_plan
AS $$
DECLARE
    n integer;
BEGIN
    UPDATE vorta_pec.historico_abertura_camara_item i
       SET resultado_classificacao = x.resultado,
           desclassificado_ph = x.desclassificado_ph
      FROM (SELECT it.id_hist_abertura_camara_item, c.resultado, c.desclassificado_ph
              FROM vorta_pec.historico_abertura_camara_item it
              JOIN vorta_pec.historico_abertura_camara h ON h.id_historico_abertura_camara = it.id_historico_abertura_camara
              JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
             CROSS JOIN LATERAL vorta_pec.classificacao_meia(it.id_registro_abate, it.banda, it.valor_ph,
                                                             it.id_destino_abate, h.maturacao, l.codigo_empresa) c
             WHERE (p_id_registro_abate IS NULL OR it.id_registro_abate = p_id_registro_abate)
               AND (p_banda IS NULL OR p_banda = 0 OR it.banda = p_banda)
               AND (p_id_historico_abertura_camara IS NULL
                    OR it.id_historico_abertura_camara = p_id_historico_abertura_camara)) x
     WHERE i.id_hist_abertura_camara_item = x.id_hist_abertura_camara_item
       AND (i.resultado_classificacao IS DISTINCT FROM x.resultado
            OR i.desclassificado_ph IS DISTINCT FROM x.desclassificado_ph);
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- VORTA_PEC.PKG_REGISTRO_ABATE.CLASSIFICA_PH(slaughter record, band): classify the half
-- again (band 0: both halves) in every session that holds it.
CREATE FUNCTION vorta_pec.pkg_registro_abate_classifica_ph(p_id_registro_abate numeric, p_banda numeric)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF p_id_registro_abate IS NULL THEN
        RAISE EXCEPTION 'VORTA-20150: Informe o registro de abate a classificar.';
    END IF;
    IF p_banda IS NULL OR p_banda NOT IN (0, 1, 2) THEN
        RAISE EXCEPTION 'VORTA-20151: Banda % inválida: use 1 (banda A), 2 (banda B) ou 0 (as duas).',
            coalesce(p_banda::text, 'vazia');
    END IF;
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.registro_abate WHERE id_registro_abate = p_id_registro_abate) THEN
        RAISE EXCEPTION 'VORTA-20152: Registro de abate % não encontrado.', p_id_registro_abate;
    END IF;
    PERFORM vorta_pec.reclassifica_itens(p_id_registro_abate, p_banda, NULL);
END
$$;

-- desclass_ph_tempo_maturacao(session): the session's maturation flag decides the upper
-- pH limit; re-evaluate every half of the session with it.
CREATE FUNCTION vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(
    p_id_historico_abertura_camara numeric) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara
                    WHERE id_historico_abertura_camara = p_id_historico_abertura_camara) THEN
        RAISE EXCEPTION 'VORTA-20120: Sessão de pH % não encontrada.', coalesce(p_id_historico_abertura_camara::text, 'vazia');
    END IF;
    PERFORM vorta_pec.reclassifica_itens(NULL, NULL, p_id_historico_abertura_camara);
END
$$;

-- Session generation ---------------------------------------------------------------------

-- Creates the missing sessions of a line and slaughter date: one per chamber that holds
-- a half of a carcass of that line and date. Returns how many were created.
CREATE FUNCTION vorta_pec.gera_sessoes_ph(p_id_linha_producao numeric, p_data_abate timestamp)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_dia timestamp(0);
    v_empresa numeric;
    n integer;
BEGIN
    IF p_id_linha_producao IS NULL THEN
        RAISE EXCEPTION 'VORTA-20110: Informe a linha de produção para gerar as sessões de pH.';
    END IF;
    IF p_data_abate IS NULL THEN
        RAISE EXCEPTION 'VORTA-20111: Informe a data de abate para gerar as sessões de pH.';
    END IF;
    SELECT codigo_empresa INTO v_empresa FROM vorta_pcp.linha_producao WHERE id_linha_producao = p_id_linha_producao;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20112: Linha de produção % não cadastrada.', p_id_linha_producao;
    END IF;
    PERFORM vorta.exige_permissao_empresa(v_empresa);
    v_dia := date_trunc('day', p_data_abate);

    INSERT INTO vorta_pec.historico_abertura_camara (id_linha_producao, id_camara, data_abate)
    SELECT DISTINCT p_id_linha_producao, m.id_camara, v_dia
      FROM vorta_pec.camara_das_meias(p_id_linha_producao, v_dia) m
     WHERE m.id_camara IS NOT NULL
     ORDER BY m.id_camara
    ON CONFLICT (id_linha_producao, data_abate, id_camara) DO NOTHING;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- True when a session item carries something recorded: pH, a weighing (also a reversed
-- one, which its quartering still names) or an anomaly of its half.
-- (Plain SQL without settings, so the planner inlines it into the callers' statements.)
CREATE FUNCTION vorta_pec.item_tem_registro(p_id_hist_abertura_camara_item numeric) RETURNS boolean
LANGUAGE sql STABLE
AS $$
    SELECT EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara_item i
                    WHERE i.id_hist_abertura_camara_item = p_id_hist_abertura_camara_item
                      AND (i.valor_ph IS NOT NULL OR i.peso_liquido IS NOT NULL OR i.peso_bruto IS NOT NULL
                           OR i.tipo_pesagem IS NOT NULL OR i.data_baixa IS NOT NULL
                           OR EXISTS (SELECT 1 FROM vorta_pcp.quarteio q
                                       WHERE q.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item)
                           OR EXISTS (SELECT 1 FROM vorta_pec.historico_anomalia a
                                       WHERE a.id_registro_abate = i.id_registro_abate
                                         AND a.banda IN ('AB', CASE WHEN i.banda = 1 THEN 'A' ELSE 'B' END))))
$$;

-- The chamber each half of a line's carcasses of one slaughter day is addressed to now
-- (band A by id_endereco_almoxarifado, band B by id_endereco_almoxarifado_b, or A's when B
-- has none): the halves of a chamber and day, for the session generators and every pH sheet.
-- The day is the whole day of p_data_abate, whatever its time.
CREATE FUNCTION vorta_pec.camara_das_meias(p_id_linha_producao numeric, p_data_abate timestamp)
RETURNS TABLE (id_registro_abate numeric, banda numeric, id_destino_abate numeric, id_camara numeric)
LANGUAGE sql STABLE
AS $$
    SELECT r.id_registro_abate, b.banda, r.id_destino_abate, e.id_camara
      FROM vorta_pec.registro_abate r
      JOIN vorta_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate
      JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
     CROSS JOIN (VALUES (1::numeric), (2::numeric)) b (banda)
      JOIN vorta_mat.endereco_almoxarifado e
        ON e.id_endereco_almoxarifado = CASE WHEN b.banda = 1 THEN r.id_endereco_almoxarifado
                                             ELSE coalesce(r.id_endereco_almoxarifado_b, r.id_endereco_almoxarifado) END
     WHERE o.id_linha_producao = p_id_linha_producao
       AND r.data_abate >= date_trunc('day', p_data_abate)
       AND r.data_abate < date_trunc('day', p_data_abate) + interval '1 day'
$$;

-- Brings the item rows of a session in line with where the halves hang now: one row per
-- half addressed to the session's chamber. A half keeps item rows in one session only: a
-- half moved here leaves its row in the old session when that row carries nothing
-- recorded (the row goes), and gets no row here when it has recorded data elsewhere; a
-- half moved away from this chamber loses its row here on the same terms. Returns how many
-- rows were created.
CREATE FUNCTION vorta_pec.gera_itens_sessao_ph(p_id_historico_abertura_camara numeric)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    h record;
    n integer;
BEGIN
    SELECT s.id_historico_abertura_camara, s.id_linha_producao, s.id_camara, s.data_abate, s.maturacao,
           l.codigo_empresa
      INTO h
      FROM vorta_pec.historico_abertura_camara s
      JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = s.id_linha_producao
     WHERE s.id_historico_abertura_camara = p_id_historico_abertura_camara;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20120: Sessão de pH % não encontrada.', coalesce(p_id_historico_abertura_camara::text, 'vazia');
    END IF;
    PERFORM vorta.exige_permissao_empresa(h.codigo_empresa);

    -- Empty rows of the halves that hang elsewhere now, here and in the other sessions
    -- (the cheap conditions first: only those rows are looked at for recorded data).
    WITH mudou AS MATERIALIZED (
        SELECT i.id_hist_abertura_camara_item
          FROM vorta_pec.camara_das_meias(h.id_linha_producao, h.data_abate) m
          JOIN vorta_pec.historico_abertura_camara_item i
            ON i.id_registro_abate = m.id_registro_abate AND i.banda = m.banda
          JOIN vorta_pec.historico_abertura_camara s ON s.id_historico_abertura_camara = i.id_historico_abertura_camara
         WHERE s.id_camara IS DISTINCT FROM m.id_camara
           AND (m.id_camara = h.id_camara OR i.id_historico_abertura_camara = h.id_historico_abertura_camara))
    DELETE FROM vorta_pec.historico_abertura_camara_item i
     USING mudou
     WHERE i.id_hist_abertura_camara_item = mudou.id_hist_abertura_camara_item
       AND NOT vorta_pec.item_tem_registro(i.id_hist_abertura_camara_item);

    INSERT INTO vorta_pec.historico_abertura_camara_item
           (id_historico_abertura_camara, id_registro_abate, banda, id_destino_abate,
            resultado_classificacao, desclassificado_ph, conferir_pesagem)
    SELECT h.id_historico_abertura_camara, m.id_registro_abate, m.banda, m.id_destino_abate,
           c.resultado, c.desclassificado_ph, 0
      FROM vorta_pec.camara_das_meias(h.id_linha_producao, h.data_abate) m
     CROSS JOIN LATERAL vorta_pec.classificacao_meia(m.id_registro_abate, m.banda, NULL, m.id_destino_abate,
                                                     h.maturacao, h.codigo_empresa) c
     WHERE m.id_camara = h.id_camara
       AND NOT EXISTS (SELECT 1 FROM vorta_pec.historico_abertura_camara_item o
                        WHERE o.id_registro_abate = m.id_registro_abate AND o.banda = m.banda)
     ORDER BY m.id_registro_abate, m.banda
    ON CONFLICT (id_historico_abertura_camara, id_registro_abate, banda) DO NOTHING;
    GET DIAGNOSTICS n = ROW_COUNT;
    RETURN n;
END
$$;

-- The two generating routines commit themselves, as the screens expect: procedures run
-- with CALL outside a transaction block. The work itself runs with the owner's rights.
CREATE PROCEDURE vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(
    p_id_linha_producao numeric, p_data_abate timestamp)
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM vorta_pec.gera_sessoes_ph(p_id_linha_producao, p_data_abate);
    COMMIT;
END
$$;

CREATE PROCEDURE vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(
    p_id_historico_abertura_camara numeric)
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM vorta_pec.gera_itens_sessao_ph(p_id_historico_abertura_camara);
    COMMIT;
END
$$;

-- Triggers keeping the stored classification right ------------------------------------------

-- A new pH or destination on a half classifies that row again at once.
CREATE FUNCTION vorta_pec.item_classifica() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_bloqueio text;
    v_minimo numeric;
    v_maximo numeric;
BEGIN
    IF OLD.valor_ph IS DISTINCT FROM NEW.valor_ph AND NEW.valor_ph IS NOT NULL THEN
        -- The company's plausible window holds for every writer, not only the screens.
        SELECT coalesce(p.ph_minimo_leitura, 4.50), coalesce(p.ph_maximo_leitura, 8.00)
          INTO v_minimo, v_maximo
          FROM vorta_pec.historico_abertura_camara h
          JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
          LEFT JOIN vorta_pec.parametros p ON p.codigo_empresa = l.codigo_empresa
         WHERE h.id_historico_abertura_camara = NEW.id_historico_abertura_camara;
        IF NEW.valor_ph < coalesce(v_minimo, 4.50) OR NEW.valor_ph > coalesce(v_maximo, 8.00) THEN
            RAISE EXCEPTION 'VORTA-20167: Leitura de PH fora da faixa permitida (% a %): %',
                replace(to_char(coalesce(v_minimo, 4.50), 'FM90.00'), '.', ','),
                replace(to_char(coalesce(v_maximo, 8.00), 'FM90.00'), '.', ','),
                replace(NEW.valor_ph::text, '.', ',');
        END IF;
    END IF;
    IF OLD.valor_ph IS DISTINCT FROM NEW.valor_ph THEN
        -- The pH of a half that left the chamber (shipped, deboned or cancelled) is history.
        SELECT CASE WHEN le.expedido = 1 THEN 'Expedida' ELSE 'Desossada ou Cancelada no Sistema' END
          INTO v_bloqueio
          FROM vorta_pcp.quarteio q
          JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
         WHERE q.id_registro_abate = NEW.id_registro_abate AND q.banda = NEW.banda
           AND q.data_estorno IS NULL AND (le.expedido = 1 OR le.cancelado = 1)
         LIMIT 1;
        IF v_bloqueio IS NOT NULL THEN
            RAISE EXCEPTION 'VORTA-20160: Operação não permitida! Carcaça já foi %!', v_bloqueio;
        END IF;
    END IF;
    SELECT c.resultado, c.desclassificado_ph
      INTO NEW.resultado_classificacao, NEW.desclassificado_ph
      FROM vorta_pec.historico_abertura_camara h
      JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao,
           LATERAL vorta_pec.classificacao_meia(NEW.id_registro_abate, NEW.banda, NEW.valor_ph, NEW.id_destino_abate,
                                                h.maturacao, l.codigo_empresa) c
     WHERE h.id_historico_abertura_camara = NEW.id_historico_abertura_camara;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_hist_item_classifica BEFORE UPDATE OF valor_ph, id_destino_abate
    ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.valor_ph IS DISTINCT FROM NEW.valor_ph OR OLD.id_destino_abate IS DISTINCT FROM NEW.id_destino_abate)
    EXECUTE FUNCTION vorta_pec.item_classifica();

-- Recording or removing an anomaly classifies the halves it concerns again.
CREATE FUNCTION vorta_pec.anomalia_reclassifica() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    IF TG_OP IN ('INSERT', 'UPDATE') THEN
        PERFORM vorta_pec.reclassifica_itens(NEW.id_registro_abate,
                                             CASE NEW.banda WHEN 'A' THEN 1 WHEN 'B' THEN 2 ELSE 0 END, NULL);
    END IF;
    IF TG_OP IN ('DELETE', 'UPDATE') THEN
        PERFORM vorta_pec.reclassifica_itens(OLD.id_registro_abate,
                                             CASE OLD.banda WHEN 'A' THEN 1 WHEN 'B' THEN 2 ELSE 0 END, NULL);
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_historico_anomalia_reclassifica AFTER INSERT OR UPDATE OR DELETE
    ON vorta_pec.historico_anomalia
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.anomalia_reclassifica();

-- A session belongs to its line and slaughter date for good. The list's update statement
-- writes both back unchanged; nothing may move a session to another line or day.
CREATE FUNCTION vorta_pec.sessao_ph_fixa() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    RAISE EXCEPTION 'VORTA-20121: A linha de produção e a data de abate de uma sessão de pH não podem ser alteradas.';
END
$$;
CREATE TRIGGER tg_hist_abertura_fixa BEFORE UPDATE OF id_linha_producao, data_abate
    ON vorta_pec.historico_abertura_camara
    FOR EACH ROW
    WHEN (OLD.id_linha_producao IS DISTINCT FROM NEW.id_linha_producao OR OLD.data_abate IS DISTINCT FROM NEW.data_abate)
    EXECUTE FUNCTION vorta_pec.sessao_ph_fixa();

COMMIT;
