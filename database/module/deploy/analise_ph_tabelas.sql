-- The pH analysis's tables in one pass over the period's halves, with the share of halves the
-- maturation rule finds compliant.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric);

-- One row per grouping asked for and group. A half counts as read when it has a pH, whatever
-- happened to it after (weighed, written off, anomalous); halves without pH are counted apart.
-- The plant's limits are those of the PSO/PHS check: minimum to maximum, the maximum widened
-- for sessions without maturation; halves of a company without limits are left out of that
-- share. The compliant share is of the halves read in sessions marked for maturation, decided
-- by the rule of each session's compliance. Null filters take everything; only companies the
-- user may work for are seen.
-- The halves are summed once per session (and lot, 0.1 band, when a grouping needs them) and
-- every grouping adds those sums up: a screen's tables cost one pass, the mean and standard
-- deviation come from exact sums (as avg and stddev_samp give them), and the slaughter records
-- are only read when a lot or a supplier is asked for.
CREATE FUNCTION vorta_pec.analise_ph_tabelas(p_agrupamentos text[], p_inicio timestamp, p_fim timestamp,
                                             p_codigo_empresa numeric DEFAULT NULL, p_id_linha_producao numeric DEFAULT NULL,
                                             p_id_camara numeric DEFAULT NULL, p_id_fornecedor numeric DEFAULT NULL,
                                             p_maturacao numeric DEFAULT NULL)
RETURNS TABLE (agrupamento text, chave numeric, dia timestamp(0), descricao text, sessoes bigint, meias_lidas bigint,
               sem_ph bigint, media_ph numeric, desvio_padrao numeric, acima_6 bigint, pct_acima_6 numeric,
               meias_com_limites bigint, dentro_limites bigint, pct_dentro_limites numeric,
               meias_maturacao bigint, conformes bigint, pct_conformes numeric)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog SET jit = off SET work_mem = '64MB'
AS $$
DECLARE
    por_lote constant boolean := p_agrupamentos && ARRAY['FORNECEDOR', 'LOTE'] OR p_id_fornecedor IS NOT NULL;
    por_faixa constant boolean := 'FAIXA' = ANY (p_agrupamentos);
