#pragma once

// A command a test runs to its end (xdotool, xrandr, setxkbmap), never waited for without a bound: one that
// does not end in time is killed and fails the test, naming the command, instead of hanging it until the
// test's time-out.

#include <QProcess>
#include <QStringList>

#include <chrono>

#include <gtest/gtest.h>

namespace lumenvale::testing {

// Its exit status, as QProcess::execute gives it: -2 when it cannot start, -1 when it crashed or did not end
// within `limit`.
inline int runToEnd(const QString& program, const QStringList& arguments,
                    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(static_cast<int>(limit.count()))) {
        return -2;
    }
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(QLatin1Char(' ')).toStdString()
                      << " did not end within " << limit.count() << " ms";
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace lumenvale::testing
