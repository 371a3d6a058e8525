#pragma once

#include <QColor>
#include <QLocale>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "Features/Lock/LockIndicatorModel.h"
#include "Runtime/Clock.h"
#include "Runtime/ObserverToken.h"

class QLabel;

namespace lumenvale {

class LocalizationManager;
class LockSymbolView;

// The column of capsules in the primary overlay's top right corner: the time of day, the time since the
// lock began (or the lock icon), and the time left until the lock ends by itself. The clock follows the
// wall clock's seconds; the two timers tick once a second from the lock's start.
class LockIndicator : public QWidget {
public:
    struct Dependencies {
        std::function<std::chrono::system_clock::time_point()> date;  // wall-clock time, shown
        std::shared_ptr<Clock> clock;                                 // when to refresh
        LocalizationManager* localization = nullptr;
    };

    static const QColor kRed;
    static const QColor kOrange;
    static const QColor kGrey;

    LockIndicator(LockIndicatorModel model, Dependencies dependencies, QWidget* parent = nullptr);
    ~LockIndicator() override;

    // What the capsules show now (for tests and accessibility); empty when a capsule is not shown.
    QString clockText() const;
    QString elapsedText() const;
    QString remainingText() const;
    QColor remainingColor() const;
    bool showsStatus() const;
    QLocale locale() const { return locale_; }

private:
    class Capsule;

    void build();
    void refreshClock();
    void refreshTimeline();
    void scheduleClock();
    void scheduleTimeline();
    void at(std::chrono::system_clock::time_point wallTime, std::function<void()> work);

    LockIndicatorModel model_;
    Dependencies dependencies_;
    QLocale locale_;
    Capsule* clockCapsule_ = nullptr;
    QLabel* clockLabel_ = nullptr;
    QLabel* clockTime_ = nullptr;
    Capsule* elapsedCapsule_ = nullptr;
    QLabel* elapsedTime_ = nullptr;
    Capsule* statusCapsule_ = nullptr;
    Capsule* remainingCapsule_ = nullptr;
    QLabel* remainingTime_ = nullptr;
    LockSymbolView* remainingSymbol_ = nullptr;
    QColor remainingColor_;
    ObserverToken languageObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenvale
