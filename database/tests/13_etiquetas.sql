-- Label work of a station, done as a plain plant login through the server routines: the
-- stock lot of a box and its entry movement, reprocessing, undoing a failed print, slaughter-
-- lot counts, automatic production, internal labels, shelves (also from two stations at
-- once) and the production order item limit.
\ir lib/planta.sql

-- Fixture: a deboning line and order of company 1 with items, the other company's line,
-- order, slaughter lot and box, internal labels, one company per shelf case (11-17) and one
-- for stations storing at once (18).
INSERT INTO vorta_fis.empresa (codigo_empresa, razao_social)
SELECT g, 'Empresa das prateleiras ' || g FROM generate_series(11, 18) g;
INSERT INTO vorta_ven.produto (sequencial_produto, codigo_produto, descricao, codigo_unidade_medida) VALUES
    (20, 200, 'Bisteca suína (unidade)', 'U'), (30, 300, 'Picanha', 'KG');
INSERT INTO vorta_pcp.linha_producao (id_linha_producao, codigo_empresa, descricao, tipo_processo) VALUES
    (4, 1, 'Desossa', 'D'), (9, 2, 'Desossa Outra', 'D');
INSERT INTO vorta_pcp.tabela_pcp (id_tabela_pcp, codigo_empresa, id_linha_producao, origem, data_producao) VALUES
    (2, 1, 4, 'D', '2024-03-11'), (9, 2, 9, 'D', '2024-03-11');
INSERT INTO vorta_pcp.item_tabela_pcp (id_item_tabela_pcp, id_tabela_pcp, sequencial_produto, quantidade_programada,
       tolerancia, situacao) VALUES
    (21, 2, 10, 100, 10, 'A'), (22, 2, 20, 3, 0, 'A'), (23, 2, 10, 1, 0, 'P'), (24, 2, 30, 500, 0, 'A'),
    (25, 2, 10, 1000, 0, 'A'), (91, 9, 10, 100, 0, 'A');
INSERT INTO vorta_pcp.parametro_lote (id_parametro_lote, codigo_empresa, data_producao, numero_lote) VALUES
    (1, 1, '2024-03-11', 71), (9, 2, '2024-03-11', 99);
INSERT INTO vorta_pec.ordem_compra_gado (id_ordem_compra_gado, codigo_empresa, id_linha_producao) VALUES (9, 2, 9);
INSERT INTO vorta_pec.lote_abate (id_lote_abate, id_ordem_compra_gado, codigo_empresa, data_abate, sequencia)
VALUES (9, 9, 2, '2024-03-10', 1);
INSERT INTO vorta_pcp.etiqueta_interna (id_etiqueta_interna, codigo_empresa, codigo_barra) VALUES
    (1, 1, 'INT-0001'), (9, 2, 'INT-0009');
INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, codigo_empresa, sequencial_produto, peso, quantidade)
VALUES (nextval('vorta_pcp.sq_lote_entrada'), 'OUTRA-1', 2, 10, 10, 1);
INSERT INTO vorta_pcp.prateleira (codigo_empresa, corredor, numero, tipo, posicoes) VALUES (2, 1, 1, 'A', 5);
INSERT INTO vorta_pcp.prateleira (codigo_empresa, corredor, numero, tipo, posicoes) VALUES (1, 9, 9, 'A', 50);
SELECT id_lote_entrada AS lote_outra_empresa FROM vorta_pcp.lote_entrada WHERE numero_caixa = 'OUTRA-1' \gset

-- Production of the order items for the limit checks: live and cancelled lots.
INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, codigo_empresa, sequencial_produto, peso, quantidade,
       id_tabela_pcp, id_item_tabela_pcp, cancelado)
SELECT nextval('vorta_pcp.sq_lote_entrada'), 'OP-' || i || '-' || p, 1, s, p, 1, 2, i, c
  FROM (VALUES (21, 10, 60, 0), (21, 10, 40, 0), (21, 10, 500, 1), (22, 20, 50, 0), (22, 20, 50, 0), (22, 20, 1, 1),
               (23, 10, 100, 0)) v (i, s, p, c);

-- Shelf cases: each company holds one arrangement. teste.ocupa puts a box in a position.
CREATE FUNCTION teste.prateleira(p_empresa numeric, p_corredor numeric, p_numero numeric, p_tipo text,
                                 p_posicoes numeric, p_produto numeric DEFAULT NULL) RETURNS void LANGUAGE sql AS $$
    INSERT INTO vorta_pcp.prateleira (codigo_empresa, corredor, numero, tipo, posicoes, sequencial_produto)
    VALUES (p_empresa, p_corredor, p_numero, p_tipo, p_posicoes, p_produto);
$$;
CREATE FUNCTION teste.ocupa(p_empresa numeric, p_corredor numeric, p_numero numeric, p_posicao numeric) RETURNS void
LANGUAGE sql AS $$
    WITH l AS (
        INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, codigo_empresa, sequencial_produto, peso)
        VALUES (nextval('vorta_pcp.sq_lote_entrada'), format('OC-%s-%s-%s-%s', p_empresa, p_corredor, p_numero, p_posicao),
                p_empresa, 10, 10)
        RETURNING id_lote_entrada)
    INSERT INTO vorta_pcp.prateleira_lote (id_prateleira, posicao, id_lote_entrada)
    SELECT pr.id_prateleira, p_posicao, l.id_lote_entrada
      FROM vorta_pcp.prateleira pr, l
     WHERE pr.codigo_empresa = p_empresa AND pr.corredor = p_corredor AND pr.numero = p_numero;
$$;
CREATE FUNCTION teste.caixa(p_empresa numeric, p_caixa text, p_produto numeric, p_cancelado numeric DEFAULT 0) RETURNS void
LANGUAGE sql AS $$
    INSERT INTO vorta_pcp.lote_entrada (id_lote_entrada, numero_caixa, codigo_empresa, sequencial_produto, peso, cancelado)
    VALUES (nextval('vorta_pcp.sq_lote_entrada'), p_caixa, p_empresa, p_produto, 12, p_cancelado);
