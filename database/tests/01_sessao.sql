-- Session-private tables, company and screen permissions, NLS, and the small packages.
\ir lib/planta.sql
SELECT teste.cria_usuario('OPERADOR_' || upper(current_database())) AS conn_op \gset
SELECT teste.cria_usuario('SEM_EMPRESA_' || upper(current_database())) AS conn_sem \gset
DELETE FROM vorta.usuario_empresa WHERE usuario = 'SEM_EMPRESA_' || upper(current_database());
SELECT plan(38);

-- vorta_session: each connection sees and deletes only its own *BDE* rows ---------------
INSERT INTO vorta.vorta_session (name, c_value, n_value) VALUES
    ('*BDE*LANGUAGE', '2', 2), ('*BDE*USER NAME', 'EU', 1), ('OUTRA', 'x', 3);
SELECT dblink_connect('h', :'conn_op') \gset
SELECT dblink_exec('h', 'INSERT INTO vorta.vorta_session (name, c_value, n_value) VALUES (''*BDE*LANGUAGE'', ''3'', 1), (''*BDE*SERVER NAME'', ''host=x'', 2)') \gset
SELECT is((SELECT string_agg(replace(name, '*BDE*', '') || '=' || c_value, E'\n' ORDER BY n_value)
             FROM vorta.vorta_session WHERE name LIKE '*BDE*%'),
          E'USER NAME=EU\nLANGUAGE=2', 'a connection reads its own rows in n_value order');
SELECT is((SELECT s FROM dblink('h', 'SELECT string_agg(name || ''='' || c_value, '','' ORDER BY n_value) FROM vorta.vorta_session')
             AS t (s text)), '*BDE*LANGUAGE=3,*BDE*SERVER NAME=host=x', 'the other connection reads only its own rows');
DELETE FROM vorta.vorta_session WHERE name LIKE '*BDE*%';
SELECT is((SELECT string_agg(name, ',') FROM vorta.vorta_session), 'OUTRA', 'the delete removes only *BDE* rows of this connection');
SELECT is((SELECT n FROM dblink('h', 'SELECT count(*)::int FROM vorta.vorta_session') AS t (n int)), 2,
          'the other connection keeps its rows');
SELECT is((SELECT count(*)::int FROM vorta.vorta_session_dados), 3, 'the base table holds both connections'' rows');
SELECT throws_like($$SELECT * FROM dblink('h', 'SELECT count(*) FROM vorta.vorta_session_dados') AS t (n bigint)$$,
                   '%permission denied%', 'a plant user cannot read the base table');
SELECT is((SELECT n FROM dblink('h', 'UPDATE vorta.vorta_session SET c_value = ''9'' WHERE name = ''OUTRA''') AS t (n text)),
          'UPDATE 0', 'nor change another connection''s rows through the view');
SELECT dblink_disconnect('h') \gset
SELECT dblink_connect('h', :'conn_op') \gset
SELECT is((SELECT n FROM dblink('h', 'SELECT count(*)::int FROM vorta.vorta_session') AS t (n int)), 0,
          'a new connection starts with no rows');
DO $$ BEGIN
    -- wait until the first connection's backend has really ended
    FOR i IN 1..50 LOOP
        PERFORM pg_stat_clear_snapshot();
        EXIT WHEN (SELECT count(*) FROM pg_stat_activity WHERE usename = 'OPERADOR_' || upper(current_database())) <= 1;
        PERFORM pg_sleep(0.1);
    END LOOP;
END $$;
INSERT INTO vorta.vorta_session (name, c_value, n_value) VALUES ('X', 'y', 1);
SELECT is((SELECT count(*)::int FROM vorta.vorta_session_dados WHERE name LIKE '*BDE*%'), 0,
          'rows of an ended connection are purged when the table grows');

-- clausula_in: private IN lists -------------------------------------------------------
INSERT INTO vorta.clausula_in (chave, numero) VALUES (0, 11), (0, 12);
INSERT INTO vorta.clausula_in (chave, caracter) VALUES (2, 'A');
SELECT dblink_exec('h', 'INSERT INTO vorta.clausula_in (chave, numero) VALUES (0, 99)') \gset
SELECT is((SELECT string_agg(numero::text, ',' ORDER BY numero) FROM vorta.clausula_in WHERE chave = 0), '11,12',
          'a connection sees only its own IN list');
