-- pH analysis over time: the figures of the halves of a period by day, supplier, lot,
-- chamber, session, 0.1 pH band or in total, aggregated on the server, with the index the
-- period's range needs.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

-- Sessions are picked by slaughter date across lines and chambers.
CREATE INDEX ix_historico_abertura_camara_data ON vorta_pec.historico_abertura_camara (data_abate);
-- A supplier's orders, for the supplier filter.
CREATE INDEX ix_ordem_compra_gado_fornecedor ON vorta_pec.ordem_compra_gado (id_entidade_fornecedor);

-- One row per group. A half counts as read when it has a pH, whatever happened to it after
-- (weighed, written off, anomalous); halves without pH are counted apart. The plant's limits
-- are those of the PSO/PHS check: minimum to maximum, the maximum widened for sessions
-- without maturation; halves of a company without limits are left out of that share.
-- Null filters take everything; only companies the user may work for are seen.
CREATE FUNCTION vorta_pec.analise_ph(p_agrupamento text, p_inicio timestamp, p_fim timestamp,
                                     p_codigo_empresa numeric DEFAULT NULL, p_id_linha_producao numeric DEFAULT NULL,
                                     p_id_camara numeric DEFAULT NULL, p_id_fornecedor numeric DEFAULT NULL,
                                     p_maturacao numeric DEFAULT NULL)
RETURNS TABLE (chave numeric, dia timestamp(0), descricao text, sessoes bigint, meias_lidas bigint, sem_ph bigint,
               media_ph numeric, desvio_padrao numeric, acima_6 bigint, pct_acima_6 numeric,
               meias_com_limites bigint, dentro_limites bigint, pct_dentro_limites numeric)
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
BEGIN
    -- Run as a one-off statement with the values bound: planned with unknown parameters, the
    -- period's range looks like a handful of rows and the year goes through nested loops.
    RETURN QUERY EXECUTE '
    WITH meia AS (
        SELECT h.id_historico_abertura_camara, h.data_abate, h.id_camara, r.id_lote_abate, o.id_entidade_fornecedor,
               i.valor_ph, p.ph_minimo AS limite_minimo,
               p.ph_maximo + CASE WHEN h.maturacao = 1 THEN 0 ELSE coalesce(p.ph_maximo_nao_maturado, 0) END
                   AS limite_maximo
          FROM vorta_pec.historico_abertura_camara h
          JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = h.id_linha_producao
          LEFT JOIN vorta_pcp.parametros p ON p.codigo_empresa = l.codigo_empresa
          JOIN vorta_pec.historico_abertura_camara_item i ON i.id_historico_abertura_camara = h.id_historico_abertura_camara
          JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
          JOIN vorta_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate
          JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
         WHERE h.data_abate >= date_trunc(''day'', $2)
           AND h.data_abate < date_trunc(''day'', $3) + interval ''1 day''
           AND vorta.permissao_empresa(l.codigo_empresa) = 1
           AND ($4 IS NULL OR l.codigo_empresa = $4)
           AND ($5 IS NULL OR h.id_linha_producao = $5)
           AND ($6 IS NULL OR h.id_camara = $6)
           AND ($7 IS NULL OR o.id_entidade_fornecedor = $7)
           AND ($8 IS NULL OR h.maturacao = $8)),
    grupo AS (
        SELECT CASE $1
                   WHEN ''FORNECEDOR'' THEN m.id_entidade_fornecedor
                   WHEN ''LOTE'' THEN m.id_lote_abate
                   WHEN ''CAMARA'' THEN m.id_camara
                   WHEN ''SESSAO'' THEN m.id_historico_abertura_camara
                   WHEN ''FAIXA'' THEN floor(m.valor_ph * 10)
               END AS chave,
               CASE WHEN $1 IN (''DIA'', ''SESSAO'') THEN m.data_abate END AS dia,
               count(DISTINCT m.id_historico_abertura_camara) AS sessoes,
               count(m.valor_ph) AS meias_lidas,
               count(*) - count(m.valor_ph) AS sem_ph,
               avg(m.valor_ph) AS media_ph,
               stddev_samp(m.valor_ph) AS desvio_padrao,
               count(*) FILTER (WHERE m.valor_ph > 6) AS acima_6,
               count(m.valor_ph) FILTER (WHERE m.limite_minimo IS NOT NULL AND m.limite_maximo IS NOT NULL)
                   AS meias_com_limites,
               count(*) FILTER (WHERE m.valor_ph BETWEEN m.limite_minimo AND m.limite_maximo) AS dentro_limites
          FROM meia m
         WHERE $1 <> ''FAIXA'' OR m.valor_ph IS NOT NULL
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
           g.sessoes, g.meias_lidas, g.sem_ph, g.media_ph, g.desvio_padrao, g.acima_6,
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
     WHERE $1 IN (''DIA'', ''FORNECEDOR'', ''LOTE'', ''CAMARA'', ''SESSAO'', ''FAIXA'', ''TOTAL'')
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
