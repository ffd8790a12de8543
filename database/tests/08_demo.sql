-- The demo plant generator fills an empty database with what the module needs.
SET client_min_messages = warning;
SELECT plan(25);
SELECT matches(vorta.gera_demo(3, 60), '3 dias, 180 carcaças', 'the generator reports what it made');
SELECT ok((SELECT logotipo IS NOT NULL AND substr(logotipo, 1, 8) = '\x89504e470d0a1a0a'::bytea
             FROM vorta_fis.empresa WHERE codigo_empresa = 1), 'one company with a PNG logo');
SELECT is((SELECT gerar_estoque_abate FROM vorta.config_vorta), 'A', 'GERAR_ESTOQUE_ABATE is A');
SELECT is((SELECT string_agg(tipo_processo, '' ORDER BY id_linha_producao) FROM vorta_pcp.linha_producao), 'MMTD',
          'slaughter lines, a tendal line and deboning');
SELECT is((SELECT count(DISTINCT t.id_tabela_pcp)::int FROM vorta_pcp.tabela_pcp t
             JOIN vorta_pcp.historico_horas_tabela_pcp h ON h.id_tabela_pcp = t.id_tabela_pcp
            WHERE t.origem = 'T' AND h.situacao = 'A' AND h.data_fim IS NULL), 1, 'with an active tendal order');
SELECT ok((SELECT count(*) FROM vorta_mat.camara) = 6 AND (SELECT count(*) FROM vorta_mat.endereco_almoxarifado) = 24,
          'chambers with storage addresses');
SELECT ok((SELECT bool_and(t.tara > 0) FROM vorta_pec.especie_gado e JOIN vorta_pec.tara_grupo_especie t
             ON t.id_grupo_especie = e.id_grupo_especie), 'every species has its tare group');
SELECT ok((SELECT count(*) FROM vorta_pec.motivo_desclassificacao WHERE visib_camara = 1 AND nvl(ativo, 1) = 1) > 0
          AND (SELECT count(*) FROM vorta_pec.motivo_desclassificacao WHERE visib_ph = 1) > 0, 'motives for chamber and pH');
SELECT is((SELECT count(*)::int FROM vorta_pec.registro_abate r JOIN vorta_pec.dia d ON d.id_dia = r.id_dia
             JOIN vorta_pec.carcaca_pesagem c ON c.id_carcaca_pesagem = r.id_carcaca_pesagem
            WHERE c.peso1 > 100 AND c.peso2 > 100), 180, 'carcasses with D.I.A. and hot weights per half');
SELECT ok((SELECT count(DISTINCT resultado_classificacao) FROM vorta_pec.registro_abate) = 3, 'EX, NR and NE at slaughter');
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara WHERE data_abate = date_trunc('day', localtimestamp)),
          (SELECT count(*)::int FROM vorta_pec.historico_abertura_camara WHERE data_abate = date_trunc('day', localtimestamp) - interval '1 day'),
          'today has its pH sessions like the days before');
SELECT ok((SELECT count(*) FROM vorta_pec.historico_abertura_camara_item i JOIN vorta_pec.historico_abertura_camara h
             USING (id_historico_abertura_camara) WHERE h.data_abate = date_trunc('day', localtimestamp) AND i.valor_ph IS NULL) = 120,
          'today''s halves wait for their pH');
SELECT is((SELECT l.novo_layout || ':' || (l.layout_etiqueta LIKE '^XA%<<codigo_barras>>%^XZ') FROM vorta_pec.parametros p
             JOIN vorta_ven.layout_exp l ON l.id_layout_exp = p.layout_etiqueta_classificacao), '1:true',
          'the classification label is a new-kind layout with a 203 dpi ZPL template');
SELECT is((SELECT count(*)::int FROM vorta_ven.layout_exp l JOIN vorta_ven.layout_exp_registro r USING (id_layout_exp)
             JOIN vorta_ven.layout_exp_campo c USING (id_layout_exp_registro) WHERE l.novo_layout = 0), 6,
          'an old-kind layout with records and fields');
-- the label statements run with the parameters the module binds, one row per half and piece
CREATE FUNCTION pg_temp.roda_layout(p_layout numeric, p_cracha text, p_data timestamp, p_empresa numeric) RETURNS text
LANGUAGE plpgsql AS $$
DECLARE v text; r text;
BEGIN
    SELECT replace(replace(replace(sql, ':CRACHA', '$1'), ':DATA_ABATE', '$2'), ':EMPRESA', '$3') INTO v
      FROM vorta_ven.layout_exp WHERE id_layout_exp = p_layout;
    EXECUTE 'SELECT count(*) || '' '' || string_agg(banda || origem, '','' ) || '' '' || min(codigo_barras) FROM (' || v || ') t'
       INTO r USING p_cracha, p_data, p_empresa;
    RETURN r;
