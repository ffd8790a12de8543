-- Quartering of chilled halves weighed in a pH session (package VORTA_PCP.PKG_QUARTEIO).
--
-- Two stations may confirm, reverse or write off the same half at the same moment. Every
-- routine here first locks the half (vorta_pcp.trava_meia: its session item rows, then the
-- carcass), so the second caller waits, then sees the first one's work and is refused;
-- the partial unique index uk_quarteio_banda_ativa stops anything that slips past the locks.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- Locks a carcass half for a weighing, reversal or write-off. One order for everyone: the
-- half's session item rows by key, then the carcass row. The screen's own item update takes
-- the item row first too, so a station that holds it in an open transaction never waits
-- for a caller that holds the carcass.
CREATE FUNCTION vorta_pcp.trava_meia(p_id_registro_abate numeric, p_banda numeric) RETURNS void
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM 1 FROM vorta_pec.historico_abertura_camara_item
      WHERE id_registro_abate = p_id_registro_abate AND banda = p_banda
      ORDER BY id_hist_abertura_camara_item
        FOR NO KEY UPDATE;
    PERFORM 1 FROM vorta_pec.registro_abate WHERE id_registro_abate = p_id_registro_abate FOR NO KEY UPDATE;
END
$$;

-- Reverses the unreversed 'H' weighing of a half: quartering marked reversed, its stock lot
-- cancelled with an outgoing movement, and (p_limpa_item) the session item's weighing
-- cleared. Returns the reversed quartering. No commit: callers decide. Internal: the flag
-- that keeps the item's weighing is for a write-off replacing an earlier one.
CREATE FUNCTION vorta_pcp.estorna_pesagem_meia(
    p_id_registro_abate numeric, p_banda numeric, p_limpa_item boolean DEFAULT true)
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    q record;
    le record;
    v_outra text;
BEGIN
    IF p_id_registro_abate IS NULL OR p_banda IS NULL THEN
        RAISE EXCEPTION 'VORTA-20140: Informe o registro de abate e a banda da pesagem a estornar.';
    END IF;
    IF p_banda NOT IN (1, 2) THEN
        RAISE EXCEPTION 'VORTA-20131: Banda % inválida: use 1 (banda A) ou 2 (banda B).', p_banda;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.registro_abate WHERE id_registro_abate = p_id_registro_abate) THEN
        RAISE EXCEPTION 'VORTA-20152: Registro de abate % não encontrado.', p_id_registro_abate;
    END IF;
    PERFORM vorta_pcp.trava_meia(p_id_registro_abate, p_banda);

    SELECT * INTO q
      FROM vorta_pcp.quarteio
     WHERE id_registro_abate = p_id_registro_abate AND banda = p_banda
       AND data_estorno IS NULL AND origem = 'H'
     FOR UPDATE;
    IF NOT FOUND THEN
        SELECT origem INTO v_outra
          FROM vorta_pcp.quarteio
         WHERE id_registro_abate = p_id_registro_abate AND banda = p_banda AND data_estorno IS NULL;
        IF FOUND THEN
            RAISE EXCEPTION 'VORTA-20142: A pesagem da banda % do registro de abate % foi feita em outra área (origem %); estorne-a por lá.',
                p_banda, p_id_registro_abate, v_outra;
        END IF;
        RAISE EXCEPTION 'VORTA-20141: Não há pesagem a estornar para a banda % do registro de abate % (já estornada ou não pesada).',
            p_banda, p_id_registro_abate;
    END IF;

    IF q.id_lote_entrada IS NOT NULL THEN
        SELECT * INTO le FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = q.id_lote_entrada FOR UPDATE;
        IF le.expedido = 1 THEN
            RAISE EXCEPTION 'VORTA-20143: Não é possível estornar: a carcaça (caixa %) já foi expedida.', le.numero_caixa;
        END IF;
        IF EXISTS (SELECT 1 FROM vorta_pec.pesagem_desossa WHERE id_lote_entrada = le.id_lote_entrada) THEN
            RAISE EXCEPTION 'VORTA-20144: Não é possível estornar: a etiqueta (caixa %) já foi lida na desossa.', le.numero_caixa;
        END IF;
        IF le.cancelado = 1 THEN
            RAISE EXCEPTION 'VORTA-20145: Não é possível estornar: o lote da caixa % já está cancelado.', le.numero_caixa;
        END IF;
        UPDATE vorta_pcp.lote_entrada
           SET cancelado = 1, data_cancelamento = localtimestamp(0), usuario_cancelamento = session_user
         WHERE id_lote_entrada = le.id_lote_entrada;
        INSERT INTO vorta_pcp.conta_corrente_lote
               (id_lote_entrada, tipo, tipo_movimento, especie_movimento, quantidade, peso, historico)
        VALUES (le.id_lote_entrada, 'S', le.tipo_movimento, le.especie_movimento, coalesce(le.quantidade, 1),
                coalesce(le.peso, 0), 'Estorno de pesagem na abertura de câmara');
    END IF;

    UPDATE vorta_pcp.quarteio
       SET data_estorno = localtimestamp(0), usuario_estorno = session_user,
           id_lote_entrada_estorno = id_lote_entrada, id_lote_entrada = NULL
     WHERE id_quarteio = q.id_quarteio;

    IF p_limpa_item AND q.id_hist_abertura_camara_item IS NOT NULL THEN
        UPDATE vorta_pec.historico_abertura_camara_item
           SET peso_bruto = NULL, peso_liquido = NULL, tara = NULL, data_pesagem = NULL,
               tipo_pesagem = NULL, usuario_pesagem = NULL, id_tabela_pcp_tendal = NULL,
               quebra_manual = NULL, usuario_baixa = NULL, data_baixa = NULL, justificativa = NULL,
               nome_terminal = NULL
         WHERE id_hist_abertura_camara_item = q.id_hist_abertura_camara_item;
    END IF;
    RETURN q.id_quarteio;
END
$$;

-- Whether the session's login may write carcass halves off by hand (its employee's right).
CREATE FUNCTION vorta_pcp.permite_baixa_manual() RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT coalesce((SELECT f.permite_baixa_carcaca_manual = 1 FROM vorta_rh.funcionario f
                      WHERE f.username = session_user::text), false)
$$;

