/*
 * Builds and runs the settings page as a stacked widget whose bottom page is a scrolling column,
 * filled by calling each section builder in a fixed order and closed by a footer. Controls
 * register follower callbacks. Each callback runs at once, after every store change and when the
 * window becomes active again. The follower list is emptied and refilled each time the column is
 * rebuilt. A language notice with a new update id rebuilds the column in place, keeping the scroll
 * offset and whether the root page was showing. Pages pushed above the root are deleted when
 * popped.
 */
#include "App/SettingsMainContentView.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "App/SettingsWindowLookup.h"
#include "Components/LanguageObservation.h"
#include "Components/MenuPicker.h"
#include "Components/ScreenFit.h"
#include "Components/ScrollingColumn.h"
#include "Components/StyleTokens.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Features/Settings/UnlockMethodSettingsView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {

// The order of this list is the order of sections down the page. buildRootPage leaves out any
// section whose builder returns null.
const std::vector<SettingsMainContentView::SectionBuilder>& SettingsMainContentView::sections() {
    // A function-local static, built on the first call and shared by every instance.
    static const std::vector<SectionBuilder> order{
        &SettingsMainContentView::generalSection,
        &SettingsMainContentView::securitySection,
        &SettingsMainContentView::lockDurationSection,
        &SettingsMainContentView::displaySection,
        &SettingsMainContentView::colorSettingsSection,
        &SettingsMainContentView::videoSettingsSection,
        &SettingsMainContentView::hintTextSection,
        &SettingsMainContentView::previewSection,
        &SettingsMainContentView::sleepPreventionSection,
        &SettingsMainContentView::opacityControlSection,
        &SettingsMainContentView::emergencyHotkeySection,
        &SettingsMainContentView::permissionsSection,
        &SettingsMainContentView::logsSection,
    };
    return order;
}

SettingsMainContentView::SettingsMainContentView(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store), stack_(new QStackedWidget(this)) {
    setObjectName(QStringLiteral("settingsPage"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);

    // The id is stored before the first build, so a later notice carrying the same id makes
    // languageChanged do nothing.
    languageUpdateId_ = LocalizationManager::shared().languageUpdateId();
    buildRootPage();

    // Any state change reruns every follower with the new state, whichever field moved. The
    // previous state is ignored.
    storeObservation_ =
        store_.observe([this](const AppFeature::State&, const AppFeature::State&) { tellFollowers(); });
    languageObservation_ = observeLanguage(this, [this] { languageChanged(); });
}

SettingsMainContentView::~SettingsMainContentView() {
    // The body runs before any member is destroyed, so the followers are gone while both
    // observations still exist. A tellFollowers call in that span runs over an empty list.
    followers_.clear();
}

void SettingsMainContentView::buildRootPage() {
    // The old column's offset is saved so the rebuilt column can return to it. It is 0 on the
    // first build, when scroll_ is still null.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // The old followers point at controls that are about to be deleted. After this clear, only the
    // controls that the builders below create are registered.
    followers_.clear();

    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("rootPage"));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new ScrollingColumn(kMargin, kSectionSpacing, page);
    scroll->setObjectName(QStringLiteral("scrollArea"));
    pageLayout->addWidget(scroll);

    QWidget* column = scroll->column();
    QVBoxLayout* columnLayout = scroll->columnLayout();
    for (SectionBuilder build : sections()) {
        if (QWidget* section = (this->*build)()) {
            columnLayout->addWidget(section);
        }
    }
    auto* footer = new FooterDescription(toQString(localized("settings.footer")), column);
    footer->setObjectName(QStringLiteral("footer"));
    columnLayout->addWidget(footer);
    // The stretch keeps the sections packed at the top when the column is shorter than the
    // viewport.
    columnLayout->addStretch(1);

    QWidget* previous = rootPage_;
    rootPage_ = page;
    scroll_ = scroll;
    // On the first build nothing is shown yet. On a rebuild, the new root becomes current only if
    // the old root was current, so a pushed page such as the unlock-method page stays in front.
    const bool rootShown = !previous || stack_->currentWidget() == previous;
    // Inserting at index 0 keeps the root under any pushed pages, so pop still comes back to it.
    stack_->insertWidget(0, page);
    if (rootShown) {
        stack_->setCurrentWidget(page);
    }
    if (previous) {
        stack_->removeWidget(previous);
        previous->deleteLater();
        // The offset is set on a later turn, once the new column has a laid-out scroll range. Set
        // now, a saved 300 against a range still at 0 would be clamped to 0.
        QTimer::singleShot(0, scroll,
                           [scroll, scrolled] { scroll->verticalScrollBar()->setValue(scrolled); });
    }
}

