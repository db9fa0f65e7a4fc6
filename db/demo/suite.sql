-- Demo extensions and a small agenda. Runs again without harm: rows already there are kept.
-- acessotv: one row with "no password" ($AAOHILGP$ in the collector's column encoding) for
-- the three actions, so a newcomer can open the configuration and end the program freely.
INSERT INTO acessotv (KOL_SENLIG, KOL_SENCFG, KOL_SENFIM)
    SELECT '01273092211714025073329850644114363222773020503616', '01273092211714025073329850644114363222773020503616',
           '01273092211714025073329850644114363222773020503616'
    WHERE NOT EXISTS (SELECT 1 FROM acessotv);
INSERT INTO ramal (rml_ramal, rml_acelib, rml_acebloq) VALUES ('200', '111111111111', '100000100000') ON CONFLICT DO NOTHING;
INSERT INTO ramal (rml_ramal, rml_acelib, rml_acebloq) VALUES ('201', '111111111111', '100000100000') ON CONFLICT DO NOTHING;
INSERT INTO ramal (rml_ramal, rml_acelib, rml_acebloq, rml_sigilo) VALUES ('202', '111111111111', '100000100000', TRUE) ON CONFLICT DO NOTHING;
-- 203: daily credit of 10,00 with automatic release.
INSERT INTO ramal (rml_ramal, rml_acelib, rml_acebloq, rml_ctrlram, rml_valcred, rml_autolib, rml_rstcred, rml_vlimit, rml_dhbloq)
    VALUES ('203', '111111111111', '100000100000', 1, 1, TRUE, TRUE, 10.0, '2000-01-01 00:00:00') ON CONFLICT DO NOTHING;
INSERT INTO ramal (rml_ramal, rml_acelib, rml_acebloq) VALUES ('204', '111111111111', '100000100000') ON CONFLICT DO NOTHING;

INSERT INTO grupo (gru_codigo, gru_nome) VALUES (1, 'Clientes') ON CONFLICT DO NOTHING;
INSERT INTO agenda (age_codigo, age_nome, age_kolvsh, age_rua, age_cidade, age_cep, age_email, age_contat, gru_codigo)
    VALUES (1, 'Pousada Açoriana', TRUE, 'Rua das Gaivotas, 100', 'Florianópolis', '88000-000', 'reservas@exemplo.com.br', 'João', 1)
    ON CONFLICT DO NOTHING;
-- Kept as the collector stores the calls: a number of the installation's own area code without it.
INSERT INTO telefone (age_codigo, tlf_numero, tlf_tipo, tlf_pref)
    SELECT 1, '32221000', 'F', 0 WHERE NOT EXISTS (SELECT 1 FROM telefone WHERE tlf_numero = '32221000');
