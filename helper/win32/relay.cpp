/*
 * Takes the program from its parsed command line to its exit code, in one of two roles. Without
 * elevation, helperMain checks the configuration if there is one, starts an elevated copy through
 * elevateAndRelay and returns that copy's exit code. The elevated copy reads the text from the
 * named pipe, checks it itself and does the tunnel work. The pipe is created before the copy is
 * started, so that it exists when the copy opens it, and is closed after the handover, which ends
 * the copy's read.
 */
#include "win32/helper_win32.h"

#include "core/command_line.h"
#include "core/config.h"
#include "core/texts.h"

#include <sddl.h>
#include <shellapi.h>

namespace tavovpn::helper::win32 {

std::optional<std::wstring> randomPipeName() {
    auto hex = randomHex();
    if (!hex) {
        return std::nullopt;
    }
    return wide(kPipePrefix) + *hex;
}

HANDLE createRelayPipe(const std::wstring& name) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(kPipeSddl).c_str(),
                                                              SDDL_REVISION_1, &sd, nullptr)) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
    // FILE_FLAG_FIRST_PIPE_INSTANCE makes the call fail when the name is already in use, so the
    // text cannot end up in someone else's pipe. Overlapped mode lets handOver watch the copy's
    // process while it waits for the pipe.
    HANDLE pipe = CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
        static_cast<DWORD>(kMaxConfigBytes), 0, 0, &sa);
    LocalFree(sd);
    return pipe;
}

namespace {

// Waits for an overlapped operation or the end of `process`, whichever comes first, at most
// `timeoutMs`. Cancels the operation unless it completed.
bool finishOverlapped(HANDLE pipe, OVERLAPPED& ov, HANDLE process, DWORD timeoutMs) {
    HANDLE handles[2] = {ov.hEvent, process};
    DWORD r = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
    DWORD transferred = 0;
    // When both are signalled the lower index is reported, so an operation that completed still
    // counts even if the process has ended too.
    if (r == WAIT_OBJECT_0) {
        return GetOverlappedResult(pipe, &ov, &transferred, FALSE) != 0;
    }
    CancelIoEx(pipe, &ov);
    // Waits until the cancelled operation is really over. The OVERLAPPED lies on the caller's
    // stack, and Windows could still write to it after a return.
    GetOverlappedResult(pipe, &ov, &transferred, TRUE);
    return false;
}

// Reports no result: if the handover fails, the caller closes the pipe and the copy's own exit
// code tells the outcome.
void handOver(HANDLE pipe, HANDLE process, const std::string& text) {
    OVERLAPPED connect{};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!connect.hEvent) {
        return;
    }
    bool connected = false;
    if (ConnectNamedPipe(pipe, &connect)) {
        connected = true;
    } else {
        DWORD error = GetLastError();
        // The copy may have opened the pipe between its creation and ConnectNamedPipe; that is
        // reported as an error but means connected. ERROR_IO_PENDING is the usual case of a copy
        // that has yet to open it.
        if (error == ERROR_PIPE_CONNECTED) {
            connected = true;
        } else if (error == ERROR_IO_PENDING) {
            connected = finishOverlapped(pipe, connect, process, kPipeConnectTimeoutMs);
        }
    }
    CloseHandle(connect.hEvent);
    if (!connected) {
        return;
    }

    OVERLAPPED write{};
    write.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!write.hEvent) {
        return;
    }
    DWORD written = 0;
    bool done = WriteFile(pipe, text.data(), static_cast<DWORD>(text.size()), &written, &write);
    if (!done && GetLastError() == ERROR_IO_PENDING) {
        // The text fits the pipe's buffer; should the copy die unread, its end ends the wait.
        done = finishOverlapped(pipe, write, process, INFINITE);
    }
    CloseHandle(write.hEvent);
    if (done) {
        // Blocks until the copy has read everything or its end of the pipe is gone.
        FlushFileBuffers(pipe);
    }
}

} // namespace

