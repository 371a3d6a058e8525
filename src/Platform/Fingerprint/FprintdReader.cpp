/*
 * Finds a fingerprint device to verify with by asking fprintd, one blocking call after another,
 * for its devices, its default device and each device's enrolled fingers. It then records
 * fprintd's unique bus name if a usable device was seen.
 */
#include "Platform/Fingerprint/FprintdReader.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <QStringList>

#include "Platform/Fingerprint/FprintdNames.h"

namespace lumenvale {
namespace {

// Addressed to fprintd's well-known name, so whichever process owns that name at the moment
// answers.
QDBusMessage callBlocking(const QDBusConnection& bus, const QString& path, const QString& interface,
                          const QString& method, const QVariantList& arguments,
                          std::chrono::milliseconds timeout) {
    QDBusMessage call = QDBusMessage::createMethodCall(fprintd::kService, path, interface, method);
    call.setArguments(arguments);
    return bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
}

QString nameOwner(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    call.setArguments({QString::fromLatin1(fprintd::kService)});
    const QDBusReply<QString> reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
    // An error reply or a time-out yields an empty string.
    return reply.isValid() ? reply.value() : QString();
}

}  // namespace

FprintdReader FprintdReader::find(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
    FprintdReader reader;
    const QDBusReply<QList<QDBusObjectPath>> devices = callBlocking(
        bus, fprintd::kManagerPath, fprintd::kManagerInterface, QStringLiteral("GetDevices"), {}, timeout);
    if (!devices.isValid() || devices.value().isEmpty()) {
        return reader;
    }
    reader.hasDevice = true;
    QStringList paths;
    for (const auto& device : devices.value()) {
        paths << device.path();
    }
    const QDBusReply<QDBusObjectPath> preferred =
        callBlocking(bus, fprintd::kManagerPath, fprintd::kManagerInterface,
                     QStringLiteral("GetDefaultDevice"), {}, timeout);
    // removeOne succeeds only when the default is among the listed devices, so a default that is
    // not listed is not added.
    if (preferred.isValid() && paths.removeOne(preferred.value().path())) {
        paths.prepend(preferred.value().path());
    }

    for (const auto& path : paths) {
        // "" is the calling user.
        const QDBusReply<QStringList> fingers =
            callBlocking(bus, path, fprintd::kDeviceInterface, QStringLiteral("ListEnrolledFingers"),
                         {QString()}, timeout);
        // The first device with enrolled fingers wins. For example, order B, A, where B reports
        // NoEnrolledPrints and A lists a finger, gives ready with A.
        if (fingers.isValid() && !fingers.value().isEmpty()) {
            reader.state = State::ready;
            reader.devicePath = path;
            break;
        }
        // An empty list or NoEnrolledPrints marks notEnrolled and keeps the first such device. Any
        // other error skips the device, so if every device fails the state stays noReader although
        // hasDevice is true.
        if (fingers.isValid() || fingers.error().name() == QLatin1String(fprintd::kErrorNoEnrolledPrints)) {
            reader.state = State::notEnrolled;
            if (reader.devicePath.isEmpty()) {
                reader.devicePath = path;
            }
        }
    }
    if (reader.state != State::noReader) {
        reader.owner = nameOwner(bus, timeout);
    }
    return reader;
}

}  // namespace lumenvale
