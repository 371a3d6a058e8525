#pragma once

#include <QDBusConnection>
#include <QString>

#include <chrono>

namespace lumenvale {

// The fingerprint reader to verify with, as fprintd reports it.
struct FprintdReader {
    enum class State {
        noReader,     // fprintd is not there, has no device, or none of its devices answers
        notEnrolled,  // a reader exists but the user has no enrolled finger on any
        ready,        // `devicePath` has enrolled fingers
    };
    State state = State::noReader;
    // fprintd lists at least one device, whether or not it answers.
    bool hasDevice = false;
    QString devicePath;
    // The unique bus name of fprintd when it answered: VerifyStatus is accepted from it only.
    QString owner;

    // Asks fprintd, blocking the calling thread at most `timeout` per call. The default device is tried
    // first, then the others.
    static FprintdReader find(const QDBusConnection& bus, std::chrono::milliseconds timeout);
};

}  // namespace lumenvale
