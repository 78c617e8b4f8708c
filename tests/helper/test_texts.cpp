#include "u16_printing.h"

#include "core/texts.h"

using namespace tavovpn::helper;

TEST_CASE("pipe names") {
    const std::uint8_t bytes[16] = {0x00, 0x01, 0xab, 0xff, 0x10, 0x9c, 0, 0,
                                    0,    0,    0,    0,    0,    0,    0, 0x7e};
    const std::u16string name = pipeNameFromBytes(bytes);
    CHECK(name == u"\\\\.\\pipe\\TavoVPN-0001abff109c000000000000000000"
                  u"7e");
    CHECK(isValidPipeName(name));
    CHECK(isValidPipeName(u"\\\\.\\pipe\\TavoVPN-0123456789ABCDEFabcdef0123456789"));

    auto bad = GENERATE(as<std::u16string>{},
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcde",   // 31
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef0", // 33
                        u"\\\\.\\pipe\\TavoVPM-0123456789abcdef0123456789abcdef",
                        u"\\\\server\\pipe\\TavoVPN-0123456789abcdef0123456789abcdef",
                        u"\\\\.\\pipe\\tavovpn-0123456789abcdef0123456789abcdef",
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcdeg",
                        u"\\\\.\\pipe\\TavoVPN-0123456789abcdef0123456789abcd\uFF10f", u"");
    CHECK_FALSE(isValidPipeName(bad));
}

TEST_CASE("relay parameters quote each argument") {
    CHECK(relayParameters({u"connect", u"12", u"3600"}, u"\\\\.\\pipe\\TavoVPN-x") ==
          u"\"connect\" \"12\" \"3600\" --pipe \\\\.\\pipe\\TavoVPN-x");
    CHECK(relayParameters({u"disconnect"}, u"") == u"\"disconnect\" ");
}

TEST_CASE("PowerShell quoting doubles single quotes") {
    CHECK(powerShellQuote(u"C:\\Program Files\\WireGuard\\wireguard.exe") ==
          u"'C:\\Program Files\\WireGuard\\wireguard.exe'");
    CHECK(powerShellQuote(u"O'Brien's") == u"'O''Brien''s'");
    CHECK(powerShellQuote(u"''") == u"''''''");
    CHECK(powerShellQuote(u"") == u"''");
}

TEST_CASE("PowerShell and task tool argument texts") {
    CHECK(scheduleSessionEndArguments(u"C:\\Program Files\\Wire'Guard\\wireguard.exe", 3600) ==
          u"-NoProfile -NonInteractive -Command \"$a = New-ScheduledTaskAction -Execute "
          u"'C:\\Program Files\\Wire''Guard\\wireguard.exe' -Argument '/uninstalltunnelservice "
          u"TavoVPN'; $t = New-ScheduledTaskTrigger -Once -At (Get-Date).AddSeconds(3600); "
          u"Register-ScheduledTask -TaskName 'TavoVPN free session end' -Action $a -Trigger $t "
          u"-User 'SYSTEM' -RunLevel Highest -Force | Out-Null\"");
    CHECK(scheduleSessionEndArguments(u"w", 86400).find(u"AddSeconds(86400)") !=
          std::u16string::npos);
    CHECK(scheduleSessionEndArguments(u"w", 1).find(u"AddSeconds(1)") != std::u16string::npos);
    CHECK(cancelSessionEndArguments() ==
          u"-NoProfile -NonInteractive -Command \"Unregister-ScheduledTask -TaskName 'TavoVPN free "
          u"session end' -Confirm:$false -ErrorAction SilentlyContinue\"");
    CHECK(cleanupTaskArguments(u"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe",
                               u"C:\\ProgramData\\TavoVPN\\cleanup.ps1") ==
          u"/Create /F /TN \"TavoVPN cleanup\" /SC MINUTE /MO 30 /RU SYSTEM /RL HIGHEST /TR "
          u"\"\\\"C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe\\\" -NoProfile "
          u"-NonInteractive -ExecutionPolicy Bypass -WindowStyle Hidden -File "
          u"\\\"C:\\ProgramData\\TavoVPN\\cleanup.ps1\\\"\"");
    CHECK(installerArguments(u"C:\\app\\wireguard\\wireguard-amd64-0.5.3.msi") ==
          u"/i \"C:\\app\\wireguard\\wireguard-amd64-0.5.3.msi\" /qn /norestart DO_NOT_LAUNCH=1");
    CHECK(installTunnelArguments(u"C:\\ProgramData\\TavoVPN\\TavoVPN.conf") ==
          u"/installtunnelservice \"C:\\ProgramData\\TavoVPN\\TavoVPN.conf\"");
}