-- Whether an order is a running tendal order of a line of the company: the only orders a
-- station may weigh against.
CREATE FUNCTION vorta_pcp.ordem_tendal_ativa(p_id_tabela_pcp numeric, p_codigo_empresa numeric) RETURNS boolean
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT EXISTS (SELECT 1 FROM vorta_pcp.tabela_pcp t
                     JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = t.id_linha_producao
                     JOIN vorta_pcp.historico_horas_tabela_pcp hh ON hh.id_tabela_pcp = t.id_tabela_pcp
                    WHERE t.id_tabela_pcp = p_id_tabela_pcp AND t.origem = 'T' AND l.tipo_processo = 'T'
                      AND l.codigo_empresa = p_codigo_empresa AND t.codigo_empresa = p_codigo_empresa
                      AND hh.situacao = 'A' AND hh.data_fim IS NULL)
$$;

-- VORTA_PCP.PKG_QUARTEIO.GERA_QUARTEIO_AUT_ABERT_CAMARA(item, gross, net, tare, slaughter
-- record, band): stores the chilled weights of the half on its session item, creates its
-- stock lot and its quartering (origin 'H', created by the database user) and returns the
-- quartering. Runs in the caller's transaction. The kind of weighing is the item's
-- tipo_pesagem as the caller has just set it: 'M' (manual write-off) may replace an earlier
-- write-off of the half; anything else is a scale weighing ('B'), refused while the half
-- has an unreversed weighing.
CREATE FUNCTION vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(
    p_id_hist_abertura_camara_item numeric, p_peso_bruto numeric, p_peso_liquido numeric,
    p_tara numeric, p_id_registro_abate numeric, p_banda numeric)
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    i record;
    r record;
    q record;
    v_tipo varchar(1);
    v_tabela numeric;
    v_linha numeric;
    v_produto numeric;
    v_dias_validade numeric;
    v_lote numeric;
    v_quarteio numeric;
    v_hoje timestamp(0) := date_trunc('day', localtimestamp(0));
    v_bruto numeric;
    v_liquido numeric;
    v_tara numeric;
    v_peso_abate numeric;
    -- The plant's administrators (the demo generator, data repairs) name who did it;
    -- for a plant login it is always the login itself.
    v_administrador boolean := coalesce((SELECT pr.rolsuper FROM pg_roles pr WHERE pr.rolname = session_user), false);
