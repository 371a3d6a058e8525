#pragma once

// The menu's content over a root store of fakes (RootStoreFixture), with a recording overlay manager, a
// settings opener that counts and an unlock sheet content of its own, as the app wires them.

#include <QAction>
#include <QLabel>
#include <QMenu>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/MenuBarContentView.h"
#include "App/RecordingLockOverlays.h"
#include "App/RootStoreFixture.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::testing {

// A state from which a lock may start.
inline void ready(AppFeature::State& s) {
    s.hasAccessibilityPermission = true;
    s.hasConfiguredUnlockMethod = true;
    s.isCheckingUnlockMethods = false;
}

inline void locked(AppFeature::State& s) {
    setLocked(s, std::chrono::system_clock::now());
}

// A lock requested and being set up, not yet holding the screen.
inline void locking(AppFeature::State& s) {
    ready(s);
    s.isLocking = true;
}

// The texts of the menu's items as they stand ("---" for a separator).
inline std::vector<std::string> itemsOf(const QMenu* menu) {
    std::vector<std::string> items;
    for (const QAction* action : menu->actions()) {
        items.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
    return items;
}

inline QAction* actionNamed(const QMenu* menu, const char* key) {
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String(key)) {
            return action;
        }
    }
    ADD_FAILURE() << "no item " << key;
    return nullptr;
}

struct MenuViewFixture {
    explicit MenuViewFixture(const std::function<void(AppFeature::State&)>& adjust,
                             const std::function<void(AppFeatureFakes&)>& prepare = {},
                             std::shared_ptr<MainExecutor> executor = nullptr)
        : root(adjust, prepare, std::move(executor)) {
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        MenuBarContentView::Options options;
        options.lockOverlays = &overlays;
        options.openSettings = [this] {
            ++settingsOpened;
        };
        options.unlockSheetContent = [this](Store<AppFeature>&) {
            ++sheetContents;
            auto label = std::make_unique<QLabel>(QStringLiteral("unlock content"));
            label->setObjectName(QStringLiteral("unlockContent"));
            return label;
        };
        view = std::make_unique<MenuBarContentView>(*root.store, std::move(options));
    }

    RootStoreFixture root;
    RecordingLockOverlays overlays;
    int settingsOpened = 0;
    int sheetContents = 0;
    std::unique_ptr<MenuBarContentView> view;
};

}  // namespace lumenvale::testing
