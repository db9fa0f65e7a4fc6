#!/usr/bin/env python3
"""A small office's working day as a ticket script for pabxsim, dialled from the demo's own
tariff data so that every originated call has a destination the tariff engine knows.

    demo-bilhetes.py --db DADOS/dados.db [--calls N] [--seed S] [--now ISO] > bilhetes.txt

The same seed and the same moment give the same day. Calls run from 08:00 to 18:00 of the
day, never later than the moment given (a demo started at 10:00 gets the morning's calls);
before 09:00 the day is the eight hours up to now.
"""
import argparse
import datetime as dt
import random
import sqlite3
import sys

RAMAIS = (201, 202, 203, 204)
# Trunks 1 and 2 carry the installation's carrier 21; 3 carries carrier 14.
TRONCOS_21 = (1, 2)
TRONCO_14 = 3

# (kind, weight): what a small office sees in a day.
MISTURA = (
    ("local", 30),
    ("conurbacao", 8),
    ("ddd_estado", 9),
    ("ddd_fora", 8),
    ("ddd_14", 3),
    ("movel_local", 9),
    ("movel_ddd", 5),
    ("internacional", 2),
    ("especial", 3),
    ("cobrar", 1),
    ("codigo_conta", 2),
    ("recebida", 13),
    ("nao_atendida", 5),
    ("identificacao", 2),
)


def prefixos(db):
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    try:
        cidade = con.execute("SELECT cid_codigo FROM cidade WHERE cid_capital = 1 AND ddd_codigo = '048'").fetchone()
        instalacao = cidade[0] if cidade else 16721
        conurba = [r[0] for r in con.execute(
            "SELECT c2.cid_codigo FROM conurba c1 JOIN conurba c2 ON c1.cnb_sigla = c2.cnb_sigla "
            "WHERE c1.cid_codigo = ? AND c2.cid_codigo <> ?", (instalacao, instalacao))]
        linhas = con.execute("SELECT pre_prefix, pre_tipo, cid_codigo FROM prefixo").fetchall()
        especiais = [r[0] for r in con.execute(
            "SELECT nes_numero FROM numesp WHERE nes_numero NOT LIKE '0%' AND nes_numero NOT LIKE '90%'")]
        paises = [r[0] for r in con.execute("SELECT pi_prefixo FROM prefixoint WHERE pi_subpref = 0")]
        agenda = [r[0] for r in con.execute("SELECT tlf_numero FROM telefone")]
    finally:
        con.close()
    grupos = {"local": [], "conurbacao": [], "estado": [], "fora": [], "movel_local": [], "movel_ddd": []}
    for prefixo, tipo, cidade in linhas:
        prefixo, tipo = (prefixo or "").strip(), (tipo or "").strip()
        if not prefixo.isdigit() or not prefixo.startswith("0") or len(prefixo) < 7:
            continue
        area = prefixo[1:3]
        if tipo == "F":
            if cidade == instalacao:
                grupos["local"].append(prefixo)
            elif cidade in conurba:
                grupos["conurbacao"].append(prefixo)
            elif area in ("47", "49"):
                grupos["estado"].append(prefixo)
            elif area != "48":
                grupos["fora"].append(prefixo)
        elif tipo.startswith("C"):
            grupos["movel_local" if area == "48" else "movel_ddd"].append(prefixo)
    vazios = [k for k, v in grupos.items() if not v]
    if vazios or not especiais or not paises:
        sys.exit(f"demo-bilhetes: the demo data lacks prefixes for {', '.join(vazios) or 'special numbers'}")
    return grupos, especiais, paises, agenda


