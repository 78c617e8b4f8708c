// Stands in for WireGuard's wg.exe: "show TavoVPN latest-handshakes" prints the text of
// "handshakes.txt" beside it (a peer without a handshake when there is none).
#include "fake_common.h"

#include <cstdio>
#include <shellapi.h>

int main() {
    fake::recordCommandLine();
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    bool query = count == 4 && std::wstring(argv[1]) == L"show" &&
                 std::wstring(argv[2]) == L"TavoVPN" &&
                 std::wstring(argv[3]) == L"latest-handshakes";
    LocalFree(argv);
    if (!query) {
        return 1;
    }
    std::wstring file = fake::ownFolder() + L"\\handshakes.txt";
    std::string text = fake::exists(file) ? fake::readFile(file)
                                          : "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\t0\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return fake::requestedExitCode(0);
}
