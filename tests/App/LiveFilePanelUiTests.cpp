/*
 * Tests of the live file panel client through a real QFileDialog: an open panel answers the file
 * typed into it, a rejected save panel answers no path, and cancelling the task's handle closes
 * the dialog with no answer. Each run spawns the panel's task on a Qt main executor and records
 * what it answers through the spawn's completion callback.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <optional>

#include "App/LiveFilePanelClient.h"
#include "Platform/QtMainExecutor.h"
#include "Runtime/Spawn.h"
#include "support/HandOver.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using Answer = std::optional<fs::path>;

// The first visible file dialog among the top-level widgets, or null while none shows; hidden ones
// are skipped so a closed dialog is not taken for the next.
QFileDialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

struct PanelRun {
    std::shared_ptr<QtMainExecutor> executor = std::make_shared<QtMainExecutor>();
    // Unset until the task completes; a set but empty Answer means the panel answered none, which
    // is why two optional layers are needed.
    std::optional<Answer> answer;
    // Kept so a test can cancel the running task.
    TaskHandle handle;

    void start(Task<Answer> task) {
        handle = spawn(executor, testing::handOver(std::move(task)),
                       [this](Answer chosen) { answer = std::move(chosen); });
    }
};

TEST(LiveFilePanel, TheChosenFileComesBackAndACancelAnswersNone) {
    const fs::path folder = fs::temp_directory_path() / "lumenvale-panel-test";
    fs::create_directories(folder);
    const fs::path movie = folder / "clip.mp4";
    { std::ofstream(movie) << "not really a movie"; }

    PanelRun chosen;
    chosen.start(makeLiveFilePanelClient().openMovieFile("Choose a background", "Choose"));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }, 5000));
    QFileDialog* dialog = shownDialog();
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    // Typed as a user would: selectFile leaves a focused name field alone.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString(movie.string()));
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.answer.has_value(); }, 5000));
    EXPECT_EQ(*chosen.answer, Answer(movie));

    PanelRun cancelled;
    cancelled.start(makeLiveFilePanelClient().saveZipFile("Lumenvale-logs-2026-12-16.zip"));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }, 5000));
    EXPECT_EQ(shownDialog()->acceptMode(), QFileDialog::AcceptSave);
    shownDialog()->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled.answer.has_value(); }, 5000));
    EXPECT_EQ(*cancelled.answer, Answer());
    fs::remove_all(folder);
}

TEST(LiveFilePanel, CancellingTheWaitClosesTheDialog) {
    PanelRun run;
    run.start(makeLiveFilePanelClient().saveZipFile("logs.zip"));
    ASSERT_TRUE(QTest::qWaitFor([] { return shownDialog() != nullptr; }, 5000));
    // Cancelling the handle, not the dialog, must close the dialog; the answer has not been set
    // since the task never completed.
    run.handle.cancel();
    EXPECT_TRUE(QTest::qWaitFor([] { return shownDialog() == nullptr; }, 5000));
    EXPECT_FALSE(run.answer.has_value());
}

}  // namespace
}  // namespace lumenvale
