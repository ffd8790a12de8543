-- Takes back the staff wording of constraint violations: only rows with the module's text
-- (md5, as verify lists them); a plant's own wording for a constraint stays.
BEGIN;
SET LOCAL client_min_messages = warning;
SET LOCAL ROLE "VORTA";

DELETE FROM vorta.mensagem_restricao m
 USING (VALUES
    ('ck_config_vorta_gerar_estoque', 'e7bd143f1196043674f4489864c7a51d'),
    ('ck_funcionario_username', 'ba8c8451e79d4cd500c9def3c1727ef3'),
    ('ck_hist_abertura_coleta', 'e3291db373befbee281eea09c0e5987e'),
    ('ck_hist_abertura_flags', '3d1fca8003b56f2be1185ff20579f0d2'),
    ('ck_hist_item_pesos', 'd6f3e31738182505d86adf3efbf768c3'),
    ('ck_hist_item_ph', '41573c4f91ea8956e1701f1e1491f8e3'),
    ('ck_hist_item_quebra', '357437071eb741661820edccd23f7aac'),
    ('ck_hist_item_resultado', '9c475b5ab9018ff52f1946ec57802563'),
    ('ck_hist_item_tipo_pesagem', 'ce836bd51e652239b9545cf48b597592'),
    ('ck_historico_anomalia_banda', '9202623378bac609af8800ae15ed6526'),
    ('ck_historico_anomalia_ponto', '0df6c5a551439a0b84df3a10190448a8'),
    ('ck_historico_anomalia_resultado', '9c475b5ab9018ff52f1946ec57802563'),
    ('ck_lote_entrada_flags', '6012bf003e8c3d1fa9158c3ddceaf291'),
    ('ck_parametro_balanca_resolucao', 'e293f41832a254eb400bd2beae82ff2c'),
    ('fk_hist_abertura_camara', 'c2d5712810882f8874486a0e9e3d7750'),
    ('fk_hist_abertura_funcionario', '3148d1bf7dc46a254948e6cda3dc3537'),
    ('fk_hist_item_historico', '832981782682022cce5ee170a004868b'),
    ('fk_hist_item_registro', '9187db6d8b803b44686f0b1fb396a085'),
    ('fk_historico_anomalia_motivo', '3851121d671242e31d5ac3e0bc15e2ce'),
    ('fk_historico_anomalia_registro', 'a49c5b87e20c766199f6e39039732670'),
    ('fk_pesagem_desossa_lote', '1b3400a935ed6653b625ca9205b5a690'),
    ('fk_quarteio_lote_entrada', '3b39ca15846515e149e1149299b6d8e8'),
    ('fk_quarteio_lote_estorno', '37856b524200d9c60dabfbd2fcf4666f'),
    ('fk_segunda_via_motivo', '3ff4a9d0d8f407e998a02e656f53832d'),
    ('uk_camara_codigo', '6ec4bd3dc49b7900b902f2192f41604f'),
    ('uk_entidade_codigo', 'c5b73aca25c36c33687550bdddd43060'),
    ('uk_funcionario_username', '34d81a4657c039d5065d4c0668e44a11'),
    ('uk_hist_abertura_camara_item', 'da8462ac3f424948617725cc99cd1ff0'),
    ('uk_historico_abertura_camara', '386251cb03aafeebd1343db7d3903e61'),
    ('uk_historico_anomalia', '1a67509737ffd658bbc49efc29656a44'),
    ('uk_parametro_balanca_estacao', '9d7c4b98b744743b8fb7270cc4f246d0'),
    ('uk_produto_codigo', 'e86d28ee25e30005ce7a121f479b11c1'),
    ('uk_quarteio_banda_ativa', '96c16bcd0d774229bc6cef0b03f4d57b')) AS v (nome, hash)
 WHERE m.nome_restricao = v.nome AND md5(m.mensagem) = v.hash;

COMMIT;