$$;
-- 11: gaps in used shelves
SELECT teste.prateleira(11, 1, 1, 'A', 3), teste.prateleira(11, 1, 2, 'A', 3);
SELECT teste.ocupa(11, 1, 1, 1), teste.ocupa(11, 1, 1, 3), teste.ocupa(11, 1, 2, 1);
-- 12: the first used shelf is full
SELECT teste.prateleira(12, 1, 1, 'A', 2), teste.prateleira(12, 1, 2, 'A', 3), teste.prateleira(12, 2, 1, 'A', 2);
SELECT teste.ocupa(12, 1, 1, 1), teste.ocupa(12, 1, 1, 2), teste.ocupa(12, 1, 2, 2);
-- 13: used shelves full, an empty one between them (created out of order)
SELECT teste.prateleira(13, 2, 2, 'A', 2), teste.prateleira(13, 2, 1, 'A', 2), teste.prateleira(13, 1, 3, 'A', 2),
       teste.prateleira(13, 1, 2, 'A', 2), teste.prateleira(13, 1, 1, 'A', 2);
SELECT teste.ocupa(13, 1, 1, 1), teste.ocupa(13, 1, 1, 2), teste.ocupa(13, 1, 3, 1), teste.ocupa(13, 1, 3, 2);
-- 14: nothing stored; a product shelf comes first in order but is of the other type
SELECT teste.prateleira(14, 1, 1, 'P', 2, 10), teste.prateleira(14, 2, 1, 'A', 2), teste.prateleira(14, 1, 10, 'A', 2),
       teste.prateleira(14, 1, 5, 'A', 2);
-- 15: everything taken
SELECT teste.prateleira(15, 1, 1, 'A', 1), teste.prateleira(15, 1, 2, 'A', 2);
SELECT teste.ocupa(15, 1, 1, 1), teste.ocupa(15, 1, 2, 1), teste.ocupa(15, 1, 2, 2);
-- 16: the last shelf is full, an empty one before it
SELECT teste.prateleira(16, 1, 1, 'A', 2), teste.prateleira(16, 1, 2, 'A', 2);
SELECT teste.ocupa(16, 1, 2, 1), teste.ocupa(16, 1, 2, 2);
-- 17: loose and product shelves mixed
SELECT teste.prateleira(17, 1, 1, 'A', 2), teste.prateleira(17, 1, 2, 'P', 2, 30), teste.prateleira(17, 1, 3, 'P', 2, 10);
SELECT teste.ocupa(17, 1, 3, 1);
SELECT teste.caixa(e, 'NOVA', 10) FROM generate_series(11, 17) e;
SELECT teste.caixa(17, 'AVULSA', 10), teste.caixa(17, 'UNID', 20), teste.caixa(11, 'CANCELADA', 10, 1);
-- 18: stations storing at once: 10 positions for 10 boxes, and one box too many
SELECT teste.prateleira(18, 1, 1, 'A', 4), teste.prateleira(18, 1, 2, 'A', 4), teste.prateleira(18, 1, 3, 'A', 2);
SELECT teste.caixa(18, 'K' || lpad(g::text, 2, '0'), 10) FROM generate_series(1, 11) g;

-- Station helpers, run as the plant login.
CREATE FUNCTION teste.dados(p_caixa text, p_extra jsonb DEFAULT '{}') RETURNS jsonb LANGUAGE sql IMMUTABLE AS $$
    SELECT jsonb_build_object('numero_caixa', p_caixa, 'sequencial_produto', 10, 'peso', 20.5, 'quantidade', 4,
                              'tipo_movimento', 7, 'especie_movimento', 'ETQ', 'data_producao', '2024-03-11 00:00:00',
                              'id_linha_producao', 4, 'id_tabela_pcp', 2, 'id_item_tabela_pcp', 25, 'producao', 1) || p_extra
$$;
CREATE FUNCTION teste.gera(p_dados jsonb) RETURNS numeric LANGUAGE plpgsql AS $$
DECLARE
    v numeric := nextval('vorta_pcp.sq_lote_entrada');
BEGIN
    PERFORM vorta_pcp.pkg_lote_entrada_gera_lote(v, p_dados);
    RETURN v;
