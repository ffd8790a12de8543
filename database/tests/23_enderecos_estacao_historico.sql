-- The addresses a station may be used from are a security setting: every change of them is
-- recorded with who, when (the plant's time), the station's old and new addresses. Plant
-- logins read the record and change nothing; the plant's IT (a member of the owner that is
-- no superuser) changes them.
\ir lib/planta.sql
SELECT upper('end_' || current_database()) AS papel, teste.cria_usuario(upper('end_' || current_database())) AS conn \gset
SELECT upper('tie_' || current_database()) AS ti, teste.cria_usuario(upper('tie_' || current_database())) AS conn_ti \gset
GRANT USAGE ON SCHEMA teste TO :"papel", :"ti";
GRANT "VORTA" TO :"ti";
SELECT vorta_pec.define_fuso_horario_planta('America/Sao_Paulo');
CREATE FUNCTION teste.agora(p timestamp) RETURNS boolean LANGUAGE sql AS $$
    SELECT p BETWEEN (now() AT TIME ZONE 'America/Sao_Paulo')::timestamp(0) - interval '1 minute'
                 AND (now() AT TIME ZONE 'America/Sao_Paulo')::timestamp(0) + interval '1 minute'
$$;
-- The station's addresses' history rows, oldest first: "old -> new by whom".
CREATE FUNCTION teste.mudancas() RETURNS text LANGUAGE sql AS $$
    SELECT string_agg(concat_ws(' ', coalesce(valor_anterior, '-'), '->', coalesce(valor_novo, '-'), 'por', usuario, codigo_empresa),
                      ' | ' ORDER BY id_historico_parametro_ph)
      FROM vorta_pec.historico_parametro_ph
     WHERE tabela = 'vorta_pcp.parametro_balanca' AND campo = 'enderecos_estacao'
$$;
GRANT EXECUTE ON FUNCTION teste.agora(timestamp), teste.mudancas() TO :"papel", :"ti";
INSERT INTO vorta_pcp.parametro_balanca (codigo_empresa, estacao) VALUES (1, 'EST-CAMARA');

SET SESSION AUTHORIZATION :"papel";
SELECT plan(8);
SELECT is(session_user::text, :'papel', 'the tests below run as the plant login');
SELECT throws_ok($$UPDATE vorta_pcp.parametro_balanca SET enderecos_estacao = '{10.9.9.9}' WHERE estacao = 'EST-CAMARA'$$,
                 '42501', NULL, 'a plant login binds no station');

-- The plant's IT binds the station, from a session whose clock is 14 hours ahead.
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"ti";
SET timezone = 'Etc/GMT-14';
UPDATE vorta_pcp.parametro_balanca SET enderecos_estacao = '{10.20.0.31}' WHERE estacao = 'EST-CAMARA';
UPDATE vorta_pcp.parametro_balanca SET enderecos_estacao = '{10.20.0.0/24,10.20.1.5}' WHERE estacao = 'EST-CAMARA';
-- Other settings of the row are not the addresses': no row for them.
UPDATE vorta_pcp.parametro_balanca SET porta_leitor = '/dev/ttyUSB3' WHERE estacao = 'EST-CAMARA';
UPDATE vorta_pcp.parametro_balanca SET enderecos_estacao = NULL WHERE estacao = 'EST-CAMARA';
INSERT INTO vorta_pcp.parametro_balanca (codigo_empresa, estacao, enderecos_estacao) VALUES (1, 'EST-NOVA', '{10.20.0.40}');
INSERT INTO vorta_pcp.parametro_balanca (codigo_empresa, estacao) VALUES (1, 'EST-SOLTA');
DELETE FROM vorta_pcp.parametro_balanca WHERE estacao IN ('EST-NOVA', 'EST-SOLTA');
RESET timezone;
RESET SESSION AUTHORIZATION;

SET SESSION AUTHORIZATION :"papel";
SELECT is(teste.mudancas(),
          concat_ws(' | ',
                    '- -> EST-CAMARA {10.20.0.31} por ' || :'ti' || ' 1',
                    'EST-CAMARA {10.20.0.31} -> EST-CAMARA {10.20.0.0/24,10.20.1.5} por ' || :'ti' || ' 1',
                    'EST-CAMARA {10.20.0.0/24,10.20.1.5} -> - por ' || :'ti' || ' 1',
                    '- -> EST-NOVA {10.20.0.40} por ' || :'ti' || ' 1',
                    'EST-NOVA {10.20.0.40} -> - por ' || :'ti' || ' 1'),
          'each binding, change, unbinding, new bound station and removal is recorded, with the station, and read by a plant login');
SELECT ok((SELECT bool_and(teste.agora(data_hora)) FROM vorta_pec.historico_parametro_ph
            WHERE tabela = 'vorta_pcp.parametro_balanca'), 'stamped with the plant''s time, not the session''s');
SELECT throws_ok($$DELETE FROM vorta_pec.historico_parametro_ph WHERE tabela = 'vorta_pcp.parametro_balanca'$$,
                 '42501', NULL, 'a plant login removes no record of them');
RESET SESSION AUTHORIZATION;
SET SESSION AUTHORIZATION :"ti";
SELECT throws_like($$DELETE FROM vorta_pec.historico_parametro_ph WHERE tabela = 'vorta_pcp.parametro_balanca'$$,
                   '%', 'nor does the plant''s IT');
SELECT throws_like($$UPDATE vorta_pec.historico_parametro_ph SET valor_novo = 'EST-CAMARA {0.0.0.0/0}'
                      WHERE tabela = 'vorta_pcp.parametro_balanca'$$, '%', 'nor rewrites one');
SELECT is((SELECT count(*) FROM vorta_pec.historico_parametro_ph WHERE tabela = 'vorta_pcp.parametro_balanca'), 5::bigint,
          'the records stay');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
SELECT teste.remove_usuario(:'ti');
