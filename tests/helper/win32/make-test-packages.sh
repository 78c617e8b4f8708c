#!/usr/bin/env bash
# Makes the installer packages the Wine tests offer the helper: a PE program named like the
# WireGuard package, unsigned, signed by test certificates "WireGuard LLC", "WireGuard LLC2" and
# "Someone Else", and a signed one altered after signing. The certificates (DER) are written too
# so the tests can make the Wine prefix trust them.
# Usage: make-test-packages.sh OUTDIR PAYLOAD.exe
set -euo pipefail
out=$1
payload=$2
mkdir -p "$out"
cd "$out"
rm -f ./*.msi ./*.der ./*.key ./*.crt

cert() { # name file
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$2.key" -out "$2.crt" \
        -subj "/CN=$1" -addext "extendedKeyUsage=codeSigning" \
        -addext "keyUsage=critical,digitalSignature" 2>/dev/null
    openssl x509 -in "$2.crt" -outform der -out "$2.der"
}
sign() { # cert-file out
    osslsigncode sign -certs "$1.crt" -key "$1.key" -h sha256 -in "$payload" -out "$2" >/dev/null
}

cert "WireGuard LLC" wireguard
cert "WireGuard LLC2" longer
cert "Someone Else" other

cp "$payload" unsigned.msi
sign wireguard signed-wireguard.msi
sign longer signed-longer.msi
sign other signed-other.msi
cp signed-wireguard.msi altered.msi
# Change one byte of the program's code: the signature no longer matches.
printf '\x90' | dd of=altered.msi bs=1 seek=1100 conv=notrunc status=none