END
$$;
-- Where a box ended up ("corridor.number:position"), or the error of the attempt.
CREATE FUNCTION teste.armazena(p_empresa numeric, p_caixa text, p_tipo text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    v numeric;
    r text;
BEGIN
    PERFORM vorta.pkg_vorta_set_empresa(p_empresa);
    v := vorta_pcp.pkg_prateleira_armazena(p_caixa, p_tipo);
    SELECT pr.corredor || '.' || pr.numero || ':' || pl.posicao
           || CASE WHEN pl.id_prateleira <> v THEN ' (returned another shelf)' ELSE '' END INTO r
      FROM vorta_pcp.prateleira_lote pl
      JOIN vorta_pcp.prateleira pr ON pr.id_prateleira = pl.id_prateleira
      JOIN vorta_pcp.lote_entrada l ON l.id_lote_entrada = pl.id_lote_entrada
     WHERE l.numero_caixa = p_caixa AND l.codigo_empresa = p_empresa AND l.cancelado = 0;
    RETURN coalesce(r, 'nothing stored');
EXCEPTION WHEN OTHERS THEN
    RETURN SQLERRM;
END
$$;
CREATE FUNCTION teste.onde(p_lote numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT pr.corredor || '.' || pr.numero || ':' || pl.posicao
      FROM vorta_pcp.prateleira_lote pl JOIN vorta_pcp.prateleira pr ON pr.id_prateleira = pl.id_prateleira
     WHERE pl.id_lote_entrada = p_lote
$$;
CREATE FUNCTION teste.movimentos(p_lote numeric) RETURNS text LANGUAGE sql STABLE AS $$
    SELECT string_agg(concat_ws(':', tipo, quantidade, peso, historico), ',' ORDER BY id_conta_corrente_lote)
      FROM vorta_pcp.conta_corrente_lote WHERE id_lote_entrada = p_lote
$$;
CREATE FUNCTION teste.excedente(p_item numeric, p_acrescimo numeric) RETURNS text LANGUAGE plpgsql AS $$
DECLARE
    r boolean := vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(p_item, p_acrescimo);
BEGIN
    RETURN r || ' ' || (SELECT situacao FROM vorta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = p_item);
END
$$;

SELECT upper('etq_' || current_database()) AS papel, teste.cria_usuario(upper('etq_' || current_database())) AS conn \gset
SELECT upper('etq2_' || current_database()) AS outro, teste.cria_usuario(upper('etq2_' || current_database())) AS conn_outro \gset
INSERT INTO vorta.usuario_empresa (usuario, codigo_empresa) SELECT :'papel', g FROM generate_series(11, 18) g;
GRANT USAGE ON SCHEMA teste TO :"papel", :"outro";

SELECT plan(113);
-- The test switches between logins; pgTAP's bookkeeping in this connection's temporary
-- schema must stay writable for them.
DO $$
DECLARE r record;
BEGIN
    FOR r IN SELECT c.oid::regclass AS nome, c.relkind FROM pg_class c WHERE c.relnamespace = pg_my_temp_schema() AND c.relkind IN ('r', 'S') LOOP
        EXECUTE format('GRANT ALL ON %s %s TO PUBLIC', CASE r.relkind WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, r.nome);
    END LOOP;
END
$$;

SET SESSION AUTHORIZATION :"papel";
SELECT is(session_user::text, :'papel', 'the station runs as a plain plant login');
SELECT is((SELECT string_agg(p.proname, ', ' ORDER BY p.proname) FROM pg_proc p
            WHERE p.pronamespace = 'vorta_pcp'::regnamespace
              AND p.proname IN ('pkg_lote_entrada_gera_lote', 'pkg_lote_entrada_producao_automatica',
                                'pkg_lote_entrada_vincula_etiqueta_interna', 'pkg_lote_entrada_soma_lote_abate',
                                'pkg_lote_entrada_cancela_etiqueta', 'pkg_prateleira_armazena',
                                'pkg_item_tabela_pcp_verifica_excedente')
              AND p.prosecdef AND 'search_path=pg_catalog' = ANY (p.proconfig)
              AND has_function_privilege(session_user, p.oid, 'EXECUTE')),
          'pkg_item_tabela_pcp_verifica_excedente, pkg_lote_entrada_cancela_etiqueta, pkg_lote_entrada_gera_lote, pkg_lote_entrada_producao_automatica, pkg_lote_entrada_soma_lote_abate, pkg_lote_entrada_vincula_etiqueta_interna, pkg_prateleira_armazena',
          'the label routines run with the owner''s rights and a fixed search path, and the plant login may call them');

-- Lot of a new label -------------------------------------------------------------------------
SELECT teste.gera('{"numero_caixa": "E0000001", "data_producao": "2024-03-11 13:45:00", "sequencial_produto": 10,
    "peso": 20.4567, "tipo_movimento": 7, "especie_movimento": "ETQ", "id_parametro_lote": 1,
    "data_validade": "2024-04-10 08:00:00", "quantidade": 4, "tipo_embalagem": 2, "tara_total": 1.25, "reimpressao": 0,
    "producao": 1, "reprocessamento": 0, "tara_embalagem": 0.25, "tara_caixa": 1, "id_tabela_pcp": 2, "id_idioma": 1,
    "id_item_tabela_pcp": 25, "data_impressa": "2024-03-11 13:45:00", "data_abate": "2024-03-10 07:30:00",
    "id_lote_anterior": null, "data_congelamento": "2024-03-12 00:00:00", "sexo": "M", "codigo_sif": "1234",
    "id_local_producao": 3, "id_linha_producao": 4, "id_ordem_venda": 55, "id_pallet": 66, "nome_terminal": "DESOSSA-1",
    "peso_padrao_real": 0, "id_processo": 0, "agruparprocesso": "S", "utiliza_processo_producao": 1, "qtde_vara": 2,
    "id_recipiente_industrial": 0, "tara_total_vara": 0.5, "peso_recipiente": 0.75, "id_recepcao_origem": 0,
    "id_rastreio_origem": null, "id_gancheira": 8, "cracha": "0001A", "id_carcaca_pesagem": 1, "codigo_empresa": 2,
    "expedido": 1, "cancelado": 1, "segunda_via": 1, "usuario_criacao": "OUTRO", "usuario_cancelamento": "OUTRO",
    "data_criacao": "2000-01-01 00:00:00"}'::jsonb) AS lote1 \gset
CREATE TEMP TABLE esperado (coluna text, valor text);
INSERT INTO esperado VALUES
 ('numero_caixa', 'E0000001'), ('codigo_empresa', '1'), ('data_producao', '2024-03-11T00:00:00'),
 ('sequencial_produto', '10'), ('peso', '20.457'), ('tipo_movimento', '7'), ('especie_movimento', 'ETQ'),
 ('id_parametro_lote', '1'), ('data_validade', '2024-04-10T00:00:00'), ('quantidade', '4'), ('tipo_embalagem', '2'),
 ('tara_total', '1.250'), ('reimpressao', '0'), ('producao', '1'), ('reprocessamento', '0'), ('tara_embalagem', '0.250'),
 ('tara_caixa', '1.000'), ('id_tabela_pcp', '2'), ('id_idioma', '1'), ('id_item_tabela_pcp', '25'),
 ('data_impressa', '2024-03-11T00:00:00'), ('data_abate', '2024-03-10T07:30:00'), ('id_lote_anterior', NULL),
 ('data_congelamento', '2024-03-12T00:00:00'), ('sexo', 'M'), ('codigo_sif', '1234'), ('id_local_producao', '3'),
 ('id_linha_producao', '4'), ('id_ordem_venda', '55'), ('id_pallet', '66'), ('nome_terminal', 'DESOSSA-1'),
 ('peso_padrao_real', NULL), ('id_processo', NULL), ('agruparprocesso', 'S'), ('utiliza_processo_producao', '1'),
 ('qtde_vara', '2'), ('id_recipiente_industrial', NULL), ('tara_total_vara', '0.500'), ('peso_recipiente', '0.750'),
 ('id_recepcao_origem', NULL), ('id_rastreio_origem', NULL), ('id_gancheira', '8'), ('cracha', '0001A'),
 ('id_carcaca_pesagem', '1'), ('expedido', '0'), ('cancelado', '0'), ('segunda_via', '0'),
 ('usuario_criacao', :'papel'), ('usuario_cancelamento', NULL), ('data_cancelamento', NULL);
SELECT is((SELECT string_agg(format('%s = %s (expected %s)', e.coluna, to_jsonb(le) ->> e.coluna, e.valor), '; ')
             FROM esperado e, vorta_pcp.lote_entrada le
            WHERE le.id_lote_entrada = :lote1 AND (to_jsonb(le) ->> e.coluna) IS DISTINCT FROM e.valor),
          NULL, 'the lot stores the label''s columns as given (rounded, dates of the day, zero keys empty), the company of its line, and nothing the label may not set');
SELECT ok((SELECT data_criacao >= localtimestamp(0) - interval '1 minute' FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :lote1),
          'its creation time is the server''s');
SELECT is(teste.movimentos(:lote1), 'E:4:20.457:Etiqueta E0000001', 'its entry movement is written');
SELECT is((SELECT tipo_movimento || ' ' || especie_movimento || ' ' || usuario FROM vorta_pcp.conta_corrente_lote
            WHERE id_lote_entrada = :lote1), '7 ETQ ' || :'papel', 'with the label''s movement type and the user');

SELECT teste.gera(teste.dados('E0000002', '{"id_linha_producao": 0, "id_tabela_pcp": 0, "id_item_tabela_pcp": null}')) AS lote2 \gset
SELECT is((SELECT concat_ws(' ', codigo_empresa, coalesce(id_linha_producao::text, '-'), coalesce(id_tabela_pcp::text, '-'))
             FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :lote2), '1 - -',
          'without a line or company, the lot is of the session''s company; zero keys are stored empty');

CREATE TEMP TABLE recusa (ordem serial, descricao text, comando text, erro text);
INSERT INTO recusa (descricao, comando, erro) VALUES
 ('a lot without key', $$SELECT vorta_pcp.pkg_lote_entrada_gera_lote(NULL, teste.dados('X0000001'))$$, 'VORTA-20400: Informe o número do lote a gerar.'),
 ('a key the sequence has not handed out', $$SELECT vorta_pcp.pkg_lote_entrada_gera_lote(nextval('vorta_pcp.sq_lote_entrada') + 5, teste.dados('X0000001'))$$, 'VORTA-20400: %'),
 ('a lot without data', $$SELECT teste.gera(NULL)$$, 'VORTA-20401: %'),
 ('a product that does not exist', $$SELECT teste.gera(teste.dados('X0000001', '{"sequencial_produto": 999}'))$$, 'VORTA-20402: Produto 999 não cadastrado.'),
 ('a lot without product', $$SELECT teste.gera(teste.dados('X0000001', '{"sequencial_produto": null}'))$$, 'VORTA-20402: %'),
 ('another company''s line', $$SELECT teste.gera(teste.dados('X0000001', '{"id_linha_producao": 9, "id_tabela_pcp": null, "id_item_tabela_pcp": null, "codigo_empresa": 1}'))$$, 'VORTA-20404: A etiqueta é da empresa 2, não da empresa da sessão (1).'),
 ('another company without a line', $$SELECT teste.gera(teste.dados('X0000001', '{"id_linha_producao": null, "id_tabela_pcp": null, "id_item_tabela_pcp": null, "codigo_empresa": 2}'))$$, 'VORTA-20404: %'),
 ('a line that does not exist', $$SELECT teste.gera(teste.dados('X0000001', '{"id_linha_producao": 77}'))$$, 'VORTA-20403: %'),
 ('another company''s production order', $$SELECT teste.gera(teste.dados('X0000001', '{"id_tabela_pcp": 9, "id_item_tabela_pcp": null}'))$$, 'VORTA-20405: %'),
 ('another company''s order item', $$SELECT teste.gera(teste.dados('X0000001', '{"id_tabela_pcp": null, "id_item_tabela_pcp": 91}'))$$, 'VORTA-20406: %'),
 ('an item of another order', $$SELECT teste.gera(teste.dados('X0000001', '{"id_tabela_pcp": 1, "id_item_tabela_pcp": 25}'))$$, 'VORTA-20406: %'),
 ('another company''s lot number', $$SELECT teste.gera(teste.dados('X0000001', '{"id_parametro_lote": 9}'))$$, 'VORTA-20407: %'),
 ('a key already used', format($$SELECT vorta_pcp.pkg_lote_entrada_gera_lote(%s, teste.dados('X0000001'))$$, :lote1), '%pk_lote_entrada%');
SELECT throws_like(comando, erro, 'refused: ' || descricao) FROM recusa ORDER BY ordem;
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE numero_caixa LIKE 'X%'), 0, 'no refused label left a lot');

