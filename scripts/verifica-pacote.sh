#!/usr/bin/env bash
# Builds the Debian package and checks it: the files the unit and the README name are in it, its
# programs are stripped with their symbols in the debug package, the unit does not restart on the
# collector's own exit codes, its dependencies are distribution packages, and it installs into a
# scratch root (dpkg --root) where the installed admin program finds its schema files. As root it is
# also installed, reinstalled and removed on an overlay copy of this system. With --instalar it is
# also installed on this machine with apt (a throw-away machine: it creates the user kolvane).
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

# The programs go in stripped; their symbols are in the debug package, under each build id.
limpezas=()
limpa() { for ((i = ${#limpezas[@]} - 1; i >= 0; i--)); do eval "${limpezas[i]}" || true; done; }
trap limpa EXIT
dados=$(mktemp -d /tmp/kolvane-dados.XXXXXX)
limpezas+=("rm -rf '$dados'")
dpkg-deb -x "$deb" "$dados"
dbg=$(ls -t "$build"/kolvane-dbgsym_*.ddeb 2>/dev/null | head -1)
[ -n "$dbg" ] || falha "nenhum pacote de símbolos (kolvane-dbgsym_*.ddeb) em $build"
simbolos=$(dpkg-deb --contents "$dbg" | awk '{print $6}' | sed 's#^\./#/#')
elfs=0
while IFS= read -r -d '' f; do
    tipo=$(LC_ALL=C file -b "$f")
    case "$tipo" in ELF*) ;; *) continue ;; esac
    elfs=$((elfs + 1))
    case "$tipo" in
    *"not stripped"* | *debug_info*) falha "${f#"$dados"} não foi despojado dos símbolos: $tipo" ;;
    esac
    id=$(LC_ALL=C readelf -n "$f" | sed -n 's/.*Build ID: *//p')
    [ -n "$id" ] || falha "${f#"$dados"} sem build id"
    grep -qxF "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" <<<"$simbolos" ||
        falha "os símbolos de ${f#"$dados"} não estão em $(basename "$dbg")"
done < <(find "$dados" -type f -print0)
[ "$elfs" -gt 0 ] || falha "nenhum programa no pacote"
echo "Símbolos: $elfs binários despojados, símbolos em $(basename "$dbg");" \
    "$(du -h "$deb" | cut -f1) o pacote, $(du -h "$dbg" | cut -f1) os símbolos"

# The unit does not restart a collector that ended for a reason a restart keeps (every code but 0).
codigos=$(sed -n 's/^ *Saida[A-Za-z]* = \([0-9]*\),.*/\1/p' collector/shell/codigos_saida.h | grep -vx 0)
[ -n "$codigos" ] || falha "os códigos de saída não foram lidos de collector/shell/codigos_saida.h"
semReinicio=$(sed -n 's/^RestartPreventExitStatus=//p' dist/kolvane@.service)
for c in $codigos; do
    grep -qw "$c" <<<"$semReinicio" || falha "RestartPreventExitStatus não tem o código de saída $c"
done
echo "Unidade: sem reinício para os códigos $(echo $codigos)"
dpkg-deb -I "$deb" prerm >/dev/null 2>&1 || falha "o pacote não tem prerm"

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
limpezas+=("rm -rf '$raizTeste'")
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

# An install on a copy of this system (an overlay of / under chroot, as root), as an administrator
# sees it: no warnings on install or reinstall, the user in dialout, and the running collectors
# restarted by an upgrade and stopped by a removal. The copy runs no service manager, so its
# systemctl only records what it is asked.
copia=$(mktemp -d /tmp/kolvane-copia.XXXXXX)
limpezas+=("rm -rf '$copia'")
mkdir "$copia/c" "$copia/t" "$copia/m"
m=$copia/m
if [ "$(id -u)" -eq 0 ] &&
    mount -t overlay overlay -o "lowerdir=/,upperdir=$copia/c,workdir=$copia/t" "$m" 2>/dev/null; then
    limpezas+=("umount '$m'")
    mount --bind /dev "$m/dev" && limpezas+=("umount '$m/dev'")
    mount -t proc proc "$m/proc" && limpezas+=("umount '$m/proc'")
    # A host that had the package gives the copy its user: the copy starts without it.
    chroot "$m" sh -c 'getent passwd kolvane >/dev/null && userdel kolvane; getent group kolvane >/dev/null && groupdel kolvane; rm -rf /var/lib/kolvane; true'
    mkdir -p "$m/run/systemd/system" "$m/usr/local/sbin"
    printf '#!/bin/sh\necho "$*" >>/var/log/systemctl-pedidos\n' >"$m/usr/local/sbin/systemctl"
    chmod 755 "$m/usr/local/sbin/systemctl"
    cp "$deb" "$m/kolvane.deb"
    naCopia() { chroot "$m" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LC_ALL=C "$@"; }
    for vez in instalação reinstalação; do
        saida=$(naCopia dpkg -i /kolvane.deb 2>&1) || { echo "$saida" >&2; falha "a $vez na cópia falhou"; }
        if grep -Ei 'warning|adduser:|aviso' <<<"$saida" >&2; then
            falha "a $vez na cópia deu avisos"
        fi
    done
    naCopia id -nG kolvane | tr ' ' '\n' | grep -qx dialout || falha "kolvane não está no grupo dialout"
    [ "$(naCopia stat -c '%U:%G %a' /var/lib/kolvane)" = "kolvane:kolvane 750" ] ||
        falha "/var/lib/kolvane não é kolvane:kolvane 0750"
    grep -qxF 'try-restart kolvane@*.service' "$m/var/log/systemctl-pedidos" ||
        falha "a reinstalação não reiniciou os coletores em execução"
    naCopia dpkg -r kolvane >/dev/null 2>&1 || falha "a remoção na cópia falhou"
    grep -qxF 'stop kolvane@*.service' "$m/var/log/systemctl-pedidos" ||
        falha "a remoção não parou os coletores em execução"
    echo "Instalação numa cópia do sistema: sem avisos na instalação e na reinstalação; a atualização" \
        "reinicia e a remoção para os coletores"
else
    echo "Instalação numa cópia do sistema: não verificada (pede root e overlayfs)"
fi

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
