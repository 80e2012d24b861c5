#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, only those missing.
set -euo pipefail
needed=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev libssl-dev openssl
        libsqlite3-dev libtomlplusplus-dev libcli11-dev libcpp-httplib-dev nlohmann-json3-dev
        pkg-config sqlite3 doxygen
        clang libclang-rt-14-dev libfuzzer-14-dev
        pybind11-dev python3-dev python3-setuptools python3-wheel python3-pytest python3-venv
        python3-mypy chromium chromium-driver python3-selenium)
missing=()
for pkg in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