-- Reprocessing and undoing it ---------------------------------------------------------------
SELECT teste.gera(teste.dados('R0000001', '{"peso": 30, "quantidade": 2}')) AS velho \gset
SELECT teste.gera(teste.dados('R0000002', jsonb_build_object('reprocessamento', 1, 'id_lote_anterior', :velho))) AS novo \gset
SELECT is((SELECT concat_ws(' ', reprocessamento, cancelado, usuario_cancelamento, data_cancelamento IS NOT NULL)
             FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :velho), '1 1 ' || :'papel' || ' t',
          'a reprocessed box closes the lot it replaces');
SELECT is(teste.movimentos(:velho), 'E:2:30.000:Etiqueta R0000001,S:2:30.000:Reprocessamento',
          'with an exit movement of its quantity and weight');
SELECT is((SELECT id_lote_anterior || ' ' || reprocessamento FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :novo),
          :velho || ' 1', 'the new lot points at the one it replaces');
SELECT throws_like(format($$SELECT teste.gera(teste.dados('R0000003', '{"reprocessamento": 1, "id_lote_anterior": %s}'))$$, :velho),
       'VORTA-20413: %', 'a lot already cancelled cannot be reprocessed again');
SELECT teste.gera(teste.dados('R0000004')) AS expedido \gset
RESET SESSION AUTHORIZATION;
UPDATE vorta_pcp.lote_entrada SET expedido = 1 WHERE id_lote_entrada = :expedido;
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like(format($$SELECT teste.gera(teste.dados('R0000005', '{"reprocessamento": 1, "id_lote_anterior": %s}'))$$, :expedido),
       'VORTA-20409: %', 'a shipped lot cannot be reprocessed');
