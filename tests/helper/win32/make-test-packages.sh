#!/usr/bin/env bash
# Makes the installer packages the Wine tests offer the helper: small MSI packages (wixl) with a
# given ProductVersion, unsigned, signed by test certificates "WireGuard LLC", "WireGuard LLC2"
# and "Someone Else", and a signed program altered after signing (Wine does not check the hash of
# a signed package, only of a signed program). The certificates (DER) are written too so the
# tests can make the Wine prefix trust them.
# Usage: make-test-packages.sh OUTDIR PAYLOAD.exe
set -euo pipefail
out=$1
payload=$2
mkdir -p "$out"
cd "$out"
rm -f ./*.msi ./*.der ./*.key ./*.crt ./*.wxs ./*.txt

cert() { # name file
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$2.key" -out "$2.crt" \
        -subj "/CN=$1" -addext "extendedKeyUsage=codeSigning" \
        -addext "keyUsage=critical,digitalSignature" 2>/dev/null
    openssl x509 -in "$2.crt" -outform der -out "$2.der"
}
package() { # version out
    echo "payload $1" >payload.txt
    cat >package.wxs <<WXS
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="Test package" Language="1033" Version="$1" Manufacturer="TavoVPN test package"
           UpgradeCode="7E3A6C52-1F0B-4B7C-9A51-3D2C1E4F5A60">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="p.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir"><Directory Id="ProgramFiles64Folder">
      <Directory Id="D" Name="Test">
        <Component Id="C" Guid="0D6F3C7A-2B1E-4C9D-8E7F-1A2B3C4D5E6F"><File Id="F" Source="payload.txt"/></Component>
      </Directory>
    </Directory></Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="C"/></Feature>
  </Product>
</Wix>
WXS
    wixl -a x64 package.wxs -o "$2"
}
sign() { # cert-file in out
    osslsigncode sign -certs "$1.crt" -key "$1.key" -h sha256 -in "$2" -out "$3" >/dev/null
}

cert "WireGuard LLC" wireguard
cert "WireGuard LLC2" longer
cert "Someone Else" other

for version in 0.5.2 0.5.3 0.5.10; do
    package "$version" "unsigned-$version.msi"
done
cp unsigned-0.5.3.msi unsigned.msi
sign wireguard unsigned-0.5.3.msi signed-wireguard.msi
sign wireguard unsigned-0.5.2.msi signed-wireguard-0.5.2.msi
sign wireguard unsigned-0.5.10.msi signed-wireguard-0.5.10.msi
sign longer unsigned-0.5.3.msi signed-longer.msi
sign other unsigned-0.5.3.msi signed-other.msi
osslsigncode sign -certs wireguard.crt -key wireguard.key -h sha256 -in "$payload" \
    -out altered.msi >/dev/null
# Change one byte of the program's code: the signature no longer matches.
printf '\x90' | dd of=altered.msi bs=1 seek=1100 conv=notrunc status=none
rm -f package.wxs payload.txt unsigned-*.msi