BEGIN
    IF p_id_hist_abertura_camara_item IS NULL OR p_id_registro_abate IS NULL OR p_banda IS NULL
       OR p_peso_liquido IS NULL OR p_peso_bruto IS NULL OR p_tara IS NULL THEN
        RAISE EXCEPTION 'VORTA-20130: Dados da pesagem incompletos: informe item, registro de abate, banda, peso bruto, peso líquido e tara.';
    END IF;
    IF p_banda NOT IN (1, 2) THEN
        RAISE EXCEPTION 'VORTA-20131: Banda % inválida: use 1 (banda A) ou 2 (banda B).', p_banda;
    END IF;
    -- Checked as they will be stored (three decimals), so what is stored holds the rules.
    v_bruto := round(p_peso_bruto, 3);
    v_liquido := round(p_peso_liquido, 3);
    v_tara := round(p_tara, 3);
    IF v_liquido <= 0 THEN
        RAISE EXCEPTION 'VORTA-20132: O peso líquido deve ser maior que zero (informado %).', p_peso_liquido;
    END IF;
    IF v_tara < 0 THEN
        RAISE EXCEPTION 'VORTA-20133: A tara não pode ser negativa (informada %).', p_tara;
    END IF;
    IF greatest(v_bruto, v_liquido, v_tara) > 9999.999 THEN
        RAISE EXCEPTION 'VORTA-20149: Peso fora do limite aceito: bruto %, líquido %, tara % (máximo 9999,999 kg).',
            p_peso_bruto, p_peso_liquido, p_tara;
    END IF;
    IF v_bruto <> v_liquido + v_tara THEN
        RAISE EXCEPTION 'VORTA-20134: O peso bruto (%) deve ser o peso líquido (%) mais a tara (%).',
            v_bruto, v_liquido, v_tara;
    END IF;

    SELECT it.id_registro_abate, it.banda INTO i
      FROM vorta_pec.historico_abertura_camara_item it
     WHERE it.id_hist_abertura_camara_item = p_id_hist_abertura_camara_item;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20135: Item % da sessão de pH não encontrado.', p_id_hist_abertura_camara_item;
    END IF;
    IF i.id_registro_abate <> p_id_registro_abate OR i.banda <> p_banda THEN
        RAISE EXCEPTION 'VORTA-20136: O item % é a banda % do registro de abate %, não a banda % do registro %.',
            p_id_hist_abertura_camara_item, i.banda, i.id_registro_abate, p_banda, p_id_registro_abate;
    END IF;
    PERFORM vorta_pcp.trava_meia(p_id_registro_abate, p_banda);

    SELECT it.*, l.codigo_empresa AS empresa_linha
      INTO i
      FROM vorta_pec.historico_abertura_camara_item it
      JOIN vorta_pec.historico_abertura_camara h ON h.id_historico_abertura_camara = it.id_historico_abertura_camara
      JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
     WHERE it.id_hist_abertura_camara_item = p_id_hist_abertura_camara_item;
    PERFORM vorta.exige_permissao_empresa(i.empresa_linha);

    SELECT ra.*, e.sequencial_produto AS produto_especie, emp.sif
      INTO r
      FROM vorta_pec.registro_abate ra
      JOIN vorta_fis.empresa emp ON emp.codigo_empresa = ra.codigo_empresa
      LEFT JOIN vorta_pec.especie_gado e ON e.id_especie_gado = ra.id_especie
     WHERE ra.id_registro_abate = p_id_registro_abate;

    v_tipo := CASE WHEN i.tipo_pesagem = 'M' THEN 'M' ELSE 'B' END;
    IF v_tipo = 'M' THEN
        -- A write-off is the session login's act and needs its right; its weight is the
        -- slaughter weight less the stored shrink, not whatever the caller sends.
        IF NOT v_administrador AND NOT vorta_pcp.permite_baixa_manual() THEN
            RAISE EXCEPTION 'VORTA-20161: Usuário % sem permissão para baixa manual de carcaça.', session_user;
        END IF;
        SELECT CASE p_banda WHEN 1 THEN c.peso1 ELSE c.peso2 END INTO v_peso_abate
          FROM vorta_pec.carcaca_pesagem c WHERE c.id_carcaca_pesagem = r.id_carcaca_pesagem;
        IF i.quebra_manual IS NULL OR v_peso_abate IS NULL
           OR abs(v_liquido - round(v_peso_abate - v_peso_abate * i.quebra_manual / 100, 3)) > 0.001 THEN
            RAISE EXCEPTION 'VORTA-20162: O peso líquido da baixa manual (%) deve ser o peso de abate (%) menos a quebra de % %%.',
                v_liquido, coalesce(v_peso_abate::text, 'não informado'), coalesce(i.quebra_manual::text, 'não informada');
        END IF;
    END IF;

    SELECT * INTO q
      FROM vorta_pcp.quarteio
     WHERE id_registro_abate = p_id_registro_abate AND banda = p_banda AND data_estorno IS NULL
     FOR UPDATE;
    IF FOUND THEN
        IF v_tipo = 'M' AND q.origem = 'H' AND q.tipo_pesagem = 'M'
           AND (q.peso_bruto, q.peso_liquido, q.tara) IS NOT DISTINCT FROM (v_bruto, v_liquido, v_tara) THEN
            -- The same write-off again: another station did it a moment ago.
            RAISE EXCEPTION 'VORTA-20146: Carcaça já baixada: a banda % do registro de abate % já tem esta baixa manual (peso líquido %).',
                p_banda, p_id_registro_abate, v_liquido;
        ELSIF v_tipo = 'M' AND q.origem = 'H' AND q.tipo_pesagem = 'M' THEN
            -- A new write-off of a half written off before replaces the earlier one.
            PERFORM vorta_pcp.estorna_pesagem_meia(p_id_registro_abate, p_banda, false);
        ELSE
            RAISE EXCEPTION 'VORTA-20137: Carcaça já pesada: a banda % do registro de abate % já tem uma pesagem que não foi estornada. Faça o estorno antes de pesar novamente.',
                p_banda, p_id_registro_abate;
        END IF;
    END IF;

    -- Production order: the one the station weighed against, else the running tendal
    -- order of the session's company.
    v_tabela := nullif(i.id_tabela_pcp_tendal, 0);
    IF v_tabela IS NOT NULL AND NOT vorta_pcp.ordem_tendal_ativa(v_tabela, i.empresa_linha) THEN
        RAISE EXCEPTION 'VORTA-20164: A ordem de produção % não é uma ordem tendal ativa da empresa %.', v_tabela, i.empresa_linha;
    END IF;
    IF v_tabela IS NULL THEN
        SELECT t.id_tabela_pcp INTO v_tabela
          FROM vorta_pcp.tabela_pcp t
          JOIN vorta_pcp.historico_horas_tabela_pcp hh ON hh.id_tabela_pcp = t.id_tabela_pcp
         WHERE t.codigo_empresa = i.empresa_linha AND t.origem = 'T'
           AND hh.situacao = 'A' AND hh.data_fim IS NULL
         ORDER BY t.id_tabela_pcp
         LIMIT 1;
        IF v_tabela IS NULL THEN
            RAISE EXCEPTION 'VORTA-20138: Não existe Ordem de Produção Tendal ativa para a empresa %.', i.empresa_linha;
        END IF;
    END IF;
    SELECT t.id_linha_producao INTO v_linha FROM vorta_pcp.tabela_pcp t WHERE t.id_tabela_pcp = v_tabela;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20139: Ordem de produção % não cadastrada.', v_tabela;
    END IF;

    v_produto := r.produto_especie;
    IF v_produto IS NULL THEN
        RAISE EXCEPTION 'VORTA-20148: A espécie do registro de abate % não tem produto de estoque cadastrado.', p_id_registro_abate;
    END IF;
    SELECT p.dias_validade INTO v_dias_validade FROM vorta_ven.produto p WHERE p.sequencial_produto = v_produto;

    INSERT INTO vorta_pcp.lote_entrada
           (numero_caixa, codigo_empresa, data_producao, sequencial_produto, peso, tipo_movimento,
            especie_movimento, id_parametro_lote, data_validade, quantidade, tara_total, producao,
            id_tabela_pcp, id_linha_producao, data_abate, sexo, codigo_sif, nome_terminal, cracha,
            id_carcaca_pesagem, data_impressa)
    SELECT lpad(nextval('vorta_pcp.sq_numero_caixa')::text, 8, '0'), r.codigo_empresa, v_hoje, v_produto,
           v_liquido, pp.codigo_tipo_movimentacao, 'QUA',
           (SELECT pl.id_parametro_lote FROM vorta_pcp.parametro_lote pl
             WHERE pl.codigo_empresa = r.codigo_empresa AND pl.data_producao = v_hoje),
           v_hoje + make_interval(days => coalesce(v_dias_validade, 0)::int),
           1, v_tara, 1, v_tabela, v_linha, r.data_abate, r.sexo, r.sif, i.nome_terminal, r.cracha,
           r.id_carcaca_pesagem, v_hoje
      FROM (SELECT 1) x
      LEFT JOIN vorta_pec.parametros pp ON pp.codigo_empresa = r.codigo_empresa
    RETURNING id_lote_entrada INTO v_lote;

    INSERT INTO vorta_pcp.conta_corrente_lote (id_lote_entrada, tipo, especie_movimento, quantidade, peso, historico)
    VALUES (v_lote, 'E', 'QUA', 1, v_liquido, 'Quarteio na abertura de câmara');

    UPDATE vorta_pec.historico_abertura_camara_item
       SET peso_bruto = v_bruto, peso_liquido = v_liquido, tara = v_tara,
           data_pesagem = localtimestamp(0), tipo_pesagem = v_tipo,
           usuario_pesagem = CASE WHEN v_administrador THEN coalesce(usuario_pesagem, session_user) ELSE session_user END,
           usuario_baixa = CASE WHEN v_tipo <> 'M' THEN usuario_baixa
                                WHEN v_administrador THEN coalesce(usuario_baixa, session_user) ELSE session_user END,
           data_baixa = CASE WHEN v_tipo <> 'M' THEN data_baixa
                             WHEN v_administrador THEN coalesce(data_baixa, localtimestamp(0)) ELSE localtimestamp(0) END,
           id_tabela_pcp_tendal = v_tabela
     WHERE id_hist_abertura_camara_item = p_id_hist_abertura_camara_item;

    BEGIN
        INSERT INTO vorta_pcp.quarteio
               (id_registro_abate, banda, id_lote_entrada, id_hist_abertura_camara_item, id_tabela_pcp, origem,
                tipo_pesagem, peso_bruto, peso_liquido, tara, usuario_criacao)
        VALUES (p_id_registro_abate, p_banda, v_lote, p_id_hist_abertura_camara_item, v_tabela, 'H',
                v_tipo, v_bruto, v_liquido, v_tara, session_user)
        RETURNING id_quarteio INTO v_quarteio;
    EXCEPTION WHEN unique_violation THEN
        RAISE EXCEPTION 'VORTA-20137: Carcaça já pesada: a banda % do registro de abate % já tem uma pesagem que não foi estornada. Faça o estorno antes de pesar novamente.',
            p_banda, p_id_registro_abate;
    END;
    RETURN v_quarteio;
