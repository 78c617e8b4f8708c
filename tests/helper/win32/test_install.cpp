// Installing WireGuard for Windows from the package beside the helper, and its trust check.
#include "win32/wine_support.h"

#include "core/texts.h"

#include <wincrypt.h>

#include <algorithm>

using namespace wine_test;
using namespace tavovpn::helper::win32;

namespace {

// A helper copy in its own folder, with a "wireguard" package folder beside it.
struct AppFolder {
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of declaration.
    std::wstring folder = L"C:\\TavoVPN-test-app";
    std::wstring helper = folder + L"\\tavovpn-helper.exe";
    std::wstring packages = folder + L"\\wireguard";

    AppFolder() {
        // The reset has to come first, because it leaves WireGuard installed, and the deletions
        // below then take it away again.
        resetMachine();
        // Removes leftovers of an earlier run. If a REQUIRE in this constructor fails, the
        // destructor does not run and the folder stays behind.
        removeTree(folder);
        REQUIRE(CreateDirectoryW(folder.c_str(), nullptr));
        REQUIRE(CreateDirectoryW(packages.c_str(), nullptr));
        REQUIRE(CopyFileW(helperExe().c_str(), helper.c_str(), FALSE));
        // WireGuard is not installed.
        DeleteFileW(paths().wireguardExe.c_str());
        DeleteFileW(paths().wgExe.c_str());
    }
    ~AppFolder() { removeTree(folder); }

