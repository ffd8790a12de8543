-- Takes back the tables in one pass and the compliant share: the analysis routine as the
-- analysis deployed it.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric);
DROP FUNCTION vorta_pec.analise_ph_tabelas(text[], timestamp, timestamp, numeric, numeric, numeric, numeric, numeric);

-- One row per group. A half counts as read when it has a pH, whatever happened to it after
-- (weighed, written off, anomalous); halves without pH are counted apart. The plant's limits
-- are those of the PSO/PHS check: minimum to maximum, the maximum widened for sessions
-- without maturation; halves of a company without limits are left out of that share.
-- Null filters take everything; only companies the user may work for are seen.
-- The halves are summed once per session (and lot, or 0.1 band, when the grouping needs it)
-- and the groups add those sums up: the mean and the standard deviation come from exact sums,
-- as avg and stddev_samp would give them, and the slaughter records are only read when a lot or
-- a supplier is asked for.
CREATE FUNCTION vorta_pec.analise_ph(p_agrupamento text, p_inicio timestamp, p_fim timestamp,
                                     p_codigo_empresa numeric DEFAULT NULL, p_id_linha_producao numeric DEFAULT NULL,
                                     p_id_camara numeric DEFAULT NULL, p_id_fornecedor numeric DEFAULT NULL,
                                     p_maturacao numeric DEFAULT NULL)
RETURNS TABLE (chave numeric, dia timestamp(0), descricao text, sessoes bigint, meias_lidas bigint, sem_ph bigint,
               media_ph numeric, desvio_padrao numeric, acima_6 bigint, pct_acima_6 numeric,
               meias_com_limites bigint, dentro_limites bigint, pct_dentro_limites numeric)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog SET jit = off SET work_mem = '64MB'
AS $$
DECLARE
    por_lote constant boolean := p_agrupamento IN ('FORNECEDOR', 'LOTE') OR p_id_fornecedor IS NOT NULL;
BEGIN
    IF p_agrupamento IS NULL
       OR p_agrupamento NOT IN ('DIA', 'FORNECEDOR', 'LOTE', 'CAMARA', 'SESSAO', 'FAIXA', 'TOTAL') THEN
        RETURN;
    END IF;
    -- Run as a one-off statement with the values bound: planned with unknown parameters, the
    -- period's range looks like a handful of rows and the year goes through nested loops. Only
    -- constant pieces of text are put together here; every value is bound.
    RETURN QUERY EXECUTE '
    WITH sessao AS (
        SELECT h.id_historico_abertura_camara, h.data_abate, h.id_camara, p.ph_minimo AS limite_minimo,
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
    parcial AS (
        -- One row per session and group key where the halves carry it (lot, supplier,
        -- band): the sessions of a group are then its rows.
        SELECT i.id_historico_abertura_camara,
               ' || CASE p_agrupamento WHEN 'LOTE' THEN 'r.id_lote_abate' WHEN 'FORNECEDOR' THEN 'o.id_entidade_fornecedor'
                                       WHEN 'FAIXA' THEN 'floor(i.valor_ph * 10)' ELSE 'NULL::numeric' END || ' AS chave,
               count(*) AS meias, count(i.valor_ph) AS lidas,
               sum(i.valor_ph) AS soma, sum(i.valor_ph * i.valor_ph) AS quadrados,
               count(*) FILTER (WHERE i.valor_ph > 6) AS acima_6,
               count(i.valor_ph) FILTER (WHERE s.limite_minimo IS NOT NULL AND s.limite_maximo IS NOT NULL)
                   AS com_limites,
               count(*) FILTER (WHERE i.valor_ph BETWEEN s.limite_minimo AND s.limite_maximo) AS dentro_limites
          FROM sessao s
          JOIN vorta_pec.historico_abertura_camara_item i ON i.id_historico_abertura_camara = s.id_historico_abertura_camara
          ' || CASE WHEN por_lote THEN '
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
          JOIN vorta_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate
          JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
         WHERE ($7 IS NULL OR o.id_entidade_fornecedor = $7)
           AND ($1 <> ''FAIXA'' OR i.valor_ph IS NOT NULL)'
                         ELSE '
         WHERE $1 <> ''FAIXA'' OR i.valor_ph IS NOT NULL' END || '
         GROUP BY 1, 2),
    grupo AS (
        SELECT CASE $1
                   WHEN ''CAMARA'' THEN s.id_camara
                   WHEN ''SESSAO'' THEN m.id_historico_abertura_camara
                   ELSE m.chave
               END AS chave,
               CASE WHEN $1 IN (''DIA'', ''SESSAO'') THEN s.data_abate END AS dia,
               count(*) AS sessoes,
               sum(m.lidas)::bigint AS meias_lidas,
               sum(m.meias - m.lidas)::bigint AS sem_ph,
               sum(m.soma) AS soma,
               sum(m.quadrados) AS quadrados,
               sum(m.acima_6)::bigint AS acima_6,
               sum(m.com_limites)::bigint AS meias_com_limites,
               sum(m.dentro_limites)::bigint AS dentro_limites
          FROM parcial m
          JOIN sessao s ON s.id_historico_abertura_camara = m.id_historico_abertura_camara
         GROUP BY 1, 2)
    SELECT g.chave, g.dia,
           CASE $1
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
           100.0 * g.dentro_limites / nullif(g.meias_com_limites, 0)
      FROM grupo g
      LEFT JOIN vorta_ven.entidade e ON $1 = ''FORNECEDOR'' AND e.id_entidade = g.chave
      LEFT JOIN vorta_pec.lote_abate la ON $1 = ''LOTE'' AND la.id_lote_abate = g.chave
      LEFT JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
      LEFT JOIN vorta_ven.entidade el ON el.id_entidade = o.id_entidade_fornecedor
      LEFT JOIN vorta_mat.camara c ON $1 = ''CAMARA'' AND c.id_camara = g.chave
      LEFT JOIN vorta_pec.historico_abertura_camara s ON $1 = ''SESSAO'' AND s.id_historico_abertura_camara = g.chave
      LEFT JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = s.id_linha_producao
      LEFT JOIN vorta_mat.camara cs ON cs.id_camara = s.id_camara
     ORDER BY g.dia,
              CASE WHEN $1 = ''FORNECEDOR'' THEN 100.0 * g.acima_6 / nullif(g.meias_lidas, 0) END
                  DESC NULLS LAST,
              la.data_abate, la.sequencia, c.codigo_camara, l.descricao, cs.codigo_camara, g.chave, 3'
    USING p_agrupamento, p_inicio, p_fim, p_codigo_empresa, p_id_linha_producao, p_id_camara, p_id_fornecedor,
          p_maturacao;
END
$$;
REVOKE EXECUTE ON FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    TO "VORTA_USER";

COMMIT;
