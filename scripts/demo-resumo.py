#!/usr/bin/env python3
"""The demo's day as the database holds it: calls by kind and class, the total value, the five
most expensive calls and where the export file is.

    demo-resumo.py PROGRAM_FOLDER
"""
import os
import sqlite3
import sys


def moeda(v):
    return f"{v:,.2f}".replace(",", "X").replace(".", ",").replace("X", ".")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    casa = sys.argv[1]
    db = os.path.join(casa, "DADOS", "dados.db")
    if not os.path.exists(db):
        sys.exit(f"demo-resumo: {db} não existe")
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    try:
        linhas = con.execute(
            "SELECT CASE WHEN tipo >= 50 THEN 'Entrada' ELSE 'Saída' END, TRIM(classe), COUNT(*), "
            "COALESCE(SUM(valor), 0) FROM LIGTMP GROUP BY 1, 2 ORDER BY 1 DESC, 3 DESC").fetchall()
        total, valor = con.execute("SELECT COUNT(*), COALESCE(SUM(valor), 0) FROM LIGTMP").fetchone()
        caras = con.execute(
            "SELECT ramal, TRIM(ndisc), hora, dura, TRIM(classe), TRIM(destino), valor FROM LIGTMP "
            "WHERE valor > 0 ORDER BY valor DESC, sequen LIMIT 5").fetchall()
        identificadas = con.execute(
            "SELECT COUNT(*) FROM LIGTMP WHERE codage > 0").fetchone()[0]
        identificada = con.execute(
            "SELECT CASE WHEN tipo >= 50 THEN 'entrada' ELSE 'saída' END, hora, TRIM(ndisc), TRIM(destino) "
            "FROM LIGTMP WHERE codage > 0 ORDER BY sequen LIMIT 1").fetchone()
        sem_destino = con.execute(
            "SELECT COUNT(*) FROM LIGTMP WHERE destino LIKE 'Destino n%o encontrado%'").fetchone()[0]
    finally:
        con.close()
    print(f"Resumo do dia ({db}):")
    print(f"  {total} ligações, valor total R$ {moeda(valor)}")
    for sentido, classe, n, soma in linhas:
        print(f"  {sentido:<8} {classe or '-':<5} {n:>5}   R$ {moeda(soma):>10}")
    if identificada:
        sentido, hora, numero, nome = identificada
        print(f"  {identificadas} ligações identificadas pela agenda, a primeira: {sentido} "
              f"{str(hora)[11:19]} {numero} {nome}")
    else:
        print("  Nenhuma ligação identificada pela agenda")
    if sem_destino:
        print(f"  {sem_destino} ligações sem destino encontrado")
    if caras:
        print("  As cinco mais caras:")
        for ramal, numero, hora, dura, classe, destino, v in caras:
            print(f"    ramal {ramal.strip():<5} {numero:<16} {str(hora)[11:19]} {dura} {classe:<5} "
                  f"{destino:<25} R$ {moeda(v)}")
    exportacao = os.path.join(casa, "INTEGRA", "LIGACOES.TXT")
    if os.path.exists(exportacao):
        with open(exportacao, "rb") as f:
            n = sum(1 for _ in f)
        print(f"  Arquivo de exportação: {exportacao} ({n} linhas)")
    else:
        print("  Arquivo de exportação: nenhum (ligue [Comunicacao] Integracao=1)")


if __name__ == "__main__":
    main()
