-- The company of a pH session (its production line's) in one routine, for the item triggers
-- that need it: the plausible window, the classification and the reading's calibration.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE FUNCTION vorta_pec.empresa_sessao_ph(p_id_historico_abertura_camara numeric) RETURNS numeric
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT l.codigo_empresa
      FROM vorta_pec.historico_abertura_camara h
      JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
     WHERE h.id_historico_abertura_camara = p_id_historico_abertura_camara
$$;
REVOKE EXECUTE ON FUNCTION vorta_pec.empresa_sessao_ph(numeric) FROM PUBLIC;

CREATE OR REPLACE FUNCTION vorta_pec.item_classifica() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_bloqueio text;
    v_minimo numeric;
    v_maximo numeric;
BEGIN
    IF OLD.valor_ph IS DISTINCT FROM NEW.valor_ph AND NEW.valor_ph IS NOT NULL THEN
        -- The company's plausible window holds for every writer, not only the screens.
        SELECT p.ph_minimo_leitura, p.ph_maximo_leitura
          INTO v_minimo, v_maximo
          FROM vorta_pec.parametros p
         WHERE p.codigo_empresa = vorta_pec.empresa_sessao_ph(NEW.id_historico_abertura_camara);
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
      FROM vorta_pec.historico_abertura_camara h,
           LATERAL vorta_pec.classificacao_meia(NEW.id_registro_abate, NEW.banda, NEW.valor_ph, NEW.id_destino_abate,
                                                h.maturacao, vorta_pec.empresa_sessao_ph(h.id_historico_abertura_camara)) c
     WHERE h.id_historico_abertura_camara = NEW.id_historico_abertura_camara;
    RETURN NEW;
END
$$;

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

COMMIT;