TEST_CASE("clean-up script bytes") {
    const std::string expected =
        "# TavoVPN clean-up (Microsoft Store package): runs every 30 minutes as SYSTEM and does "
        "nothing while TavoVPN is\r\n"
        "# installed. Once it has been uninstalled it removes the tunnel, TavoVPN's files, "
        "WireGuard if TavoVPN installed\r\n"
        "# it and no other WireGuard tunnel exists, and this task.\r\n"
        "$ErrorActionPreference = 'SilentlyContinue'\r\n"
        "if (Get-AppxPackage -AllUsers -Name 'Halvenor.TavoVPN') { exit 0 }\r\n"
        "$wg = Join-Path $env:ProgramFiles 'WireGuard\\wireguard.exe'\r\n"
        "if (Get-Service -Name 'WireGuardTunnel$TavoVPN') { & $wg /uninstalltunnelservice "
        "TavoVPN; Start-Sleep -Seconds 5 }\r\n"
        "Unregister-ScheduledTask -TaskName 'TavoVPN free session end' -Confirm:$false\r\n"
        "$data = Join-Path $env:ProgramData 'TavoVPN'\r\n"
        "if (Test-Path (Join-Path $data 'installed-wireguard')) {\r\n"
        "  $tunnels = @(Get-Service -Name 'WireGuardTunnel$*') + @(Get-ChildItem (Join-Path "
        "$env:ProgramFiles 'WireGuard\\Data\\Configurations') -Filter '*.dpapi')\r\n"
        "  if ($tunnels.Count -eq 0) {\r\n"
        "    $p = Get-ItemProperty "
        "'HKLM:\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\*' "
        "| Where-Object { $_.DisplayName -eq 'WireGuard' } | Select-Object -First 1\r\n"
        "    if ($p) { Start-Process -FilePath (Join-Path $env:SystemRoot 'System32\\msiexec.exe') "
        "-ArgumentList \"/x $($p.PSChildName) /qn /norestart\" -Wait }\r\n"
        "  }\r\n"
        "}\r\n"
        "Remove-Item -LiteralPath $data -Recurse -Force\r\n"
        "Unregister-ScheduledTask -TaskName 'TavoVPN cleanup' -Confirm:$false\r\n";
    const std::string& script = cleanupScript();
    CHECK(script == expected);
    std::size_t lines = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\n') {
            ++lines;
            CHECK(script[i - 1] == '\r');
        }
        CHECK(static_cast<unsigned char>(script[i]) < 128);
    }
    CHECK(lines == 18);
}

TEST_CASE("marker content") {
    CHECK(installedMarker().size() == 48);
    CHECK(installedMarker() == "WireGuard for Windows was installed by TavoVPN\r\n");
}

TEST_CASE("package choice") {
    CHECK(choosePackage({u"wireguard-amd64-0.5.10.msi", u"wireguard-amd64-0.5.3.msi"}) ==
          u"wireguard-amd64-0.5.3.msi");
    CHECK(choosePackage({u"wireguard-amd64-0.5.3.msi", u"wireguard-amd64-0.5.3.msi.msi"}) ==
          u"wireguard-amd64-0.5.3.msi.msi");
    // Names that a folder search returns only through their short form are not packages.
    CHECK(choosePackage({u"wireguard-amd64-0.5.3.msi", u"wireguard-amd64-9.msix"}) ==
          u"wireguard-amd64-0.5.3.msi");
    CHECK(choosePackage({u"WireGuard-AMD64-1.0.MSI"}) == u"WireGuard-AMD64-1.0.MSI");
    CHECK_FALSE(choosePackage({}));
    CHECK_FALSE(choosePackage({u"wireguard-x86-0.5.3.msi", u"wireguard-amd64.msi"}));
}

TEST_CASE("store package detection is case-insensitive") {
    CHECK(isStorePackagePath(u"C:\\Program Files\\WindowsApps\\Halvenor.TavoVPN_1.0\\h.exe"));
    CHECK_FALSE(isStorePackagePath(u"C:\\Program Files\\TavoVPN\\tavovpn-helper.exe"));
    CHECK_FALSE(isStorePackagePath(u"C:\\WindowsApps.exe"));
}

TEST_CASE("handshake output") {
    struct Case {
        const char* output;
        bool handshake;
    };
    auto c = GENERATE(values<Case>({
        {"", false},
        {"key1=\t0\n", false},
        {"key1=\t0\nkey2=\t0\n", false},
        {"key1=\t0\nkey2=\t1712345678\n", true},
        {"key1=\t000\n", false},
        {"key1=\t0001\n", true},
        {"key1=\t\n", false},
        {"key1=\t-5\n", false},
        {"key1=\t99999999999999999999999999\n", true},
        {"key1= 1712345678\n", false},
    }));
    CAPTURE(c.output);
    CHECK(hasHandshakeInOutput(c.output) == c.handshake);
}
