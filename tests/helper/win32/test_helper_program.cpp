// The helper program as the client runs it, under Wine (where every process is elevated).
#include "win32/wine_support.h"

#include "core/config.h"
#include "core/texts.h"
#include "u16_printing.h"

#include <algorithm>

using namespace wine_test;
using tavovpn::helper::win32::tunnelServiceState;
using tavovpn::helper::win32::utf16;
using tavovpn::helper::win32::wide;

namespace {

// Builds the opening of an expected command line: the program path in quotes and one space, so
// C:\a.exe becomes "C:\a.exe" followed by a space. Tests append the arguments and compare the
// result with whole entries from calls().
std::string quoted(const std::wstring& exe) {
    std::string text(1, '"');
    text += utf8(exe);
    text += "\" ";
    return text;
}

// Asks the Task Scheduler itself whether the session-end task is registered, so the answer
// reflects the machine and not what the helper reported.
bool sessionEndTask() {
    return tavovpn::helper::win32::taskExists(tavovpn::helper::kSessionEndTaskName);
}

// The tasks are registered through the Task Scheduler itself: neither PowerShell (whose module
// path the user controls) nor the task tool may run.
void checkNoTaskPrograms() {
    CHECK(calls(paths().powerShell).empty());
    CHECK(calls(schtasksExe()).empty());
}

} // namespace

// GENERATE reruns the whole body once per command line, each time on a freshly reset machine. A
// valid configuration is supplied every time, so exit 2 can come only from the arguments.
TEST_CASE("bad command lines exit 2 without touching anything") {
    resetMachine();
    // The typed generator turns the literals into std::wstring, so that they are stored as one
    // type. The cases cover missing and surplus arguments, numbers out of range (91 and 86401), a
    // wrong letter case and a --pipe without its value. \x0661 and \xFF11 are the digit one in
    // Arabic-Indic and full-width form: a parser that accepts any Unicode digit would fail here.
    // The last case is a single quoted argument, not three.
    auto arguments = GENERATE(
        as<std::wstring>{}, L"", L"connect", L"connect 1", L"connect 91 0", L"connect 0 86401",
        L"connect 1234567 0", L"connect 1 2 3", L"connect \"\" 0", L"connect +1 0",
        L"connect \x0661 0", L"connect \xFF11 0", L"Connect 1 0", L"disconnect --pipe",
        L"disconnect now", L"remove x", L"up", L"connect 1 0 --pipe", L"\"connect 1 0\"");
    CAPTURE(utf8(arguments));
    CHECK(runHelper(arguments, sampleConfig()) == 2);
    CHECK(calls(paths().wireguardExe).empty());
    CHECK(calls(paths().powerShell).empty());
}

TEST_CASE("an invalid configuration exits 3 and changes nothing") {
    resetMachine();
    // Empty input, an incomplete configuration, an extra PostUp setting and an appended section.
    // The command line is a valid one, so exit 3 comes from the configuration alone.
    auto input = GENERATE(std::string(), std::string("[Interface]\n"),
                          sampleConfig() + "PostUp = calc.exe\n",
                          sampleConfig() + "[Peer]\nEndpoint = a:1\n");
    CHECK(runHelper(L"connect 0 0", input) == 3);
    // The input has to be judged before the data folder is created, otherwise a refused
    // configuration would leave a trace on the machine.
    CHECK_FALSE(exists(paths().dataFolder));
    CHECK(calls(paths().wireguardExe).empty());
    CHECK(tunnelServiceState() == 0);
}

TEST_CASE("input of 16384 bytes is read, 16385 bytes are refused") {
    resetMachine();
    std::string text = sampleConfig();
    // Pads the sample with one long comment line to exactly the limit. With a 300-byte sample that
    // is 16083 '#' characters and a newline: 300 + 16083 + 1 = 16384. The sample must stay shorter
    // than the limit, or the unsigned subtraction would wrap round.
    std::string full =
        text + std::string(tavovpn::helper::kMaxConfigBytes - text.size() - 1, '#') + "\n";
    // Ties the constant to the number in the test's name, so changing the limit makes this test
    // fail visibly.
    REQUIRE(full.size() == 16384);
    // The extra byte is a mere newline, so length is the only ground for refusal. This runs before
    // the accepted case, while no tunnel exists yet, which gives the state check after it a
    // meaning.
    CHECK(runHelper(L"connect 0 0", full + "\n") == 3);
    CHECK(tunnelServiceState() == 0);
    CHECK(runHelper(L"connect 0 0", full) == 0);
    CHECK(tunnelServiceState() == 2);
    // The padding comment does not reach the stored file: it equals the normalised sample without
    // it.
    CHECK(readFile(paths().configFile) == sampleNormalised());
}

