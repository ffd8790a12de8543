-- Demo plant generator: vorta.gera_demo(days, carcasses per day) fills an empty clone of
-- the template with one company, its lines, chambers, slaughter days up to today, the
-- station DEMO-STATION and employees mapped to the login roles OPERADOR, SUPERVISOR and
-- QUALIDADE (the roles themselves are made by database/demo.sh). Reproducible: fixed seed.

CREATE FUNCTION vorta.logotipo_demo() RETURNS bytea LANGUAGE sql IMMUTABLE
AS $$ SELECT decode('89504e470d0a1a0a0000000d49484452000000910000002f08020000006c7abf71000001224944415478daeddc510e82300c00500ee18f77f6609ec46be88731312146bab530e035fda54bfa5c9863303dc5de62d202666245b3dbe52a474e66cc2433c9ec7c6615ae7e2b2b9965b538bd203366c732ebef726e35666399d9f268df07995f9605c6ac70efaac82c0a2cdacddad8a245f0f4ee11a79b35188b2eb3285be24dd1ba31d0c1443306db982d6fbd49b6e51e718a19802dcd56b811ca8467319d6681811ef783e52866757b28cc329f79369bc546615667f6ebf2debf74cc72cf163498858760566a36af60b938e2199e9099a68f68f65dc4241bf7acdc42331d1fd7ec5dc7241bfd4cea5fb3f6ca875b37f6ac2a0bcd320f8f30ab3bfb5d01c68c19b3656cbd3599edce4c96bfcb04ccfb67921933c94c323b8399f0ed24c14c7ce205e1e79277c639097a0000000049454e44ae426082', 'hex') $$;

CREATE FUNCTION vorta.gera_demo(p_dias integer DEFAULT 7, p_carcacas_dia integer DEFAULT 200)
RETURNS text
LANGUAGE plpgsql SET search_path = pg_catalog
AS $$
DECLARE
    v_hoje timestamp(0) := date_trunc('day', localtimestamp(0));
    v_dia timestamp(0);
    v_lotes integer := greatest(1, ceil(p_carcacas_dia / 40.0)::integer);
    v_seq_dia integer;
    v_sessoes integer := 0;
    v_itens integer := 0;
    v_parcial numeric;
    v_liquido numeric;
    s record;
    m record;
