-- Takes back the server's checks of anomalies and write-offs.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DROP TRIGGER tg_historico_anomalia_confere ON vorta_pec.historico_anomalia;
DROP TRIGGER tg_hist_item_baixa_rotina ON vorta_pec.historico_abertura_camara_item;
DROP TRIGGER tg_hist_item_historico_baixa ON vorta_pec.historico_abertura_camara_item;
DROP ROUTINE vorta_pec.anomalia_confere();
DROP ROUTINE vorta_pcp.item_baixa_rotina();
DROP ROUTINE vorta_pcp.gravado_nesta_transacao(xid);
DROP ROUTINE vorta_pec.historico_baixa();
-- Justification rows stay in the history, which the earlier check no longer covers.
ALTER TABLE vorta_pec.historico_alteracao_carcaca DROP CONSTRAINT ck_historico_alteracao_campo,
    ADD CONSTRAINT ck_historico_alteracao_campo CHECK (campo IN ('VALOR_PH', 'ANOMALIA', 'RESULTADO_CLASSIFICACAO',
                                                                 'PESAGEM', 'ESTORNO', 'BAIXA_MANUAL')) NOT VALID;

COMMIT;
