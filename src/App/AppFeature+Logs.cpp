/*
 * Exports the log archive on request: the button handler reads the log, file-panel and date
 * dependencies and runs one coroutine that packs the logs, asks for a destination, copies the
 * archive there on a background thread and discards the temporary copy. Either failure, in packing
 * or in copying, comes back as _exportLogsFailed, whose handler puts the localized error alert
 * into the state.
 */
#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "App/AppFeature.h"
#include "Clients/FilePanelClient.h"
#include "Clients/LogFileClient.h"
#include "Runtime/Background.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeDependencies.h"
#include "Services/AtomicFileCopy.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using Action = AppFeature::Action;

// "Lumenvale-logs-yyyy-MM-dd.zip" in local time; numeric fields only, so the same in every language.
std::string exportFileName(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    // localtime_r fills the caller's struct instead of shared static storage; the 16-byte buffer
    // holds the 10 characters of yyyy-MM-dd plus the terminator.
    localtime_r(&seconds, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &local);
    return std::string("Lumenvale-logs-") + day + ".zip";
}

AlertState<AppFeature::AlertAction> exportErrorAlert() {
    return {"exportLogsFailed",
            localized("settings.logs.exportError.title"),
            {{"OK", ButtonRole::none, AppFeature::AlertAction::dismissError}},
            localized("settings.logs.exportError.message")};
}

// Packs the logs, asks where to keep the archive and copies it there. The temporary archive goes in
// every case.
Task<> exportLogs(LogFileClient logFile, FilePanelClient panel, std::string suggestedName,
                  Send<Action> send) {
    auto archive = co_await logFile.exportLogs();
    // Nothing was made, so there is nothing to discard.
    if (!archive) {
        co_await send(AppFeature::_exportLogsFailed{});
        co_return;
    }
    const std::filesystem::path made = archive.value();
    auto chosen = co_await panel.saveZipFile(suggestedName);
    bool saved = true;
    // An empty choice means the panel was dismissed: saved stays true, so the archive is discarded
    // and no alert is shown.
    if (chosen) {
        auto copied = co_await background(
            [made, destination = *chosen] { return copyFileAtomically(made, destination); });
        if (!copied) {
            fileLog("❌ Failed to save exported logs: " + copied.error().description(), FileLogLevel::error);
            saved = false;
        }
    }
    logFile.discardExport(made);
    if (!saved) {
        co_await send(AppFeature::_exportLogsFailed{});
    }
}

}  // namespace

Effect<AppFeature::Action> AppFeature::on(State&, const exportLogsButtonTapped&) {
    return Effect<Action>::run([logFile = dependency<LogFileClientKey>(),
                                panel = dependency<FilePanelClientKey>(),
                                now = dependency<DateKey>()](Send<Action> send) -> Task<> {
        // now() is read when the effect runs, not when the tap is handled.
        co_await exportLogs(logFile, panel, exportFileName(now()), send);
    });
}

Effect<AppFeature::Action> AppFeature::on(State& state, const _exportLogsFailed&) {
    state.alert = exportErrorAlert();
    return Effect<Action>::none();
}

}  // namespace lumenvale