END
$$;

-- What a station writes on a half directly (the detail's item update, the write-off's
-- justification) is checked here, as the routines check what they store: a weighed half
-- changes only through reversal, or by a new write-off of a half written off before; a
-- write-off needs its right; the order is a running tendal order of the session's
-- company; who and when are the server's. The routines and the administrators, who run
-- with the owner's or their own full rights, are not held to it.
CREATE FUNCTION vorta_pcp.item_pesagem_direta() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa numeric;
BEGIN
    IF current_user = 'VORTA' OR (SELECT r.rolsuper FROM pg_roles r WHERE r.rolname = current_user) THEN
        RETURN NEW;
    END IF;
    IF (NEW.id_tabela_pcp_tendal, NEW.usuario_pesagem, NEW.tipo_pesagem, NEW.quebra_manual, NEW.usuario_baixa,
        NEW.data_baixa, NEW.nome_terminal, NEW.justificativa)
       IS NOT DISTINCT FROM
       (OLD.id_tabela_pcp_tendal, OLD.usuario_pesagem, OLD.tipo_pesagem, OLD.quebra_manual, OLD.usuario_baixa,
        OLD.data_baixa, OLD.nome_terminal, OLD.justificativa) THEN
        RETURN NEW;
    END IF;
    IF OLD.peso_liquido IS NOT NULL AND NOT (OLD.tipo_pesagem = 'M' AND NEW.tipo_pesagem = 'M') THEN
        RAISE EXCEPTION 'VORTA-20165: Carcaça já pesada: a pesagem da banda % do registro de abate % só muda pelo estorno.',
            OLD.banda, OLD.id_registro_abate;
    END IF;
    IF NEW.tipo_pesagem = 'M' AND NOT vorta_pcp.permite_baixa_manual() THEN
        RAISE EXCEPTION 'VORTA-20161: Usuário % sem permissão para baixa manual de carcaça.', session_user;
    END IF;
    IF NEW.id_tabela_pcp_tendal IS NOT NULL AND NEW.id_tabela_pcp_tendal IS DISTINCT FROM OLD.id_tabela_pcp_tendal THEN
        SELECT l.codigo_empresa INTO v_empresa
          FROM vorta_pec.historico_abertura_camara h
          JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
         WHERE h.id_historico_abertura_camara = NEW.id_historico_abertura_camara;
        IF NOT vorta_pcp.ordem_tendal_ativa(NEW.id_tabela_pcp_tendal, v_empresa) THEN
            RAISE EXCEPTION 'VORTA-20164: A ordem de produção % não é uma ordem tendal ativa da empresa %.',
                NEW.id_tabela_pcp_tendal, v_empresa;
        END IF;
    END IF;
    IF NEW.usuario_pesagem IS NOT NULL AND NEW.usuario_pesagem IS DISTINCT FROM OLD.usuario_pesagem THEN
        NEW.usuario_pesagem := session_user;
    END IF;
    IF NEW.usuario_baixa IS NOT NULL AND NEW.usuario_baixa IS DISTINCT FROM OLD.usuario_baixa THEN
        NEW.usuario_baixa := session_user;
    END IF;
    IF NEW.data_baixa IS NOT NULL AND NEW.data_baixa IS DISTINCT FROM OLD.data_baixa THEN
        NEW.data_baixa := localtimestamp(0);
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_hist_item_pesagem_direta BEFORE UPDATE OF id_tabela_pcp_tendal, usuario_pesagem, tipo_pesagem,
    quebra_manual, usuario_baixa, data_baixa, nome_terminal, justificativa
    ON vorta_pec.historico_abertura_camara_item
    FOR EACH ROW EXECUTE FUNCTION vorta_pcp.item_pesagem_direta();

-- A new write-off of a half written off before is staged on the item and then stored by
-- the routine, which replaces the earlier write-off. Staged but never stored, the item
-- would tell another shrink, order or terminal than its stock: at commit, a written-off
-- half must agree with its live quartering and lot.
CREATE FUNCTION vorta_pcp.item_baixa_confere() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    i record;
BEGIN
    IF coalesce((SELECT pr.rolsuper FROM pg_roles pr WHERE pr.rolname = session_user), false) THEN
        RETURN NULL;
    END IF;
    SELECT it.peso_liquido, it.quebra_manual, it.id_tabela_pcp_tendal, it.nome_terminal, it.tipo_pesagem,
           q.id_tabela_pcp, q.tipo_pesagem AS tipo_quarteio, le.nome_terminal AS terminal_lote,
           CASE it.banda WHEN 1 THEN c.peso1 ELSE c.peso2 END AS peso_abate
      INTO i
      FROM vorta_pec.historico_abertura_camara_item it
      JOIN vorta_pec.registro_abate r ON r.id_registro_abate = it.id_registro_abate
      LEFT JOIN vorta_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
      LEFT JOIN vorta_pcp.quarteio q ON q.id_hist_abertura_camara_item = it.id_hist_abertura_camara_item
                                    AND q.data_estorno IS NULL
      LEFT JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
     WHERE it.id_hist_abertura_camara_item = NEW.id_hist_abertura_camara_item;
    IF i.tipo_pesagem = 'M' AND i.peso_liquido IS NOT NULL
       AND (i.tipo_quarteio IS DISTINCT FROM 'M' OR i.id_tabela_pcp IS DISTINCT FROM i.id_tabela_pcp_tendal
            OR i.terminal_lote IS DISTINCT FROM i.nome_terminal
            OR NOT coalesce(abs(i.peso_liquido - round(i.peso_abate - i.peso_abate * i.quebra_manual / 100, 3)) <= 0.001, false)) THEN
        RAISE EXCEPTION 'VORTA-20166: Carcaça já baixada: a nova baixa manual da banda % do registro de abate % não foi gravada pela rotina de baixa.',
            NEW.banda, NEW.id_registro_abate;
    END IF;
    RETURN NULL;
