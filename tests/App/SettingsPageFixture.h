#pragma once

// The settings page on its own, over a root store of fakes (the media fakes included), shown under the
// offscreen platform, for tests of its sections. Actions reduce at once; effects run only when a test
// drives the fixture's executor.

#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "App/AppFeatureVideoTestSupport.h"
#include "App/RootStoreFixture.h"
#include "App/SettingsMainContentView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale::testing {

struct SettingsPageFixture {
    explicit SettingsPageFixture(const std::function<void(AppFeature::State&)>& adjust = {},
                                 const std::function<void(AppFeatureFakes&)>& prepare = {},
                                 const std::function<void(DependencyValues&)>& dependencies = {})
        : root(adjust, prepare, nullptr, [&](DependencyValues& d) {
              media.install(d);
              if (dependencies) {
                  dependencies(d);
              }
          }) {
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
        page = std::make_unique<SettingsMainContentView>(*root.store);
        page->resize(SettingsMainContentView::kWidth, 900);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(page.get()));
    }
    ~SettingsPageFixture() {
        page.reset();
        LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    }

    // A widget of the page by its object name, in the section of that name.
    template <class T = QWidget>
    T* child(const char* section, const char* name) const {
        QWidget* holder = page->rootPage()->findChild<QWidget*>(QString::fromLatin1(section));
        EXPECT_NE(holder, nullptr) << section;
        T* found = holder ? holder->findChild<T*>(QString::fromLatin1(name)) : nullptr;
        EXPECT_NE(found, nullptr) << section << " / " << name;
        return found;
    }
    // A click near the right edge of a widget: the empty part of a row.
    static void clickRightEdge(QWidget* widget) {
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() - 3, widget->height() / 2));
    }
    const SettingsState& settings() const { return root.store->state().settings; }
    // Lets queued calls and deferred deletions happen (a language switch rebuilds the page later).
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MediaFakes media;
    RootStoreFixture root;
    std::unique_ptr<SettingsMainContentView> page;
};

}  // namespace lumenvale::testing