BEGIN
    IF coalesce(cardinality(p_agrupamentos), 0) = 0 OR array_position(p_agrupamentos, NULL) IS NOT NULL
       OR NOT p_agrupamentos <@ ARRAY['DIA', 'FORNECEDOR', 'LOTE', 'CAMARA', 'SESSAO', 'FAIXA', 'TOTAL'] THEN
        RETURN;
    END IF;
    -- Run as a one-off statement with the values bound: planned with unknown parameters, the
    -- period's range looks like a handful of rows and the year goes through nested loops. Only
    -- constant pieces of text are put together here; every value is bound.
    RETURN QUERY EXECUTE '
    WITH sessao AS (
        SELECT h.id_historico_abertura_camara, h.data_abate, h.id_camara, h.maturacao, p.ph_minimo AS limite_minimo,
               p.ph_maximo + CASE WHEN h.maturacao = 1 THEN 0 ELSE coalesce(p.ph_maximo_nao_maturado, 0) END
                   AS limite_maximo
          FROM vorta_pec.historico_abertura_camara h
          JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
          LEFT JOIN vorta_pcp.parametros p ON p.codigo_empresa = l.codigo_empresa
         WHERE h.data_abate >= date_trunc(''day'', $2)
           AND h.data_abate < date_trunc(''day'', $3) + interval ''1 day''
           AND vorta.permissao_empresa(l.codigo_empresa) = 1
           AND ($4 IS NULL OR l.codigo_empresa = $4)
           AND ($5 IS NULL OR h.id_linha_producao = $5)
           AND ($6 IS NULL OR h.id_camara = $6)
           AND ($8 IS NULL OR h.maturacao = $8)),
    conformidade AS (
        SELECT c.id_hist_abertura_camara_item, c.situacao
          FROM vorta_pec.conformidade_maturacao_sessoes(
                   ARRAY(SELECT s.id_historico_abertura_camara FROM sessao s WHERE s.maturacao = 1)) c),
    parcial AS (
        -- One row per session and what the groupings need of its halves (lot and supplier,
        -- band): a group''s sessions are its distinct sessions here.
        SELECT i.id_historico_abertura_camara,
               ' || CASE WHEN por_lote THEN 'r.id_lote_abate' ELSE 'NULL::numeric' END || ' AS lote,
               ' || CASE WHEN por_lote THEN 'o.id_entidade_fornecedor' ELSE 'NULL::numeric' END || ' AS fornecedor,
               ' || CASE WHEN por_faixa THEN 'floor(i.valor_ph * 10)' ELSE 'NULL::numeric' END || ' AS faixa,
               count(*) AS meias, count(i.valor_ph) AS lidas,
               sum(i.valor_ph) AS soma, sum(i.valor_ph * i.valor_ph) AS quadrados,
               count(*) FILTER (WHERE i.valor_ph > 6) AS acima_6,
               count(i.valor_ph) FILTER (WHERE s.limite_minimo IS NOT NULL AND s.limite_maximo IS NOT NULL)
                   AS com_limites,
               count(*) FILTER (WHERE i.valor_ph BETWEEN s.limite_minimo AND s.limite_maximo) AS dentro_limites,
               count(i.valor_ph) FILTER (WHERE s.maturacao = 1) AS meias_maturacao,
               count(i.valor_ph) FILTER (WHERE cm.situacao = ''C'') AS conformes
          FROM sessao s
          JOIN vorta_pec.historico_abertura_camara_item i ON i.id_historico_abertura_camara = s.id_historico_abertura_camara
          LEFT JOIN conformidade cm ON cm.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item
          ' || CASE WHEN por_lote THEN '
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
          JOIN vorta_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate
          JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
         WHERE $7 IS NULL OR o.id_entidade_fornecedor = $7' ELSE '' END || '
         GROUP BY 1, 2, 3, 4),
    grupo AS (
        SELECT a.agrupamento,
               CASE a.agrupamento
                   WHEN ''CAMARA'' THEN s.id_camara
                   WHEN ''SESSAO'' THEN m.id_historico_abertura_camara
                   WHEN ''LOTE'' THEN m.lote
                   WHEN ''FORNECEDOR'' THEN m.fornecedor
                   WHEN ''FAIXA'' THEN m.faixa
               END AS chave,
               CASE WHEN a.agrupamento IN (''DIA'', ''SESSAO'') THEN s.data_abate END AS dia,
               count(DISTINCT m.id_historico_abertura_camara) AS sessoes,
               sum(m.lidas)::bigint AS meias_lidas,
               sum(m.meias - m.lidas)::bigint AS sem_ph,
               sum(m.soma) AS soma,
               sum(m.quadrados) AS quadrados,
               sum(m.acima_6)::bigint AS acima_6,
               sum(m.com_limites)::bigint AS meias_com_limites,
               sum(m.dentro_limites)::bigint AS dentro_limites,
               sum(m.meias_maturacao)::bigint AS meias_maturacao,
               sum(m.conformes)::bigint AS conformes
          FROM parcial m
          JOIN sessao s ON s.id_historico_abertura_camara = m.id_historico_abertura_camara
          CROSS JOIN unnest($1) a (agrupamento)
         -- the bands are of the halves read
         WHERE a.agrupamento <> ''FAIXA'' OR m.faixa IS NOT NULL
         GROUP BY 1, 2, 3)
    SELECT g.agrupamento, g.chave, g.dia,
           CASE g.agrupamento
               WHEN ''DIA'' THEN to_char(g.dia, ''DD/MM/YYYY'')
               WHEN ''FORNECEDOR'' THEN coalesce(e.codigo_entidade || '' - '' || e.nome, ''-'')
               WHEN ''LOTE'' THEN to_char(la.data_abate, ''DD/MM/YYYY'') || '' '' || to_char(la.sequencia, ''FM00'') || '' - ''
                                || coalesce(el.nome, ''-'')
               WHEN ''CAMARA'' THEN c.descricao
               WHEN ''SESSAO'' THEN concat_ws('' - '', to_char(g.dia, ''DD/MM/YYYY''), l.descricao, cs.descricao)
               WHEN ''FAIXA'' THEN to_char(g.chave / 10, ''FM90.0'')
           END,
           g.sessoes, g.meias_lidas, g.sem_ph,
           g.soma / nullif(g.meias_lidas, 0),
           -- stddev_samp from the sums: sqrt((n * sum(x^2) - sum(x)^2) / (n * (n - 1)))
           CASE WHEN g.meias_lidas > 1
                THEN sqrt(greatest(g.meias_lidas * g.quadrados - g.soma * g.soma, 0)
                          / (g.meias_lidas * (g.meias_lidas - 1))) END,
           g.acima_6,
           100.0 * g.acima_6 / nullif(g.meias_lidas, 0),
           g.meias_com_limites, g.dentro_limites,
           100.0 * g.dentro_limites / nullif(g.meias_com_limites, 0),
           g.meias_maturacao, g.conformes,
           100.0 * g.conformes / nullif(g.meias_maturacao, 0)
      FROM grupo g
      LEFT JOIN vorta_ven.entidade e ON g.agrupamento = ''FORNECEDOR'' AND e.id_entidade = g.chave
      LEFT JOIN vorta_pec.lote_abate la ON g.agrupamento = ''LOTE'' AND la.id_lote_abate = g.chave
      LEFT JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
      LEFT JOIN vorta_ven.entidade el ON el.id_entidade = o.id_entidade_fornecedor
      LEFT JOIN vorta_mat.camara c ON g.agrupamento = ''CAMARA'' AND c.id_camara = g.chave
      LEFT JOIN vorta_pec.historico_abertura_camara s ON g.agrupamento = ''SESSAO'' AND s.id_historico_abertura_camara = g.chave
      LEFT JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = s.id_linha_producao
      LEFT JOIN vorta_mat.camara cs ON cs.id_camara = s.id_camara
     ORDER BY array_position($1, g.agrupamento), g.dia,
              CASE WHEN g.agrupamento = ''FORNECEDOR'' THEN 100.0 * g.acima_6 / nullif(g.meias_lidas, 0) END
                  DESC NULLS LAST,
              la.data_abate, la.sequencia, c.codigo_camara, l.descricao, cs.codigo_camara, g.chave, 4'
    USING p_agrupamentos, p_inicio, p_fim, p_codigo_empresa, p_id_linha_producao, p_id_camara, p_id_fornecedor,
          p_maturacao;