END
$$;
CREATE CONSTRAINT TRIGGER tg_hist_item_baixa_confere AFTER UPDATE OF quebra_manual, id_tabela_pcp_tendal, nome_terminal,
    tipo_pesagem ON vorta_pec.historico_abertura_camara_item
    DEFERRABLE INITIALLY DEFERRED
    FOR EACH ROW WHEN (OLD.tipo_pesagem = 'M' AND OLD.peso_liquido IS NOT NULL)
    EXECUTE FUNCTION vorta_pcp.item_baixa_confere();

-- Reversal as the screens call it: the carcass's company must be the user's.
CREATE FUNCTION vorta_pcp.estorna_pesagem(p_id_registro_abate numeric, p_banda numeric) RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
BEGIN
    PERFORM vorta.exige_permissao_empresa(r.codigo_empresa)
       FROM vorta_pec.registro_abate r WHERE r.id_registro_abate = p_id_registro_abate;
    RETURN vorta_pcp.estorna_pesagem_meia(p_id_registro_abate, p_banda, true);
END
$$;

-- VORTA_PCP.PKG_QUARTEIO.ESTORNA_QUART_AUT_ABERT_CAMARA(slaughter record, band): reverse the
-- half's weighing and commit.
CREATE PROCEDURE vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(
    p_id_registro_abate numeric, p_banda numeric)
LANGUAGE plpgsql
AS $$
BEGIN
    PERFORM vorta_pcp.estorna_pesagem(p_id_registro_abate, p_banda);
    COMMIT;
END
$$;

-- Label work (package VORTA_PCP.PKG_LOTE_ENTRADA and friends) ------------------------------
--
-- Plant logins may not write lots, stock movements or shelves; the label worker does its
-- data work through these routines, each in the caller's transaction. A station works only
-- in the session's company, and completes or undoes only the boxes its own login created.

-- The session's company, which the user must be allowed to work with.
CREATE FUNCTION vorta_pcp.empresa_sessao() RETURNS numeric
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
DECLARE
    v numeric := vorta.pkg_vorta_get_empresa();
BEGIN
    PERFORM vorta.exige_permissao_empresa(v);
    RETURN v;
END
$$;

-- A lot the caller is about to complete or undo: of the session's company and created by
-- this login. Locked against deletion (p_exclusivo: against any change).
CREATE FUNCTION vorta_pcp.lote_proprio(p_id_lote_entrada numeric, p_exclusivo boolean DEFAULT false)
RETURNS vorta_pcp.lote_entrada
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa numeric := vorta_pcp.empresa_sessao();
    le vorta_pcp.lote_entrada;
BEGIN
    IF p_exclusivo THEN
        SELECT * INTO le FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada FOR UPDATE;
    ELSE
        SELECT * INTO le FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada FOR KEY SHARE;
    END IF;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20410: Lote % não encontrado.', coalesce(p_id_lote_entrada::text, '(não informado)');
    END IF;
    IF le.codigo_empresa IS DISTINCT FROM v_empresa THEN
        RAISE EXCEPTION 'VORTA-20411: O lote % não pertence à empresa da sessão (%).', p_id_lote_entrada, v_empresa;
    END IF;
    IF le.usuario_criacao IS DISTINCT FROM session_user::text THEN
        RAISE EXCEPTION 'VORTA-20412: O lote % (caixa %) foi gerado pelo usuário %; só quem gerou a etiqueta pode alterá-la.',
            p_id_lote_entrada, le.numero_caixa, le.usuario_criacao;
    END IF;
    RETURN le;
END
$$;

