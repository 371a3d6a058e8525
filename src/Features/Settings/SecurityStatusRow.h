#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "Components/Symbol.h"
#include "Components/SystemColor.h"

class QPushButton;

namespace lumenvale {

class StyledButton;
class SymbolTextRow;
class TintedLabel;

// One credential in the unlock-method page's status card: its symbol and title, then its status, and the
// buttons that set it up or turn it on, and delete it or turn it off.
class SecurityStatusRow : public QWidget {
    Q_OBJECT

public:
    struct CustomStatus {
        QString text;
        ColorFunction color = nullptr;
        Symbol icon = Symbol::circle;
    };

    // What the row shows now. The status is, by the first that applies: the custom status (followed by the
    // action button, then the delete button, when given); "configured" (followed by the delete button);
    // the action button alone; "not set".
    struct Status {
        bool isConfigured = false;
        std::function<void()> onDelete;
        std::optional<CustomStatus> customStatus;
        std::function<void()> onAction;
        QString actionTitle;
        // The buttons take clicks; off while what they would act on is not known.
        bool buttonsEnabled = true;
    };

    // `icon` names a symbol we ship.
    SecurityStatusRow(std::string icon, ColorFunction iconColor, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setStatus(Status status);

    SymbolTextRow* statusLabel() const { return statusLabel_; }
    StyledButton* actionButton() const { return actionButton_; }
    QPushButton* deleteButton() const;

private:
    TintedLabel* title_;
    SymbolTextRow* statusLabel_;
    StyledButton* actionButton_;
    StyledButton* deleteButton_;
    Status status_;
};

}  // namespace lumenvale