SELECT throws_like(format($$SELECT teste.gera(teste.dados('R0000006', '{"reprocessamento": 1, "id_lote_anterior": %s}'))$$, :lote_outra_empresa),
       'VORTA-20408: %', 'another company''s lot cannot be reprocessed');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE numero_caixa IN ('R0000003', 'R0000005', 'R0000006')), 0,
          'a refused reprocessing creates no lot');

-- The new box's print fails: the box is on a shelf, reopening the old lot goes with it.
SELECT vorta_pcp.pkg_prateleira_armazena('R0000002', 'A') IS NOT NULL AS x \gset
SELECT lives_ok(format($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(%s, '03-Erro de impressão', true, true, true)$$, :novo),
       'the failed label is undone');
SELECT is((SELECT concat_ws(' ', reprocessamento, cancelado, usuario_cancelamento, data_cancelamento)
             FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :velho), '0 0', 'the replaced lot is open again');
SELECT is(teste.movimentos(:velho), 'E:2:30.000:Etiqueta R0000001', 'and its reprocessing exit movement is gone');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :novo), 0, 'the new lot is deleted');
SELECT is((SELECT concat_ws(' | ', numero_caixa, peso, motivo, usuario) FROM vorta_pcp.lote_entrada_nao_impresso
            WHERE id_lote_entrada = :novo), 'R0000002 | 20.500 | 03-Erro de impressão | ' || :'papel',
          'and recorded as not printed, with the reason');
SELECT is((SELECT count(*)::int FROM vorta_pcp.prateleira_lote WHERE id_lote_entrada = :novo), 0, 'its shelf position is free');
SELECT is(vorta_pcp.pkg_lote_entrada_get_v_cancelando_impressao(), 0::numeric, 'the not-printed flag is 0 again');
SELECT is(vorta_pcp.pkg_lote_entrada_get_v_motivo_nao_impressao(), NULL, 'and the reason cleared');
SELECT lives_ok(format($$SELECT teste.gera(teste.dados('R0000007', '{"reprocessamento": 1, "id_lote_anterior": %s}'))$$, :velho),
       'the reopened lot can be reprocessed again');

-- Undoing a label ---------------------------------------------------------------------------
-- Only what is asked for: the shelf alone, then the lot alone.
SELECT teste.gera(teste.dados('C0000001')) AS c1 \gset
SELECT vorta_pcp.pkg_prateleira_armazena('C0000001', 'A') IS NOT NULL AS x \gset
SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(:c1, '01-Prateleira', true, false, false);
SELECT is((SELECT count(*)::int FROM vorta_pcp.prateleira_lote WHERE id_lote_entrada = :c1) || ' '
          || (SELECT count(*) FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :c1), '0 1',
          'freeing the shelf leaves the lot');
SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(:c1, '05-Erro ao gerar', false, true, false);
SELECT is((SELECT motivo FROM vorta_pcp.lote_entrada_nao_impresso WHERE id_lote_entrada = :c1)
          || ' ' || (SELECT count(*) FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :c1), '05-Erro ao gerar 0',
          'deleting the lot alone records it as not printed');
SELECT lives_ok($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(NULL, 'x', true, true, true)$$, 'a label without lot: nothing to undo');
SELECT lives_ok(format($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(%s, 'x', true, true, true)$$, :c1),
       'a lot already gone: nothing to undo');

-- A delete that fails (the box was shipped meanwhile) undoes nothing at all.
SELECT teste.gera(teste.dados('C0000002')) AS c2 \gset
SELECT vorta_pcp.pkg_prateleira_armazena('C0000002', 'A') IS NOT NULL AS x \gset
RESET SESSION AUTHORIZATION;
UPDATE vorta_pcp.lote_entrada SET expedido = 1 WHERE id_lote_entrada = :c2;
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like(format($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(%s, '04-Falha na impressão', true, true, false)$$, :c2),
       'VORTA-20320: %', 'a shipped lot cannot be undone');
SELECT is(concat_ws(' ', (SELECT count(*) FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = :c2),
                         (SELECT count(*) FROM vorta_pcp.prateleira_lote WHERE id_lote_entrada = :c2),
                         (SELECT count(*) FROM vorta_pcp.lote_entrada_nao_impresso WHERE id_lote_entrada = :c2)),
          '1 1 0', 'the lot, its shelf position and the not-printed record are as before');