-- VORTA_PCP.PKG_LOTE_ENTRADA.GERA_LOTE(key, data): the stock lot of a new label. The key
-- comes from vorta_pcp.sq_lote_entrada (the worker shows it before the row exists); the data
-- are the lot's columns by their lower-case names, dates as 'YYYY-MM-DD HH24:MI:SS'. Only
-- what a label may set is read: flags such as expedido or cancelado and the audit columns
-- keep their defaults. Writes the lot's entry movement and, for a reprocessed box, closes
-- the lot it replaces.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_gera_lote(p_id_lote_entrada numeric, p_dados jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_sessao numeric := vorta_pcp.empresa_sessao();
    d vorta_pcp.lote_entrada;
    novo vorta_pcp.lote_entrada;
    ant vorta_pcp.lote_entrada;
    v_empresa numeric;
    v_linha numeric;
    v_tabela numeric;
    v_item numeric;
    v_parametro numeric;
    v_anterior numeric;
    v_ultimo numeric;
BEGIN
    IF p_id_lote_entrada IS NULL THEN
        RAISE EXCEPTION 'VORTA-20400: Informe o número do lote a gerar.';
    END IF;
    -- Only keys already handed out by the sequence: a key taken ahead of it would make a
    -- later station's label fail.
    SELECT CASE WHEN s.is_called THEN s.last_value ELSE 0 END INTO v_ultimo FROM vorta_pcp.sq_lote_entrada s;
    IF p_id_lote_entrada < 1 OR p_id_lote_entrada <> trunc(p_id_lote_entrada) OR p_id_lote_entrada > v_ultimo THEN
        RAISE EXCEPTION 'VORTA-20400: Número de lote % inválido: use um número obtido da sequência SQ_LOTE_ENTRADA.',
            p_id_lote_entrada;
    END IF;
    IF p_dados IS NULL OR jsonb_typeof(p_dados) <> 'object' THEN
        RAISE EXCEPTION 'VORTA-20401: Dados do lote % não informados.', p_id_lote_entrada;
    END IF;
    -- Values take the column types here, so what is checked below is what is stored.
    d := jsonb_populate_record(NULL::vorta_pcp.lote_entrada, p_dados);

    v_linha := nullif(d.id_linha_producao, 0);
    IF v_linha IS NOT NULL THEN
        SELECT l.codigo_empresa INTO v_empresa FROM vorta_pcp.linha_producao l WHERE l.id_linha_producao = v_linha;
        IF NOT FOUND THEN
            RAISE EXCEPTION 'VORTA-20403: Linha de produção % não cadastrada.', v_linha;
        END IF;
    ELSE
        v_empresa := coalesce(nullif(d.codigo_empresa, 0), v_sessao);
    END IF;
    IF v_empresa <> v_sessao THEN
        RAISE EXCEPTION 'VORTA-20404: A etiqueta é da empresa %, não da empresa da sessão (%).', v_empresa, v_sessao;
    END IF;

    IF d.sequencial_produto IS NULL
       OR NOT EXISTS (SELECT 1 FROM vorta_ven.produto p WHERE p.sequencial_produto = d.sequencial_produto) THEN
        RAISE EXCEPTION 'VORTA-20402: Produto % não cadastrado.', coalesce(d.sequencial_produto::text, '(não informado)');
    END IF;

    v_tabela := nullif(d.id_tabela_pcp, 0);
    IF v_tabela IS NOT NULL AND NOT EXISTS (
           SELECT 1 FROM vorta_pcp.tabela_pcp t WHERE t.id_tabela_pcp = v_tabela AND t.codigo_empresa = v_empresa) THEN
        RAISE EXCEPTION 'VORTA-20405: Ordem de produção % não encontrada na empresa %.', v_tabela, v_empresa;
    END IF;
    v_item := nullif(d.id_item_tabela_pcp, 0);
    IF v_item IS NOT NULL AND NOT EXISTS (
           SELECT 1 FROM vorta_pcp.item_tabela_pcp i
             JOIN vorta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
            WHERE i.id_item_tabela_pcp = v_item AND t.codigo_empresa = v_empresa
              AND (v_tabela IS NULL OR i.id_tabela_pcp = v_tabela)) THEN
        RAISE EXCEPTION 'VORTA-20406: Item % não pertence à ordem de produção % da empresa %.',
            v_item, coalesce(v_tabela::text, '(não informada)'), v_empresa;
    END IF;
    v_parametro := nullif(d.id_parametro_lote, 0);
    IF v_parametro IS NOT NULL AND NOT EXISTS (
           SELECT 1 FROM vorta_pcp.parametro_lote pl WHERE pl.id_parametro_lote = v_parametro AND pl.codigo_empresa = v_empresa) THEN
        RAISE EXCEPTION 'VORTA-20407: Lote de produção % não cadastrado na empresa %.', v_parametro, v_empresa;
    END IF;

    v_anterior := nullif(d.id_lote_anterior, 0);
    IF d.reprocessamento = 1 AND v_anterior IS NOT NULL THEN
        SELECT * INTO ant FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = v_anterior FOR UPDATE;
        IF NOT FOUND OR ant.codigo_empresa IS DISTINCT FROM v_empresa THEN
            RAISE EXCEPTION 'VORTA-20408: Lote reprocessado % não encontrado na empresa %.', v_anterior, v_empresa;
        END IF;
        IF ant.expedido = 1 THEN
            RAISE EXCEPTION 'VORTA-20409: O lote % (caixa %) já foi expedido e não pode ser reprocessado.',
                v_anterior, ant.numero_caixa;
        END IF;
        IF ant.cancelado = 1 THEN
            RAISE EXCEPTION 'VORTA-20413: O lote % (caixa %) já está cancelado e não pode ser reprocessado.',
                v_anterior, ant.numero_caixa;
        END IF;
    END IF;

    INSERT INTO vorta_pcp.lote_entrada
           (id_lote_entrada, numero_caixa, codigo_empresa, data_producao, sequencial_produto, peso, tipo_movimento,
            especie_movimento, id_parametro_lote, data_validade, quantidade, tipo_embalagem, tara_total, reimpressao,
            producao, reprocessamento, tara_embalagem, tara_caixa, id_tabela_pcp, id_idioma, id_item_tabela_pcp,
            data_impressa, data_abate, id_lote_anterior, data_congelamento, sexo, codigo_sif, id_local_producao,
            id_linha_producao, id_ordem_venda, id_pallet, nome_terminal, peso_padrao_real, id_processo,
            agruparprocesso, utiliza_processo_producao, qtde_vara, id_recipiente_industrial, tara_total_vara,
            peso_recipiente, id_recepcao_origem, id_rastreio_origem, id_gancheira, cracha, id_carcaca_pesagem)
    VALUES (p_id_lote_entrada, d.numero_caixa, v_empresa, date_trunc('day', d.data_producao), d.sequencial_produto,
            d.peso, d.tipo_movimento, d.especie_movimento, v_parametro, date_trunc('day', d.data_validade),
            d.quantidade, d.tipo_embalagem, d.tara_total, coalesce(d.reimpressao, 0), coalesce(d.producao, 0),
            coalesce(d.reprocessamento, 0), d.tara_embalagem, d.tara_caixa, v_tabela, d.id_idioma, v_item,
            date_trunc('day', d.data_impressa), d.data_abate, v_anterior, d.data_congelamento, d.sexo, d.codigo_sif,
            d.id_local_producao, v_linha, d.id_ordem_venda, d.id_pallet, d.nome_terminal,
            nullif(d.peso_padrao_real, 0), nullif(d.id_processo, 0), d.agruparprocesso,
            coalesce(d.utiliza_processo_producao, 0), d.qtde_vara, nullif(d.id_recipiente_industrial, 0),
            d.tara_total_vara, d.peso_recipiente, nullif(d.id_recepcao_origem, 0), nullif(d.id_rastreio_origem, 0),
            d.id_gancheira, d.cracha, d.id_carcaca_pesagem)
    RETURNING * INTO novo;

    INSERT INTO vorta_pcp.conta_corrente_lote
           (id_lote_entrada, tipo, tipo_movimento, especie_movimento, quantidade, peso, historico)
    VALUES (novo.id_lote_entrada, 'E', novo.tipo_movimento, novo.especie_movimento, coalesce(novo.quantidade, 0),
            coalesce(novo.peso, 0), 'Etiqueta ' || coalesce(novo.numero_caixa, ''));

    IF ant.id_lote_entrada IS NOT NULL THEN
        UPDATE vorta_pcp.lote_entrada
           SET reprocessamento = 1, cancelado = 1, usuario_cancelamento = session_user,
               data_cancelamento = localtimestamp(0)
         WHERE id_lote_entrada = ant.id_lote_entrada;
        INSERT INTO vorta_pcp.conta_corrente_lote
               (id_lote_entrada, tipo, tipo_movimento, especie_movimento, quantidade, peso, historico)
        VALUES (ant.id_lote_entrada, 'S', ant.tipo_movimento, ant.especie_movimento, coalesce(ant.quantidade, 0),
                coalesce(ant.peso, 0), 'Reprocessamento');
    END IF;
END
$$;

-- VORTA_PCP.PKG_LOTE_ENTRADA.PRODUCAO_AUTOMATICA: the automatic production entry (pre-label
-- data) recorded with a new lot. Returns its key.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_producao_automatica(
    p_id_lote_entrada numeric, p_id_pre_etiqueta numeric, p_quantidade_pecas numeric, p_leitura text)
RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    le vorta_pcp.lote_entrada := vorta_pcp.lote_proprio(p_id_lote_entrada);
    v_id numeric := nextval('vorta_pcp.sq_producao_automatica');
BEGIN
    INSERT INTO vorta_pcp.producao_automatica (id_producao_automatica, id_lote_entrada, id_pre_etiqueta, quantidade_pecas, leitura)
    VALUES (v_id, le.id_lote_entrada, p_id_pre_etiqueta, p_quantidade_pecas, p_leitura);
    RETURN v_id;
END
$$;

-- Links an internal label of the lot's company to the new lot.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(
    p_id_lote_entrada numeric, p_id_etiqueta_interna numeric) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    le vorta_pcp.lote_entrada := vorta_pcp.lote_proprio(p_id_lote_entrada);
    ei vorta_pcp.etiqueta_interna;