def chamador(numero):
    # Caller identification brings the area code; an agenda keeps a local number without it.
    numero = numero.lstrip("0")
    return "48" + numero if len(numero) <= 8 else numero


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--db", required=True, help="the demo's DADOS/dados.db")
    p.add_argument("--calls", type=int, default=60)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--now", help="the moment the day ends at (ISO; default now)")
    a = p.parse_args()
    if a.calls < 1:
        sys.exit("demo-bilhetes: --calls must be at least 1")
    agora = dt.datetime.fromisoformat(a.now) if a.now else dt.datetime.now().replace(microsecond=0)
    inicio = agora.replace(hour=8, minute=0, second=0)
    fim = min(agora - dt.timedelta(minutes=1), agora.replace(hour=18, minute=0, second=0))
    if fim - inicio < dt.timedelta(hours=1):
        inicio, fim = agora - dt.timedelta(hours=8), agora - dt.timedelta(minutes=1)

    grupos, especiais, paises, agenda = prefixos(a.db)
    g = random.Random(a.seed)
    digitos = lambda n: "".join(g.choice("0123456789") for _ in range(n))

    def assinante(prefixo, tamanho):
        # The prefix without its 0 and area code, filled to a subscriber number of that size.
        resto = prefixo[3:]
        return resto + digitos(tamanho - len(resto))

    def fixo_local():
        return assinante(g.choice(grupos["local"] + grupos["conurbacao"]), 8)

    def interurbano(prefixo, operadora="21"):
        return "0" + operadora + prefixo[1:3] + assinante(prefixo, 8 if prefixo[3] != "9" else 9)

    segundos = int((fim - inicio).total_seconds())
    momentos = sorted(inicio + dt.timedelta(seconds=g.randrange(max(1, segundos))) for _ in range(a.calls))
    tipos, pesos = zip(*MISTURA)
    print(f"# demo day, seed {a.seed}: {a.calls} calls from {inicio:%H:%M} to {fim:%H:%M}")
    # The day shows at least one caller the agenda knows: the last call is one when none came before.
    identificou = False
    for i, quando in enumerate(momentos):
        tipo = g.choices(tipos, pesos)[0]
        forca_agenda = bool(agenda) and not identificou and i == len(momentos) - 1
        if forca_agenda and tipo not in ("recebida", "identificacao"):
            tipo = "recebida"
        ramal = g.choice(RAMAIS)
        tronco = g.choice(TRONCOS_21)
        duracao = int(min(1800, max(8, g.lognormvariate(4.4, 0.9))))
        campos = {"kind": "originated", "ext": ramal, "trunk": tronco}
        if tipo == "local":
            numero = assinante(g.choice(grupos["local"]), 8)
        elif tipo == "conurbacao":
            numero = assinante(g.choice(grupos["conurbacao"]), 8)
        elif tipo == "ddd_estado":
            numero = interurbano(g.choice(grupos["estado"]))
        elif tipo == "ddd_fora":
            numero = interurbano(g.choice(grupos["fora"]))
        elif tipo == "ddd_14":
            numero = interurbano(g.choice(grupos["estado"] + grupos["fora"]), "14")
            campos["trunk"] = TRONCO_14
        elif tipo == "movel_local":
            numero = assinante(g.choice(grupos["movel_local"]), 8)
            duracao = min(duracao, 600)
        elif tipo == "movel_ddd":
            numero = interurbano(g.choice(grupos["movel_ddd"]))
            duracao = min(duracao, 600)
        elif tipo == "internacional":
            numero = "0021" + g.choice(paises)[2:] + digitos(8)
        elif tipo == "especial":
            numero = g.choice(especiais)
            duracao = g.randint(20, 180)
        elif tipo == "cobrar":
            numero = "9021" + grupos["estado"][0][1:3] + fixo_local()
        elif tipo == "codigo_conta":
            # The party byte carries an account code instead of the extension.
            del campos["ext"]
            campos["party"] = f"0x{0x80 + g.randint(1, 20):02X}"
            numero = fixo_local()
        elif tipo == "recebida":
            campos["kind"] = "received"
            escolhido = g.choice(agenda + ["48" + fixo_local()]) if agenda else "48" + fixo_local()
            escolhido = agenda[0] if forca_agenda else escolhido
            identificou = identificou or escolhido in agenda
            numero = chamador(escolhido)
        elif tipo == "nao_atendida":
            campos = {"kind": "unanswered", "trunk": tronco}
            numero, duracao = "48" + fixo_local(), 0
        else:
            campos = {"kind": "identification", "trunk": tronco}
            identificou = identificou or bool(agenda)
            numero = chamador(g.choice(agenda) if agenda else "048" + fixo_local())
            duracao = 0
        campos.update(number=numero, start=quando.isoformat(timespec="seconds"), duration=duracao)
        print(" ".join(f"{k}={v}" for k, v in campos.items()))


if __name__ == "__main__":
    main()