END
$$;

-- One grouping, as the analysis's other callers ask for it.
CREATE FUNCTION vorta_pec.analise_ph(p_agrupamento text, p_inicio timestamp, p_fim timestamp,
                                     p_codigo_empresa numeric DEFAULT NULL, p_id_linha_producao numeric DEFAULT NULL,
                                     p_id_camara numeric DEFAULT NULL, p_id_fornecedor numeric DEFAULT NULL,
                                     p_maturacao numeric DEFAULT NULL)
RETURNS TABLE (chave numeric, dia timestamp(0), descricao text, sessoes bigint, meias_lidas bigint, sem_ph bigint,
               media_ph numeric, desvio_padrao numeric, acima_6 bigint, pct_acima_6 numeric,
               meias_com_limites bigint, dentro_limites bigint, pct_dentro_limites numeric,
               meias_maturacao bigint, conformes bigint, pct_conformes numeric)
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
    SELECT t.chave, t.dia, t.descricao, t.sessoes, t.meias_lidas, t.sem_ph, t.media_ph, t.desvio_padrao, t.acima_6,
           t.pct_acima_6, t.meias_com_limites, t.dentro_limites, t.pct_dentro_limites, t.meias_maturacao, t.conformes,
           t.pct_conformes
      FROM vorta_pec.analise_ph_tabelas(ARRAY[p_agrupamento], p_inicio, p_fim, p_codigo_empresa, p_id_linha_producao,
                                        p_id_camara, p_id_fornecedor, p_maturacao) t
$$;
REVOKE EXECUTE ON FUNCTION
    vorta_pec.analise_ph_tabelas(text[], timestamp, timestamp, numeric, numeric, numeric, numeric, numeric),
    vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION
    vorta_pec.analise_ph_tabelas(text[], timestamp, timestamp, numeric, numeric, numeric, numeric, numeric),
    vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    TO "VORTA_USER";

COMMIT;