BEGIN
    SELECT * INTO ei FROM vorta_pcp.etiqueta_interna WHERE id_etiqueta_interna = p_id_etiqueta_interna FOR UPDATE;
    IF NOT FOUND OR ei.codigo_empresa IS DISTINCT FROM le.codigo_empresa THEN
        RAISE EXCEPTION 'VORTA-20414: Etiqueta interna % não encontrada na empresa %.',
            coalesce(p_id_etiqueta_interna::text, '(não informada)'), le.codigo_empresa;
    END IF;
    IF ei.id_lote_entrada IS NOT NULL AND ei.id_lote_entrada <> le.id_lote_entrada THEN
        RAISE EXCEPTION 'VORTA-20415: A etiqueta interna % já está vinculada a outra caixa (lote %).',
            p_id_etiqueta_interna, ei.id_lote_entrada;
    END IF;
    UPDATE vorta_pcp.etiqueta_interna SET id_lote_entrada = le.id_lote_entrada
     WHERE id_etiqueta_interna = ei.id_etiqueta_interna;
END
$$;

-- Adds pieces of a slaughter lot to a box. Two stations adding to the same pair at once
-- both count: the row is created or added to in one statement.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_soma_lote_abate(
    p_id_lote_entrada numeric, p_id_lote_abate numeric, p_quantidade numeric) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    le vorta_pcp.lote_entrada;
BEGIN
    IF p_quantidade IS NULL OR p_quantidade < 0 THEN
        RAISE EXCEPTION 'VORTA-20416: Quantidade de peças do lote de abate inválida (%).', coalesce(p_quantidade::text, 'vazia');
    END IF;
    le := vorta_pcp.lote_proprio(p_id_lote_entrada);
    IF NOT EXISTS (SELECT 1 FROM vorta_pec.lote_abate la
                    WHERE la.id_lote_abate = p_id_lote_abate AND la.codigo_empresa = le.codigo_empresa) THEN
        RAISE EXCEPTION 'VORTA-20417: Lote de abate % não encontrado na empresa %.',
            coalesce(p_id_lote_abate::text, '(não informado)'), le.codigo_empresa;
    END IF;
    INSERT INTO vorta_pcp.lote_entrada_lote_abate AS t (id_lote_entrada_lote_abate, id_lote_entrada, id_lote_abate, quantidade_peca)
    VALUES (nextval('vorta_pcp.sq_lote_entrada_lote_abate'), le.id_lote_entrada, p_id_lote_abate, p_quantidade)
    ON CONFLICT (id_lote_entrada, id_lote_abate) DO UPDATE SET quantidade_peca = t.quantidade_peca + EXCLUDED.quantidade_peca;
END
$$;