SELECT dblink_exec('h', 'DELETE FROM vorta.clausula_in WHERE chave = 0') \gset
SELECT is((SELECT count(*)::int FROM vorta.clausula_in), 3, 'another connection''s delete leaves this list alone');
SELECT is((SELECT count(*)::int FROM vorta.clausula_in WHERE chave = 2 AND caracter = 'A'), 1, 'text values by key');
INSERT INTO vorta.clausula_in (chave, numero) VALUES ('1', '3');
SELECT is((SELECT numero FROM vorta.clausula_in WHERE chave = 1), 3::numeric, 'values given as text are converted');

-- Company permission and the session company ----------------------------------------------
SELECT is(vorta.permissao_empresa(1), 1::numeric, 'a superuser may work with every company');
SELECT is(vorta.permissao_empresa(99), 0::numeric, 'not with a company that does not exist');
SELECT is((SELECT s FROM dblink('h', 'SELECT vorta.permissao_empresa(1) || '','' || vorta.permissao_empresa(2)') AS t (s text)),
          '1,0', 'a user may work with the companies of vorta.usuario_empresa only');
SELECT is((SELECT s FROM dblink(:'conn_sem', 'SELECT vorta.permissao_empresa(1)::text') AS t (s text)),
          '0', 'a user without rows may work with none');
UPDATE vorta.usuario SET todas_empresas = 1 WHERE usuario = 'SEM_EMPRESA_' || upper(current_database());
SELECT is((SELECT s FROM dblink(:'conn_sem', 'SELECT vorta.permissao_empresa(1) || '','' || vorta.permissao_empresa(2)') AS t (s text)),
          '1,1', 'todas_empresas opens every company');
SELECT is((SELECT s FROM dblink('h', 'SELECT vorta.pkg_vorta_get_empresa()::text') AS t (s text)), '1',
          'without a company set, the lowest permitted company');
SELECT throws_like($$SELECT * FROM dblink('h', 'SELECT vorta.pkg_vorta_set_empresa(2)') AS t (s text)$$,
                   '%VORTA-20003: Usuário % sem permissão para a empresa 2.%', 'setting a company not permitted is refused');
SELECT throws_like($$SELECT vorta.pkg_vorta_set_empresa(7)$$, '%VORTA-20002: Empresa 7 não cadastrada.%', 'an unknown company is refused');
SELECT vorta.pkg_vorta_set_empresa(2);
SELECT is(vorta.pkg_vorta_get_empresa(), 2::numeric, 'the company set is the session''s company');
SELECT is((SELECT s FROM dblink('h', 'SELECT vorta.pkg_vorta_get_empresa()::text') AS t (s text)), '1',
          'and only this session''s');

-- Screen rights ----------------------------------------------------------------------------
SELECT is((SELECT s FROM dblink('h', 'SELECT NVL(vorta.pkg_vorta_get_no_insert(),0)::text || NVL(vorta.pkg_vorta_get_no_update(),0) || NVL(vorta.pkg_vorta_get_no_delete(),0) FROM DUAL')
             AS t (s text)), '000', 'a user without rights rows may insert, update and delete');
INSERT INTO vorta.permissao_programa (usuario, programa, no_insert, no_update, no_delete) VALUES
    ('OPERADOR_' || upper(current_database()), NULL, 1, 0, 1),
    ('OPERADOR_' || upper(current_database()), 8010, 0, 0, 1);
SELECT is((SELECT s FROM dblink('h', 'SELECT vorta.pkg_vorta_get_no_insert()::text || vorta.pkg_vorta_get_no_update() || vorta.pkg_vorta_get_no_delete()')
             AS t (s text)), '101', 'the user''s general row applies to a screen without its own');
SELECT is((SELECT s FROM dblink('h', 'SELECT coalesce(vorta.pkg_vorta_set_programa(8010)::text, ''ok'') || vorta.pkg_vorta_get_programa()') AS t (s text)),
          'ok8010', 'the screen is set');
SELECT is((SELECT s FROM dblink('h', 'SELECT vorta.pkg_vorta_get_no_insert()::text || vorta.pkg_vorta_get_no_update() || vorta.pkg_vorta_get_no_delete()')
             AS t (s text)), '001', 'the screen''s own row wins');