    // Copies a prepared package under a freely chosen name. Keeping source and name apart lets a
    // test give a package a file name that contradicts its real version or signature.
    void addPackage(const wchar_t* source, const wchar_t* name) {
        REQUIRE(CopyFileW((packagesFolder() + L"\\" + source).c_str(),
                          (packages + L"\\" + name).c_str(), FALSE));
    }
    // Starts the copy in this folder and not the usual helper, so that the packages beside the
    // copy are the ones found.
    int connect() { return run(helper, L"connect 0 0", sampleConfig()); }
    // wireguard.exe (version 0.5.3) is there, wg.exe is not.
    void keepInstalledWireGuard() {
        REQUIRE(CopyFileW((fakesFolder() + L"\\wireguard.exe").c_str(),
                          paths().wireguardExe.c_str(), FALSE));
    }
};

// Makes this Wine prefix trust the test certificates as roots (as an organisation would for its
// own code-signing certificate).
void trustTestCertificates() {
    // The store belongs to the Wine prefix and not to one test, so adding the certificates once
    // per process is enough.
    static bool done = false;
    if (done) {
        return;
    }
    HCERTSTORE root =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    REQUIRE(root);
    // The certificates of the refused publishers are trusted as well. Their packages therefore
    // fail because of the publisher's name, and not because of an unknown root.
    for (const wchar_t* name : {L"wireguard.der", L"longer.der", L"other.der"}) {
        std::string der = readFile(packagesFolder() + L"\\" + name);
        REQUIRE_FALSE(der.empty());
        // Replacing an existing entry lets this succeed again in a prefix that already holds the
        // certificates from an earlier run.
        REQUIRE(CertAddEncodedCertificateToStore(
            root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
            static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
    }
    CertCloseStore(root, 0);
    // Set last, so that a failure above leaves the flag false and the next test tries again.
    done = true;
}

} // namespace

TEST_CASE("an installed WireGuard is used as it is") {
    resetMachine();
    REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
    CHECK(calls(paths().msiexec).empty());
    CHECK_FALSE(exists(paths().markerFile));
}

TEST_CASE("no package, or one that is not trusted, is never started: exit 4") {
    trustTestCertificates();
    AppFolder app;
    // Left empty on purpose: the package folder exists but holds nothing.
    SECTION("no package") {}
    SECTION("unsigned") {
        app.addPackage(L"unsigned.msi", L"wireguard-amd64-0.5.3.msi");
    }
    SECTION("signed by another publisher") {
        app.addPackage(L"signed-other.msi", L"wireguard-amd64-0.5.3.msi");
    }
    // Guards against comparing only the beginning of the publisher's name.
    SECTION("signed by a longer name") {
        app.addPackage(L"signed-longer.msi", L"wireguard-amd64-0.5.3.msi");
    }
    SECTION("altered after signing") {
        app.addPackage(L"altered.msi", L"wireguard-amd64-0.5.3.msi");
    }
    SECTION("a release older than the minimum, whatever its name") {
        // The file name claims 0.5.9 while the package is 0.5.2, so a check that believed the name
        // would accept it.
        app.addPackage(L"signed-wireguard-0.5.2.msi", L"wireguard-amd64-0.5.9.msi");
    }
    SECTION("not newer than the installed wireguard.exe (0.5.3), with wg.exe missing") {
        // wg.exe is missing, so an installation is wanted, but the package has the same version as
        // the wireguard.exe already there and would bring nothing newer.
        app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-0.5.3.msi");
        app.keepInstalledWireGuard();
    }
    CHECK(app.connect() == 4);
    CHECK(calls(paths().msiexec).empty());
    CHECK(tunnelServiceState() == 0);
    CHECK_FALSE(exists(paths().markerFile));
}

TEST_CASE("the newest checked package is installed, whatever the names say") {
    trustTestCertificates();
    AppFolder app;
    // Compared as text, "0.5.10" comes before "0.5.3" because '1' sorts before '3'. Compared as
    // numbers, 10 is greater than 3 and the right package wins.
    SECTION("0.5.10 sorts before 0.5.3 by name") {
        app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-0.5.3.msi");
        app.addPackage(L"signed-wireguard-0.5.10.msi", L"wireguard-amd64-0.5.10.msi");
    }
    SECTION("names that lie, and an unsigned package that sorts last") {
        // The real 0.5.10 carries the lowest name, 0.5.1, while 0.5.2 poses as 0.5.20. Choosing by
        // name would take the unsigned 99 or the package called 9.9.
        app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-9.9.msi");
        app.addPackage(L"signed-wireguard-0.5.10.msi", L"wireguard-amd64-0.5.1.msi");
        app.addPackage(L"signed-wireguard-0.5.2.msi", L"wireguard-amd64-0.5.20.msi");
        app.addPackage(L"unsigned.msi", L"wireguard-amd64-99.msi");
    }
    SECTION("newer than the installed wireguard.exe") {
        app.addPackage(L"signed-wireguard-0.5.10.msi", L"wireguard-amd64-0.5.10.msi");
        app.keepInstalledWireGuard();
    }
    CHECK(app.connect() == 0);
    CHECK(calls(paths().msiexec).size() == 1);
    // Compares the bytes the installer received with the 0.5.10 package, since the names prove
    // nothing here.
    CHECK(readFile(paths().msiexec + L".installed") ==
          readFile(packagesFolder() + L"\\signed-wireguard-0.5.10.msi"));
    // The installer, too, runs in the system folder with the private temporary folder.
    CHECK(readFile(paths().msiexec + L".cwd") == utf8(paths().system));
    const auto environment = environmentOf(paths().msiexec);
    CHECK(std::count(environment.begin(), environment.end(),
                     "TEMP=" + utf8(paths().dataFolder) + "\\temp") == 1);
}

// Calls the check directly, without starting the helper, so a wrong verdict shows up for the exact
// file and not just as exit code 4. A file that does not exist must count as not trusted.
TEST_CASE("the decision around the trust check") {
    trustTestCertificates();
    auto [file, trusted] = GENERATE(table<const wchar_t*, bool>({
        {L"signed-wireguard.msi", true},
        {L"unsigned.msi", false},
        {L"signed-other.msi", false},
        {L"signed-longer.msi", false},
        {L"altered.msi", false},
        {L"missing.msi", false},
    }));
    CAPTURE(utf8(file));
    CHECK(isSignedByWireGuard(packagesFolder() + L"\\" + file) == trusted);
}

TEST_CASE("a package signed by WireGuard LLC is installed and marked") {
    trustTestCertificates();
    AppFolder app;
    app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-0.5.3.msi");
    // Two unsigned packages with higher version numbers in their names lie beside the good one.
    // They must be passed over without making the whole connection fail.
    app.addPackage(L"unsigned.msi", L"wireguard-amd64-0.5.10.msi");
    app.addPackage(L"unsigned.msi", L"wireguard-x86-0.5.9.msi");

    SECTION("installer succeeds") {}
    SECTION("installer asks for a restart") {
        // 3010 is Windows Installer's code for success with a restart needed, so the connection
        // must go on as after a plain 0.
        writeFile(paths().msiexec + L".exit", "3010");
    }

    CHECK(app.connect() == 0);
    // The installer gets a copy in the protected data folder, held against changes while it
    // runs, and the copy goes afterwards.
    const auto installs = calls(paths().msiexec);
    REQUIRE(installs.size() == 1);
    std::string start(1, '"');
    start +=
        utf8(paths().msiexec) + "\" /i \"" + utf8(paths().dataFolder) + "\\installing-wireguard-";
    CHECK(installs[0].rfind(start, 0) == 0);
    // The searched text is 36 characters long, so finding it at size - 36 means that the command
    // line ends with it and nothing follows.
    CHECK(installs[0].find(".msi\" /qn /norestart DO_NOT_LAUNCH=1") == installs[0].size() - 36);
    CHECK(readFile(paths().msiexec + L".package") == "held");
    WIN32_FIND_DATAW found;
    HANDLE left = FindFirstFileW((paths().dataFolder + L"\\installing-*").c_str(), &found);
    // An invalid handle means that no file matched, so the temporary copy is gone.
    CHECK(left == INVALID_HANDLE_VALUE);
    if (left != INVALID_HANDLE_VALUE) {
        FindClose(left);
    }
    CHECK(readFile(paths().markerFile) == tavovpn::helper::installedMarker());
    CHECK(tunnelServiceState() == 2);
}

namespace {

// Wine prefers its own built-in DLLs to any file of the same name; for the helper, make it
// search for these as Windows does (the program's folder first).
void searchLikeWindows() {
    // The key is named after tavovpn-helper.exe, so the override applies to programs of that file
    // name, which AppFolder gives its copy.
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER,
                            L"Software\\Wine\\AppDefaults\\tavovpn-helper.exe\\DllOverrides", 0,
                            nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS);
    for (const wchar_t* dll : {L"bcrypt", L"wintrust", L"crypt32", L"msi"}) {
        const wchar_t value[] = L"native,builtin";
        // sizeof counts the terminating null as well, which a REG_SZ value should include.
        RegSetValueExW(key, dll, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    }
    RegCloseKey(key);
}

} // namespace

TEST_CASE("DLLs planted beside the helper are never loaded") {
    trustTestCertificates();
    // Without this Wine would use its built-in DLLs anyway, and the test would pass whatever the
    // helper did.
    searchLikeWindows();
    AppFolder app;
    app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-0.5.3.msi");
    const wchar_t* const names[] = {L"\\bcrypt.dll", L"\\wintrust.dll", L"\\crypt32.dll",
                                    L"\\msi.dll"};
    for (const wchar_t* name : names) {
        REQUIRE(CopyFileW((fakesFolder() + L"\\planted" + name).c_str(),
                          (app.folder + name).c_str(), FALSE));
    }
    // The trust check ran with the system's own DLLs and passed.
    CHECK(app.connect() == 0);
    CHECK(calls(paths().msiexec).size() == 1);
    for (const wchar_t* name : names) {
        CAPTURE(utf8(name));
        // A .loaded file beside a planted DLL is the sign that it was loaded. All four are
        // checked, as each could be pulled in separately.
        CHECK_FALSE(exists(app.folder + name + L".loaded"));
    }
}

TEST_CASE("a failing installer gives 4") {
    trustTestCertificates();
    AppFolder app;
    app.addPackage(L"signed-wireguard.msi", L"wireguard-amd64-0.5.3.msi");
    // 1603 is Windows Installer's code for a fatal error during installation. Unlike 3010 it must
    // end the connection with 4.
    writeFile(paths().msiexec + L".exit", "1603");
    CHECK(app.connect() == 4);
    // One call means that the failed installation is not tried again. The marker must stay absent,
    // since it is written for a successful installation.
    CHECK(calls(paths().msiexec).size() == 1);
    CHECK_FALSE(exists(paths().markerFile));
}
