-- A company's plausible pH window: no meat reads outside it, so a reading there is a meter
-- or typing fault and is refused wherever it comes from.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

ALTER TABLE vorta_pec.parametros
    ADD COLUMN ph_minimo_leitura numeric(4,2) NOT NULL DEFAULT 4.50,
    ADD COLUMN ph_maximo_leitura numeric(4,2) NOT NULL DEFAULT 8.00,
    ADD CONSTRAINT ck_pec_parametros_faixa_ph CHECK (ph_minimo_leitura > 0 AND ph_minimo_leitura < ph_maximo_leitura
                                                     AND ph_maximo_leitura <= 14);

COMMIT;