TEST_CASE("connect, disconnect and remove") {
    resetMachine();
    // Supplies a handshake time for the query to find. Without this file a connect that waits for
    // a handshake ends with 10, as a later test shows.
    writeFile(wireguardFolder() + L"\\handshakes.txt",
              "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=\t1712345678\n");

    // The first number is how many seconds to wait for a handshake, the second asks for a session
    // end. Catch2 runs this opening part again for each section below, so each of them starts from
    // a fresh, connected tunnel.
    REQUIRE(runHelper(L"connect 5 3600", sampleConfig()) == 0);
    CHECK(tunnelServiceState() == 2);
    CHECK(readFile(paths().configFile) == sampleNormalised());
    // installed.conf shows the configuration that was really installed, wherever its file lay. The
    // test with the held folder depends on this, because there the usual configuration file is
    // absent.
    CHECK(readFile(wireguardFolder() + L"\\installed.conf") == sampleNormalised());
    // Comparing the whole list proves that there was exactly one call, and also fixes the quoting
    // of the configuration path.
    CHECK(calls(paths().wireguardExe) ==
          std::vector<std::string>{quoted(paths().wireguardExe) + "/installtunnelservice \"" +
                                   utf8(paths().configFile) + "\""});
    CHECK(sessionEndTask());
    // A single query is expected, because the handshake is already there at the first check and no
    // further polling is needed.
    CHECK(calls(paths().wgExe) ==
          std::vector<std::string>{quoted(paths().wgExe) + "show TavoVPN latest-handshakes"});
    CHECK_FALSE(tavovpn::helper::win32::taskExists(tavovpn::helper::kCleanupTaskName));

    // The second connect passes 0 as the session length, so it must also remove the task that the
    // first one registered with 3600.
    SECTION("a second connect replaces the tunnel and cancels the session end") {
        CHECK(runHelper(L"connect 0 0", sampleConfig()) == 0);
        CHECK(tunnelServiceState() == 2);
        auto wireguard = calls(paths().wireguardExe);
        // The recorded calls add up over both runs: install from the first connect, then uninstall
        // and install from the second. Hence index 1 must be the removal of the old tunnel.
        REQUIRE(wireguard.size() == 3);
        CHECK(wireguard[1] == quoted(paths().wireguardExe) + "/uninstalltunnelservice TavoVPN");
        CHECK_FALSE(sessionEndTask());
    }
    SECTION("disconnect takes it down and keeps the configuration") {
        CHECK(runHelper(L"disconnect") == 0);
        CHECK(tunnelServiceState() == 0);
        CHECK_FALSE(sessionEndTask());
        CHECK(exists(paths().configFile));
    }
    SECTION("remove takes it down and deletes the configuration") {
        CHECK(runHelper(L"remove") == 0);
        CHECK(tunnelServiceState() == 0);
        CHECK_FALSE(sessionEndTask());
        CHECK_FALSE(exists(paths().configFile));
    }
    // The name given here is not a well-formed pipe name, yet disconnect still succeeds, since it
    // has no configuration to read.
    SECTION("a pipe name is ignored by disconnect") {
        CHECK(runHelper(L"disconnect --pipe nonsense") == 0);
        CHECK(tunnelServiceState() == 0);
    }
    // Runs at the end of each section, so it covers removing the session-end task as well as
    // registering it.
    checkNoTaskPrograms();
}

TEST_CASE("disconnect with no tunnel is done") {
    resetMachine();
    CHECK(runHelper(L"disconnect") == 0);
    CHECK(calls(paths().wireguardExe).empty()); // nothing to uninstall
    CHECK_FALSE(sessionEndTask());
}

TEST_CASE("no handshake in time: exit 10 and the tunnel is removed") {
    resetMachine();
    // No handshake file exists after the reset, so the one-second wait runs out. The 600 asks for
    // a session end, which must not be left behind when the connection fails.
    CHECK(runHelper(L"connect 1 600", sampleConfig()) == 10);
    CHECK(tunnelServiceState() == 0);
    CHECK(calls(paths().wgExe).size() == 2); // two checks, 500 ms apart
    CHECK_FALSE(sessionEndTask());
    checkNoTaskPrograms();
}

TEST_CASE("a failing handshake query counts as no handshake") {
    resetMachine();
    writeFile(wireguardFolder() + L"\\handshakes.txt", "k\t1712345678\n");
    // Makes the wg program end with exit code 1, although a handshake file is present. The connect
    // must then give up with 10, as if there had been no answer.
    writeFile(paths().wgExe + L".exit", "1");
    CHECK(runHelper(L"connect 1 0", sampleConfig()) == 10);
    CHECK(tunnelServiceState() == 0);
}

