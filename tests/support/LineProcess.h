#pragma once

// A helper process of a benchmark, talked to in lines: commands on its standard input, answers on its
// standard output. Told "quit" when it goes, and killed if it does not end then.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace lumenvale::onx11 {

class LineProcess {
public:
    LineProcess(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& environment) {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program, arguments);
    }
    ~LineProcess() {
        send("quit");
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    LineProcess(const LineProcess&) = delete;
    LineProcess& operator=(const LineProcess&) = delete;

    qint64 pid() const { return process_.processId(); }

    void send(const char* command) {
        process_.write(command);
        process_.write("\n");
        process_.waitForBytesWritten(1000);
    }
    // The next line, without its end; empty when none comes within 10 s.
    std::string expect() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000)) {
                return {};
            }
        }
        return process_.readLine().trimmed().toStdString();
    }

private:
    QProcess process_;
};

}  // namespace lumenvale::onx11