-- VORTA_PCP.PKG_PRATELEIRA.ARMAZENA(box number, 'P' | 'A'): puts the box (its newest live lot
-- in the session's company) on the next free shelf position and returns the shelf. 'P'
-- looks at the shelves of the box's product, 'A' at the loose shelves; rows in corridor and
-- number order. First choice: the lowest free position of the first shelf that already
-- holds boxes; then position 1 of the first empty shelf after the highest occupied one,
-- and only then an empty shelf before it. A box already on a shelf stays where it is.
-- Stations storing at once in one company take turns (the company's shelves are locked),
-- so no two get the same position.
CREATE FUNCTION vorta_pcp.pkg_prateleira_armazena(p_numero_caixa text, p_tipo text) RETURNS numeric
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa numeric := vorta_pcp.empresa_sessao();
    v_tipo text := upper(btrim(p_tipo));
    le record;
    v_prateleira numeric;
    v_posicao numeric;
BEGIN
    IF v_tipo IS NULL OR v_tipo NOT IN ('P', 'A') THEN
        RAISE EXCEPTION 'VORTA-20420: Tipo de prateleira % inválido: use P (prateleira do produto) ou A (prateleira avulsa).',
            coalesce(p_tipo, '(não informado)');
    END IF;
    PERFORM 1 FROM vorta_pcp.prateleira WHERE codigo_empresa = v_empresa ORDER BY id_prateleira FOR UPDATE;

    SELECT l.id_lote_entrada, l.sequencial_produto INTO le
      FROM vorta_pcp.lote_entrada l
     WHERE l.numero_caixa = p_numero_caixa AND l.codigo_empresa = v_empresa AND l.cancelado = 0
     ORDER BY l.data_criacao DESC, l.id_lote_entrada DESC
     LIMIT 1;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'VORTA-20421: Caixa % não encontrada na empresa % (ou cancelada).',
            coalesce(p_numero_caixa, '(não informada)'), v_empresa;
    END IF;

    SELECT pl.id_prateleira INTO v_prateleira FROM vorta_pcp.prateleira_lote pl WHERE pl.id_lote_entrada = le.id_lote_entrada;
    IF FOUND THEN
        RETURN v_prateleira;
    END IF;

    WITH c AS (
        SELECT pr.id_prateleira,
               row_number() OVER (ORDER BY pr.corredor, pr.numero, pr.id_prateleira) AS ordem,
               EXISTS (SELECT 1 FROM vorta_pcp.prateleira_lote pl WHERE pl.id_prateleira = pr.id_prateleira) AS ocupada,
               (SELECT min(g) FROM generate_series(1::numeric, pr.posicoes) g
                 WHERE NOT EXISTS (SELECT 1 FROM vorta_pcp.prateleira_lote pl
                                    WHERE pl.id_prateleira = pr.id_prateleira AND pl.posicao = g)) AS livre
          FROM vorta_pcp.prateleira pr
         WHERE pr.codigo_empresa = v_empresa AND pr.tipo = v_tipo
           AND (v_tipo = 'A' OR pr.sequencial_produto = le.sequencial_produto)),
    m AS (SELECT coalesce(max(ordem) FILTER (WHERE ocupada), 0) AS ultima FROM c)
    SELECT c.id_prateleira, c.livre INTO v_prateleira, v_posicao
      FROM c, m
     WHERE c.livre IS NOT NULL
     ORDER BY CASE WHEN c.ocupada THEN 0 WHEN c.ordem > m.ultima THEN 1 ELSE 2 END, c.ordem
     LIMIT 1;
    IF v_prateleira IS NULL THEN
        RAISE EXCEPTION 'VORTA-20422: Não há posição livre nas prateleiras % para a caixa %.',
            CASE v_tipo WHEN 'P' THEN 'do produto' ELSE 'avulsas' END, p_numero_caixa;
    END IF;

    INSERT INTO vorta_pcp.prateleira_lote (id_prateleira, posicao, id_lote_entrada)
    VALUES (v_prateleira, v_posicao, le.id_lote_entrada);
    RETURN v_prateleira;
END
$$;

-- VORTA_PCP.PKG_LOTE_ENTRADA.CANCELA_ETIQUETA: undoes the data of a label whose print failed,
-- in this order: frees its shelf position, reopens the lot it replaced (reprocessing) and
-- takes back that lot's exit movement of today, deletes the lot (recorded as not printed,
-- with the reason). All or nothing; the not-printed flag is 0 again afterwards either way.
-- A missing lot is nothing to undo.
CREATE FUNCTION vorta_pcp.pkg_lote_entrada_cancela_etiqueta(
    p_id_lote_entrada numeric, p_motivo text, p_libera_prateleira boolean, p_exclui_lote boolean,
    p_reabre_anterior boolean) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    le vorta_pcp.lote_entrada;
BEGIN
    IF p_id_lote_entrada IS NULL
       OR NOT EXISTS (SELECT 1 FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = p_id_lote_entrada) THEN
        RETURN;
    END IF;
    le := vorta_pcp.lote_proprio(p_id_lote_entrada, true);

    IF p_libera_prateleira THEN
        DELETE FROM vorta_pcp.prateleira_lote WHERE id_lote_entrada = le.id_lote_entrada;
    END IF;

    IF p_reabre_anterior AND le.reprocessamento = 1 AND le.id_lote_anterior IS NOT NULL THEN
        -- only a lot this reprocessing closed
        UPDATE vorta_pcp.lote_entrada
           SET reprocessamento = 0, cancelado = 0, usuario_cancelamento = NULL, data_cancelamento = NULL
         WHERE id_lote_entrada = le.id_lote_anterior AND codigo_empresa = le.codigo_empresa
           AND reprocessamento = 1 AND cancelado = 1;
        IF FOUND THEN
            DELETE FROM vorta_pcp.conta_corrente_lote
             WHERE id_conta_corrente_lote = (
                   SELECT c.id_conta_corrente_lote FROM vorta_pcp.conta_corrente_lote c
                    WHERE c.id_lote_entrada = le.id_lote_anterior AND c.tipo = 'S'
                      AND c.data_movimento >= date_trunc('day', localtimestamp(0))
                    ORDER BY c.data_movimento DESC, c.id_conta_corrente_lote DESC
                    LIMIT 1);
        END IF;
    END IF;

    IF p_exclui_lote THEN
        PERFORM vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(left(p_motivo, 4000));
        PERFORM vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(1);
        BEGIN
            DELETE FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = le.id_lote_entrada;
        EXCEPTION WHEN OTHERS THEN
            PERFORM vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(0);
            PERFORM vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(NULL);
            RAISE;
        END;
        PERFORM vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(0);
        PERFORM vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao(NULL);
    END IF;
END
$$;

-- VORTA_PCP.PKG_ITEM_TABELA_PCP.VERIFICA_EXCEDENTE(item, addition): true when the active
-- item's production (weight of its live lots, or their count for products in units) plus
-- the addition passes the planned quantity with its tolerance; the item is then concluded.
-- The item row stays locked until the caller's transaction ends, so two stations do not
-- both pass the limit.
CREATE FUNCTION vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(p_id_item_tabela_pcp numeric, p_acrescimo numeric)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_empresa numeric := vorta_pcp.empresa_sessao();
    it record;
    v_producao numeric;
BEGIN
    SELECT i.id_item_tabela_pcp, i.sequencial_produto, i.quantidade_programada, i.tolerancia, i.situacao,
           t.codigo_empresa
      INTO it
      FROM vorta_pcp.item_tabela_pcp i
      JOIN vorta_pcp.tabela_pcp t ON t.id_tabela_pcp = i.id_tabela_pcp
     WHERE i.id_item_tabela_pcp = p_id_item_tabela_pcp
       FOR UPDATE OF i;
    IF NOT FOUND OR it.codigo_empresa <> v_empresa THEN
        RAISE EXCEPTION 'VORTA-20425: Item % da ordem de produção não encontrado na empresa %.',
            coalesce(p_id_item_tabela_pcp::text, '(não informado)'), v_empresa;
    END IF;
    IF it.situacao <> 'A' THEN
        RETURN false;
    END IF;

    IF (SELECT upper(p.codigo_unidade_medida) FROM vorta_ven.produto p WHERE p.sequencial_produto = it.sequencial_produto) = 'U' THEN
        SELECT count(*) INTO v_producao FROM vorta_pcp.lote_entrada
         WHERE id_item_tabela_pcp = it.id_item_tabela_pcp AND cancelado = 0;
    ELSE
        SELECT coalesce(sum(peso), 0) INTO v_producao FROM vorta_pcp.lote_entrada
         WHERE id_item_tabela_pcp = it.id_item_tabela_pcp AND cancelado = 0;
    END IF;

    IF v_producao + coalesce(p_acrescimo, 0) > it.quantidade_programada * (1 + it.tolerancia / 100) THEN
        UPDATE vorta_pcp.item_tabela_pcp SET situacao = 'C' WHERE id_item_tabela_pcp = it.id_item_tabela_pcp;
        RETURN true;
    END IF;
    RETURN false;
END
$$;

COMMIT;
