-- The plausible pH window of a company holds on the server: a plain plant login writing the
-- item table directly cannot store a value no meat has, whatever its screen would allow.
\ir lib/planta.sql
CALL vorta_pec.pkg_historico_abertura_camara_gera_historico_abertura_camara(1, '2024-03-10');
CALL vorta_pec.pkg_historico_abertura_camara_gera_hist_abertura_camara_item(teste.sessao(1));
SELECT upper('faixa_' || current_database()) AS papel, teste.cria_usuario(upper('faixa_' || current_database())) AS conn \gset
GRANT USAGE ON SCHEMA teste TO :"papel";

SET SESSION AUTHORIZATION :"papel";
SELECT plan(9);

CREATE TEMP TABLE leitura (ph numeric, aceita boolean, nome text);
INSERT INTO leitura VALUES
    (5.62, true, 'a common reading'),
    (4.50, true, 'the lower bound itself'),
    (8.00, true, 'the upper bound itself'),
    (4.49, false, 'just below the window'),
    (8.01, false, 'just above the window'),
    (0.56, false, 'a rescaled reading');
SELECT CASE WHEN l.aceita
            THEN lives_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = %s'
                                 ' WHERE id_hist_abertura_camara_item = %s', l.ph, teste.item(101, 1)), l.nome)
            ELSE throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = %s'
                                    ' WHERE id_hist_abertura_camara_item = %s', l.ph, teste.item(101, 1)),
                             '%VORTA-20167: Leitura de PH fora da faixa permitida (4,50 a 8,00)%', l.nome)
       END
  FROM leitura l ORDER BY l.aceita DESC, l.ph;
SELECT is((SELECT valor_ph FROM vorta_pec.historico_abertura_camara_item WHERE id_hist_abertura_camara_item = teste.item(101, 1)),
          8.00, 'a refused value leaves the last stored one');

-- The company's own window, and clearing a value is always allowed.
RESET SESSION AUTHORIZATION;
UPDATE vorta_pec.parametros SET ph_minimo_leitura = 5.00, ph_maximo_leitura = 6.50 WHERE codigo_empresa = 1;
SET SESSION AUTHORIZATION :"papel";
SELECT throws_like(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = 6.60 WHERE id_hist_abertura_camara_item = %s',
                          teste.item(101, 2)),
                   '%VORTA-20167: Leitura de PH fora da faixa permitida (5,00 a 6,50): 6,60%', 'the company''s window');
SELECT lives_ok(format('UPDATE vorta_pec.historico_abertura_camara_item SET valor_ph = NULL WHERE id_hist_abertura_camara_item = %s',
                       teste.item(101, 1)), 'clearing a reading');

SELECT * FROM finish();
RESET SESSION AUTHORIZATION;
SELECT teste.remove_usuario(:'papel');
