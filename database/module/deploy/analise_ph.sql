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
LANGUAGE sql STABLE SET search_path = pg_catalog
AS $$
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
         WHERE h.data_abate >= date_trunc('day', p_inicio)
           AND h.data_abate < date_trunc('day', p_fim) + interval '1 day'
           AND vorta.permissao_empresa(l.codigo_empresa) = 1
           AND (p_codigo_empresa IS NULL OR l.codigo_empresa = p_codigo_empresa)
           AND (p_id_linha_producao IS NULL OR h.id_linha_producao = p_id_linha_producao)
           AND (p_id_camara IS NULL OR h.id_camara = p_id_camara)
           AND (p_id_fornecedor IS NULL OR o.id_entidade_fornecedor = p_id_fornecedor)
           AND (p_maturacao IS NULL OR h.maturacao = p_maturacao)),
    grupo AS (
        SELECT CASE p_agrupamento
                   WHEN 'FORNECEDOR' THEN m.id_entidade_fornecedor
                   WHEN 'LOTE' THEN m.id_lote_abate
                   WHEN 'CAMARA' THEN m.id_camara
                   WHEN 'SESSAO' THEN m.id_historico_abertura_camara
                   WHEN 'FAIXA' THEN floor(m.valor_ph * 10)
               END AS chave,
               CASE WHEN p_agrupamento IN ('DIA', 'SESSAO') THEN m.data_abate END AS dia,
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
         WHERE p_agrupamento <> 'FAIXA' OR m.valor_ph IS NOT NULL
         GROUP BY 1, 2)
    SELECT g.chave, g.dia,
           CASE p_agrupamento
               WHEN 'DIA' THEN to_char(g.dia, 'DD/MM/YYYY')
               WHEN 'FORNECEDOR' THEN coalesce(e.codigo_entidade || ' - ' || e.nome, '-')
               WHEN 'LOTE' THEN to_char(la.data_abate, 'DD/MM/YYYY') || ' ' || to_char(la.sequencia, 'FM00') || ' - '
                                || coalesce(el.nome, '-')
               WHEN 'CAMARA' THEN c.descricao
               WHEN 'SESSAO' THEN concat_ws(' - ', to_char(g.dia, 'DD/MM/YYYY'), l.descricao, cs.descricao)
               WHEN 'FAIXA' THEN to_char(g.chave / 10, 'FM90.0')
           END,
           g.sessoes, g.meias_lidas, g.sem_ph, g.media_ph, g.desvio_padrao, g.acima_6,
           100.0 * g.acima_6 / nullif(g.meias_lidas, 0),
           g.meias_com_limites, g.dentro_limites,
           100.0 * g.dentro_limites / nullif(g.meias_com_limites, 0)
      FROM grupo g
      LEFT JOIN vorta_ven.entidade e ON p_agrupamento = 'FORNECEDOR' AND e.id_entidade = g.chave
      LEFT JOIN vorta_pec.lote_abate la ON p_agrupamento = 'LOTE' AND la.id_lote_abate = g.chave
      LEFT JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado
      LEFT JOIN vorta_ven.entidade el ON el.id_entidade = o.id_entidade_fornecedor
      LEFT JOIN vorta_mat.camara c ON p_agrupamento = 'CAMARA' AND c.id_camara = g.chave
      LEFT JOIN vorta_pec.historico_abertura_camara s ON p_agrupamento = 'SESSAO' AND s.id_historico_abertura_camara = g.chave
      LEFT JOIN vorta_pcp.linha_producao l ON l.id_linha_producao = s.id_linha_producao
      LEFT JOIN vorta_mat.camara cs ON cs.id_camara = s.id_camara
     WHERE p_agrupamento IN ('DIA', 'FORNECEDOR', 'LOTE', 'CAMARA', 'SESSAO', 'FAIXA', 'TOTAL')
     ORDER BY g.dia,
              CASE WHEN p_agrupamento = 'FORNECEDOR' THEN 100.0 * g.acima_6 / nullif(g.meias_lidas, 0) END
                  DESC NULLS LAST,
              la.data_abate, la.sequencia, c.codigo_camara, l.descricao, cs.codigo_camara, g.chave, 3
$$;
REVOKE EXECUTE ON FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    FROM PUBLIC;
GRANT EXECUTE ON FUNCTION vorta_pec.analise_ph(text, timestamp, timestamp, numeric, numeric, numeric, numeric, numeric)
    TO "VORTA_USER";

COMMIT;
