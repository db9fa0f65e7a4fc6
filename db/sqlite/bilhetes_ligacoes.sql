-- Archive tables of the calls, one per kind: originated, received, unanswered, identification.
-- The collector inserts into these columns only; reports of the suite read them. tipo is the
-- class number without the 50 of incoming calls; valor has two decimals.
CREATE TABLE IF NOT EXISTS LIGORI (
    tronco VARCHAR(2),
    ramal VARCHAR(5),
    ndisc VARCHAR(20),
    hora TIMESTAMP,
    dura VARCHAR(8),
    data DATE,
    valor DOUBLE,
    tipo SMALLINT,
    codigo VARCHAR(2),
    opera VARCHAR(2),
    codage INTEGER,
    codpre INTEGER,
    opdisc INTEGER,
    pulsos INTEGER
);
CREATE INDEX IF NOT EXISTS LIGORI_DATA ON LIGORI (data);
CREATE TABLE IF NOT EXISTS LIGREC (
    tronco VARCHAR(2),
    ramal VARCHAR(5),
    ndisc VARCHAR(20),
    hora TIMESTAMP,
    dura VARCHAR(8),
    data DATE,
    valor DOUBLE,
    tipo SMALLINT,
    codigo VARCHAR(2),
    opera VARCHAR(2),
    codage INTEGER,
    codpre INTEGER,
    opdisc INTEGER,
    pulsos INTEGER
);
CREATE INDEX IF NOT EXISTS LIGREC_DATA ON LIGREC (data);
CREATE TABLE IF NOT EXISTS LIGNATE (
    tronco VARCHAR(2),
    ramal VARCHAR(5),
    ndisc VARCHAR(20),
    hora TIMESTAMP,
    dura VARCHAR(8),
    data DATE,
    valor DOUBLE,
    tipo SMALLINT,
    codigo VARCHAR(2),
    opera VARCHAR(2),
    codage INTEGER,
    codpre INTEGER,
    opdisc INTEGER,
    pulsos INTEGER
);
CREATE INDEX IF NOT EXISTS LIGNATE_DATA ON LIGNATE (data);
CREATE TABLE IF NOT EXISTS L_AATEND (
    tronco VARCHAR(2),
    ramal VARCHAR(5),
    ndisc VARCHAR(20),
    hora TIMESTAMP,
    dura VARCHAR(8),
    data DATE,
    valor DOUBLE,
    tipo SMALLINT,
    codigo VARCHAR(2),
    opera VARCHAR(2),
    codage INTEGER,
    codpre INTEGER,
    opdisc INTEGER,
    pulsos INTEGER
);
CREATE INDEX IF NOT EXISTS L_AATEND_DATA ON L_AATEND (data);
