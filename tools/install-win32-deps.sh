#!/usr/bin/env bash
# Installs what the Win32 cross-build and its run under wine need, only what is
# missing: the i386 architecture for wine32, the mingw-w64 compiler with POSIX
# threads, wine, GoogleTest's sources, and a deb-src entry beside each deb entry
# of the system's archive so that `apt-get source openssl` can fetch the source
# of the version the Linux build uses.
set -euo pipefail
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

changed=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
    changed=1
fi

# deb822 source files: a copy of each with the type deb-src, once.
for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    case "$f" in *-src.sources) continue ;; esac
    src="${f%.sources}-src.sources"
    if grep -q '^Types: deb$' "$f" && [ ! -e "$src" ] && ! grep -q '^Types:.*deb-src' "$f"; then
        sed 's/^Types: deb$/Types: deb-src/' "$f" | $sudo tee "$src" >/dev/null
        changed=1
    fi
done
# One-line source lists: a deb-src line beside each deb line, once.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    if grep -q '^deb ' "$f" && ! grep -q '^deb-src ' "$f"; then
        sed -n 's/^deb /deb-src /p' "$f" | $sudo tee -a "$f" >/dev/null
        changed=1
    fi
done

needed=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386 googletest dpkg-dev perl make)
missing=()
for pkg in "${needed[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ] || [ "$changed" -eq 1 ]; then
    $sudo apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
