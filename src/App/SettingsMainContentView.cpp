#include "App/SettingsMainContentView.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "App/SettingsWindowLookup.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

const std::vector<SettingsMainContentView::SectionBuilder>& SettingsMainContentView::sections() {
    // The page's order. The video, hint-text, preview, sleep-prevention, opacity-control, emergency-hotkey,
    // permissions and logs sections follow the colour section, in that order, each as one entry here.
    static const std::vector<SectionBuilder> order{
        &SettingsMainContentView::generalSection,       &SettingsMainContentView::securitySection,
        &SettingsMainContentView::lockDurationSection,  &SettingsMainContentView::displaySection,
        &SettingsMainContentView::colorSettingsSection,
    };
    return order;
}

SettingsMainContentView::SettingsMainContentView(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store), stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("settingsPage"));
    setFixedWidth(kWidth);
    setMinimumHeight(kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    languageUpdateId_ = LocalizationManager::shared().languageUpdateId();
    buildRootPage();

    storeObservation_ = store_.observe([this](const AppFeature::State&, const AppFeature::State& current) {
        // A copy: a follower never adds one, but the list must not move under the loop either way.
        const auto followers = followers_;
        for (const auto& update : followers) {
            update(current);
        }
    });
    languageObservation_ =
        LocalizationManager::shared().observe([self = QPointer<SettingsMainContentView>(this)] {
            // Later: the language may be switched from a control of the column that is about to be rebuilt.
            QMetaObject::invokeMethod(
                self, [self] { self->languageChanged(); }, Qt::QueuedConnection);
        });
}

SettingsMainContentView::~SettingsMainContentView() {
    followers_.clear();
}

void SettingsMainContentView::buildRootPage() {
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    followers_.clear();

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("rootPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(scroll);

    auto* column = new QWidget();
    column->setObjectName(QStringLiteral("column"));
    column->setAutoFillBackground(false);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    columnLayout->setSpacing(kSectionSpacing);
    for (SectionBuilder build : sections()) {
        if (QWidget* section = (this->*build)()) {
            columnLayout->addWidget(section);
        }
    }
    auto* footer = new FooterDescription(toQString(localized("settings.footer")), column);
    footer->setObjectName(QStringLiteral("footer"));
    columnLayout->addWidget(footer);
    columnLayout->addStretch(1);
    scroll->setWidget(column);

    QWidget* previous = rootPage_;
    rootPage_ = page;
    scroll_ = scroll;
    const bool rootShown = !previous || stack_->currentWidget() == previous;
    stack_->insertWidget(0, page);
    if (rootShown) {
        stack_->setCurrentWidget(page);
    }
    if (previous) {
        stack_->removeWidget(previous);
        previous->deleteLater();
        QTimer::singleShot(0, scroll,
                           [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }
}

void SettingsMainContentView::follow(std::function<void(const AppFeature::State&)> update) {
    update(store_.state());
    followers_.push_back(std::move(update));
}

void SettingsMainContentView::push(QWidget* page) {
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void SettingsMainContentView::pop() {
    if (stack_->count() <= 1) {
        return;
    }
    QWidget* top = stack_->widget(stack_->count() - 1);
    stack_->setCurrentIndex(stack_->count() - 2);
    stack_->removeWidget(top);
    top->deleteLater();
}

QWidget* SettingsMainContentView::topPage() const {
    return stack_->widget(stack_->count() - 1);
}

bool SettingsMainContentView::offersUnlockMethodPage() {
    return false;  // this build has no unlock-method page yet
}

void SettingsMainContentView::openUnlockMethodPage() {
    // The unlock-method page is pushed here, over the root store, with `pop` as its way back.
}

void SettingsMainContentView::languageChanged() {
    const std::string id = LocalizationManager::shared().languageUpdateId();
    if (id == languageUpdateId_) {
        return;  // the same language chosen again: nothing is built again
    }
    languageUpdateId_ = id;
    buildRootPage();
    if (isVisible()) {
        appeared();
    }
}

void SettingsMainContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        appeared();
    }
}

void SettingsMainContentView::appeared() {
    bringSettingsWindowToFront();
    // On a later turn, once the page sits in its window.
    QTimer::singleShot(0, this, &SettingsMainContentView::fixUpWindow);
}

void SettingsMainContentView::fixUpWindow() {
    QWidget* host = window();
    if (!host) {
        return;
    }
    host->setMinimumSize(kWidth, kMinimumHeight);
    host->setMaximumSize(kWidth, QWIDGETSIZE_MAX);
}

void SettingsMainContentView::bringSettingsWindowToFront() {
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (isSettingsWindow(candidate)) {
            bringWindowToFront(candidate);
            return;
        }
    }
}

void SettingsMainContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

}  // namespace lumenvale