TEST_CASE("a tunnel that cannot be installed exits 5") {
    resetMachine();
    // The file is empty because its presence alone makes the installation fail.
    writeFile(wireguardFolder() + L"\\install-fails", "");
    CHECK(runHelper(L"connect 0 0", sampleConfig()) == 5);
    CHECK(tunnelServiceState() == 0);
    CHECK_FALSE(sessionEndTask());
}

TEST_CASE("a tunnel service that never runs is removed again, exit 5") {
    resetMachine();
    // Here the install call goes through but the service does not start running. The helper must
    // then undo its own installation, which is why a second, uninstalling call is expected below.
    writeFile(wireguardFolder() + L"\\never-runs", "");
    CHECK(runHelper(L"connect 0 0", sampleConfig()) == 5);
    CHECK(tunnelServiceState() == 0);
    auto wireguard = calls(paths().wireguardExe);
    REQUIRE(wireguard.size() == 2);
    CHECK(wireguard[1] == quoted(paths().wireguardExe) + "/uninstalltunnelservice TavoVPN");
}

TEST_CASE("the data folder is protected, and whatever stood in its place is moved aside") {
    resetMachine();
    const std::wstring data = paths().dataFolder;
    const std::wstring expected = wide(tavovpn::helper::kDataFolderSddl);
    // Collects what was moved aside, by the pattern of the data folder's name plus ".untrusted-".
    // The names come back without their folder, so callers put the parent path in front. No match
    // gives an empty list.
    auto asides = [&] {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((data + L".untrusted-*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            // FindFirstFileW has already delivered the first entry, so it must be stored before
            // asking for the next one.
            do {
                names.push_back(found.cFileName);
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return names;
    };

    // Under plain Wine a new folder's security is not kept, so the owner check can never pass
    // there; the exact security is then checked only where the system keeps it.
    auto checkProtected = [&] {
        CHECK(exists(paths().configFile));
        if (fileSecurityIsKept()) {
            CHECK(securityOf(data) == expected);
        } else {
            WARN("this Wine keeps no file security descriptors; security not compared");
        }
    };

    SECTION("created fresh") {
        REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
        checkProtected();
        CHECK(asides().empty());
    }
    SECTION("a file in its place") {
        writeFile(data, "not a folder");
        REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
        checkProtected();
        auto moved = asides();
        REQUIRE(moved.size() == 1);
        // Cuts the data path after its last backslash to get the parent: C:\X\Data gives C:\X\, to
        // which the name found is added. Reading the old content there proves that the file was
        // moved and not deleted.
        CHECK(readFile(data.substr(0, data.find_last_of(L'\\') + 1) + moved[0]) == "not a folder");
        CHECK(readFile(paths().configFile) == sampleNormalised());
    }
    SECTION("a folder owned by a user") {
        // Created without explicit security, so the folder gets the defaults of the account
        // running the test. The file planted in it uses the configuration's own name, to show that
        // it is not taken over.
        REQUIRE(CreateDirectoryW(data.c_str(), nullptr));
        writeFile(data + L"\\TavoVPN.conf", "planted");
        // Checks the premise of this section: the owner must not be the Administrators group (BA
        // in SDDL), otherwise the folder could count as the helper's own.
        REQUIRE(securityOf(data).rfind(L"O:BA", 0) != 0);
        REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
        auto moved = asides();
        REQUIRE(moved.size() == 1);
        CHECK(readFile(data.substr(0, data.find_last_of(L'\\') + 1) + moved[0] +
                       L"\\TavoVPN.conf") == "planted");
        checkProtected();
        CHECK(readFile(paths().configFile) == sampleNormalised());
    }
    // Where security is not kept the owner check cannot pass, so the second connect would not keep
    // the folder and this section could not hold.
    if (fileSecurityIsKept()) {
        SECTION("an existing protected folder is kept and its access list made exact") {
            REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
            // A marker inside the folder: if it is still there after the second connect, the
            // folder was kept and not replaced by a new one.
            writeFile(data + L"\\keep", "x");
            REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
            CHECK(asides().empty());
            CHECK(exists(data + L"\\keep"));
            CHECK(securityOf(data) == expected);
        }
    }
}

TEST_CASE("remove never deletes through a link standing in for the data folder") {
    resetMachine();
    // Before the data folder exists a user can put a link (a junction on Windows) in its place.
    const std::wstring victim = L"C:\\TavoVPN-test-victim";
    // Clears what an aborted earlier run may have left, because CreateDirectoryW fails on an
    // existing folder.
    removeTree(victim);
    REQUIRE(CreateDirectoryW(victim.c_str(), nullptr));
    writeFile(victim + L"\\TavoVPN.conf", "not the helper's");
    makeUnixLink(victim, paths().dataFolder);
    // Proves that the link works before the helper runs. If it did not lead to the victim folder,
    // the check after remove would pass without testing anything.
    REQUIRE(readFile(paths().configFile) == "not the helper's");

    CHECK(runHelper(L"remove") == 0);
    CHECK(readFile(victim + L"\\TavoVPN.conf") == "not the helper's");
    resetMachine();
    removeTree(victim);
}

TEST_CASE("a data folder someone holds open does not stop connecting") {
    resetMachine();
    const std::wstring data = paths().dataFolder;
    REQUIRE(CreateDirectoryW(data.c_str(), nullptr));
    // Open without sharing deletion: the folder cannot be moved aside while this is held.
    HANDLE held = CreateFileW(data.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A folder can be opened this way only with FILE_FLAG_BACKUP_SEMANTICS. If the open failed,
    // nothing would be held and the test would prove nothing.
    REQUIRE(held != INVALID_HANDLE_VALUE);

    // The results are gathered and the handle closed before the first REQUIRE. A failing REQUIRE
    // leaves the test at once and would otherwise keep the folder held during later tests.
    const int code = runHelper(L"connect 0 0", sampleConfig());
    const auto wireguard = calls(paths().wireguardExe);
    CloseHandle(held);
    REQUIRE(code == 0);
    CHECK(tunnelServiceState() == 2);
    CHECK(readFile(wireguardFolder() + L"\\installed.conf") == sampleNormalised());
    // The configuration went to a folder of a new name beside it.
    REQUIRE(wireguard.size() == 1);
    const std::string prefix =
        quoted(paths().wireguardExe) + "/installtunnelservice \"" + utf8(data) + "-";
    CHECK(wireguard[0].rfind(prefix, 0) == 0);
    // After the prefix come a 32-character suffix of the new folder name and 14 more characters: a
    // backslash, TavoVPN.conf (12) and the closing quote.
    CHECK(wireguard[0].size() == prefix.size() + 32 + 14);
    CHECK_FALSE(exists(paths().configFile));

    // Once it is let go, the data folder is the usual one again.
    REQUIRE(runHelper(L"connect 0 0", sampleConfig()) == 0);
    CHECK(readFile(paths().configFile) == sampleNormalised());
}

TEST_CASE("a store package registers the clean-up task, others never do") {
    resetMachine();
    const std::wstring storeFolder =
        L"C:\\Program Files\\WindowsApps\\Halvenor.TavoVPN_1.0.2.0_x64__k";
    removeTree(storeFolder);
    // The result is ignored on purpose, since the parent folder may already exist. The package
    // folder below it must be new, so that one is checked.
    CreateDirectoryW(L"C:\\Program Files\\WindowsApps", nullptr);
    REQUIRE(CreateDirectoryW(storeFolder.c_str(), nullptr));
    const std::wstring storeHelper = storeFolder + L"\\tavovpn-helper.exe";
    // The helper is copied and started from the store folder because its own location makes the
    // difference: the same program run from its usual place registers no clean-up task.
    REQUIRE(CopyFileW(helperExe().c_str(), storeHelper.c_str(), FALSE));

    REQUIRE(run(storeHelper, L"connect 0 0", sampleConfig()) == 0);
    CHECK(tavovpn::helper::win32::taskExists(tavovpn::helper::kCleanupTaskName));
    // The script travels in the task itself: no file in the data folder for anyone to replace.
    CHECK_FALSE(exists(paths().dataFolder + L"\\cleanup.ps1"));
    // Registered again after every successful connection.
    tavovpn::helper::win32::removeTask(tavovpn::helper::kCleanupTaskName);
    REQUIRE(run(storeHelper, L"connect 0 0", sampleConfig()) == 0);
    CHECK(tavovpn::helper::win32::taskExists(tavovpn::helper::kCleanupTaskName));
    checkNoTaskPrograms();
    removeTree(storeFolder);
}

TEST_CASE("children get the system's environment, never the caller's") {
    resetMachine();
    // The caller's current folder may be one any user can write to.
    wchar_t savedFolder[MAX_PATH];
    REQUIRE(GetCurrentDirectoryW(MAX_PATH, savedFolder) > 0);
    // Moves the test away from the system folder, so that the check on the child's working folder
    // cannot pass by simple inheritance.
    REQUIRE(SetCurrentDirectoryW(binFolder().c_str()));
    // What any program of the user can set, in the user's registry or the client's process.
    const std::pair<const wchar_t*, const wchar_t*> planted[] = {
        {L"PSModulePath", L"C:\\Users\\Public\\planted"},
        {L"PATH", L"C:\\Users\\Public\\planted"},
        {L"SystemRoot", L"C:\\Users\\Public\\planted"},
        {L"TAVOVPN_PLANTED", L"1"},
    };
    std::vector<std::pair<std::wstring, std::wstring>> saved;
    for (auto [name, value] : planted) {
        wchar_t old[32768];
        DWORD n = GetEnvironmentVariableW(name, old, 32768);
        // On success n is the length without the terminating null; if the buffer were too small it
        // would be the size needed, hence the upper bound. A missing variable gives 0 and is
        // stored as an empty string.
        saved.emplace_back(name, n > 0 && n < 32768 ? std::wstring(old, n) : std::wstring());
        SetEnvironmentVariableW(name, value);
    }
    const int code = runHelper(L"connect 0 0", sampleConfig());
    for (const auto& [name, value] : saved) {
        // An empty saved value means the variable was not set, and passing nullptr deletes it
        // again. Restoring comes before the REQUIRE on the exit code, so a failure cannot leave
        // the planted values to later tests.
        SetEnvironmentVariableW(name.c_str(), value.empty() ? nullptr : value.c_str());
    }
    SetCurrentDirectoryW(savedFolder);
    REQUIRE(code == 0);
    CHECK(readFile(paths().wireguardExe + L".cwd") == utf8(paths().system));
    // A temporary folder of their own in the data folder, not the shared Windows\Temp.
    const std::wstring temp = paths().dataFolder + L"\\temp";
    CHECK(exists(temp));
    if (fileSecurityIsKept()) {
        CHECK(securityOf(temp) == wide(tavovpn::helper::kDataFolderSddl));
    }
    const auto environment = environmentOf(paths().wireguardExe);
    // An empty list would let the loop below pass without checking anything.
    REQUIRE_FALSE(environment.empty());
    std::string systemRoot;
    for (const std::string& entry : environment) {
        CAPTURE(entry);
        CHECK(entry.find("planted") == std::string::npos);
        // This needs its own check: TAVOVPN_PLANTED=1 does not contain the lower-case "planted"
        // searched for above.
        CHECK(entry.rfind("TAVOVPN_", 0) != 0);
        CHECK(entry.rfind("PSModulePath=", 0) != 0);
        if (entry.rfind("SystemRoot=", 0) == 0) {
            // "SystemRoot=" is 11 characters long, so the rest is the value.
            systemRoot = entry.substr(11);
        }
    }
    // The system folder must lie under the root passed to the child, as C:\windows\system32 does
    // under C:\windows. An empty root would also count as a prefix, which the next check rules
    // out.
    CHECK(paths().system.rfind(std::wstring(systemRoot.begin(), systemRoot.end()), 0) == 0);
    CHECK_FALSE(systemRoot.empty());
    for (const char* name : {"TEMP=", "TMP="}) {
        CAPTURE(name);
        // Exactly one matching entry is required, so a missing entry and a duplicated one both
        // fail.
        CHECK(std::count(environment.begin(), environment.end(), name + utf8(temp)) == 1);
    }
}

TEST_CASE("the helper is a windowless GUI program that asks for the caller's own rights") {
    // Loaded as a data file, the program's resources can be read without running any of its code.
    HMODULE image = LoadLibraryExW(helperExe().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    REQUIRE(image);
    HRSRC resource = FindResourceW(image, MAKEINTRESOURCEW(1), RT_MANIFEST);
    REQUIRE(resource);
    // The text is copied out first, because the resource memory belongs to the module and is gone
    // after FreeLibrary.
    std::string manifest(static_cast<const char*>(LockResource(LoadResource(image, resource))),
                         SizeofResource(image, resource));
    FreeLibrary(image);
    CHECK(manifest.find("level=\"asInvoker\"") != std::string::npos);

    std::string pe = readFile(helperExe());
    // The DOS header is 0x40 bytes long and its last four bytes, at 0x3c, hold the offset of the
    // PE headers. The size check keeps that read inside the file's content.
    REQUIRE(pe.size() > 0x40);
    auto peOffset = *reinterpret_cast<const std::uint32_t*>(pe.data() + 0x3c);
    auto headers = reinterpret_cast<const IMAGE_NT_HEADERS64*>(pe.data() + peOffset);
    CHECK(headers->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI);
}
