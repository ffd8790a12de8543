-- Session and item generation: what is created, that it commits, that it never
-- duplicates, and that bad input raises a clear error and changes nothing.
\ir lib/planta.sql
SELECT plan(23);

-- Sessions ---------------------------------------------------------------------------
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10 15:42:00');
SELECT is((SELECT string_agg(id_camara::text, ',' ORDER BY id_camara) FROM vorta_pec.historico_abertura_camara),
          '1,2', 'one session per chamber holding halves of the line and date (none for the empty chamber)');
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara
            WHERE data_abate = '2024-03-10 00:00:00' AND id_linha_producao = 1 AND maturacao = 0 AND liberada = 0),
          2, 'sessions take the slaughter day without its time, maturation and release off');

CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara), 2, 'a second call creates nothing');

CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(3, '2024-03-10');
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara WHERE id_linha_producao = 3), 1,
          'another line gets its own session for the chamber its carcass hangs in');
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-12');
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara WHERE data_abate = '2024-03-12'), 0,
          'a date without carcasses creates no session');

-- committed: another connection sees the sessions at once
SELECT teste.cria_usuario(upper('gera_' || current_database())) AS conn_gera \gset
SELECT is((SELECT n FROM dblink(:'conn_gera',
                                'SELECT count(*)::int FROM vorta_pec.historico_abertura_camara') AS t (n int)),
          3, 'the sessions are committed and visible to another connection');

-- Items ------------------------------------------------------------------------------
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT is((SELECT string_agg(id_registro_abate || '/' || banda, ' ' ORDER BY id_registro_abate, banda)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_historico_abertura_camara = teste.sessao(1)),
          '101/1 101/2 102/1 104/1 104/2 105/1 105/2 106/1 106/2 107/1 107/2',
          'chamber 1: band A by the A address, band B by the B address; other lines and dates left out');

CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(2));
SELECT is((SELECT string_agg(id_registro_abate || '/' || banda, ' ' ORDER BY id_registro_abate, banda)
             FROM vorta_pec.historico_abertura_camara_item WHERE id_historico_abertura_camara = teste.sessao(2)),
          '102/2 103/1 103/2', 'chamber 2: the B half addressed there, and a carcass whose B half follows its A address');

SELECT is((SELECT string_agg(id_registro_abate || ':' || resultado_classificacao || ':' || coalesce(id_destino_abate::text, '-'), ' '
                              ORDER BY id_registro_abate)
             FROM vorta_pec.historico_abertura_camara_item WHERE banda = 1 AND id_historico_abertura_camara = teste.sessao(1)),
          '101:EX:1 102:EX:2 104:EX:3 105:EX:1 106:NE:1 107:EX:1',
          'items start with the carcass destination and its classification at slaughter');
SELECT ok((SELECT bool_and(valor_ph IS NULL AND peso_liquido IS NULL AND desclassificado_ph = 0 AND conferir_pesagem = 0)
             FROM vorta_pec.historico_abertura_camara_item), 'items start without pH, weight or flags');

-- The pH of an existing item survives a second generation, which adds nothing.
UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 5.65 WHERE id_hist_abertura_camara_item = teste.item(101, 1);
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara_item WHERE id_historico_abertura_camara = teste.sessao(1)),
          11, 'a second generation adds no row');
SELECT is((SELECT valor_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          5.65, 'and keeps what was recorded');

-- A carcass addressed later is added by the next generation.
INSERT INTO vorta_pec.registro_abate (id_registro_abate, codigo_empresa, id_lote_abate, id_especie, data_abate,
       sequencia_abate, resultado_classificacao, id_destino_abate, id_endereco_almoxarifado, id_endereco_almoxarifado_b)
VALUES (108, 1, 1, 1, '2024-03-10', 10, 'EX', 1, 11, 11);
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT is((SELECT count(*)::int FROM vorta_pec.historico_abertura_camara_item WHERE id_registro_abate = 108), 2,
          'a carcass addressed after the first generation gets its two halves');

-- Bad input ---------------------------------------------------------------------------
CREATE TEMP TABLE antes AS SELECT teste.estado() AS e;
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(999999)$$,
                   '%VORTA-20120: Sessão de pH 999999 não encontrada.%', 'unknown session raises a clear error');
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(NULL)$$,
                   '%VORTA-20120: Sessão de pH vazia não encontrada.%', 'a missing session raises a clear error');
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(77, '2024-03-10')$$,
                   '%VORTA-20112: Linha de produção 77 não cadastrada.%', 'unknown line raises a clear error');
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, NULL)$$,
                   '%VORTA-20111:%data de abate%', 'a missing date raises a clear error');
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(NULL, '2024-03-10')$$,
                   '%VORTA-20110:%linha de produção%', 'a missing line raises a clear error');
SELECT is(teste.estado(), (SELECT e FROM antes), 'refused calls changed nothing');

-- A committing procedure cannot run inside the caller's transaction: it says so.
BEGIN;
SELECT throws_like($$CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1))$$,
                   '%invalid transaction termination%', 'generation refuses to run inside an open transaction');
ROLLBACK;

-- A plant user (not superuser) can generate through the routines without writing the tables itself.
SELECT dblink_connect('usuario', :'conn_gera') \gset
SELECT is(dblink_exec('usuario', 'CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, ''2024-03-11'')'),
          'CALL', 'a plant user generates sessions through the procedure');
SELECT is((SELECT x FROM dblink('usuario', 'SELECT count(*)::int FROM vorta_pec.historico_abertura_camara
                                             WHERE data_abate = ''2024-03-11''') AS t (x int)),
          1, 'and the session exists');
SELECT throws_like($$SELECT * FROM dblink('usuario',
             'INSERT INTO vorta_pec.historico_abertura_camara (id_linha_producao, id_camara, data_abate) VALUES (1, 3, ''2024-03-10'')') AS t (x text)$$,
          '%permission denied%', 'but cannot insert sessions directly');
SELECT dblink_disconnect('usuario') \gset

DO $$ BEGIN PERFORM teste.remove_usuario(upper(n || current_database())) FROM unnest(ARRAY['gera_']) n; END $$;
SELECT * FROM finish();