SELECT is(vorta_pcp.pkg_lote_entrada_get_v_cancelando_impressao(), 0::numeric, 'the not-printed flag is 0 after the failure');

-- Somebody else's boxes.
SET SESSION AUTHORIZATION :"outro";
SELECT teste.gera(teste.dados('O0000001')) AS lote_do_outro \gset
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like(format($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(%s, 'x', true, true, false)$$, :lote_do_outro),
       'VORTA-20412: %', 'another user''s label cannot be undone');
SELECT throws_like(format($$SELECT vorta_pcp.pkg_lote_entrada_cancela_etiqueta(%s, 'x', true, true, false)$$, :lote_outra_empresa),
       'VORTA-20411: %', 'another company''s label cannot be undone');
SELECT is((SELECT count(*)::int FROM vorta_pcp.lote_entrada WHERE id_lote_entrada IN (:lote_do_outro, :lote_outra_empresa)), 2,
          'both lots are still there');

-- Direct writes are closed to the plant login -------------------------------------------------
CREATE TEMP TABLE proibido (ordem serial, descricao text, comando text);
INSERT INTO proibido (descricao, comando) VALUES
 ('insert a lot', $$INSERT INTO vorta_pcp.lote_entrada (numero_caixa, codigo_empresa, sequencial_produto) VALUES ('Z', 1, 10)$$),
 ('cancel a lot', 'UPDATE vorta_pcp.lote_entrada SET cancelado = 1'),
 ('delete a lot', format('DELETE FROM vorta_pcp.lote_entrada WHERE id_lote_entrada = %s', :lote1)),
 ('put a box on a shelf', format('INSERT INTO vorta_pcp.prateleira_lote (id_prateleira, posicao, id_lote_entrada) SELECT min(id_prateleira), 40, %s FROM vorta_pcp.prateleira', :lote1)),
 ('move a box on its shelf', 'UPDATE vorta_pcp.prateleira_lote SET posicao = posicao + 10'),
 ('take boxes off the shelves', 'DELETE FROM vorta_pcp.prateleira_lote'),
 ('write a stock movement', format($$INSERT INTO vorta_pcp.conta_corrente_lote (id_lote_entrada, tipo, peso) VALUES (%s, 'S', 1)$$, :lote1)),
 ('change a stock movement', 'UPDATE vorta_pcp.conta_corrente_lote SET peso = 0'),
 ('delete stock movements', 'DELETE FROM vorta_pcp.conta_corrente_lote'),
 ('add a shelf', $$INSERT INTO vorta_pcp.prateleira (codigo_empresa, corredor, numero, tipo, posicoes) VALUES (1, 7, 7, 'A', 9)$$),
 ('reopen a concluded order item', $$UPDATE vorta_pcp.item_tabela_pcp SET situacao = 'A'$$),
 ('link an internal label by hand', format('UPDATE vorta_pcp.etiqueta_interna SET id_lote_entrada = %s', :lote1)),
 ('forget lots not printed', 'DELETE FROM vorta_pcp.lote_entrada_nao_impresso'),
 ('slaughter-lot counts by hand', 'UPDATE vorta_pcp.lote_entrada_lote_abate SET quantidade_peca = 0'),
 ('the lot check helper', format('SELECT vorta_pcp.lote_proprio(%s)', :lote1)),
 ('the session company helper', 'SELECT vorta_pcp.empresa_sessao()');
SELECT throws_ok(comando, '42501', NULL, descricao || ': refused') FROM proibido ORDER BY ordem;

-- Slaughter-lot counts, automatic production, internal labels ---------------------------------
SELECT teste.gera(teste.dados('L0000001')) AS caixa \gset
SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(:caixa, 1, 3), vorta_pcp.pkg_lote_entrada_soma_lote_abate(:caixa, 2, 5);
SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(:caixa, 1, 4);
SELECT is((SELECT string_agg(id_lote_abate || ':' || quantidade_peca, ',' ORDER BY id_lote_abate)
             FROM vorta_pcp.lote_entrada_lote_abate WHERE id_lote_entrada = :caixa), '1:7,2:5',
          'pieces of one slaughter lot add up in one row per slaughter lot');
SELECT throws_like(format('SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(%s, 9, 1)', :caixa), 'VORTA-20417: %',
       'another company''s slaughter lot is refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(%s, 1, -2)', :caixa), 'VORTA-20416: %',
       'a negative count is refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_lote_entrada_soma_lote_abate(%s, 1, 1)', :lote_do_outro), 'VORTA-20412: %',
       'another user''s box gets no counts');

SELECT vorta_pcp.pkg_lote_entrada_producao_automatica(:caixa, 77, 12, 'PRE-77;PRE-78') AS producao \gset
SELECT is((SELECT concat_ws(' ', id_lote_entrada, id_pre_etiqueta, quantidade_pecas, leitura, usuario)
             FROM vorta_pcp.producao_automatica WHERE id_producao_automatica = :producao),
          :caixa || ' 77 12 PRE-77;PRE-78 ' || :'papel', 'the automatic production entry is recorded under the returned key');
SELECT throws_like(format($$SELECT vorta_pcp.pkg_lote_entrada_producao_automatica(%s, 1, 1, 'x')$$, :lote_do_outro),
       'VORTA-20412: %', 'not on another user''s box');

SELECT lives_ok(format('SELECT vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(%s, 1)', :caixa), 'an internal label is linked to the box');
SELECT is((SELECT id_lote_entrada FROM vorta_pcp.etiqueta_interna WHERE id_etiqueta_interna = 1), :caixa::numeric, 'and points at it');
SELECT lives_ok(format('SELECT vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(%s, 1)', :caixa), 'linking it again is harmless');
SELECT throws_like(format('SELECT vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(%s, 1)', :lote1), 'VORTA-20415: %',
       'a label linked to another box is refused');