int elevateAndRelay(const std::wstring& exePath, const std::vector<std::u16string>& arguments,
                    const std::optional<std::string>& text) {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    std::wstring pipeName;
    // Without a text there is no pipe, and relayParameters gets an empty name.
    if (text) {
        auto name = randomPipeName();
        if (!name) {
            return kExitWorkFailed;
        }
        pipeName = *name;
        pipe = createRelayPipe(pipeName);
        if (pipe == INVALID_HANDLE_VALUE) {
            return kExitWorkFailed;
        }
    }

    std::wstring parameters = wide(relayParameters(arguments, utf16(pipeName)));
    SHELLEXECUTEINFOW sei{};
    sei.cbSize = sizeof sei;
    // SEE_MASK_NOCLOSEPROCESS is what fills in hProcess, needed for the waits and the exit code.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    sei.hwnd = GetForegroundWindow(); // the prompt belongs to the client's window
    sei.lpVerb = L"runas";
    sei.lpFile = exePath.c_str();
    sei.lpParameters = parameters.c_str();
    sei.lpDirectory = nullptr;
    sei.nShow = SW_HIDE;
    BOOL started = ShellExecuteExW(&sei);
    // Read at once, before CloseHandle below can change it.
    DWORD error = GetLastError();
    if (!started || !sei.hProcess) {
        if (pipe != INVALID_HANDLE_VALUE) {
            CloseHandle(pipe);
        }
        // Only a start that failed with ERROR_CANCELLED, a declined prompt, counts as cancelled. A
        // start that gave no process handle is a failed elevation, whatever the error code says.
        return started || error != ERROR_CANCELLED ? kExitElevationFailed : kExitUserCancelled;
    }

    if (text) {
        handOver(pipe, sei.hProcess, *text);
        // Closing our end is what ends the copy's read.
        CloseHandle(pipe);
    }

    WaitForSingleObject(sei.hProcess, INFINITE);
    DWORD code = 0;
    BOOL haveCode = GetExitCodeProcess(sei.hProcess, &code);
    CloseHandle(sei.hProcess);
    return haveCode ? static_cast<int>(code) : kExitWorkFailed;
}

int helperMain(const std::vector<std::u16string>& arguments) {
    auto line = parseCommandLine(arguments);
    if (!line) {
        return kExitBadCommandLine;
    }
    const bool elevated = isElevated();

    if (!elevated) {
        // Only an elevated copy is meant to be given a pipe name, so one that arrives here is a
        // bad command line.
        if (line->hasPipe) {
            return kExitBadCommandLine;
        }
        std::optional<std::string> normalised;
        if (line->command == Command::Connect) {
            // A bad text is refused before any elevation prompt appears.
            auto input = readStandardInput();
            normalised = input ? validateConfig(*input) : std::nullopt;
            if (!normalised) {
                return kExitConfigRefused;
            }
        }
        return elevateAndRelay(Paths::forThisComputer().exe, line->arguments, normalised);
    }

    std::optional<std::string> normalised;
    if (line->command == Command::Connect) {
        auto input = line->hasPipe ? readRelayPipe(line->pipeName) : readStandardInput();
        // Checked here too, even if the starting process has done so: the text came from outside
        // this process.
        normalised = input ? validateConfig(*input) : std::nullopt;
        if (!normalised) {
            return kExitConfigRefused;
        }
    }
    const Paths paths = Paths::forThisComputer();
    if (!paths.complete()) {
        return kExitWorkFailed;
    }
    // Only Connect fills in normalised, so its presence selects the command. The remaining
    // commands disconnect, and only Remove also deletes the configuration.
    if (normalised) {
        return connectTunnel(paths, *normalised, line->handshakeWait, line->sessionEnd);
    }
    disconnectTunnel(paths, line->command == Command::Remove);
    return kExitDone;
}

} // namespace tavovpn::helper::win32