-- NLS, package variables, layout use, scale port, accounting inconsistencies -------------
SELECT vorta.set_nls_parameters();
SELECT is('01/02/2024'::timestamp, '2024-02-01 00:00'::timestamp, 'after set_nls_parameters dates read day first');
SELECT vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(1);
SELECT vorta_pcp.pkg_lote_entrada_set_v_motivo_nao_impressao('04-Falha na impressão');
INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso) VALUES (5001, '00005001', 10);
DELETE FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = 5001;
SELECT vorta_pcp.pkg_lote_entrada_set_v_cancelando_impressao(0);
SELECT is((SELECT motivo || ' ' || numero_caixa FROM vorta_pcp.lote_entrada_nao_impresso WHERE id_lote_entrada = 5001),
          '04-Falha na impressão 00005001', 'a lot deleted while cancelling a print is recorded with the reason');
INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, peso, expedido) VALUES (5002, '00005002', 10, 1);
SELECT throws_like($$DELETE FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = 5002$$,
                   '%VORTA-20320:%já foi expedido%', 'a shipped lot cannot be deleted');

INSERT INTO vorta_ven.layout_exp (id_layout_exp, descricao, novo_layout) VALUES (9, 'Teste', 1);
SELECT * FROM dblink('h', 'SELECT vorta_ven.pkg_layout_exp_setar_data_utilizacao(9)::text') AS t (s text) \gset
SELECT is((SELECT usuario_utilizacao || ' ' || (data_utilizacao IS NOT NULL) FROM vorta_ven.layout_exp WHERE id_layout_exp = 9),
          'OPERADOR_' || upper(current_database()) || ' true', 'a layout''s use is recorded with the user');
SELECT throws_like($$SELECT vorta_ven.pkg_layout_exp_setar_data_utilizacao(10)$$, '%VORTA-20301:%', 'unknown layout');

INSERT INTO vorta_pcp.parametro_balanca (id_parametro_balanca, codigo_empresa, estacao) VALUES (1, 1, 'EST-1');
INSERT INTO vorta_pcp.parametro_balanca_item (id_parametro_balanca_item, id_parametro_balanca, porta, padrao) VALUES (1, 1, 'COM1', 1);
SELECT * FROM dblink('h', 'SELECT vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(1, ''com4'')::text') AS t (s text) \gset
SELECT is((SELECT porta FROM vorta_pcp.parametro_balanca_item WHERE id_parametro_balanca_item = 1), 'COM4',
          'the scale port found is stored for the station''s scale');
SELECT throws_like($$SELECT vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(2, 'COM5')$$, '%VORTA-20312:%', 'unknown scale');
SELECT throws_like($$SELECT vorta_pcp.pkg_parametro_balanca_item_setar_porta_serial_balanca(1, '  ')$$, '%VORTA-20310:%', 'empty port');

SELECT vorta_fis.pkg_inconsistencia_contabil_registra_inconsistencia(1, '2024-03-10', 77, 'NF', '123', 'Conta não parametrizada');
SELECT vorta_fis.pkg_inconsistencia_contabil_grava_inconsistencia();
SELECT vorta_fis.pkg_inconsistencia_contabil_zera_inconsistencia();
SELECT is((SELECT string_agg(especie || ' ' || documento || ' ' || descricao_erro, ',') FROM vorta_fis.inconsistencia_contabilizacao),
          'NF 123 Conta não parametrizada', 'stored inconsistencies are shown to this connection');
SELECT is((SELECT n FROM dblink('h', 'SELECT count(*)::int FROM vorta_fis.inconsistencia_contabilizacao') AS t (n int)), 0,
          'and to no other');
DELETE FROM vorta_fis.inconsistencia_contabilizacao;
SELECT is((SELECT count(*)::int FROM vorta_fis.inconsistencia_contabil_pendente), 0, 'after clearing nothing is pending');

SELECT dblink_disconnect('h') \gset
DO $$ BEGIN
    PERFORM teste.remove_usuario('OPERADOR_' || upper(current_database()));
    PERFORM teste.remove_usuario('SEM_EMPRESA_' || upper(current_database()));
END $$;
SELECT * FROM finish();
