-- Anomalies and manual write-offs are the server's to vouch for. A plant login adds and
-- removes manual anomalies only (automatic ones come from the server's routines), and no
-- anomaly of a half that was shipped, deboned or cancelled changes, as its pH does not. A
-- write-off is stored by its routine: at commit, a half that carries one (type M, shrink,
-- user, date or justification) has its slaughter weight and the live write-off quartering
-- that this transaction's routine call created, so what a station stages without the
-- routine, or changes later by hand, is refused; its justification leaves a history row.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE FUNCTION vorta_pec.anomalia_confere() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    v_bloqueio text;
BEGIN
    -- The server's routines run as the owner; administrators with their own full rights.
    IF NOT (current_user = 'VORTA' OR coalesce((SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user), false))
       AND ((TG_OP <> 'INSERT' AND OLD.manual IS DISTINCT FROM 1) OR (TG_OP <> 'DELETE' AND NEW.manual IS DISTINCT FROM 1)) THEN
        RAISE EXCEPTION 'VORTA-20171: Anomalias automáticas só são gravadas pelas rotinas do servidor; inclua ou exclua apenas anomalias manuais.';
    END IF;
    SELECT CASE WHEN bool_or(le.expedido = 1) THEN 'Expedida' ELSE 'Desossada ou Cancelada no Sistema' END
      INTO v_bloqueio
      FROM (SELECT OLD.id_registro_abate, OLD.banda WHERE TG_OP <> 'INSERT'
            UNION ALL
            SELECT NEW.id_registro_abate, NEW.banda WHERE TG_OP <> 'DELETE') a (id_registro_abate, banda)
      JOIN vorta_pcp.quarteio q ON q.id_registro_abate = a.id_registro_abate
                               AND (a.banda = 'AB' OR q.banda = CASE a.banda WHEN 'A' THEN 1 ELSE 2 END)
      JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
     WHERE q.data_estorno IS NULL AND (le.expedido = 1 OR le.cancelado = 1)
    HAVING count(*) > 0;
    IF v_bloqueio IS NOT NULL THEN
        RAISE EXCEPTION 'VORTA-20160: Operação não permitida! Carcaça já foi %!', v_bloqueio;
    END IF;
    RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
END
$$;
CREATE TRIGGER tg_historico_anomalia_confere BEFORE INSERT OR UPDATE OR DELETE ON vorta_pec.historico_anomalia
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.anomalia_confere();

-- Whether a row was written by this transaction (or one of its subtransactions, whose ids
-- come after it): it is visible and its creating transaction is still running.
CREATE FUNCTION vorta_pcp.gravado_nesta_transacao(p_xmin xid) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT coalesce(pg_xact_status(x.xid::text::xid8) = 'in progress', false)
      FROM (SELECT CASE WHEN t.xid > t.atual + 2147483648 THEN t.xid - 4294967296 ELSE t.xid END AS xid
              FROM (SELECT pg_current_xact_id()::text::bigint AS atual,
                           (pg_current_xact_id()::text::bigint >> 32 << 32) | p_xmin::text::bigint AS xid) t) x
$$;

CREATE FUNCTION vorta_pcp.item_baixa_rotina() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    i record;
BEGIN
    IF vorta_pec.sessao_administrador() THEN
        RETURN NULL;
    END IF;
    SELECT it.tipo_pesagem, it.peso_liquido, it.quebra_manual, it.usuario_baixa, it.data_baixa, it.justificativa,
           q.tipo_pesagem AS tipo_quarteio, vorta_pcp.gravado_nesta_transacao(q.xmin) AS gravado_agora,
           CASE it.banda WHEN 1 THEN c.peso1 ELSE c.peso2 END AS peso_abate
      INTO i
      FROM vorta_pec.historico_abertura_camara_item it
      JOIN vorta_pec.registro_abate r ON r.id_registro_abate = it.id_registro_abate
      LEFT JOIN vorta_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
      LEFT JOIN vorta_pcp.quarteio q ON q.id_hist_abertura_camara_item = it.id_hist_abertura_camara_item
                                    AND q.data_estorno IS NULL
     WHERE it.id_hist_abertura_camara_item = NEW.id_hist_abertura_camara_item;
    IF i.tipo_pesagem IS DISTINCT FROM 'M'
       AND (i.quebra_manual, i.usuario_baixa, i.data_baixa, i.justificativa) IS NULL THEN
        RETURN NULL;
    END IF;
    IF i.peso_abate IS NULL OR i.peso_liquido IS NULL OR i.tipo_quarteio IS DISTINCT FROM 'M' THEN
        RAISE EXCEPTION 'VORTA-20168: Baixa manual sem pesagem: a banda % do registro de abate % precisa do peso de abate e da baixa gravada pela rotina de baixa.',
            NEW.banda, NEW.id_registro_abate;
    END IF;
    IF NOT i.gravado_agora THEN
        RAISE EXCEPTION 'VORTA-20169: A baixa manual da banda % do registro de abate % (usuário, data e justificativa) só muda por uma nova baixa pela rotina de baixa.',
            NEW.banda, NEW.id_registro_abate;
    END IF;
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER tg_hist_item_baixa_rotina AFTER UPDATE OF tipo_pesagem, quebra_manual, usuario_baixa, data_baixa,
    justificativa ON vorta_pec.historico_abertura_camara_item
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW
    WHEN ((OLD.tipo_pesagem, OLD.quebra_manual, OLD.usuario_baixa, OLD.data_baixa, OLD.justificativa)
          IS DISTINCT FROM (NEW.tipo_pesagem, NEW.quebra_manual, NEW.usuario_baixa, NEW.data_baixa, NEW.justificativa))
    EXECUTE FUNCTION vorta_pcp.item_baixa_rotina();

-- Why a half was written off: its user and time are the write-off's own history row's; a
-- new or changed justification gets a row of its own.
ALTER TABLE vorta_pec.historico_alteracao_carcaca DROP CONSTRAINT ck_historico_alteracao_campo,
    ADD CONSTRAINT ck_historico_alteracao_campo CHECK (campo IN ('VALOR_PH', 'ANOMALIA', 'RESULTADO_CLASSIFICACAO',
                                                                 'PESAGEM', 'ESTORNO', 'BAIXA_MANUAL', 'JUSTIFICATIVA'));
CREATE FUNCTION vorta_pec.historico_baixa() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    INSERT INTO vorta_pec.historico_alteracao_carcaca
           (id_hist_abertura_camara_item, id_registro_abate, banda, campo, valor_anterior, valor_novo, usuario, estacao)
    VALUES (NEW.id_hist_abertura_camara_item, NEW.id_registro_abate, NEW.banda, 'JUSTIFICATIVA',
            left(OLD.justificativa, 200), left(NEW.justificativa, 200),
            vorta_pec.historico_usuario(), vorta_pec.historico_estacao());
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_hist_item_historico_baixa AFTER UPDATE OF justificativa ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW
    WHEN (OLD.justificativa IS DISTINCT FROM NEW.justificativa)
    EXECUTE FUNCTION vorta_pec.historico_baixa();

REVOKE EXECUTE ON FUNCTION vorta_pec.anomalia_confere(), vorta_pcp.gravado_nesta_transacao(xid),
    vorta_pcp.item_baixa_rotina(), vorta_pec.historico_baixa() FROM PUBLIC;

COMMIT;
