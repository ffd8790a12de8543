-- A small plant for the routine tests (run in a fresh clone of the template).
-- Slaughter date 2024-03-10, line 1 (slaughter) with chambers 1 and 2 in use, chamber 3
-- empty, line 3 another slaughter line, line 2 the tendal line with a running order.
SET client_min_messages = warning;
CREATE SCHEMA IF NOT EXISTS teste;

INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social, sif) VALUES
    (1, 'Frigorífico Teste Ltda', '1234'), (2, 'Outra Empresa S.A.', '999');
INSERT INTO vorta_pcp.parametros (codigo_empresa, bloqueia_quarteio_pesagem_conf, ph_minimo, ph_maximo, ph_maximo_nao_maturado)
VALUES (1, 2, 5.40, 5.90, 0.50);
INSERT INTO vorta_pec.parametros (codigo_empresa, tara_pesagem_carcaca, codigo_tipo_movimentacao) VALUES (1, 2.5, 7);
INSERT INTO vorta_ven.produto (sequencial_produto, codigo_produto, descricao, dias_validade) VALUES
    (10, 100, 'Meia carcaça bovina resfriada', 10);
INSERT INTO vorta_pec.grupo_especie (id_grupo_especie, descricao) VALUES (1, 'Bovinos');
INSERT INTO vorta_pec.especie_gado (id_especie_gado, descricao, id_grupo_especie, sequencial_produto) VALUES
    (1, 'Bovino', 1, 10), (2, 'Sem produto', 1, NULL);
INSERT INTO vorta_pec.tara_grupo_especie (id_grupo_especie, codigo_empresa, tara) VALUES (1, 1, 2.5);
INSERT INTO vorta_pec.destino_abate (id_destino_abate, sigla, descricao, desclassifica_ph, limite_ph) VALUES
    (1, 'UE', 'União Europeia', 1, NULL), (2, 'MI', 'Mercado Interno', 0, NULL), (3, 'CH', 'Chile', 1, 6.20);
INSERT INTO vorta_pec.motivo_desclassificacao (sigla, descricao, resultado_classificacao, ativo, visib_camara, visib_ph) VALUES
    ('HEM', 'Hematoma', 'NE', 1, 1, 0), ('PHA', 'pH alto', 'NE', 1, 0, 1), ('LEV', 'Lesão leve', 'NR', 1, 1, 1);
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES
    (1, 1, 'Abate Bovinos', 'M'), (2, 1, 'Tendal', 'T'), (3, 1, 'Abate Bovinos 2', 'M');
INSERT INTO vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao)
VALUES (1, 1, 2, 'T', '2024-03-11');
INSERT INTO vorta_pcp.historico_horas_tabela_pcp (id_tabela_pcp, situacao, data_inicio) VALUES (1, 'A', '2024-03-11 06:00');
INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa) VALUES
    (1, 101, 'Câmara 01', 1), (2, 102, 'Câmara 02', 1), (3, 103, 'Câmara 03', 1);
INSERT INTO vorta_mat.endereco_almoxarifado (id_endereco_almoxarifado, codigo_empresa, id_camara, descricao) VALUES
    (11, 1, 1, 'C01 trilho 1'), (12, 1, 1, 'C01 trilho 2'), (21, 1, 2, 'C02 trilho 1'), (31, 1, 3, 'C03 trilho 1');
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao) VALUES (1, 1, 1), (2, 1, 3);
INSERT INTO vorta_pec.dia (id_dia, codigo_empresa, numero_dia) VALUES (1, 1, '0012345');
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia, id_dia) VALUES
    (1, 1, 1, '2024-03-10', 1, 1), (2, 2, 1, '2024-03-10', 2, 1), (3, 1, 1, '2024-03-11', 1, 1);
INSERT INTO vorta_pec.carcaca_pesagem (id_carcaca_pesagem, codigo_empresa, data_pesagem, peso1, peso2)
SELECT g, 1, '2024-03-10 08:00', 130.0, 128.0 FROM generate_series(1, 20) g;

-- carcass: addresses of A and B, classification at slaughter, destination, final origins
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_dia, id_especie, data_abate,
       sequencia_abate, cracha, sexo, id_carcaca_pesagem, resultado_classificacao, id_destino_abate,
       procedencia_final, procedencia_final_b, id_endereco_almoxarifado, id_endereco_almoxarifado_b) VALUES
    (101, 1, 1, 1, 1, '2024-03-10', 1, '0001A', 'M', 1, 'EX', 1, NULL, NULL, 11, 12),
    (102, 1, 1, 1, 1, '2024-03-10', 2, '0002A', 'M', 2, 'EX', 2, NULL, NULL, 11, 21),
    (103, 1, 1, 1, 1, '2024-03-10', 3, '0003A', 'F', 3, 'NR', 1, NULL, NULL, 21, NULL),
    (104, 1, 1, 1, 1, '2024-03-10', 4, '0004A', 'F', 4, 'EX', 3, NULL, NULL, 12, 12),
    (105, 1, 1, 1, 1, '2024-03-10', 5, '0005A', 'M', 5, 'EX', 1, 2, 1, 11, 11),
    (106, 1, 1, 1, 1, '2024-03-10', 6, '0006A', 'M', 6, 'NE', 1, NULL, NULL, 12, 12),
    (107, 1, 1, 1, 2, '2024-03-10', 7, '0007A', 'M', 7, 'EX', 1, NULL, NULL, 12, 12),
    (201, 1, 2, 1, 1, '2024-03-10', 8, '0008A', 'M', 8, 'EX', 1, NULL, NULL, 11, 11),
    (301, 1, 3, 1, 1, '2024-03-11', 1, '0009A', 'M', 9, 'EX', 1, NULL, NULL, 11, 11);

