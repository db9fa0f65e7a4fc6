#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, when missing.
set -euo pipefail
pacotes=(cmake g++ make pkg-config qt6-base-dev qt6-serialport-dev libqt6sql6-sqlite libqt6sql6-psql
         qt6-httpserver-dev qt6-websockets-dev chromium
         libgtest-dev libgmock-dev libbenchmark-dev postgresql-15 clang libclang-rt-14-dev faketime
         python3 sqlite3 systemd dpkg-dev clang-format)
falta=()
for p in "${pacotes[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || falta+=("$p")
done
[ ${#falta[@]} -eq 0 ] && exit 0
echo "Instalando: ${falta[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${falta[@]}"
