-- Tables of the suite that the collector reads or updates, besides tariffs and the archive.
-- Identifiers unquoted; booleans as TRUE/FALSE; moments as 'yyyy-mm-dd hh:mm:ss' text.

-- Program passwords: one row, each column in the program's five-digit-group encoding.
CREATE TABLE IF NOT EXISTS acessotv (
    KOL_SENLIG VARCHAR(200),
    KOL_SENCFG VARCHAR(200),
    KOL_SENFIM VARCHAR(200)
);

-- Extensions: secrecy, credit and period control, pending tasks, wake-up calls, cabins.
CREATE TABLE IF NOT EXISTS ramal (
    rml_ramal VARCHAR(10) NOT NULL PRIMARY KEY,
    rml_sigilo BOOLEAN NOT NULL DEFAULT FALSE,
    rml_ctrlram INTEGER NOT NULL DEFAULT 0,
    rml_tarefa INTEGER NOT NULL DEFAULT 0,
    rml_dhbloq TIMESTAMP,
    rml_valcred INTEGER NOT NULL DEFAULT 0,
    rml_autolib BOOLEAN NOT NULL DEFAULT FALSE,
    rml_rstcred BOOLEAN NOT NULL DEFAULT FALSE,
    rml_iniper TIMESTAMP,
    rml_fimper TIMESTAMP,
    rml_livre BOOLEAN NOT NULL DEFAULT TRUE,
    rml_acebloq VARCHAR(12) NOT NULL DEFAULT '',
    rml_acelib VARCHAR(12) NOT NULL DEFAULT '',
    rml_tdesp INTEGER NOT NULL DEFAULT 0,
    rml_hdesp VARCHAR(8) NOT NULL DEFAULT '',
    rml_idesp VARCHAR(8) NOT NULL DEFAULT '',
    rml_vlimit DOUBLE PRECISION NOT NULL DEFAULT 0,
    rml_vatual DOUBLE PRECISION NOT NULL DEFAULT 0,
    rml_dlimit INTEGER NOT NULL DEFAULT 0,
    rml_datual INTEGER NOT NULL DEFAULT 0,
    rml_qlimit INTEGER NOT NULL DEFAULT 0,
    rml_qatual INTEGER NOT NULL DEFAULT 0,
    rml_cabine INTEGER NOT NULL DEFAULT 0,
    rml_tipocab INTEGER NOT NULL DEFAULT 0,
    rml_extra DOUBLE PRECISION NOT NULL DEFAULT 0,
    rml_extmin DOUBLE PRECISION NOT NULL DEFAULT 0,
    rml_textras DOUBLE PRECISION NOT NULL DEFAULT 0
);

-- Account codes kept in step with the exchange's slots ("00" form).
CREATE TABLE IF NOT EXISTS codigo (
    cdg_codigo VARCHAR(4) NOT NULL,
    rml_ramal VARCHAR(10),
    cdg_senha VARCHAR(10),
    cdg_descri VARCHAR(40),
    cdg_usuario VARCHAR(40)
);
CREATE INDEX IF NOT EXISTS codigo_cdg_codigo ON codigo (cdg_codigo);

-- Charged service-post cabin calls, columns in the order the collector fills them.
CREATE TABLE IF NOT EXISTS lgcabpsi (
    tronco VARCHAR(2),
    ramal VARCHAR(5),
    ndisc VARCHAR(20),
    hora VARCHAR(8),
    dura VARCHAR(8),
    data DATE,
    valor DOUBLE PRECISION,
    tipo VARCHAR(2),
    codigo VARCHAR(2),
    operadora VARCHAR(2),
    destino INTEGER,
    ctrl INTEGER,
    extras DOUBLE PRECISION
);

-- Service-post operators; ope_senha scrambled by the suite's password routine.
CREATE TABLE IF NOT EXISTS operador (
    ope_codigo INTEGER NOT NULL PRIMARY KEY,
    ope_nome VARCHAR(40),
    ope_senha VARCHAR(200)
);

-- Agenda: groups, entries and their telephone numbers.
CREATE TABLE IF NOT EXISTS grupo (
    gru_codigo INTEGER NOT NULL PRIMARY KEY,
    gru_nome VARCHAR(40)
);

CREATE TABLE IF NOT EXISTS agenda (
    age_codigo INTEGER NOT NULL PRIMARY KEY,
    age_nome VARCHAR(40),
    age_kolvsh BOOLEAN NOT NULL DEFAULT TRUE,
    age_rua VARCHAR(80),
    age_cidade VARCHAR(40),
    age_cep VARCHAR(9),
    age_email VARCHAR(80),
    age_contat VARCHAR(40),
    gru_codigo INTEGER NOT NULL DEFAULT 0
);

-- tlf_codigo is given by the database on insert.
CREATE TABLE IF NOT EXISTS telefone (
    tlf_codigo INTEGER PRIMARY KEY AUTOINCREMENT,
    age_codigo INTEGER NOT NULL,
    tlf_numero VARCHAR(20) NOT NULL,
    tlf_tipo VARCHAR(10),
    tlf_pref INTEGER
);
CREATE INDEX IF NOT EXISTS telefone_tlf_numero ON telefone (tlf_numero);
CREATE INDEX IF NOT EXISTS telefone_age_codigo ON telefone (age_codigo);

-- Generic lists of the suite; gen_tipo '2' with gen_bloq '1' are numbers always hidden.
CREATE TABLE IF NOT EXISTS generica (
    gen_tipo VARCHAR(2),
    gen_descri VARCHAR(60),
    gen_bloq VARCHAR(1)
);

-- Extensions of sub-systems (other exchanges reached as extensions).
CREATE TABLE IF NOT EXISTS sub_sistem (
    sub_codigo INTEGER NOT NULL DEFAULT 0,
    sub_ramal VARCHAR(20) NOT NULL,
    sub_usuario VARCHAR(40)
);
CREATE INDEX IF NOT EXISTS sub_sistem_sub_ramal ON sub_sistem (sub_ramal);

-- Monthly automatic backup requests: bck_mes is month (2 digits) and year (4 digits).
CREATE TABLE IF NOT EXISTS bckauto (
    bck_mes VARCHAR(6) NOT NULL PRIMARY KEY,
    bck_realizar BOOLEAN NOT NULL DEFAULT TRUE
);