-- Session and item of a chamber in the fixture's line and date.
CREATE FUNCTION teste.sessao(p_camara numeric) RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT id_historico_abertura_camara FROM vorta_pec.historico_abertura_camara
     WHERE id_linha_producao = 1 AND data_abate = '2024-03-10' AND id_camara = p_camara
$$;
CREATE FUNCTION teste.item(p_registro numeric, p_banda numeric) RETURNS numeric LANGUAGE sql STABLE AS $$
    SELECT id_hist_abertura_camara_item FROM vorta_pec.historico_abertura_camara_item
     WHERE id_registro_abate = p_registro AND banda = p_banda
     ORDER BY id_hist_abertura_camara_item LIMIT 1
$$;
CREATE FUNCTION teste.classe(p_registro numeric, p_banda numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT resultado_classificacao || '/' || desclassificado_ph FROM vorta_pec.historico_abertura_camara_item
     WHERE id_hist_abertura_camara_item = teste.item(p_registro, p_banda)
$$;
-- A fingerprint of everything the routines may change, to prove a refused call changed nothing.
CREATE FUNCTION teste.estado() RETURNS text LANGUAGE sql STABLE AS $$
    SELECT md5(concat_ws('|',
        (SELECT string_agg(concat_ws(',', id_historico_abertura_camara, id_camara, maturacao), ';' ORDER BY 1)
           FROM vorta_pec.historico_abertura_camara),
        (SELECT string_agg(concat_ws(',', id_hist_abertura_camara_item, valor_ph, resultado_classificacao,
                                     desclassificado_ph, peso_bruto, peso_liquido, tara, tipo_pesagem,
                                     usuario_pesagem, id_tabela_pcp_tendal), ';' ORDER BY id_hist_abertura_camara_item)
           FROM vorta_pec.historico_abertura_camara_item),
        (SELECT string_agg(concat_ws(',', id_quarteio, id_lote_entrada, id_lote_entrada_estorno, data_estorno), ';' ORDER BY 1)
           FROM vorta_pcp.quarteio),
        (SELECT string_agg(concat_ws(',', id_lote_entrada, cancelado, peso), ';' ORDER BY 1) FROM vorta_pcp.lote_entrada),
        (SELECT count(*) FROM vorta_pcp.conta_corrente_lote)))
$$;

-- A login role of the plant for tests that need a second connection (dblink) or a
-- non-superuser. The password is random and lives only in this session.
CREATE FUNCTION teste.cria_usuario(p_nome text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    v_senha text := md5(random()::text || clock_timestamp()::text);
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_nome) THEN
        EXECUTE format('DROP OWNED BY %I', p_nome);
        EXECUTE format('DROP ROLE %I', p_nome);
    END IF;
    EXECUTE format('CREATE ROLE %I LOGIN PASSWORD %L IN ROLE "VORTA_USER"', p_nome, v_senha);
    INSERT INTO vorta.usuario (usuario, nome) VALUES (p_nome, 'Teste') ON CONFLICT DO NOTHING;
    INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) VALUES (p_nome, 1) ON CONFLICT DO NOTHING;
    RETURN format('host=127.0.0.1 port=%s dbname=%s user=%s password=%s',
                  current_setting('port'), current_database(), p_nome, v_senha);
END
$$;
CREATE FUNCTION teste.remove_usuario(p_nome text) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = p_nome) THEN
        EXECUTE format('DROP OWNED BY %I', p_nome);
        EXECUTE format('DROP ROLE %I', p_nome);
    END IF;
END
$$;
-- Gives a login the manual write-off right (its employee row).
CREATE FUNCTION teste.permite_baixa(p_usuario text) RETURNS void LANGUAGE sql AS $$
    INSERT INTO vorta_ven.entidade (codigo_entidade, nome) VALUES (900000 + (SELECT count(*) FROM vorta_ven.entidade), p_usuario);
    INSERT INTO vorta_rh.funcionario (id_entidade, codigo_empresa, username, permite_baixa_carcaca_manual)
    SELECT max(id_entidade), 1, p_usuario, 1 FROM vorta_ven.entidade;
$$;
