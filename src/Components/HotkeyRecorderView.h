#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "Runtime/ObserverToken.h"

class QKeyEvent;

namespace lumenvale {

class StyledButton;

// Shows a key combination and records a new one: one key with at least one of Control, Option, Command
// and Shift. While it records, every key press aimed at its own window is taken (shortcuts included) and
// none reaches the window's other fields; keys for the process's other windows pass untouched. The key is
// stored by its position (the X keycode through the fixed key table) and only the four modifier bits are
// kept, Caps Lock and the others never.
//
// A recording never outlives its control: it ends with a recorded combination, the button, and whenever
// the control is hidden or destroyed, its window loses activation, or the interface language changes; the
// owner also ends it when a lock starts.
class HotkeyRecorderView : public QWidget {
    Q_OBJECT

public:
    template <class T>
    struct Binding {
        std::function<T()> get;
        std::function<void(T)> set;
    };

    HotkeyRecorderView(Binding<std::int64_t> keyCode, Binding<std::uint64_t> modifierFlags,
                       QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    bool isRecording() const { return monitor_ != nullptr; }
    void toggleRecording();
    void stopRecording();
    // The bound values changed outside: shown at once.
    void refresh();

    QString fieldText() const;

protected:
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Field;
    class Monitor;
    friend class Monitor;

    void startRecording();
    // The key press of a recording; true when it completed the combination.
    void recordKeyPress(const QKeyEvent& event);
    void render();

    Binding<std::int64_t> keyCode_;
    Binding<std::uint64_t> modifierFlags_;
    std::unique_ptr<Monitor> monitor_;
    Field* field_;
    StyledButton* button_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