SELECT throws_like(format('SELECT vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(%s, 9)', :caixa), 'VORTA-20414: %',
       'another company''s internal label is refused');

-- Shelves: which position a box gets ------------------------------------------------------------
CREATE TEMP TABLE caso_prateleira (ordem serial, empresa numeric, caixa text, tipo text, esperado text, descricao text);
INSERT INTO caso_prateleira (empresa, caixa, tipo, esperado, descricao) VALUES
 (11, 'NOVA', 'A', '1.1:2', 'the lowest gap of the first shelf that holds boxes'),
 (12, 'NOVA', 'A', '1.2:1', 'a full shelf is passed for the next one that holds boxes'),
 (13, 'NOVA', 'A', '2.1:1', 'no gap: the first shelf after the highest occupied one, not the empty one before it'),
 (14, 'NOVA', 'a', '1.5:1', 'nothing stored: position 1 of the first loose shelf by corridor and number'),
 (15, 'NOVA', 'A', 'VORTA-20422: Não há posição livre nas prateleiras avulsas para a caixa NOVA.', 'every position taken'),
 (16, 'NOVA', 'A', '1.1:1', 'nothing after the highest occupied shelf: an empty one before it'),
 (17, 'NOVA', 'P', '1.3:2', 'type P: only the shelves of the box''s product'),
 (17, 'AVULSA', 'A', '1.1:1', 'type A: only the loose shelves'),
 (17, 'UNID', 'P', 'VORTA-20422: Não há posição livre nas prateleiras do produto para a caixa UNID.', 'type P without a shelf of the product'),
 (11, 'NOVA', 'X', 'VORTA-20420: Tipo de prateleira X inválido: use P (prateleira do produto) ou A (prateleira avulsa).', 'an unknown shelf type'),
 (12, 'NAOEXISTE', 'A', 'VORTA-20421: Caixa NAOEXISTE não encontrada na empresa 12 (ou cancelada).', 'an unknown box'),
 (11, 'CANCELADA', 'A', 'VORTA-20421: Caixa CANCELADA não encontrada na empresa 11 (ou cancelada).', 'a cancelled box');
SELECT is(teste.armazena(empresa, caixa, tipo), esperado, descricao) FROM caso_prateleira ORDER BY ordem;
SELECT is(teste.armazena(11, 'NOVA', 'A'), '1.1:2', 'a box already on a shelf stays where it is');
SELECT is((SELECT count(*)::int FROM vorta_pcp.prateleira_lote pl JOIN vorta_pcp.lote_entrada l USING (id_lote_entrada)
            WHERE l.numero_caixa = 'NOVA' AND l.codigo_empresa = 11), 1, 'in one position only');

-- Another company's shelves are out of reach, also with the company set by hand.
SELECT lives_ok('SELECT vorta.pkg_vorta_set_empresa(1)', 'back to company 1');
SELECT throws_like($$SELECT vorta_pcp.pkg_prateleira_armazena('OUTRA-1', 'A')$$, 'VORTA-20421: %',
       'another company''s box is not found');
SELECT set_config('vorta.empresa', '2', false) IS NOT NULL AS x \gset
SELECT throws_like($$SELECT vorta_pcp.pkg_prateleira_armazena('OUTRA-1', 'A')$$, 'VORTA-20421: Caixa OUTRA-1 não encontrada na empresa 1 %',
       'a company set by hand is ignored');
SELECT is((SELECT count(*)::int FROM vorta_pcp.prateleira_lote pl JOIN vorta_pcp.prateleira p USING (id_prateleira)
            WHERE p.codigo_empresa = 2), 0, 'the other company''s shelf stays empty');

-- The order item limit ----------------------------------------------------------------------------
CREATE TEMP TABLE caso_excedente (ordem serial, item numeric, acrescimo numeric, esperado text, descricao text);
INSERT INTO caso_excedente (item, acrescimo, esperado, descricao) VALUES
 (21, 5, 'false A', 'kg: 100 kg made + 5 is above the plan (100) but within its 10% tolerance'),
 (21, 10, 'false A', 'kg: exactly at plan plus tolerance is not over'),
 (21, 10.001, 'true C', 'kg: past plan plus tolerance (cancelled lots not counted): over, the item is concluded'),
 (21, 1, 'false C', 'a concluded item is not over any more'),
 (22, 1, 'false A', 'units: 2 boxes + 1 = 3 planned (their weight, 100 kg, does not count)'),
 (22, 2, 'true C', 'units: 2 boxes + 2 is over 3'),
 (23, 1000, 'false P', 'a paused item is never over');
SELECT is(teste.excedente(item, acrescimo), esperado, descricao) FROM caso_excedente ORDER BY ordem;
SELECT throws_like('SELECT vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(91, 1)', 'VORTA-20425: %',
       'another company''s order item is refused');

-- Two stations at once ---------------------------------------------------------------------------
RESET SESSION AUTHORIZATION;
SELECT dblink_connect('e1', :'conn') \gset
SELECT dblink_connect('e2', :'conn') \gset

-- Storing: station 1 stores a box and has not committed; station 2 waits, then takes the next position.
SELECT count(*) FROM dblink('e1', 'SELECT 1 FROM vorta.pkg_vorta_set_empresa(18)') AS t (x int) \gset
SELECT count(*) FROM dblink('e2', 'SELECT 1 FROM vorta.pkg_vorta_set_empresa(18)') AS t (x int) \gset
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT * FROM dblink('e1', $$SELECT vorta_pcp.pkg_prateleira_armazena('K01', 'A')$$) AS t (p numeric) \gset
SELECT dblink_send_query('e2', $$SELECT vorta_pcp.pkg_prateleira_armazena('K02', 'A')$$) \gset
SELECT pg_sleep(0.3);
SELECT is(dblink_is_busy('e2'), 1, 'station 2 waits while station 1 stores');
SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT is((SELECT count(*)::int FROM dblink_get_result('e2', false) AS t (p numeric)), 1, 'then stores its box');
SELECT count(*) FROM dblink_get_result('e2') AS t (p numeric) \gset
SELECT is((SELECT string_agg(l.numero_caixa || '@' || teste.onde(l.id_lote_entrada), ',' ORDER BY l.numero_caixa)
             FROM vorta_pcp.lote_entrada l WHERE l.codigo_empresa = 18 AND l.numero_caixa IN ('K01', 'K02')),
          'K01@1.1:1,K02@1.1:2', 'in the next position, not station 1''s');

