-- A station bound to its workstation. The station's row may name the client addresses (or
-- networks) it is used from; a session that names that station (vorta.estacao, else its
-- application name) from any other address, or over the server's local socket, is refused
-- wherever the station is recorded: calibrations, readings and the change history. A
-- station whose rows name no address works from anywhere, as before.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pcp.parametro_balanca ADD COLUMN enderecos_estacao inet[];

CREATE OR REPLACE FUNCTION vorta_pec.historico_estacao() RETURNS varchar
LANGUAGE plpgsql STABLE SET search_path = pg_catalog
AS $$
DECLARE
    v_estacao varchar := left(coalesce(nullif(current_setting('vorta.estacao', true), ''),
                                       nullif(current_setting('application_name', true), '')), 100);
    v_enderecos inet[];
BEGIN
    SELECT array_agg(e ORDER BY e) INTO v_enderecos
      FROM vorta_pcp.parametro_balanca p, unnest(p.enderecos_estacao) e
     WHERE p.estacao = v_estacao;
    IF v_enderecos IS NOT NULL AND NOT coalesce(inet_client_addr() <<= ANY (v_enderecos), false) THEN
        RAISE EXCEPTION 'VORTA-20190: A estação % só pode ser usada dos endereços %; esta conexão vem de %.',
            v_estacao, array_to_string(v_enderecos, ', '), coalesce(host(inet_client_addr()), 'conexão local');
    END IF;
    RETURN v_estacao;
END
$$;

COMMIT;
