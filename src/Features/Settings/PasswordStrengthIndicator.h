#pragma once

#include <QString>
#include <QWidget>

#include "Services/PasswordStrength.h"

namespace lumenvale {

class TintedLabel;

// Rates a new password while it is typed: a label, the level's name in its colour, and four short bars of
// which as many are filled as the level's number. It only informs; it accepts and rejects nothing.
class PasswordStrengthIndicator : public QWidget {
    Q_OBJECT

public:
    explicit PasswordStrengthIndicator(const QString& password, QWidget* parent = nullptr);

    void setPassword(const QString& password);
    PasswordStrength strength() const { return strength_; }
    QString strengthLabel() const;
    QColor strengthColor() const;
    // The colour bar `index` (0…3) is painted with.
    QColor barColor(int index) const;

private:
    class Bars;
    void refresh();

    PasswordStrength strength_ = PasswordStrength::veryWeak;
    TintedLabel* caption_;
    TintedLabel* level_;
    Bars* bars_;
};

}  // namespace lumenvale