END $$;
SELECT is((SELECT pg_temp.roda_layout(l, r.cracha, r.data_abate, r.codigo_empresa) FROM vorta_pec.registro_abate r
            WHERE r.id_registro_abate = (SELECT min(id_registro_abate) FROM vorta_pec.registro_abate)),
          '6 A1,A2,A3,B1,B2,B3 R' || lpad((SELECT min(id_registro_abate) FROM vorta_pec.registro_abate)::text, 13, '0') || '11',
          'label statement of layout ' || l || ' yields the six labels of a carcass')
  FROM unnest(ARRAY[1, 2]) l;
SELECT is((SELECT concat_ws(' ', p.estacao, p.tipo_leitor, p.utiliza_leitor_ph, p.tipo_leitor_ph, count(i.*))
             FROM vorta_pcp.parametro_balanca p JOIN vorta_pcp.parametro_balanca_item i USING (id_parametro_balanca)
            GROUP BY p.estacao, p.tipo_leitor, p.utiliza_leitor_ph, p.tipo_leitor_ph), 'DEMO-STATION S 1 S 2',
          'the demo station has a barcode reader, a pH meter and scales');
SELECT is((SELECT string_agg(username || '=' || permite_impressao_2_via || permite_baixa_carcaca_manual, ' ' ORDER BY username)
             FROM vorta_rh.funcionario), 'OPERADOR=00 QUALIDADE=10 SUPERVISOR=11',
          'employees mapped to login roles, with and without the rights');
-- sessions in every state a plant has
CREATE TEMP VIEW estado_sessao AS
SELECT h.id_historico_abertura_camara, h.data_abate, h.maturacao, h.liberada, h.usuario_liberacao,
       count(*) AS meias, count(i.valor_ph) AS medidas, sum(i.desclassificado_ph) AS fora
  FROM vorta_pec.historico_abertura_camara h
  JOIN vorta_pec.historico_abertura_camara_item i USING (id_historico_abertura_camara)
 GROUP BY 1, 2, 3, 4, 5;
SELECT ok(EXISTS (SELECT 1 FROM estado_sessao WHERE data_abate = date_trunc('day', localtimestamp) AND medidas = 0
                     AND maturacao = 0 AND liberada = 0), 'an untouched session');
SELECT ok(EXISTS (SELECT 1 FROM estado_sessao WHERE medidas BETWEEN 1 AND meias - 1 AND fora > 0 AND maturacao = 0 AND liberada = 0),
          'a half-measured session with halves out of the pH limits');
SELECT ok(EXISTS (SELECT 1 FROM estado_sessao WHERE medidas = meias AND maturacao = 1 AND liberada = 0), 'a matured session awaiting release');
SELECT ok(EXISTS (SELECT 1 FROM estado_sessao WHERE medidas = meias AND liberada = 1 AND usuario_liberacao = 'QUALIDADE'),
          'a released session');
-- chilled weighing: halves weighed on the scale and written off by hand, through the routine
SELECT is((SELECT count(*)::int FROM vorta_pcp.quarteio q JOIN vorta_pcp.lote_entrada le ON le.id_lote_entrada = q.id_lote_entrada
            JOIN vorta_pec.historico_abertura_camara_item i ON i.id_hist_abertura_camara_item = q.id_hist_abertura_camara_item
            WHERE q.tipo_pesagem = 'B' AND q.data_estorno IS NULL AND i.peso_bruto = i.peso_liquido + 2.5 AND le.peso = i.peso_liquido),
          20, 'twenty halves weighed, each with its stock lot');
SELECT is((SELECT string_agg(concat_ws(' ', i.tipo_pesagem, i.quebra_manual, i.usuario_baixa, i.justificativa IS NOT NULL,
                                       i.peso_liquido = round(cp.peso * 0.98, 3)), ',')
             FROM vorta_pec.historico_abertura_camara_item i
             JOIN vorta_pcp.quarteio q ON q.id_hist_abertura_camara_item = i.id_hist_abertura_camara_item AND q.data_estorno IS NULL
             JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
             JOIN LATERAL (SELECT CASE i.banda WHEN 1 THEN c.peso1 ELSE c.peso2 END AS peso FROM vorta_pec.carcaca_pesagem c
                            WHERE c.id_carcaca_pesagem = r.id_carcaca_pesagem) cp ON true
            WHERE q.tipo_pesagem = 'M'), 'M 2.00 SUPERVISOR t t,M 2.00 SUPERVISOR t t',
          'two halves written off by hand at 2 % shrink, with a justification');
SELECT is((SELECT string_agg(campo || ':' || n, ',' ORDER BY campo)
             FROM (SELECT campo, count(*) n FROM vorta_pec.historico_alteracao_carcaca
                    WHERE campo IN ('PESAGEM', 'BAIXA_MANUAL') GROUP BY campo) t),
          'BAIXA_MANUAL:2,PESAGEM:20', 'the weighings and write-offs are in the change history');
SELECT * FROM finish();
