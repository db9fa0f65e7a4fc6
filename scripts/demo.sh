#!/usr/bin/env bash
# The demo: a program folder with demo data, the exchange simulator on a pseudo-terminal,
# and the collector talking to it. With a display the window opens; without one the collector
# runs unattended. Ends on Ctrl-C, or after DEMO_SEGUNDOS seconds when that is set (30 s
# by default when there is no terminal).
set -euo pipefail
build=${1:-build}
raiz=$(cd "$(dirname "$0")/.." && pwd)
bin="$raiz/$build/bin"
casa=${DEMO_HOME:-$raiz/demo-home}
mkdir -p "$casa"

"$bin/kolvane-admin" demo --home "$casa"
# The sample price library the demo plans name lives next to the binaries; the others there
# are test libraries and stay out of the demo.
cp -f "$bin/PLANOEX.so" "$casa"/

# Point the collector at the simulator's side of the pseudo-terminal pair.
ini="$casa/TARVEL.INI"
define() { # section key value
    python3 - "$ini" "$1" "$2" "$3" <<'PY'
import sys, re
arq, secao, chave, valor = sys.argv[1:]
linhas = open(arq, encoding='utf-8', errors='surrogateescape').read().splitlines()
dentro, feito, fim = False, False, None
for i, l in enumerate(linhas):
    m = re.match(r'\s*\[(.*)\]\s*$', l)
    if m:
        if dentro and not feito: fim = i; break
        dentro = m.group(1).strip().lower() == secao.lower(); continue
    if dentro and l.split('=')[0].strip().lower() == chave.lower():
        linhas[i] = f'{chave}={valor}'; feito = True; break
if not feito:
    if dentro or fim is not None:
        linhas.insert(fim if fim is not None else len(linhas), f'{chave}={valor}')
    else:
        linhas += ['', f'[{secao}]', f'{chave}={valor}']
open(arq, 'w', encoding='utf-8', errors='surrogateescape').write('\n'.join(linhas) + '\n')
PY
}
define Comunicacao Serial "$casa/pabx"
define Comunicacao Modelo "Jalde 1 ou Jalde 2"
define Comunicacao ZUNI 0
define Comunicacao Integracao 1
# A folder of an older demo may say unattended; under a display the demo's windows are for use.
define KOLVANE SemOperador 0

# A working day of a small office, dialled from the demo's tariff data (DEMO_SEMENTE repeats one).
python3 "$raiz/scripts/demo-bilhetes.py" --db "$casa/DADOS/dados.db" --calls "${DEMO_BILHETES:-60}" \
    --seed "${DEMO_SEMENTE:-$RANDOM}" >"$casa/bilhetes.txt"
"$bin/pabxsim" --pty-link "$casa/pabx" --family framed --model 14 --script "$casa/bilhetes.txt" \
    --log "$casa/pabxsim.log" --quiet &
sim=$!
trap 'kill $sim 2>/dev/null || true; [ -n "${col:-}" ] && kill $col 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "$casa/pabx" ] && break; sleep 0.1; done

opcoes=(--home "$casa")
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    opcoes+=(--unattended)
    echo "Sem tela: o coletor roda sem operador; acompanhe $casa/DADOS/LOG-*.DAT"
fi
segundos=${DEMO_SEGUNDOS:-}
[ -z "$segundos" ] && [ ! -t 0 ] && segundos=30
"$bin/kolvane" "${opcoes[@]}" &
col=$!
if [ -n "$segundos" ]; then
    sleep "$segundos"
    kill -TERM $col 2>/dev/null || true
fi
wait $col || true
echo
echo "Registro de operação:"
tail -n 20 "$casa"/DADOS/LOG-*.DAT 2>/dev/null || true
echo
python3 "$raiz/scripts/demo-resumo.py" "$casa" || true
