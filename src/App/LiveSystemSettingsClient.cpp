#include "App/LiveSystemSettingsClient.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include <system_error>

#include "Services/FileLog.h"

namespace lumenvale {

namespace fs = std::filesystem;

std::optional<fs::path> findReadme(const fs::path& executable) {
    std::error_code ignored;
    const fs::path installed =
        executable.parent_path().parent_path() / "share" / "doc" / "lumenvale" / "README.md";
    if (fs::is_regular_file(installed, ignored)) {
        return installed;
    }
    const fs::path source = fs::path(LUMENVALE_SOURCE_README);
    if (fs::is_regular_file(source, ignored)) {
        return source;
    }
    return std::nullopt;
}

SystemSettingsClient makeLiveSystemSettingsClient() {
    return SystemSettingsClient{[] {
        const auto readme = findReadme(QCoreApplication::applicationFilePath().toStdString());
        if (!readme) {
            fileLog("⚠️ README not found; cannot show how to start an X11 session",
                    FileLogLevel::warning);
            return;
        }
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(readme->string()));
        url.setFragment(QStringLiteral("x11-sessions"));
        QDesktopServices::openUrl(url);
    }};
}

}  // namespace lumenvale
