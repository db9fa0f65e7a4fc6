-- Tariff tables of DBDados: locality, destinations, carriers, plans and their rows.
-- Flags are INTEGER 0/1; dates are DATE; money values in texts use the decimal comma.
CREATE TABLE IF NOT EXISTS cidade (
    cid_codigo INTEGER PRIMARY KEY,
    cid_descri TEXT,
    ddd_codigo TEXT,
    cid_area TEXT,
    uf_codigo TEXT,
    setor TEXT,
    cid_capital INTEGER DEFAULT 0
);
CREATE TABLE IF NOT EXISTS operadora (
    ope_codigo TEXT NOT NULL,
    ope_sigla TEXT,
    ope_descri TEXT,
    ope_fixo INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS operadora_codigo ON operadora (ope_codigo);
CREATE TABLE IF NOT EXISTS prefixo (
    pre_prefix TEXT NOT NULL,
    pre_tipo TEXT,
    cid_codigo INTEGER,
    pre_degrau TEXT,
    ope_codigo TEXT
);
CREATE INDEX IF NOT EXISTS prefixo_prefix ON prefixo (pre_prefix);
CREATE TABLE IF NOT EXISTS prefgen (
    pfg_codigo INTEGER,
    pfg_pref TEXT NOT NULL,
    pfg_area TEXT,
    pfg_tipo TEXT,
    pfg_ddd TEXT,
    uf_codigo TEXT,
    ope_codigo TEXT,
    setor TEXT
);
CREATE INDEX IF NOT EXISTS prefgen_pref ON prefgen (pfg_pref);
CREATE TABLE IF NOT EXISTS matriz (
    mtz_areao TEXT NOT NULL,
    mtz_aread TEXT NOT NULL,
    mtz_degrau TEXT
);
CREATE INDEX IF NOT EXISTS matriz_areas ON matriz (mtz_areao, mtz_aread);
CREATE TABLE IF NOT EXISTS conurba (
    cid_codigo INTEGER NOT NULL,
    cnb_sigla TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS locais (
    cid_codigo INTEGER NOT NULL,
    loc_codigo INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS feriado (
    fer_data DATE NOT NULL,
    fer_descri TEXT
);
CREATE TABLE IF NOT EXISTS tronco (
    tro_codigo TEXT NOT NULL,
    tro_descri TEXT,
    tro_celular INTEGER DEFAULT 0,
    ope_codigo TEXT,
    tro_tipo TEXT,
    tro_rotas TEXT,
    tro_nutilope INTEGER DEFAULT 1
);
CREATE TABLE IF NOT EXISTS excecao (
    numero TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS numesp (
    nes_numero TEXT NOT NULL,
    nes_codigo INTEGER,
    nes_descri TEXT,
    nes_valor DOUBLE PRECISION DEFAULT 0,
    nes_tarifa TEXT,
    nes_nopera INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS numesp_numero ON numesp (nes_numero);
CREATE TABLE IF NOT EXISTS pais (
    pai_codigo INTEGER PRIMARY KEY,
    pai_descri TEXT
);
CREATE TABLE IF NOT EXISTS prefixoint (
    pai_codigo INTEGER,
    pi_prefixo TEXT NOT NULL,
    pi_subpref INTEGER DEFAULT 0
);
CREATE INDEX IF NOT EXISTS prefixoint_prefixo ON prefixoint (pi_prefixo);
CREATE TABLE IF NOT EXISTS planotar (
    ope_codigo TEXT NOT NULL,
    plt_codigo INTEGER NOT NULL,
    plt_descri TEXT,
    plt_estado INTEGER DEFAULT 1,
    plt_habili INTEGER DEFAULT 1,
    plt_celular INTEGER DEFAULT 0,
    plt_basico INTEGER DEFAULT 0,
    plt_inivig DATE,
    plt_ativac DATE,
    plt_fimvig DATE,
    plt_descon INTEGER DEFAULT 0,
    plt_nomdll TEXT
);
CREATE INDEX IF NOT EXISTS planotar_codigo ON planotar (ope_codigo, plt_codigo);
CREATE TABLE IF NOT EXISTS optarifa (
    ope_codigo TEXT NOT NULL,
    plt_codigo TEXT NOT NULL,
    opt_sequen INTEGER,
    opt_vigen DATE,
    opt_contro INTEGER DEFAULT 0,
    opt_descri TEXT,
    opt_tipo INTEGER,
    opt_dados TEXT
);
CREATE INDEX IF NOT EXISTS optarifa_plano ON optarifa (ope_codigo, plt_codigo);
CREATE TABLE IF NOT EXISTS percentual (
    ope_codigo TEXT NOT NULL,
    plt_codigo TEXT NOT NULL,
    per_tipo0 TEXT,
    per_tipo1 TEXT,
    per_tipo2 TEXT,
    per_tipo3 TEXT,
    per_tipo4 TEXT,
    per_tipo5 TEXT,
    per_tipo6 TEXT,
    per_tipo7 TEXT,
    per_tipo8 TEXT,
    per_tipo9 TEXT
);
CREATE TABLE IF NOT EXISTS grupoint (
    pai_codigo INTEGER NOT NULL,
    ope_codigo TEXT NOT NULL,
    plt_codigo TEXT NOT NULL,
    gr_tipo INTEGER,
    gr_ngrupo TEXT
);
CREATE INDEX IF NOT EXISTS grupoint_plano ON grupoint (pai_codigo, ope_codigo, plt_codigo);
CREATE TABLE IF NOT EXISTS filial (
    fil_codigo INTEGER NOT NULL,
    fil_descricao TEXT,
    fil_prefixo TEXT,
    fil_faixaini TEXT,
    fil_faixafim TEXT
);
