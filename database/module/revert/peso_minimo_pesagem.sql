-- Takes back the company's minimum weight.
-- Records it drops (dumped first by digitacaoph-db revert --drop-records):
-- records: vorta_pec.parametros(codigo_empresa) peso_minimo_pesagem
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_quarteio_peso_minimo ON vorta_pcp.quarteio;
DROP ROUTINE vorta_pcp.quarteio_peso_minimo();
ALTER TABLE vorta_pec.parametros DROP CONSTRAINT ck_pec_parametros_peso_minimo;
ALTER TABLE vorta_pec.parametros DROP COLUMN peso_minimo_pesagem;

COMMIT;
