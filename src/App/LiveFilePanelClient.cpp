/*
 * Shows Qt file dialogs without blocking and turns the user's choice into a task result through a
 * one-shot async stream. Each dialog is built on the heap, set up for opening a movie or saving a
 * zip, and handed to `ask`. `ask` feeds the stream from the dialog's signals and closes the dialog
 * if the awaiting side ends the stream first.
 */
#include "App/LiveFilePanelClient.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <QString>

#include "Runtime/AsyncStream.h"

namespace lumenvale {
namespace {

namespace fs = std::filesystem;
using Answer = std::optional<fs::path>;

// Shows `dialog` and waits for the user's choice.
Task<Answer> ask(QFileDialog* dialog) {
    // The dialog deletes itself once closed, so nothing else owns it after `ask` returns.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto made = AsyncStream<Answer>::make();
    const auto answers = made.second;
    // With the dialog as the context object, these connections are dropped when the dialog is
    // destroyed.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [answers](const QString& file) {
        answers.yield(fs::path(file.toStdString()));
        answers.finish();
    });
    QObject::connect(dialog, &QDialog::rejected, dialog, [answers] {
        answers.yield(std::nullopt);
        answers.finish();
    });
    // A QPointer, because by termination the dialog may already have closed and deleted itself.
    answers.onTermination([shown = QPointer<QFileDialog>(dialog)] {
        if (shown) {
            shown->close();
        }
    });
    // open() shows the dialog and returns at once, leaving the event loop running while the
    // coroutine waits.
    dialog->open();
    auto stream = std::move(made.first);
    const std::optional<Answer> answer = co_await stream.next();
    // A stream that ends without any value gives no file, the same as cancelling.
    co_return answer ? *answer : std::nullopt;
}

Task<Answer> openMovieFile(std::string message, std::string buttonText) {
    auto* dialog = new QFileDialog(nullptr, QString::fromStdString(message));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(buttonText));
    // Only these extensions show in the list.
    dialog->setNameFilter(QStringLiteral("Movies and GIFs (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.gif)"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
    co_return co_await ask(dialog);
}

Task<Answer> saveZipFile(std::string suggestedName) {
    auto* dialog = new QFileDialog();
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Zip archives (*.zip)"));
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    // Proposes the given name in the default folder; the ".zip" suffix is added if the user leaves
    // it off.
    dialog->selectFile(QString::fromStdString(suggestedName));
    co_return co_await ask(dialog);
}

}  // namespace

FilePanelClient makeLiveFilePanelClient() {
    FilePanelClient client;
    client.openMovieFile = openMovieFile;
    client.saveZipFile = saveZipFile;
    return client;
}

}  // namespace lumenvale