BEGIN
    IF p_dias IS NULL OR p_dias < 1 OR p_dias > 366 THEN
        RAISE EXCEPTION 'VORTA-20901: Informe de 1 a 366 dias de abate para a demonstração.';
    END IF;
    IF p_carcacas_dia IS NULL OR p_carcacas_dia < 1 OR p_carcacas_dia > 5000 THEN
        RAISE EXCEPTION 'VORTA-20902: Informe de 1 a 5000 carcaças por dia para a demonstração.';
    END IF;
    IF EXISTS (SELECT 1 FROM vorta_fis.empresa) THEN
        RAISE EXCEPTION 'VORTA-20900: Este banco já tem dados; gere a demonstração num banco novo.';
    END IF;
    PERFORM setseed(0.42);

    -- Company, configuration and parameters -------------------------------------------
    INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social, nome_fantasia, cnpj, sif, cidade, uf, logotipo)
    VALUES (1, 'Frigorífico Demonstração Ltda', 'Frigorífico Demo', '12.345.678/0001-90', '1234', 'Barretos', 'SP',
            vorta.logotipo_demo());
    UPDATE vorta.config_vorta SET gerar_estoque_abate = 'A', utiliza_peso_abate_quarteio = 0;
    INSERT INTO vorta_pcp.parametros (codigo_empresa, bloqueia_quarteio_pesagem_conf, ph_minimo, ph_maximo, ph_maximo_nao_maturado)
    VALUES (1, 2, 5.40, 5.90, 0.50);
    INSERT INTO vorta_mat.parametros (codigo_empresa, dias_futuros_estoque) VALUES (1, 1);
    INSERT INTO vorta_pcp.parametro_numero_etiqueta (codigo_empresa, formato_numero_caixa, imprime_empresa) VALUES (1, NULL, 0);

    INSERT INTO vorta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida, dias_validade) VALUES
        (1, 1001, 'MEIA CARCAÇA BOVINA RESFRIADA', 'KG', 7),
        (2, 1002, 'MEIA CARCAÇA BUBALINA RESFRIADA', 'KG', 7);
    INSERT INTO vorta_pec.grupo_especie (id_grupo_especie, descricao) VALUES (1, 'Bovinos'), (2, 'Bubalinos');
    INSERT INTO vorta_pec.especie_gado (id_especie_gado, descricao, sigla, id_grupo_especie, sequencial_produto) VALUES
        (1, 'Bovino', 'BOV', 1, 1), (2, 'Bubalino', 'BUB', 2, 2);
    INSERT INTO vorta_pec.tara_grupo_especie (id_grupo_especie, codigo_empresa, tara) VALUES (1, 1, 2.500), (2, 1, 3.000);
    INSERT INTO vorta_pec.destino_abate (id_destino_abate, sigla, descricao, desclassifica_ph, limite_ph) VALUES
        (1, 'UE', 'União Europeia', 1, NULL), (2, 'HL', 'Cota Hilton', 1, NULL), (3, 'CH', 'Chile', 1, 6.20),
        (4, 'MI', 'Mercado Interno', 0, NULL);
    INSERT INTO vorta_pec.motivo_desclassificacao (sigla, descricao, resultado_classificacao, ativo, visib_camara, visib_ph) VALUES
        ('HEM', 'Hematoma', 'NE', 1, 1, 0), ('CON', 'Contaminação', 'NE', 1, 1, 0),
        ('ABS', 'Abscesso', 'NE', 1, 1, 0), ('ESC', 'Carne escura (DFD)', 'NE', 1, 1, 1),
        ('PHA', 'pH acima do limite', 'NE', 1, 0, 1), ('PHB', 'pH abaixo do limite', 'NE', 1, 0, 1),
        ('FRA', 'Fratura (inativo)', 'NE', 0, 1, 0);

    -- Entities: suppliers, employees and the quality inspector --------------------------
    INSERT INTO vorta_ven.entidade (id_entidade, codigo_entidade, nome, tipo_pessoa, cidade, uf)
    SELECT g, 1000 + g, 'Fazenda ' || (ARRAY['Boa Vista', 'Santa Rita', 'São João', 'Esperança', 'Três Barras',
                                              'Bela Vista', 'Primavera', 'Água Limpa', 'Recreio', 'Palmeiras'])[g],
           'F', 'Barretos', 'SP'
      FROM generate_series(1, 10) g;
    INSERT INTO vorta_ven.entidade (id_entidade, codigo_entidade, nome, tipo_pessoa) VALUES
        (101, 501, 'João da Silva (Operador)', 'F'),
        (102, 502, 'Maria Souza (Supervisora)', 'F'),
        (103, 503, 'Ana Lima (Inspetora de Qualidade)', 'F');
    INSERT INTO vorta_rh.funcionario (id_entidade, codigo_empresa, matricula, username,
                                      permite_impressao_2_via, permite_baixa_carcaca_manual) VALUES
        (101, 1, 501, 'OPERADOR', 0, 0),
        (102, 1, 502, 'SUPERVISOR', 1, 1),
        (103, 1, 503, 'QUALIDADE', 1, 0);
    INSERT INTO vorta.usuario (usuario, nome, codigo_empresa_padrao) VALUES
        ('OPERADOR', 'João da Silva', 1), ('SUPERVISOR', 'Maria Souza', 1), ('QUALIDADE', 'Ana Lima', 1);
    INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) VALUES ('OPERADOR', 1), ('SUPERVISOR', 1), ('QUALIDADE', 1);

    -- Lines, chambers and the running tendal order ---------------------------------------
    INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa, capacidade)
    SELECT g, g, 'Câmara ' || lpad(g::text, 2, '0'), 1, 400 FROM generate_series(1, 6) g;
    INSERT INTO vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_empresa, codigo_almoxarifado, id_camara, descricao, trilho)
    SELECT c * 10 + t, 1, 10, c, 'C' || lpad(c::text, 2, '0') || '-T' || lpad(t::text, 2, '0'), t
      FROM generate_series(1, 6) c CROSS JOIN generate_series(1, 4) t;
    INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo, codigo_fabrica,
                                          codigo_almoxarifado_producao, id_endereco_almoxarifado) VALUES
        (1, 1, 'Abate Bovinos', 'M', '01', 10, NULL),
        (2, 1, 'Abate Bubalinos', 'M', '02', 10, NULL),
        (3, 1, 'Tendal', 'T', '03', 10, 11),
        (4, 1, 'Desossa', 'D', '04', 10, NULL);
    INSERT INTO vorta_pcp.usuario_linha_producao (id_linha_producao, usuario)
    SELECT 3, u FROM unnest(ARRAY['OPERADOR', 'SUPERVISOR', 'QUALIDADE']) u;
    INSERT INTO vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao, descricao)
    VALUES (1, 1, 3, 'T', v_hoje, 'Quarteio tendal');
    INSERT INTO vorta_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio, usuario)
    VALUES (1, 'A', v_hoje + interval '5 hours', 'SUPERVISOR');
    INSERT INTO vorta_pcp.parametro_lote (codigo_empresa, data_producao, numero_lote, descricao)
    SELECT 1, v_hoje - (g || ' days')::interval, to_char(v_hoje - (g || ' days')::interval, 'YYDDD')::numeric, 'Lote do dia'
      FROM generate_series(0, p_dias) g;

    -- Label layouts: classification label of the new kind (ZPL at 203 dpi) and of the old kind
    INSERT INTO vorta_ven.layout_exp (id_layout_exp, descricao, tipo, sql, ativo, novo_layout, layout_etiqueta)
    VALUES (1, 'Etiqueta de classificação (garrão) - ZPL', 'E',
$sql$SELECT CASE b.banda WHEN 1 THEN 'A' ELSE 'B' END AS banda,
       o.origem AS origem,
       'R' || lpad(CAST(r.id_registro_abate AS varchar), 13, '0') || CAST(b.banda AS varchar) || CAST(o.origem AS varchar) AS codigo_barras,
       r.cracha AS cracha,
       to_char(r.data_abate, 'DD/MM/YYYY') AS data_abate,
       to_char(r.sequencia_abate, 'FM0000') AS sequencia,
       to_char(la.sequencia, 'FM00') AS lote,
       to_char(CASE b.banda WHEN 1 THEN cp.peso1 ELSE cp.peso2 END, 'FM9990.0') AS peso,
       CASE o.origem WHEN 1 THEN 'TRASEIRO' WHEN 2 THEN 'PONTA DE AGULHA' ELSE 'DIANTEIRO' END AS peca,
       r.resultado_classificacao AS classificacao,
       d.sigla AS destino,
       e.razao_social AS empresa_nome,
       e.sif AS sif,
       dia.numero_dia AS numero_dia
  FROM vorta_pec.registro_abate r
  JOIN vorta_fis.empresa e ON e.codigo_empresa = r.codigo_empresa
  JOIN vorta_pec.lote_abate la ON la.id_lote_abate = r.id_lote_abate
  LEFT JOIN vorta_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
  LEFT JOIN vorta_pec.destino_abate d ON d.id_destino_abate = r.id_destino_abate
  LEFT JOIN vorta_pec.dia dia ON dia.id_dia = r.id_dia
  CROSS JOIN (SELECT 1 AS banda UNION ALL SELECT 2) b
  CROSS JOIN (SELECT 1 AS origem UNION ALL SELECT 2 UNION ALL SELECT 3) o
 WHERE SUBSTR(r.cracha, 1, 4) = SUBSTR(:CRACHA, 1, 4)
   AND r.data_abate = :DATA_ABATE
   AND r.codigo_empresa = :EMPRESA
 ORDER BY b.banda, o.origem$sql$,
            1, 1,
$zpl$^XA^CI28^PW812^LL1218
^FO40,40^A0N,40,40^FD<<empresa_nome>>^FS
^FO40,90^A0N,30,30^FDSIF <<sif>>^FS
^FO40,150^A0N,60,60^FDMEIA CARCACA <<banda>> - <<peca>>^FS
^FO40,230^A0N,35,35^FDAbate: <<data_abate>>  Lote: <<lote>>  Seq.: <<sequencia>>^FS
^FO40,280^A0N,35,35^FDCracha: <<cracha>>  D.I.A.: <<numero_dia>>^FS
^FO40,330^A0N,35,35^FDPeso quente: <<peso>> kg^FS
^FO40,380^A0N,50,50^FDClassificacao: <<classificacao>>  Destino: <<destino>>^FS
^FO60,460^BY3^BCN,160,Y,N,N^FD<<codigo_barras>>^FS
^PQ1^XZ$zpl$);

    INSERT INTO vorta_ven.layout_exp (id_layout_exp, descricao, tipo, sql, ativo, novo_layout)
    VALUES (2, 'Etiqueta de classificação (garrão) - registros', 'E',
$sql$SELECT CASE b.banda WHEN 1 THEN 'A' ELSE 'B' END AS banda,
       o.origem AS origem,
       'R' || lpad(CAST(r.id_registro_abate AS varchar), 13, '0') || CAST(b.banda AS varchar) || CAST(o.origem AS varchar) AS codigo_barras,
       CASE b.banda WHEN 1 THEN cp.peso1 ELSE cp.peso2 END AS peso,
       r.data_abate AS data_abate,
       r.resultado_classificacao AS classificacao
  FROM vorta_pec.registro_abate r
  LEFT JOIN vorta_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
  CROSS JOIN (SELECT 1 AS banda UNION ALL SELECT 2) b
  CROSS JOIN (SELECT 1 AS origem UNION ALL SELECT 2 UNION ALL SELECT 3) o
 WHERE SUBSTR(r.cracha, 1, 4) = SUBSTR(:CRACHA, 1, 4)
   AND r.data_abate = :DATA_ABATE
   AND r.codigo_empresa = :EMPRESA
 ORDER BY b.banda, o.origem$sql$, 1, 0);
    INSERT INTO vorta_ven.layout_exp_registro (id_layout_exp_registro, id_layout_exp, ordem, fixo, descricao) VALUES
        (1, 2, 1, 1, 'Identificação'), (2, 2, 2, 0, 'Classificação');
    INSERT INTO vorta_ven.layout_exp_campo (id_layout_exp_registro, ordem, tipo, formato, tamanho, conteudo, nome, elimina_espaco_vazio) VALUES
        (1, 1, 'C', NULL, 6, 'CARC ', 'ROTULO', 0),
        (1, 2, 'V', NULL, 17, 'codigo_barras', 'CODIGO_BARRAS', 0),
        (1, 3, 'V', '9990D0', 8, 'peso', 'PESO', 0),
        (1, 4, 'V', 'DD/MM/YYYY', 10, 'data_abate', 'DATA_ABATE', 0),
        (2, 1, 'C', NULL, 8, 'CLASSE: ', 'ROTULO', 1),
        (2, 2, 'V', NULL, 2, 'classificacao', 'CLASSIFICACAO', 1);

    INSERT INTO vorta_pec.parametros (codigo_empresa, utiliza_liberacao_camara, exibir_media_pesagem_carcaca, tara_pesagem_carcaca,
           codigo_almoxarifado_padrao, codigo_tipo_movimentacao, aguarda_estabilizacao, quantidade_etiquetas,
           layout_etiqueta_classificacao, utiliza_desclassificacao_banda, local_imp_etq_rastreabilidade, digita_ph_coletor,
           observacao_checagem_ph)
    VALUES (1, 1, 1, 2.500, 10, 7, 1, 1, 1, 1, 0, 0,
            'Medir o pH de 100% das meias carcaças após a abertura da câmara e antes do corte; registrar e separar as fora do padrão.');

    -- The demo station: barcode reader, pH meter, a serial scale and a TCP scale -------------
    INSERT INTO vorta_pcp.balanca (id_balanca, nome_modelo_balanca, rotina, forma_envio_peso) VALUES
        (1, 'TOLEDO 9091 SERIAL', 'G', 0), (2, 'TOLEDO 9091 TCP', 'G', 0);
    INSERT INTO vorta_pcp.antena_rfid (id_antena_rfid, descricao, ip, ip_porta) VALUES (1, 'Antena entrada tendal', '127.0.0.1', 10001);
    INSERT INTO vorta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao, balanca,
           armazena_buffer, bits_dados, bits_parada, bits_segundos, caracter_estab, caracter_zerada, controle_fluxo,
           inicio_string, fim_string, intervalo_peso, numero_decimais, paridade, porta, posicoes_estab, posicoes_peso,
           quantidade_verificacao_peso, sleep, tamanho_string, utiliza_estabilizacao_balanca, variacao_verificacao_peso,
           utiliza_estabilizacao_balancao,
           porta_leitor, tipo_leitor, bits_segundos_leitor, bits_dados_leitor, bits_parada_leitor, paridade_leitor,
           controle_fluxo_leitor, enviar_feedback_leitor_serial, ativa_leitor_2,
           utiliza_leitor_ph, porta_leitor_ph, tipo_leitor_ph, bits_segundos_leitor_ph, bits_dados_leitor_ph,
           bits_parada_leitor_ph, paridade_leitor_ph, controle_fluxo_leitor_ph, tamanho_medicao_ph,
           posicao_inicio_medicao_ph, numero_decimais_medicao_ph,
           equip_clas_utiliza, usa_spool_impressao_etiqueta, terminal_sem_porta_serial, utiliza_rfid,
           trocar_prod_balanca_zerada, porta_impressora_1, porta_impressora_2, terminal_dif, resolucao_impressora_zebra)
    VALUES (1, 1, 'DEMO-STATION', 'TOLEDO 9091 SERIAL',
           0, 8, 1, 9600, 'S', 'Z', 'NENHUM',
           2, 13, 0, 3, 'NENHUM', 'COM3', 2, 3,
           3, 0, 7, 1, 0,
           1,
           'COM1', 'S', 9600, 8, 1, 'NENHUM',
           'NENHUM', 0, 0,
           1, 'COM2', 'S', 9600, 8,
           1, 'NENHUM', 'NENHUM', 4,
           1, 2,
           0, 0, 0, 0,
           0, 'GENERIC', 'TSPRN', 0, '1');
    INSERT INTO vorta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, id_balanca, padrao,
           porta, comunicacao, detectar_porta_serial, ip, ip_porta, tamanho_buffer, protocolo_captura_peso) VALUES
        (1, 1, 1, 1, 'COM3', 'S', 0, NULL, NULL, 0, 0),
        (2, 1, 2, 0, NULL, 'I', 0, '127.0.0.1', 9100, 0, 0);
    INSERT INTO vorta_pcp.parametro_balanca_rfid (id_parametro_balanca, id_antena_rfid, padrao) VALUES (1, 1, 1);
    INSERT INTO vorta_pcp.motivo_segunda_via (descricao) VALUES ('Etiqueta danificada'), ('Etiqueta ilegível');

    -- Slaughter days up to today ----------------------------------------------------------
    FOR d IN 0 .. p_dias - 1 LOOP
        v_dia := v_hoje - ((p_dias - 1 - d) || ' days')::interval;
        INSERT INTO vorta_pec.dia (codigo_empresa, numero_dia, data_emissao, quantidade)
        SELECT 1, lpad((100000 + d * 100 + l)::text, 7, '0'), v_dia - interval '2 days', 40
          FROM generate_series(1, v_lotes) l;
        -- the last lot of a day is buffalo on the second slaughter line
        INSERT INTO vorta_pec.ordem_compra_gado (codigo_empresa, id_linha_producao, id_entidade_fornecedor, data_compra, data_abate, quantidade)
        SELECT 1, CASE WHEN l = v_lotes AND v_lotes > 1 THEN 2 ELSE 1 END, 1 + (d * 7 + l) % 10, v_dia - interval '3 days', v_dia, 40
          FROM generate_series(1, v_lotes) l;
        INSERT INTO vorta_pec.lote_abate (id_ordem_compra_gado, codigo_empresa, data_abate, sequencia, id_dia, quantidade)
        SELECT o.id_ordem_compra_gado, 1, v_dia, row_number() OVER (ORDER BY o.id_ordem_compra_gado),
               (SELECT min(id_dia) FROM vorta_pec.dia WHERE data_emissao = v_dia - interval '2 days')
                 + row_number() OVER (ORDER BY o.id_ordem_compra_gado) - 1, 40
          FROM vorta_pec.ordem_compra_gado o WHERE o.data_abate = v_dia;

        WITH c AS (
            SELECT n, la.id_lote_abate, la.id_dia, la.sequencia AS lote, o.id_linha_producao,
                   round((115 + random() * 45)::numeric, 1) AS peso1, random() AS r1, random() AS r2, random() AS r3,
                   random() AS r4, random() AS r5
              FROM generate_series(1, p_carcacas_dia) n
              JOIN vorta_pec.lote_abate la ON la.data_abate = v_dia AND la.sequencia = least((n - 1) / 40 + 1, v_lotes)
              JOIN vorta_pec.ordem_compra_gado o ON o.id_ordem_compra_gado = la.id_ordem_compra_gado),
        p AS (
            INSERT INTO vorta_pec.carcaca_pesagem (codigo_empresa, data_pesagem, peso1, peso2, usuario, estacao)
            -- today's carcasses were weighed before now, whatever the time the demo is made
            SELECT 1, least(v_dia + interval '7 hours' + n * interval '40 seconds',
                            localtimestamp(0) - interval '1 hour' - (p_carcacas_dia - n) * interval '10 seconds'), peso1,
                   peso1 + round(((r5 - 0.5) * 4)::numeric, 1), 'OPERADOR', 'BALANCA-ABATE'
              FROM c ORDER BY n
            RETURNING id_carcaca_pesagem),
        pn AS (SELECT id_carcaca_pesagem, row_number() OVER (ORDER BY id_carcaca_pesagem) AS n FROM p)
        INSERT INTO vorta_pec.registro_abate (codigo_empresa, id_lote_abate, id_dia, id_especie, data_abate, sequencia_abate,
               cracha, sexo, id_carcaca_pesagem, resultado_classificacao, id_destino_abate, procedencia_final,
               procedencia_final_b, id_endereco_almoxarifado, id_endereco_almoxarifado_b, imprimiu)
        SELECT 1, c.id_lote_abate, c.id_dia, CASE WHEN c.id_linha_producao = 2 THEN 2 ELSE 1 END, v_dia, c.n,
               lpad(c.n::text, 4, '0') || 'A', CASE WHEN c.r1 < 0.7 THEN 'M' ELSE 'F' END, pn.id_carcaca_pesagem,
               x.classe, x.destino, x.destino, NULL,
               x.camara * 10 + 1 + (c.n % 4),
               CASE WHEN c.r4 < 0.1 THEN x.camara * 10 + 1 + ((c.n + 1) % 4) ELSE NULL END,
               1
          FROM c
          JOIN pn ON pn.n = c.n
         CROSS JOIN LATERAL (
               SELECT CASE WHEN c.r2 < 0.80 THEN 'EX' WHEN c.r2 < 0.95 THEN 'NR' ELSE 'NE' END AS classe,
                      CASE WHEN c.r2 >= 0.80 OR c.id_linha_producao = 2 THEN 4
                           WHEN c.r3 < 0.45 THEN 1 WHEN c.r3 < 0.65 THEN 2 WHEN c.r3 < 0.85 THEN 3 ELSE 4 END AS destino,
                      1 + ((d * 3 + ((c.n - 1) * 3) / p_carcacas_dia) % 6) AS camara) x;

        INSERT INTO vorta_pec.abate_sanitario (codigo_empresa, id_linha_producao, data_abate, sequencia, id_especie,
                                               id_endereco_almoxarifado, peso, motivo)
        SELECT 1, 1, v_dia, g, 1, (1 + (d * 3) % 6) * 10 + 1, round((200 + random() * 60)::numeric, 1),
               'Abate sanitário por determinação do SIF'
          FROM generate_series(1, 2) g;

        -- pH sessions of the day and their halves
        FOR s IN SELECT l FROM unnest(ARRAY[1, 2]) l LOOP
            v_sessoes := v_sessoes + vorta_pec.gera_sessoes_ph(s.l, v_dia);
        END LOOP;
    END LOOP;

    -- Fresh statistics for what was just made, so item generation plans for real sizes.
    ANALYZE vorta_pec.registro_abate, vorta_pec.lote_abate, vorta_pec.ordem_compra_gado,
            vorta_pec.historico_abertura_camara, vorta_mat.endereco_almoxarifado;
    FOR s IN SELECT id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara ORDER BY 1 LOOP
        v_itens := v_itens + vorta_pec.gera_itens_sessao_ph(s.id_historico_abertura_camara);
    END LOOP;
    ANALYZE vorta_pec.historico_abertura_camara_item;

    -- Sessions in every state a plant has: today's untouched; yesterday's first session of
    -- the main line half measured (some halves out of the pH limits), the others measured
    -- and, where the chamber matured, matured, awaiting release; older days released. The
    -- half-measured one is the day's last, so the list opens on a measured session.
    SELECT max(id_historico_abertura_camara) INTO v_parcial
      FROM vorta_pec.historico_abertura_camara
     WHERE data_abate = v_hoje - interval '1 day' AND id_linha_producao = 1;

    UPDATE vorta_pec.historico_abertura_camara h
       SET data_fechamento_camara = h.data_abate + interval '20 hours' + (x.ordem || ' minutes')::interval,
           sequencia_fechamento = x.ordem,
           data_abertura_camara = h.data_abate + interval '1 day 6 hours' + (x.ordem * 20 || ' minutes')::interval,
           sequencia_abertura = x.ordem,
           maturacao = CASE WHEN x.ordem % 2 = 1 AND h.id_historico_abertura_camara IS DISTINCT FROM v_parcial THEN 1 ELSE 0 END,
           data_inicio_coleta = h.data_abate + interval '1 day 6 hours 10 minutes' + (x.ordem * 20 || ' minutes')::interval,
           data_fim_coleta = CASE WHEN h.id_historico_abertura_camara IS DISTINCT FROM v_parcial
                                  THEN h.data_abate + interval '1 day 7 hours' + (x.ordem * 20 || ' minutes')::interval END,
           id_entidade_funcionario = 103,
           liberada = CASE WHEN h.data_abate < v_hoje - interval '1 day' THEN 1 ELSE 0 END,
           data_liberacao = CASE WHEN h.data_abate < v_hoje - interval '1 day' THEN h.data_abate + interval '2 days' END,
           usuario_liberacao = CASE WHEN h.data_abate < v_hoje - interval '1 day' THEN 'QUALIDADE' END
      FROM (SELECT id_historico_abertura_camara,
                   row_number() OVER (PARTITION BY data_abate ORDER BY id_linha_producao, id_camara) AS ordem
              FROM vorta_pec.historico_abertura_camara) x
     WHERE x.id_historico_abertura_camara = h.id_historico_abertura_camara
       AND h.data_abate < v_hoje;

    -- About one half in twelve reads high (dark cutting). Two suppliers drift over the period,
    -- as the analysis over time should show: the third's share climbs from 2 % to 35 %, the
    -- seventh's falls from 25 % to 5 %.
    UPDATE vorta_pec.historico_abertura_camara_item i
       SET valor_ph = round((5.45 + random() * 0.55
                             + CASE WHEN random() < x.alto OR (h.id_historico_abertura_camara = v_parcial
                                                               AND i.id_hist_abertura_camara_item % 8 = 0)
                                    THEN 0.9 ELSE 0 END)::numeric, 2),
           -- read during the session's collection, a second or so apart; matured sessions once
           -- their 24 h have passed
           data_leitura_ph = h.data_inicio_coleta + CASE WHEN h.maturacao = 1 THEN interval '4 hours' ELSE interval '0' END
                             + make_interval(secs => (i.id_hist_abertura_camara_item % 3000) * 1.2)
      FROM vorta_pec.historico_abertura_camara h, vorta_pec.registro_abate r, vorta_pec.lote_abate la,
           vorta_pec.ordem_compra_gado o,
           LATERAL (SELECT CASE o.id_entidade_fornecedor WHEN 3 THEN 0.02 + 0.33 * p.decorrido
                                                         WHEN 7 THEN 0.25 - 0.20 * p.decorrido
                                                         ELSE 0.06 END AS alto
                      FROM (SELECT CASE WHEN p_dias > 1
                                        THEN (p_dias - 1 - (v_hoje::date - h.data_abate::date))::numeric / (p_dias - 1)
                                        ELSE 1 END AS decorrido) p) x
     WHERE h.id_historico_abertura_camara = i.id_historico_abertura_camara
       AND r.id_registro_abate = i.id_registro_abate
       AND la.id_lote_abate = r.id_lote_abate
       AND o.id_ordem_compra_gado = la.id_ordem_compra_gado
       AND h.data_abate < v_hoje
       AND (h.id_historico_abertura_camara IS DISTINCT FROM v_parcial OR i.id_hist_abertura_camara_item % 2 = 0);

    -- The matured chambers' loggers: a reading every 2 h from the slaughter day's start for
    -- 36 h at 2.5 to 4.0 °C, brought in by the plant's data load; one day in ten a logger lost
    -- three readings, and the halves of that day's matured sessions stay undecided.
    INSERT INTO vorta_pec.temperatura_camara (id_historico_abertura_camara, data_hora, temperatura, origem, usuario,
                                              data_registro)
    SELECT h.id_historico_abertura_camara, h.data_abate + make_interval(hours => 2 * n),
           round((2.5 + random() * 1.5)::numeric, 1), 'I', 'CARGA', h.data_abate + interval '37 hours'
      FROM vorta_pec.historico_abertura_camara h, generate_series(0, 18) n
     WHERE h.maturacao = 1 AND h.data_abate < v_hoje
       AND NOT (extract(day FROM h.data_abate)::int % 10 = 0 AND n BETWEEN 5 AND 7);

    INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao,
                                              ponto_controle, banda, manual, usuario)
    SELECT r.id_registro_abate, (ARRAY['HEM', 'CON', 'ABS'])[1 + (r.id_registro_abate % 3)::int], 'NE', 'CAM',
           CASE WHEN r.id_registro_abate % 2 = 0 THEN 'A' ELSE 'B' END, 1, 'QUALIDADE'
      FROM vorta_pec.registro_abate r
     WHERE r.data_abate < v_hoje AND random() < 0.02;

    -- Chilled weighing of the latest measured session of the main line: twenty halves
    -- weighed on the scale (tare 2.5 kg, 1.5 % chilling loss) and two written off by hand at
    -- 2 % shrink, as the screens do it: item first, then the quartering routine.
    FOR m IN SELECT i.id_hist_abertura_camara_item AS item, i.id_registro_abate, i.banda,
                    CASE i.banda WHEN 1 THEN cp.peso1 ELSE cp.peso2 END AS quente,
                    row_number() OVER (ORDER BY i.id_hist_abertura_camara_item) AS n
               FROM vorta_pec.historico_abertura_camara_item i
               JOIN vorta_pec.registro_abate r ON r.id_registro_abate = i.id_registro_abate
               JOIN vorta_pec.carcaca_pesagem cp ON cp.id_carcaca_pesagem = r.id_carcaca_pesagem
              WHERE i.id_historico_abertura_camara =
                    (SELECT h.id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara h
                      WHERE h.id_linha_producao = 1 AND h.data_abate < v_hoje
                        AND h.id_historico_abertura_camara IS DISTINCT FROM v_parcial
                      ORDER BY h.data_abate DESC, h.id_historico_abertura_camara LIMIT 1)
              ORDER BY i.id_hist_abertura_camara_item
              LIMIT 22 LOOP
        IF m.n <= 20 THEN
            UPDATE vorta_pec.historico_abertura_camara_item
               SET tipo_pesagem = 'B', usuario_pesagem = 'OPERADOR', nome_terminal = 'DEMO-STATION'
             WHERE id_hist_abertura_camara_item = m.item;
            v_liquido := round(m.quente * 0.985, 1);
        ELSE
            UPDATE vorta_pec.historico_abertura_camara_item
               SET tipo_pesagem = 'M', usuario_baixa = 'SUPERVISOR', data_baixa = localtimestamp(0), quebra_manual = 2,
                   nome_terminal = 'DEMO-STATION'
             WHERE id_hist_abertura_camara_item = m.item;
            v_liquido := round(m.quente - m.quente * 2 / 100, 3);
        END IF;
        PERFORM vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(m.item, v_liquido + 2.5, v_liquido, 2.5,
                                                                      m.id_registro_abate, m.banda);
        IF m.n > 20 THEN
            UPDATE vorta_pec.historico_abertura_camara_item
               SET justificativa = 'Meia carcaça sem pesagem: balança do tendal em manutenção.'
             WHERE id_hist_abertura_camara_item = m.item;
        END IF;
    END LOOP;

    RETURN format('Demonstração: %s dias, %s carcaças, %s sessões de pH, %s meias carcaças; estação DEMO-STATION.',
                  p_dias, (SELECT count(*) FROM vorta_pec.registro_abate), v_sessoes, v_itens);
END
$$;
