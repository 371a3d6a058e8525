#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "App/AppFeature.h"
#include "Components/ToQString.h"
#include "Models/RawValueEnum.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QComboBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace lumenvale {

class ToggleSwitch;

// The settings page: one scrolling column of sections that edit the settings record and the interface
// language, closed by a note, at the root of a stack onto which a section can push a page of its own
// (the unlock-method page). Each section is a member function that builds it, in a file named after its
// group; the page keeps no state of its own. Every edit reaches the root store as an action.
//
// A control reads the root state through `follow`: told now, after every change of the root state and
// whenever the window becomes active again (what a section shows may also depend on the disk, such as
// whether the background file can still be read).
//
// When it comes on screen, and after every language switch (which builds the column again in the new
// language), it brings the settings window to the front and limits the window to a width of 500 and a
// height of at least 600, as far as its screen has room (ScreenFit).
class SettingsMainContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kMinimumHeight = 600;
    static constexpr int kIdealHeight = 720;
    static constexpr int kMargin = 48;
    static constexpr int kSectionSpacing = 24;

    explicit SettingsMainContentView(Store<AppFeature>& store, QWidget* parent = nullptr);
    ~SettingsMainContentView() override;

    Store<AppFeature>& store() const { return store_; }

    // The scrolling column with the sections; built again at each language switch.
    QWidget* rootPage() const { return rootPage_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // The page stack: `page` goes on top (the stack owns it); `pop` returns to the page below.
    void push(QWidget* page);
    void pop();
    QWidget* topPage() const;

    // What the security section's configure row does: a new unlock-method page on each visit, whose back
    // control returns here.
    void openUnlockMethodPage();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    using SectionBuilder = QWidget* (SettingsMainContentView::*)();
    static const std::vector<SectionBuilder>& sections();

    void buildRootPage();
    void languageChanged();
    void appeared();
    void fixUpWindow();
    void bringSettingsWindowToFront();

    // The controls read the root state through `follow` (told now and after every change, until the
    // column is built again) and write one field of the current record with `write`.
    void follow(std::function<void(const AppFeature::State&)> update);
    void tellFollowers();
    template <class T>
    void write(T SettingsState::*field, T value) {
        SettingsState settings = store_.state().settings;
        settings.*field = std::move(value);
        store_.send(AppFeature::settingsChanged{std::move(settings)});
    }

    // A switch that shows one field of the record and writes it.
    ToggleSwitch* settingSwitch(const char* objectName, bool SettingsState::*field, QWidget* parent);
    // A picker in the menu style, `width` points wide, offering `options` and showing the one `selected`
    // names (none for -1). `chosen` gets the option the user picks, unless it is the one shown: choosing
    // that again changes nothing.
    QComboBox* menuPicker(const char* objectName, int width, const QStringList& options,
                          std::function<int(const AppFeature::State&)> selected,
                          std::function<void(std::size_t)> chosen, QWidget* parent);
    // The labels of an enumeration's cases, in their order.
    template <class E>
    static QStringList caseLabels() {
        QStringList labels;
        for (E value : allCases<E>()) {
            labels.append(toQString(displayName(value)));
        }
        return labels;
    }

    // --- the sections, in page order
    QWidget* generalSection();
    QWidget* securitySection();
    QWidget* lockDurationSection();
    QWidget* displaySection();
    QWidget* colorSettingsSection();
    QWidget* videoSettingsSection();
    QWidget* displayModeOptions(QWidget* parent);
    QWidget* loopTypeOptions(QWidget* parent);
    QWidget* hintTextSection();
    QWidget* previewSection();
    QWidget* sleepPreventionSection();
    QWidget* opacityControlSection();
    QWidget* emergencyHotkeySection();
    QWidget* permissionsSection();
    QWidget* logsSection();

    Store<AppFeature>& store_;
    QStackedWidget* stack_;
    QWidget* rootPage_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    std::vector<std::function<void(const AppFeature::State&)>> followers_;
    std::string languageUpdateId_;
    ObserverToken storeObservation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
