-- pkg_erro_mensagem_erro: technical texts become one plain sentence for staff. The texts
-- are real ones, captured from this database where it can raise them.
\ir lib/planta.sql
CREATE TEMP TABLE caso (n serial, tecnico text, esperado text, nome text);

-- Errors this database really raises, captured with their full client text.
CREATE FUNCTION pg_temp.erro_de(p_sql text) RETURNS text LANGUAGE plpgsql AS $$
DECLARE m text; d text; c text;
BEGIN
    EXECUTE p_sql;
    RETURN NULL;
EXCEPTION WHEN OTHERS THEN
    GET STACKED DIAGNOSTICS m = MESSAGE_TEXT, d = PG_EXCEPTION_DETAIL, c = PG_EXCEPTION_CONTEXT;
    RETURN 'ERROR:  ' || m || E'\nDETAIL:  ' || coalesce(d, '') || E'\nCONTEXT:  ' || coalesce(c, '');
END
$$;
INSERT INTO caso (tecnico, esperado, nome) VALUES
 (pg_temp.erro_de($$SELECT vorta_pec.pkg_registro_abate_classifica_ph(999, 1)$$),
  'Registro de abate 999 não encontrado.', 'our own raise: the sentence without code and context'),
 (pg_temp.erro_de($$INSERT INTO vorta_pcp.quarteio (id_registro_abate, banda, origem) VALUES (101, 1, 'H'), (101, 1, 'H')$$),
  'Carcaça já pesada: esta banda já tem uma pesagem que não foi estornada. Faça o estorno antes de pesar novamente.',
  'unique violation with a worded constraint'),
 (pg_temp.erro_de($$INSERT INTO vorta_pec.dia (id_dia, codigo_empresa, numero_dia) VALUES (1, 1, 'x')$$),
  'Registro duplicado: já existe um registro com estes dados.', 'unique violation in general'),
 (pg_temp.erro_de($$INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda) VALUES (101, 'XXX', 'NE', 'CAM', 'A')$$),
  'Motivo de desclassificação não cadastrado.', 'foreign key violation with a worded constraint'),
 (pg_temp.erro_de($$INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa) VALUES (900, 900, 'x', 42)$$),
  'Não é possível gravar: um código informado não existe no cadastro.', 'foreign key violation in general'),
 (pg_temp.erro_de($$DELETE FROM vorta_fis.empresa WHERE codigo_empresa = 1$$),
  'Não é possível excluir ou alterar este registro: existem outros registros que dependem dele.', 'delete of a referenced row'),
 (pg_temp.erro_de($$UPDATE vorta_pec.historico_anomalia SET banda = 'C'$$ || $$; INSERT INTO vorta_pec.historico_anomalia (id_registro_abate, motivo_desclassificacao, resultado_classificacao, ponto_controle, banda) VALUES (101, 'HEM', 'NE', 'CAM', 'C')$$),
  'Banda da anomalia inválida: use A, B ou AB.', 'check violation with a worded constraint'),
 (pg_temp.erro_de($$INSERT INTO vorta_pec.destino_abate (sigla, descricao, desclassifica_ph) VALUES ('ZZ', 'x', 5)$$),
  'Valor inválido: um dos dados informados está fora do permitido.', 'check violation in general'),
 (pg_temp.erro_de($$INSERT INTO vorta_mat.camara (id_camara, codigo_camara, descricao, codigo_empresa) VALUES (901, 901, NULL, 1)$$),
  'O campo DESCRICAO é obrigatório.', 'not-null violation names the field'),
 (pg_temp.erro_de($$INSERT INTO vorta_pec.destino_abate (sigla, descricao) VALUES ('ABCDEFGHIJKL', 'x')$$),
  'O texto informado é maior que o permitido (10 caracteres).', 'text too long'),
 (pg_temp.erro_de($$SELECT 'abc'::numeric$$), 'Valor numérico inválido.', 'a number that is not one'),
 (pg_temp.erro_de($$SELECT '31/02/2024'::date$$), 'Data ou hora inválida.', 'an impossible date'),
 (pg_temp.erro_de($$SELECT 1 / 0$$), 'Cálculo inválido: divisão por zero.', 'division by zero'),
 (pg_temp.erro_de($$SELECT 999.0::numeric(4,2)$$),
  'O valor informado é maior que o permitido.', 'numeric overflow'),
 ('ERROR:  deadlock detected' || E'\nDETAIL:  Process 1 waits for ShareLock on transaction 2',
  'O registro está sendo alterado por outro usuário. Aguarde um instante e tente novamente.', 'deadlock'),
 ('ERROR:  permission denied for table quarteio', 'Usuário sem permissão para esta operação.', 'permission denied'),
 ('server closed the connection unexpectedly' || E'\n\tThis probably means the server terminated abnormally',
  'A conexão com o banco de dados foi perdida. Feche a tela e entre novamente no sistema.', 'connection lost'),
 ('ORA-20001: Saldo insuficiente para a baixa.' || E'\nORA-06512: at line 1', 'Saldo insuficiente para a baixa.',
  'an Oracle-style user error keeps its sentence'),
 ('ORA-00001: unique constraint (VORTA_PEC.PK_X) violated', 'Registro duplicado: já existe um registro com estes dados.',
  'an Oracle unique violation'),
 ('ERROR:  something odd happened' || E'\nCONTEXT:  x', 'Erro no banco de dados: something odd happened',
  'anything else: its first line, without the severity'),
 ('', 'Ocorreu um erro sem descrição. Tente novamente e, se persistir, chame o suporte.', 'an empty text'),
 (NULL, 'Ocorreu um erro sem descrição. Tente novamente e, se persistir, chame o suporte.', 'no text at all');

SELECT plan((SELECT count(*)::int FROM caso) + 2);
SELECT is(vorta.pkg_erro_mensagem_erro(c.tecnico), c.esperado, c.nome) FROM (SELECT * FROM caso ORDER BY n) c;
-- the way the error dialog calls it
SELECT is((SELECT mensagem FROM (SELECT vorta.pkg_erro_mensagem_erro('ERROR:  VORTA-20141: Não há pesagem a estornar.') mensagem FROM dual) x),
          'Não há pesagem a estornar.', 'called from dual as the error dialog does');
SELECT ok((SELECT bool_and(tecnico IS NULL OR tecnico <> '' ) FROM caso WHERE n <= 14)
          AND (SELECT count(*) FROM caso WHERE n <= 14 AND tecnico IS NULL) = 0,
          'every captured case really raised an error');
SELECT * FROM finish();
