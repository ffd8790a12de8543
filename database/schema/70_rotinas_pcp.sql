-- Quartering of chilled halves weighed in a pH session (package VORTA_PCP.PKG_QUARTEIO).
--
-- Two stations may confirm, reverse or write off the same half at the same moment. Every
-- routine here first locks the half (vorta_pcp.trava_meia: its session item rows, then the
-- carcass), so the second caller waits, then sees the first one's work and is refused;
-- the partial unique index uk_quarteio_banda_ativa stops anything that slips past the locks.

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
           usuario_pesagem = coalesce(usuario_pesagem, session_user),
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
