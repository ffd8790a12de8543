-- Checks the plant users' privileges: on the module's objects exactly what this version grants
-- (no more, nothing to PUBLIC); on the host's, the writes the screens make and no write on what
-- only the server routines change; and no host routine that runs with its owner's rights open
-- to every login (the host's to close: the module does not change the host's rights).
BEGIN;
CREATE TEMPORARY TABLE esperado (tipo text, nome text, hash text, atributos text DEFAULT '', substituida_por text)
    ON COMMIT DROP;
INSERT INTO esperado (tipo, nome, atributos) VALUES
    ('G', 'vorta_compat.decode(anycompatible,anycompatiblearray)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(numeric,integer,text)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(numeric,integer,text,integer,text)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(numeric,integer,text,integer,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(numeric,integer,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(text,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.decode(text,text,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.to_char(double precision,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.to_char(numeric,text,text)', 'EXECUTE'),
    ('G', 'vorta_compat.to_char(timestamp without time zone,text,text)', 'EXECUTE'),
    ('G', 'vorta_pcp.empresa_sessao()', ''),
    ('G', 'vorta_pcp.estorna_pesagem(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.estorna_pesagem_meia(numeric,numeric,boolean)', ''),
    ('G', 'vorta_pcp.item_baixa_confere()', ''),
    ('G', 'vorta_pcp.item_pesagem_direta()', ''),
    ('G', 'vorta_pcp.lote_proprio(numeric,boolean)', ''),
    ('G', 'vorta_pcp.ordem_tendal_ativa(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.permite_baixa_manual()', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_item_tabela_pcp_verifica_excedente(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_lote_entrada_cancela_etiqueta(numeric,text,boolean,boolean,boolean)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_lote_entrada_producao_automatica(numeric,numeric,numeric,text)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_lote_entrada_soma_lote_abate(numeric,numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_lote_entrada_vincula_etiqueta_interna(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_prateleira_armazena(text,text)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pcp.trava_meia(numeric,numeric)', ''),
    ('G', 'vorta_pec.anomalia_reclassifica()', ''),
    ('G', 'vorta_pec.calibracao_ph_imutavel()', ''),
    ('G', 'vorta_pec.calibracao_ph_meias(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.calibracao_ph_situacao(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.calibracao_ph_situacao_estacao(character varying,numeric)', ''),
    ('G', 'vorta_pec.camara_das_meias(numeric,timestamp without time zone)', 'EXECUTE'),
    ('G', 'vorta_pec.classificacao_meia(numeric,numeric,numeric,numeric,numeric,numeric)', ''),
    ('G', 'vorta_pec.gera_itens_sessao_ph(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.gera_sessoes_ph(numeric,timestamp without time zone)', 'EXECUTE'),
    ('G', 'vorta_pec.historico_alteracao_imutavel()', ''),
    ('G', 'vorta_pec.historico_anomalia_registra()', ''),
    ('G', 'vorta_pec.historico_estacao()', ''),
    ('G', 'vorta_pec.historico_item()', ''),
    ('G', 'vorta_pec.historico_pesos(numeric,numeric,numeric,numeric)', ''),
    ('G', 'vorta_pec.historico_usuario()', ''),
    ('G', 'vorta_pec.item_calibracao_ph()', ''),
    ('G', 'vorta_pec.item_classifica()', ''),
    ('G', 'vorta_pec.item_tem_registro(numeric)', ''),
    ('G', 'vorta_pec.pkg_historico_abertura_camara_desclass_ph_tempo_maturacao(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp without time zone)', 'EXECUTE'),
    ('G', 'vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric)', 'EXECUTE'),
    ('G', 'vorta_pec.reclassifica_itens(numeric,numeric,numeric)', ''),
    ('G', 'vorta_pec.sessao_ph_fixa()', ''),
    ('G', 'vorta_pec.historico_alteracao_carcaca', 'SELECT'),
    ('G', 'vorta_pec.calibracao_ph', 'SELECT'),
    ('G', 'vorta_pec.sq_historico_alteracao_carcaca', ''),
    ('G', 'vorta_pec.sq_calibracao_ph', ''),
    ('G', 'vorta_compat', 'USAGE');
\ir ../lib/confere.sql
DO $$
DECLARE
    falhas text;
BEGIN
    -- On the host's tables, the column rights the screens need or must not have.
    SELECT string_agg(e.objeto || ' ' || e.direito || CASE WHEN e.esperado THEN ' missing' ELSE ' granted' END, ', ')
      INTO falhas
      FROM (VALUES
        ('vorta_pec.historico_abertura_camara.liberada', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.valor_ph', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.justificativa', 'UPDATE', true),
        ('vorta_pec.historico_abertura_camara_item.peso_liquido', 'UPDATE', false),
        ('vorta_pec.historico_abertura_camara_item.resultado_classificacao', 'UPDATE', false),
        ('vorta_pec.historico_abertura_camara_item.id_calibracao_ph', 'UPDATE', false),
        ('vorta_pcp.quarteio.peso_liquido', 'UPDATE', false),
        ('vorta_pec.registro_abate.segunda_via', 'UPDATE', true),
        ('vorta_pec.registro_abate.resultado_classificacao', 'UPDATE', false),
        ('vorta_pec.historico_anomalia.banda', 'INSERT', true),
        ('vorta_pec.calibracao_ph.aprovada', 'INSERT', false),
        ('vorta_pec.historico_alteracao_carcaca.valor_novo', 'UPDATE', false),
        ('vorta_pec.historico_alteracao_carcaca.valor_novo', 'SELECT', true)
      ) AS e(objeto, direito, esperado)
     WHERE has_column_privilege('VORTA_USER', regexp_replace(e.objeto, '\.[^.]+$', ''),
                                regexp_replace(e.objeto, '^.*\.', ''), e.direito) <> e.esperado;
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'plant users'' privileges differ from this version''s: %', falhas;
    END IF;
    SELECT string_agg(p.oid::regprocedure::text, ', ') INTO falhas
      FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
     WHERE n.nspname IN ('vorta', 'vorta_fis', 'vorta_mat', 'vorta_pcp', 'vorta_pec', 'vorta_rh', 'vorta_ven')
       AND p.prosecdef AND has_function_privilege('public', p.oid, 'EXECUTE');
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'host routines that run with their owner''s rights are open to every login: % (the host''s to close: as "VORTA", REVOKE EXECUTE ON ROUTINE ... FROM PUBLIC)', falhas;
    END IF;
END
$$;
ROLLBACK;
