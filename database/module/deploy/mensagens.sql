-- Staff wording for the constraint violations a user can meet. A plant's own wording for a
-- constraint stays as the plant wrote it.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

INSERT INTO vorta.mensagem_restricao (nome_restricao, mensagem) VALUES
('uk_quarteio_banda_ativa', 'Carcaça já pesada: esta banda já tem uma pesagem que não foi estornada. Faça o estorno antes de pesar novamente.'),
('uk_hist_abertura_camara_item', 'Esta banda da carcaça já está na sessão de pH.'),
('uk_historico_abertura_camara', 'Já existe sessão de pH para esta câmara, linha de produção e data de abate.'),
('uk_historico_anomalia', 'Esta anomalia já está registrada para a carcaça e banda.'),
('fk_historico_anomalia_motivo', 'Motivo de desclassificação não cadastrado.'),
('fk_historico_anomalia_registro', 'Registro de abate não encontrado para a anomalia.'),
('ck_historico_anomalia_banda', 'Banda da anomalia inválida: use A, B ou AB.'),
('ck_historico_anomalia_resultado', 'Resultado de classificação inválido: use EX, NR ou NE.'),
('ck_historico_anomalia_ponto', 'Ponto de controle da anomalia inválido.'),
('ck_hist_item_ph', 'Valor de pH inválido: informe um valor entre 0 e 14.'),
('ck_hist_item_quebra', 'A quebra deve estar entre 0 e 90%.'),
('ck_hist_item_pesos', 'Peso e tara não podem ser negativos.'),
('ck_hist_item_tipo_pesagem', 'Tipo de pesagem inválido: use B (balança) ou M (baixa manual).'),
('ck_hist_item_resultado', 'Resultado de classificação inválido: use EX, NR ou NE.'),
('ck_hist_abertura_coleta', 'A data final da coleta não pode ser anterior à data de início da coleta.'),
('ck_hist_abertura_flags', 'Os indicadores de maturação e liberação aceitam apenas 0 ou 1.'),
('fk_hist_item_registro', 'Esta carcaça está em uma sessão de pH e não pode ser excluída.'),
('fk_hist_item_historico', 'Esta sessão de pH tem carcaças e não pode ser excluída.'),
('fk_hist_abertura_funcionario', 'Inspetor de qualidade não cadastrado.'),
('fk_hist_abertura_camara', 'Câmara não cadastrada.'),
('fk_quarteio_lote_entrada', 'Este lote tem pesagem (quarteio) vinculada e não pode ser excluído.'),
('fk_quarteio_lote_estorno', 'Este lote pertence a uma pesagem estornada e não pode ser excluído.'),
('fk_pesagem_desossa_lote', 'Este lote já foi lido na desossa e não pode ser excluído.'),
('fk_segunda_via_motivo', 'Motivo de segunda via não cadastrado.'),
('uk_camara_codigo', 'Já existe câmara com este código.'),
('uk_entidade_codigo', 'Já existe entidade com este código.'),
('uk_produto_codigo', 'Já existe produto com este código.'),
('uk_funcionario_username', 'Este usuário do banco já está vinculado a outro funcionário.'),
('ck_funcionario_username', 'O usuário do funcionário deve ser escrito em letras maiúsculas.'),
('uk_parametro_balanca_estacao', 'Esta estação já tem parâmetros cadastrados para a empresa.'),
('ck_parametro_balanca_resolucao', 'Resolução da impressora inválida: use 1 (203 dpi), 2 (300 dpi) ou 3 (600 dpi).'),
('ck_lote_entrada_flags', 'Os indicadores do lote aceitam apenas 0 ou 1.'),
('ck_config_vorta_gerar_estoque', 'Configuração GERAR_ESTOQUE_ABATE inválida: use A, N ou S.')
ON CONFLICT (nome_restricao) DO NOTHING;

COMMIT;
