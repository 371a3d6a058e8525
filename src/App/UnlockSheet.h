#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "App/AppFeature.h"
#include "Runtime/Store.h"

namespace lumenvale {

// Builds what the unlock sheet shows: the view of the root's presented `unlock` child. It reads the child
// from store.state().unlock and sends AppFeature::unlock actions. The unlock views plug in here
// (StillgateApp::Surfaces::unlockSheetContent); without one the menu offers no Unlock item.
using UnlockSheetContentFactory = std::function<std::unique_ptr<QWidget>(Store<AppFeature>& store)>;

// The dialog that holds the unlock sheet's content while the root presents its `unlock` child: without a
// frame or close button, above the overlay windows and centred on the primary screen, taking the keyboard
// when shown. Closing it with Escape is reported through `closedByUser`; `dismissQuietly` closes it
// without that, for when the root has cleared the child itself.
class UnlockSheet final : public QDialog {
    Q_OBJECT
public:
    explicit UnlockSheet(std::unique_ptr<QWidget> content);

    QWidget* content() const { return content_; }
    void dismissQuietly();

signals:
    void closedByUser();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void centreOnPrimaryScreen();

    QWidget* content_ = nullptr;
    bool quiet_ = false;
};

}  // namespace lumenvale