-- Eight stations store eight boxes at the same moment.
SELECT count(dblink_connect('s' || g, :'conn')) FROM generate_series(1, 8) g \gset
SELECT count(*) FROM generate_series(1, 8) g, dblink('s' || g, 'SELECT 1 FROM vorta.pkg_vorta_set_empresa(18)') AS t (x int) \gset
SELECT count(dblink_send_query('s' || g, format($$SELECT vorta_pcp.pkg_prateleira_armazena('K%s', 'A')$$, lpad((g + 2)::text, 2, '0'))))
  FROM generate_series(1, 8) g \gset
CREATE TEMP TABLE armazenou (conn text, linhas int, erro text);
DO $$
DECLARE n int;
BEGIN
    FOR g IN 1 .. 8 LOOP
        SELECT count(*) INTO n FROM dblink_get_result('s' || g, false) AS t (p numeric);
        INSERT INTO armazenou VALUES ('s' || g, n, CASE WHEN n <> 1 THEN dblink_error_message('s' || g) END);
        PERFORM count(*) FROM dblink_get_result('s' || g, false) AS t (p numeric);
    END LOOP;
END
$$;
SELECT is((SELECT string_agg(erro, '; ') FROM armazenou WHERE linhas <> 1), NULL, 'every one of eight stations storing at once succeeds');
SELECT is((SELECT string_agg(teste.onde(l.id_lote_entrada), ',' ORDER BY teste.onde(l.id_lote_entrada))
             FROM vorta_pcp.lote_entrada l WHERE l.codigo_empresa = 18 AND l.numero_caixa <> 'K11'),
          '1.1:1,1.1:2,1.1:3,1.1:4,1.2:1,1.2:2,1.2:3,1.2:4,1.3:1,1.3:2', 'ten boxes, ten different positions, the shelves filled in order');
SELECT is(teste.armazena(18, 'K11', 'A'), 'VORTA-20422: Não há posição livre nas prateleiras avulsas para a caixa K11.',
          'the eleventh box finds no position');
SELECT count(dblink_disconnect('s' || g)) FROM generate_series(1, 8) g \gset

-- Counting: both stations add pieces of one slaughter lot to one box at once; both count.
SELECT count(*) FROM dblink('e1', 'SELECT 1 FROM vorta.pkg_vorta_set_empresa(1)') AS t (x int) \gset
SELECT count(*) FROM dblink('e2', 'SELECT 1 FROM vorta.pkg_vorta_set_empresa(1)') AS t (x int) \gset
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT count(*) FROM dblink('e1', format('SELECT 1 FROM vorta_pcp.pkg_lote_entrada_soma_lote_abate(%s, 3, 2)', :caixa)) AS t (x int) \gset
SELECT dblink_send_query('e2', format('SELECT 1 FROM vorta_pcp.pkg_lote_entrada_soma_lote_abate(%s, 3, 6)', :caixa)) \gset
SELECT pg_sleep(0.3);
SELECT is(dblink_is_busy('e2'), 1, 'the second station waits for the first one''s row');
SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT is((SELECT count(*)::int FROM dblink_get_result('e2', false) AS t (x int)), 1, 'the second station''s count goes through');
SELECT count(*) FROM dblink_get_result('e2') AS t (x int) \gset
SELECT is((SELECT string_agg(quantidade_peca::text, ',') FROM vorta_pcp.lote_entrada_lote_abate
            WHERE id_lote_entrada = :caixa AND id_lote_abate = 3), '8', 'one row holding both counts');

-- The item limit: station 1 checks and makes a 400 kg box of a 500 kg item; station 2 checks
-- the same while station 1 has not committed, and sees that box once it may go on.
SELECT dblink_exec('e1', 'BEGIN') \gset
SELECT is((SELECT r FROM dblink('e1', 'SELECT vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(24, 400)') AS t (r boolean)), false,
          'station 1: 400 kg fit in the 500 kg item');
SELECT count(*) FROM dblink('e1', format('SELECT teste.gera(%L::jsonb)',
       teste.dados('P0000001', '{"sequencial_produto": 30, "peso": 400, "id_item_tabela_pcp": 24}'))) AS t (l numeric) \gset
SELECT dblink_send_query('e2', 'SELECT vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(24, 400)') \gset
SELECT pg_sleep(0.3);
SELECT is(dblink_is_busy('e2'), 1, 'station 2 waits for the item');
SELECT dblink_exec('e1', 'COMMIT') \gset
SELECT is((SELECT r FROM dblink_get_result('e2') AS t (r boolean)), true, 'and then finds 400 kg more over the limit');
SELECT count(*) FROM dblink_get_result('e2') AS t (r boolean) \gset
SELECT is((SELECT situacao FROM vorta_pcp.item_tabela_pcp WHERE id_item_tabela_pcp = 24), 'C', 'the item is concluded');

SELECT dblink_disconnect('e1') \gset
SELECT dblink_disconnect('e2') \gset
SELECT * FROM finish();
DO $$ BEGIN
    PERFORM teste.remove_usuario(upper('etq_' || current_database()));
    PERFORM teste.remove_usuario(upper('etq2_' || current_database()));
END $$;
