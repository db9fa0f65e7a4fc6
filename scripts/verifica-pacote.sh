#!/usr/bin/env bash
# Builds the Debian package and checks it: the files the unit and the README name are in it, its
# dependencies are distribution packages, and it installs into a scratch root (dpkg --root) where the
# installed admin program finds its schema files. With --instalar it is also installed on this
# machine with apt (a throw-away machine: it creates the user kolvane).
set -euo pipefail
build=${1:-build}
instalar=0
[ "${2:-}" = "--instalar" ] || [ "${1:-}" = "--instalar" ] && instalar=1
[ "$build" = "--instalar" ] && build=build
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
falha() { echo "verifica-pacote: $*" >&2; exit 1; }

[ -f "$build/CMakeCache.txt" ] || cmake --preset default >/dev/null
registro=$(mktemp /tmp/kolvane-cpack.XXXXXX)
if ! cmake --build "$build" -j "${JOBS:-6}" --target package >"$registro" 2>&1; then
    cat "$registro" >&2
    falha "o pacote não foi construído"
fi
rm -f "$registro"
deb=$(ls -t "$build"/kolvane_*.deb | head -1)
[ -n "$deb" ] || falha "nenhum pacote em $build"
echo "Pacote: $deb"

conteudo=$(dpkg-deb --contents "$deb" | awk '{print $6}' | sed 's#^\./#/#')
tem() { grep -qxF -e "${1%/}" -e "${1%/}/" <<<"$conteudo" || falha "falta $1 no pacote"; }

# What the unit names: its program and its own path.
unidade=/usr/lib/systemd/system/kolvane@.service
tem "$unidade"
programa=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' dist/kolvane@.service)
tem "$programa"
# What the README's package section lists (paths in backticks under /usr).
secao=$(sed -n '/^## Debian package/,/^## /p' README.md)
[ -n "$secao" ] || falha "README sem a seção \"Debian package\""
for p in $(grep -o '`/usr/[^`]*`' <<<"$secao" | tr -d '`' | sort -u); do
    tem "$p"
done
echo "Conteúdo: o programa da unidade, a unidade e os arquivos do README estão no pacote"

# Every dependency is a package the distribution has (when apt's lists are there to ask).
dependencias=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//; s/ //g' | grep -v '^$')
if apt-cache show libc6 >/dev/null 2>&1; then
    for d in $dependencias; do
        apt-cache show "$d" >/dev/null 2>&1 || falha "dependência fora da distribuição: $d"
    done
    echo "Dependências: $(echo $dependencias)"
fi

# An install into a scratch root: files unpack, maintainer scripts run, the admin works from there.
raizTeste=$(mktemp -d /tmp/kolvane-deb.XXXXXX)
trap 'rm -rf "$raizTeste"' EXIT
mkdir -p "$raizTeste/var/lib/dpkg/info" "$raizTeste/var/lib/dpkg/updates"
touch "$raizTeste/var/lib/dpkg/status"
# The scratch root has no packages, so every dependency is reported missing: expected, and kept
# out of the output unless the install fails.
if ! dpkg --root="$raizTeste" --force-script-chrootless --force-depends --force-not-root \
    --log=/dev/null -i "$deb" >"$raizTeste/dpkg.log" 2>&1; then
    cat "$raizTeste/dpkg.log" >&2
    falha "a instalação numa raiz de teste falhou"
fi
[ -x "$raizTeste$programa" ] || falha "o programa não foi instalado"
[ -d "$raizTeste/var/lib/kolvane" ] || falha "/var/lib/kolvane não foi criada"
"$raizTeste$programa" --version >/dev/null || falha "o programa instalado não roda"
pasta="$raizTeste/var/lib/kolvane/teste"
QT_QPA_PLATFORM=offscreen "$raizTeste/usr/bin/kolvane-admin" demo --home "$pasta" >/dev/null ||
    falha "kolvane-admin instalado não criou uma pasta de demonstração"
[ -f "$pasta/DADOS/dados.db" ] || falha "a pasta de demonstração não tem DADOS/dados.db"
echo "Instalação numa raiz de teste: certa"

if [ "$instalar" = 1 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get install -y "$(readlink -f "$deb")"
    getent passwd kolvane >/dev/null || falha "o usuário kolvane não foi criado"
    id -nG kolvane | grep -qw dialout || falha "kolvane não está no grupo dialout"
    copia=$(mktemp -d /tmp/kolvane-unidade.XXXXXX)
    cp "$unidade" "$copia/kolvane@teste.service"
    if systemd-analyze verify "$copia/kolvane@teste.service" 2>&1 | grep -q .; then
        falha "systemd-analyze reclamou da unidade instalada"
    fi
    rm -rf "$copia"
    echo "Instalação com apt: certa (usuário kolvane no grupo dialout)"
fi
