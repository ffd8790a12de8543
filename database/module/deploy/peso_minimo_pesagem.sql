-- The smallest weight a scale weighing may store, a company setting (20 kg unless set): the
-- screen arms its confirmation from it, and the server refuses anything lighter whoever
-- calls the weighing routine. Write-offs, whose weight is computed, are not scale weighings.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pec.parametros
    ADD COLUMN peso_minimo_pesagem numeric(7,3) NOT NULL DEFAULT 20,
    ADD CONSTRAINT ck_pec_parametros_peso_minimo CHECK (peso_minimo_pesagem BETWEEN 0 AND 1000);

-- The company's minimum, checked on the quartering a pH session's scale weighing creates.
CREATE FUNCTION vorta_pcp.quarteio_peso_minimo() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog
AS $$
DECLARE
    v_minimo numeric;
BEGIN
    SELECT coalesce(max(p.peso_minimo_pesagem), 20) INTO v_minimo
      FROM vorta_pec.historico_abertura_camara_item i
      LEFT JOIN vorta_pec.parametros p ON p.codigo_empresa = vorta_pec.empresa_sessao_ph(i.id_historico_abertura_camara)
     WHERE i.id_hist_abertura_camara_item = NEW.id_hist_abertura_camara_item;
    IF NEW.peso_bruto < v_minimo THEN
        RAISE EXCEPTION 'VORTA-20147: Peso da balança (% kg) abaixo do mínimo da empresa para uma pesagem (% kg).',
            replace(NEW.peso_bruto::text, '.', ','), replace(v_minimo::text, '.', ',');
    END IF;
    RETURN NEW;
END
$$;
CREATE TRIGGER tg_quarteio_peso_minimo BEFORE INSERT ON vorta_pcp.quarteio
    FOR EACH ROW
    WHEN (NEW.origem = 'H' AND NEW.tipo_pesagem = 'B' AND NEW.id_hist_abertura_camara_item IS NOT NULL)
    EXECUTE FUNCTION vorta_pcp.quarteio_peso_minimo();
REVOKE EXECUTE ON FUNCTION vorta_pcp.quarteio_peso_minimo() FROM PUBLIC;

COMMIT;
