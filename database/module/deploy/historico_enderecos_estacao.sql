-- The addresses a station may be used from are a security setting: each binding, change,
-- unbinding, and each bound station added or removed is recorded in the settings' history
-- with who, from where, when (the plant's time), and the station with its old and new
-- addresses.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

CREATE FUNCTION vorta_pec.historico_enderecos_estacao() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    -- The station goes with its addresses: a row names no station of its own.
    v_antes text := OLD.estacao || ' ' || OLD.enderecos_estacao::text;
    v_depois text := NEW.estacao || ' ' || NEW.enderecos_estacao::text;
BEGIN
    IF v_antes IS DISTINCT FROM v_depois THEN
        INSERT INTO vorta_pec.historico_parametro_ph
               (tabela, codigo_empresa, campo, valor_anterior, valor_novo, usuario, estacao, data_hora)
        VALUES (TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, coalesce(NEW.codigo_empresa, OLD.codigo_empresa),
                'enderecos_estacao', left(v_antes, 200), left(v_depois, 200),
                vorta_pec.historico_usuario(), vorta_pec.historico_estacao(), vorta_pec.hora_planta());
    END IF;
    RETURN NULL;
END
$$;
CREATE TRIGGER tg_parametro_balanca_historico_enderecos
    AFTER INSERT OR UPDATE OF estacao, enderecos_estacao OR DELETE ON vorta_pcp.parametro_balanca
    FOR EACH ROW EXECUTE FUNCTION vorta_pec.historico_enderecos_estacao();

REVOKE EXECUTE ON FUNCTION vorta_pec.historico_enderecos_estacao() FROM PUBLIC;

COMMIT;
