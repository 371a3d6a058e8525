// Renders the app's windows offscreen to PNG files, over fakes, for the README:
//   QT_QPA_PLATFORM=offscreen lumenvale_screenshots --out DIR --theme light|dark --language CODE [SCENE...]
// Without scene names it renders every scene. scripts/screenshots runs it for each theme and language.

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryFile>

#include <cstdio>
#include <memory>

#include "Models/AppLanguage.h"
#include "Runtime/DependencyValues.h"
#include "Runtime/RuntimeIssue.h"
#include "Scenes.h"
#include "Services/FileLog.h"
#include "Services/LocalizationManager.h"

namespace {

using namespace lumenvale;

// Builds the dark look from an empty palette and sets every role the widgets paint with, since the
// style's standard palette is light.
QPalette darkPalette() {
    QPalette p;
    const QColor window(40, 40, 42);
    const QColor text(235, 235, 235);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(48, 48, 50));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(62, 62, 64));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(80, 80, 82));
    p.setColor(QPalette::Midlight, QColor(66, 66, 68));
    p.setColor(QPalette::Mid, QColor(50, 50, 52));
    p.setColor(QPalette::Dark, QColor(25, 25, 26));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(235, 235, 235, 110));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 62));
    p.setColor(QPalette::ToolTipText, text);
    // Disabled text in these three roles is the normal text colour at low alpha, so greyed-out
    // controls stay visible but fainter.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, QColor(235, 235, 235, 90));
    }
    return p;
}

// Starts from the Fusion style's own palette, which main sets before calling this, and changes
// only the window, base and selection colours.
QPalette lightPalette(const QStyle& style) {
    QPalette p = style.standardPalette();
    p.setColor(QPalette::Window, QColor(236, 236, 236));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0, 122, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// A screen tall enough for the whole settings page: a window never grows taller than its screen.
void useATallScreen(QTemporaryFile& configuration) {
    // Only the offscreen platform reads this screen file; on any other platform, or if the
    // temporary file cannot be opened, the default screen stays.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !configuration.open()) {
        return;
    }
    configuration.write(R"({"screens": [{"name": "tall", "x": 0, "y": 0, "width": 2560, "height": 4096,
                                          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    configuration.flush();
    // Must happen before QApplication is built, because the platform plugin reads this variable
    // when the application starts.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + configuration.fileName().toLocal8Bit());
}

}  // namespace

int main(int argc, char** argv) {
    // Declared before the application so the temporary screen file still exists for as long as the
    // application runs.
    QTemporaryFile screens;
    useATallScreen(screens);
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out", "Folder for the PNG files.", "dir", "."});
    parser.addOption({"theme", "light or dark.", "theme", "light"});
    parser.addOption({"language", "Interface language code (en, fr, …).", "code", "en"});
    parser.addPositionalArgument("scene", "Scenes to render; all when none is given.");
    parser.process(app);

    // Nothing reaches the user's files: fakes everywhere, log lines dropped.
    setFileLogSink([](FileLogLevel, const std::string&) {});
    setRuntimeIssueHandler([](const std::string& message, const SourceLocation&) {
        std::fprintf(stderr, "runtime issue: %s\n", message.c_str());
    });
    // Any dependency a scene does not set falls back to the test context instead of a live
    // service.
    DependencyValues::setProcessDefault(std::make_shared<DependencyValues>(DependencyContext::test));

    // The style, font and palette are fixed, so the pictures do not change with the desktop
    // settings of the machine that renders them.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10);
    QApplication::setFont(font);
    // Any theme value other than exactly "dark" gives the light look, yet it still appears as
    // typed in the file name.
    const bool dark = parser.value("theme") == QLatin1String("dark");
    QApplication::setPalette(dark ? darkPalette() : lightPalette(*QApplication::style()));

    const auto language = fromRawValue<AppLanguage>(parser.value("language").toStdString());
    if (!language) {
        std::fprintf(stderr, "unknown language %s\n", qPrintable(parser.value("language")));
        // Exit code 2 means a bad language, which is distinct from 1 for scenes that failed to
        // render.
        return 2;
    }
    LocalizationManager::shared().setCurrentLanguage(*language);

    const QStringList wanted = parser.positionalArguments();
    const QDir out(parser.value("out"));
    int failures = 0;
    for (const auto& scene : screenshots::scenes()) {
        // A name that matches no scene is ignored without a message, and with no names every scene
        // runs.
        if (!wanted.isEmpty() && !wanted.contains(QString::fromLatin1(scene.name))) {
            continue;
        }
        // Each scene gets a new stage, so its fakes and store start empty; the window, declared
        // after it, is destroyed first.
        screenshots::Stage stage;
        std::unique_ptr<QWidget> window = scene.make(stage);
        QStringList parts{QString::fromLatin1(scene.name), parser.value("language")};
        if (scene.followsTheme) {
            // For example, "settings" with dark and fr gives settings-dark-fr.png, while a scene
            // with followsTheme false gives name-fr.png.
            parts.insert(1, parser.value("theme"));
        }
        const QString file = out.filePath(parts.join(QLatin1Char('-')) + QStringLiteral(".png"));
        // A null window or a failed save counts as a failure, and the loop goes on to the next
        // scene.
        if (!window || !window->grab().toImage().save(file, "PNG", 0)) {
            std::fprintf(stderr, "could not render %s\n", scene.name);
            ++failures;
            continue;
        }
        // Each written path goes to stdout, one per line, so a calling script can collect them.
        std::printf("%s\n", qPrintable(file));
    }
    // Returns 1 if any scene failed, even when the others were written.
    return failures == 0 ? 0 : 1;
}
