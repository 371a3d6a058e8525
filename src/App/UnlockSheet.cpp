#include "App/UnlockSheet.h"

#include <QVBoxLayout>

#include "App/SymbolIcons.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

UnlockSheet::UnlockSheet(std::unique_ptr<QWidget> content) {
    setObjectName(QStringLiteral("unlockSheet"));
    setWindowTitle(QString::fromStdString(localized("menu.unlock")));
    setWindowIcon(applicationIcon());
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content) {
        content_ = content.release();
        content_->setParent(this);
        layout->addWidget(content_);
    }
}

void UnlockSheet::dismissQuietly() {
    quiet_ = true;
    close();
}

void UnlockSheet::done(int result) {
    const bool byUser = !quiet_ && isVisible();
    QDialog::done(result);
    if (byUser) {
        emit closedByUser();
    }
}

}  // namespace lumenvale
