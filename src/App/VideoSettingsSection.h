#pragma once

#include <QWidget>

#include <utility>
#include <vector>

#include "App/AppFeature.h"
#include "Runtime/ObserverToken.h"
#include "Runtime/Store.h"

class QFileSystemWatcher;

namespace lumenvale {

class ChoiceRow;
class ControlBackgroundStyle;
class LinearProgressBar;
class ActivityIndicator;
class SectionHeader;
class SteppedCircleSlider;
class StyledButton;
class ToggleSwitch;
class SymbolView;
class TintedLabel;

// The settings page's video section: the switch in its header, and a card with the background file (choose,
// change, remove, or choose again when the stored file can no longer be read), its opacity, the layout
// over the displays and the loop style with the progress of the reversed copy. Every control sends its own
// root action. While the video is off the card stays visible at half opacity and takes no clicks.
//
// Whether the stored file can be read is asked again whenever the section is drawn anew, and whenever the
// file or its folder changes on disk, so a file deleted behind our back shows the warning at once.
class VideoSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit VideoSettingsSection(Store<AppFeature>& store, QWidget* parent = nullptr);
    ~VideoSettingsSection() override;

    enum class FileState { none, readable, notReadable };
    FileState fileState() const { return fileState_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    class DashedSelectButton;
    class ProminentSymbolButton;
    struct LoopRow {
        ChoiceRow* row = nullptr;
        TintedLabel* label = nullptr;
        TintedLabel* description = nullptr;
        ActivityIndicator* spinner = nullptr;  // bounce only
        SymbolView* readyMark = nullptr;       // bounce only
        QWidget* progressBlock = nullptr;      // bounce only
        LinearProgressBar* progressBar = nullptr;
        TintedLabel* progressText = nullptr;
    };

    void buildBackgroundBlock(QWidget* card);
    void buildOpacityBlock(QWidget* card);
    void buildDisplayModeBlock(QWidget* card);
    void buildLoopTypeBlock(QWidget* card);
    void render();
    void retranslate();
    void watch(const std::optional<std::string>& path);

    Store<AppFeature>& store_;
    FileState fileState_ = FileState::none;

    SectionHeader* header_;
    ToggleSwitch* toggle_;
    ControlBackgroundStyle* body_;

    TintedLabel* backgroundTitle_;
    DashedSelectButton* selectButton_;
    QWidget* fileRow_;
    TintedLabel* fileName_;
    TintedLabel* fileKind_;
    StyledButton* changeButton_;
    StyledButton* deleteButton_;
    QWidget* warningBox_;
    TintedLabel* warningText_;
    ProminentSymbolButton* reselectButton_;

    QWidget* opacityBlock_;
    TintedLabel* opacityTitle_;
    SteppedCircleSlider* opacitySlider_;

    QWidget* displayModeBlock_;
    TintedLabel* displayModeTitle_;
    std::vector<std::pair<ChoiceRow*, std::pair<TintedLabel*, TintedLabel*>>> displayModeRows_;

    QWidget* loopTypeBlock_;
    TintedLabel* loopTypeTitle_;
    std::vector<LoopRow> loopRows_;

    QFileSystemWatcher* watcher_;
    ObserverToken observation_;
    ObserverToken languageObservation_;
};

}  // namespace lumenvale
