/*
 * Registers with LocalizationManager a callback that posts `changed` to owner's thread as a queued
 * call. It runs only if owner still exists both when the change is reported and when the queued
 * call runs.
 */
#include "Components/LanguageObservation.h"

#include <QObject>
#include <QPointer>

#include <utility>

#include "Services/LocalizationManager.h"

namespace lumenvale {

ObserverToken observeLanguage(QObject* owner, std::function<void()> changed) {
    return LocalizationManager::shared().observe(
        [owner = QPointer<QObject>(owner), changed = std::move(changed)] {
            if (!owner) {
                return;
            }
            // The queued call runs on a later turn of the owner's event loop; the second check
            // catches an owner destroyed in between.
            QMetaObject::invokeMethod(
                owner,
                [owner, changed] {
                    if (owner) {
                        changed();
                    }
                },
                Qt::QueuedConnection);
        });
}

}  // namespace lumenvale
