-- Checks the plant users' privileges: the writes the screens make, no write on what only the
-- server routines change, the routines the module calls, and no routine open to every login.
BEGIN;
DO $$
DECLARE
    falhas text;
BEGIN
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
    IF falhas IS NULL THEN
        SELECT string_agg(e.rotina || ' missing', ', ') INTO falhas
          FROM (VALUES
            ('vorta_pcp.pkg_quarteio_gera_quarteio_aut_abert_camara(numeric,numeric,numeric,numeric,numeric,numeric)'),
            ('vorta_pcp.pkg_quarteio_estorna_quart_aut_abert_camara(numeric,numeric)'),
            ('vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(numeric,timestamp)'),
            ('vorta_pec.pkg_registro_abate_classifica_ph(numeric,numeric)'),
            ('vorta_pec.calibracao_ph_registra(numeric,text,numeric[],numeric[],numeric)'),
            ('vorta_pcp.pkg_lote_entrada_gera_lote(numeric,jsonb)'),
            ('vorta_compat.to_char(numeric,text,text)')
          ) AS e(rotina)
         WHERE NOT has_function_privilege('VORTA_USER', e.rotina, 'EXECUTE');
    END IF;
    IF falhas IS NULL THEN
        SELECT string_agg(p.oid::regprocedure::text || ' open to every login', ', ') INTO falhas
          FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
         WHERE n.nspname IN ('vorta', 'vorta_fis', 'vorta_mat', 'vorta_pcp', 'vorta_pec', 'vorta_rh', 'vorta_ven')
           AND p.prosecdef AND has_function_privilege('public', p.oid, 'EXECUTE');
    END IF;
    IF falhas IS NOT NULL THEN
        RAISE EXCEPTION 'plant users'' privileges differ from this version''s: %', falhas;
    END IF;
END
$$;
ROLLBACK;