void SettingsMainContentView::follow(std::function<void(const AppFeature::State&)> update) {
    // The control starts out showing the current state, before any change arrives.
    update(store_.state());
    followers_.push_back(std::move(update));
}

void SettingsMainContentView::tellFollowers() {
    // A copy: a follower never adds one, but the list must not move under the loop either way.
    const auto followers = followers_;
    for (const auto& update : followers) {
        update(store_.state());
    }
}

ToggleSwitch* SettingsMainContentView::settingSwitch(const char* objectName, bool SettingsState::*field,
                                                     QWidget* parent) {
    auto* toggle = new ToggleSwitch(parent);
    toggle->setObjectName(QString::fromLatin1(objectName));
    // A click sends a whole new settings record with just this field changed. The follower then
    // shows whatever value the store holds.
    connect(toggle, &QAbstractButton::clicked, this, [this, field](bool on) { write(field, on); });
    // The raw toggle pointer stays valid because followers_ is cleared before the column that owns
    // the toggle is replaced.
    follow([toggle, field](const AppFeature::State& state) { toggle->setChecked(state.settings.*field); });
    return toggle;
}

void SettingsMainContentView::push(QWidget* page) {
    stack_->addWidget(page);
    stack_->setCurrentWidget(page);
}

void SettingsMainContentView::pop() {
    // The root page is never popped. With only the root on the stack, this does nothing.
    if (stack_->count() <= 1) {
        return;
    }
    QWidget* top = stack_->widget(stack_->count() - 1);
    // The page below is made current before the top page is removed, so the page shown is chosen
    // here and not by the stack's removal rule.
    stack_->setCurrentIndex(stack_->count() - 2);
    stack_->removeWidget(top);
    top->deleteLater();
}

QWidget* SettingsMainContentView::topPage() const {
    return stack_->widget(stack_->count() - 1);
}

QComboBox* SettingsMainContentView::menuPicker(const char* objectName, int width, const QStringList& options,
                                               std::function<int(const AppFeature::State&)> selected,
                                               std::function<void(std::size_t)> chosen, QWidget* parent) {
    auto* picker = new MenuPicker(parent);
    picker->setObjectName(QString::fromLatin1(objectName));
    picker->setFixedWidth(width);
    picker->setFont(Font::bodyText());
    picker->addItems(options);
    connect(picker, &QComboBox::activated, this, [this, selected, chosen = std::move(chosen)](int index) {
        // activated also fires when the user picks the item already shown. For example, with 2
        // shown, picking 2 sends nothing and picking 0 calls chosen(0).
        if (index >= 0 && index != selected(store_.state())) {
            chosen(static_cast<std::size_t>(index));
        }
    });
    follow([picker, selected = std::move(selected)](const AppFeature::State& state) {
        // selected may return -1, which leaves the picker with no current item.
        picker->setCurrentIndex(selected(state));
    });
    return picker;
}

void SettingsMainContentView::openUnlockMethodPage() {
    // A fresh page is made on each visit, with no parent, because push hands it to the stack.
    auto* page = new UnlockMethodSettingsView(store_);
    page->setObjectName(QStringLiteral("unlockMethodPage"));
    // The back control pops this page, and pop schedules its deletion.
    connect(page, &UnlockMethodSettingsView::dismissRequested, this, &SettingsMainContentView::pop);
    push(page);
}

void SettingsMainContentView::languageChanged() {
    const std::string id = LocalizationManager::shared().languageUpdateId();
    if (id == languageUpdateId_) {
        return;  // the same language chosen again: nothing is built again
    }
    languageUpdateId_ = id;
    buildRootPage();
    // A hidden view skips this step because showEvent calls appeared when it is shown.
    if (isVisible()) {
        appeared();
    }
}

void SettingsMainContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring a minimized window. Only
    // shows caused by the program bring the window forward and refit it.
    if (!event->spontaneous()) {
        appeared();
    }
}

void SettingsMainContentView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Followers rerun only when the window becomes active, not when it loses activation.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        tellFollowers();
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
    ScreenFit::install(host, kWidth, kMinimumHeight);
}

void SettingsMainContentView::bringSettingsWindowToFront() {
    // The first top-level widget accepted by isSettingsWindow is raised, and the search stops
    // there.
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (isSettingsWindow(candidate)) {
            bringWindowToFront(candidate);
            return;
        }
    }
}

void SettingsMainContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The whole widget is filled with the palette's window background, so the page is opaque.
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

}  // namespace lumenvale
