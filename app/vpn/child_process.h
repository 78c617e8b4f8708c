#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

struct ChildExit {
    int exitCode = -1;
    bool crashed = false;
    QByteArray output; // standard output, when it was kept
};

// Starts `program` (no shell, no window), writes `input` and closes standard input, and waits
// for the end; both outputs are drained as they come. Raises EngineError with the system's
// reason when the program cannot be started. A positive `limit` kills the program after that
// time and raises EngineError too: a program that gave no answer must not pass for one whose
// answer was "no".
QCoro::Task<ChildExit> runChild(QString program, QStringList arguments,
                                std::optional<QByteArray> input, bool keepOutput,
                                std::chrono::milliseconds limit);
