/*
 * Tests the log export: the export button asks the fake log file for an archive, offers the
 * archive's name in a save panel, copies the archive to the chosen path and discards the temporary
 * archive. A failure at any step raises one alert instead. makeExport builds a store whose fake
 * log file reports an archive under the fake home folder, and keeps that path and the fake log
 * file on the fixture so each test can check what was discarded. showsExportError is the state
 * change each test expects when _exportLogsFailed arrives.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "App/AppFeatureVideoTestSupport.h"
#include "Services/LocalizationManager.h"
#include "support/LogCapture.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::MediaFakes;
using testing::readFile;
using testing::writeFile;
using State = AppFeature::State;

// The day in the proposed name is local: pin the zone so the fixture's 09:00 UTC stays on 14 March.
class AppFeatureLogs : public ::testing::Test {
protected:
    AppFeatureLogs() { ::tzset(); }

    // A member is initialised before the constructor body runs, so TZ is already UTC when tzset
    // re-reads it.
    testing::ScopedEnvironment zone_{"TZ", "UTC"};
};

// The export-error alert: its two texts and one OK button.
void showsExportError(State& s) {
    // Assigns the whole alert, so the received state must match the identifier, both localized
    // texts and the single button's role and action.
    s.alert =
        AlertState<AppFeature::AlertAction>{"exportLogsFailed",
                                            localized("settings.logs.exportError.title"),
                                            {{"OK", ButtonRole::none, AppFeature::AlertAction::dismissError}},
                                            localized("settings.logs.exportError.message")};
}

// Held through a unique_ptr so its address stays fixed: the fakes lambda writes archive and
// logFile through a raw pointer to this object.
struct ExportFixture {
    testing::MediaTestStore app;
    fs::path archive;
    std::shared_ptr<FakeLogFile> logFile;
};

// An export whose archive lies in a folder of its own, as the log writer makes it.
std::unique_ptr<ExportFixture> makeExport(bool archiveExists = true) {
    auto fixture = std::make_unique<ExportFixture>();
    // The lambda cannot capture fixture itself, since fixture->app is still being assigned when
    // makeMediaTestStore is called.
    auto* raw = fixture.get();
    fixture->app = testing::makeMediaTestStore(
        {.fakes = [raw, archiveExists](MediaFakes& media, testing::AppFeatureFakes& f) {
            raw->archive = media.home.path() / "tmp" / "export-1" / "Lumenvale-logs-2025-03-14.zip";
            // With archiveExists false the export still reports this path, but no file is there,
            // so the later copy fails.
            if (archiveExists) {
                writeFile(raw->archive, "zip archive");
            }
            // A successful export result that points at the archive path.
            f.logFile->exportResult = raw->archive;
            raw->logFile = f.logFile;
        }});
    return fixture;
}

TEST_F(AppFeatureLogs, TheArchiveIsCopiedWhereTheUserChoseAndTheTemporaryOneGoes) {
    LogCapture logs;
    auto fixture = makeExport();
    auto& app = fixture->app;
    const fs::path chosen = app.media->home.path() / "Desktop" / "logs.zip";
    writeFile(chosen, "an older export");  // replaced as a whole
    app.media->filePanel->saveAnswer = chosen;

    app->send(AppFeature::exportLogsButtonTapped{});
    EXPECT_EQ(app.media->filePanel->saveSuggestions,
              std::vector<std::string>{"Lumenvale-logs-2025-03-14.zip"});
    EXPECT_EQ(readFile(chosen), "zip archive");
    // Only the target remains in the chosen folder: no temporary or side file is left beside it.
    EXPECT_EQ(testing::fileNames(chosen.parent_path()), std::vector<std::string>{"logs.zip"});
    // The archive is handed back to the log file exactly once, and the file itself is gone.
    EXPECT_EQ(fixture->logFile->discarded, std::vector<fs::path>{fixture->archive});
    EXPECT_FALSE(fs::exists(fixture->archive));
    EXPECT_TRUE(logs.lines().empty()) << logs;
}

// No saveAnswer is set, so the panel answers as cancelled: nothing is copied, but the archive is
// still discarded.
TEST_F(AppFeatureLogs, ACancelledSavePanelOnlyDiscardsTheArchive) {
    auto fixture = makeExport();
    auto& app = fixture->app;
    app->send(AppFeature::exportLogsButtonTapped{});
    EXPECT_EQ(app.media->filePanel->saveSuggestions.size(), 1u);
    EXPECT_EQ(fixture->logFile->discarded, std::vector<fs::path>{fixture->archive});
    EXPECT_FALSE(fs::exists(fixture->archive));
}

TEST_F(AppFeatureLogs, AnArchiveThatCannotBeMadeShowsTheErrorAndNoPanel) {
    auto fixture = makeExport();
    auto& app = fixture->app;
    // Overrides the successful result set in makeExport, so the archive written there is never
    // offered and never discarded.
    app.fakes().logFile->exportResult =
        Result<fs::path, LogFileError>::failure({LogFileError::Kind::noLogsFound});

    app->send(AppFeature::exportLogsButtonTapped{});
    app->receive<AppFeature::_exportLogsFailed>(showsExportError);
    EXPECT_TRUE(app.media->filePanel->saveSuggestions.empty());
    EXPECT_TRUE(fixture->logFile->discarded.empty());

    // Pressing the alert's only button clears the alert from state.
    app->send(AppFeature::alert{PresentationAction<AppFeature::AlertAction>::presented(
                  AppFeature::AlertAction::dismissError)},
              [](State& s) { s.alert.reset(); });
}

// A copy that fails is reported, and whatever was at the chosen place stays as it was.
TEST_F(AppFeatureLogs, AFailedCopyShowsTheErrorLogsItAndKeepsTheExistingFile) {
    LogCapture logs;
    // The export reports a path with no file behind it, so the copy fails after the user has
    // chosen a place.
    auto fixture = makeExport(/*archiveExists=*/false);
    auto& app = fixture->app;
    const fs::path chosen = app.media->home.path() / "Desktop" / "logs.zip";
    writeFile(chosen, "an older export");
    app.media->filePanel->saveAnswer = chosen;

    app->send(AppFeature::exportLogsButtonTapped{});
    app->receive<AppFeature::_exportLogsFailed>(showsExportError);
    // Only the prefix is matched; the error detail follows it.
    EXPECT_TRUE(logs.contains(FileLogLevel::error, "❌ Failed to save exported logs: ")) << logs;
    EXPECT_EQ(readFile(chosen), "an older export");
    EXPECT_EQ(testing::fileNames(chosen.parent_path()), std::vector<std::string>{"logs.zip"});
    // The archive is discarded even though the copy failed.
    EXPECT_EQ(fixture->logFile->discarded, std::vector<fs::path>{fixture->archive});
}

TEST_F(AppFeatureLogs, ACopyIntoAFolderThatIsGoneFails) {
    auto fixture = makeExport();
    auto& app = fixture->app;
    // The folder "unplugged" is never created, so the copy has no parent directory to write into.
    app.media->filePanel->saveAnswer = app.media->home.path() / "unplugged" / "logs.zip";
    app->send(AppFeature::exportLogsButtonTapped{});
    app->receive<AppFeature::_exportLogsFailed>(showsExportError);
    EXPECT_FALSE(fs::exists(fixture->archive));
}

}  // namespace
}  // namespace lumenvale
