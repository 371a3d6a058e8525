/*
 * Builds the settings page's video section and keeps it current: a header with a switch, and a
 * card with blocks for the background file, opacity, display mode and loop type. The constructor
 * builds every widget once, and all later changes go through render, which reads the store's state
 * and the file on disk to set texts, visibility, marks and progress. render runs when a relevant
 * part of the state changes, when the watcher reports the file or its folder, on showing, on
 * window activation, and after each retranslate. User input only sends AppFeature actions; the
 * widgets change when the new state comes back through render.
 */
#include "App/VideoSettingsSection.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "App/SendAppAction.h"
#include "App/SettingsRows.h"
#include "Components/ActivityIndicator.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/FilledBox.h"
#include "Components/LinearProgressBar.h"
#include "Components/SteppedCircleSlider.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Components/ToggleSwitch.h"
#include "Models/VideoDisplayMode.h"
#include "Models/VideoLoopType.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

// The display mode and loop type rows are built in the order of these arrays. render and
// retranslate index them with the same i as displayModeRows_ and loopRows_, so the arrays and row
// vectors must stay in step.
constexpr auto kDisplayModes = allCases<VideoDisplayMode>();
constexpr auto kLoopTypes = allCases<VideoLoopType>();
// Duration of the card's fade when the switch turns on or off.
constexpr int kAnimationMs = 200;

// Passed to FilledBox as a function of the palette: the system orange at a tenth of its opacity.
QColor warningFill(const QPalette& palette) {
    QColor orange = SystemColor::orange(palette);
    orange.setAlphaF(0.1f);
    return orange;
}

// A label and a description under it: the text column of a choice row.
std::pair<TintedLabel*, TintedLabel*> choiceTexts(QWidget* parent, QBoxLayout* into) {
    auto* label = SettingsRows::text(13, QFont::Medium, nullptr, parent);
    auto* description = SettingsRows::text(10, QFont::Normal, SystemColor::secondaryLabel, parent);
    description->setWordWrap(true);
    // Capped at two lines plus two pixels, so a long description wraps but cannot make its row
    // taller than that.
    description->setMaximumHeight(2 * QFontMetrics(description->font()).lineSpacing() + 2);
    into->addWidget(label);
    into->addWidget(description);
    return {label, description};
}

}  // namespace

// The select button: a symbol and a text centred on a dashed, softly filled box as wide as the card.
class VideoSettingsSection::DashedSelectButton : public QAbstractButton {
public:
    explicit DashedSelectButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(Font::bodyText());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // Room for the text, a symbol as wide as a text line, and 40 pixels of padding across; the
        // height is a text line plus 40.
        return {metrics.horizontalAdvance(text()) + metrics.height() + 40, metrics.height() + 40};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset keeps the one-pixel dashed stroke inside the widget and on whole
        // pixels.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(box, Color::subtleFill(palette()));
        QColor dash = SystemColor::secondaryLabel(palette());
        dash.setAlphaF(dash.alphaF() * 0.6f);
        QPen pen(dash, 1);
        pen.setDashPattern({5, 5});
        painter.strokePath(box, pen);
        const QFontMetricsF metrics(font());
        // The symbol is a square as tall as a text line. Symbol, a 6-pixel gap and the text are
        // centred together: for a width of 300, a line of 16 and text 100 wide, the run is 122
        // wide and starts at 89.
        const qreal symbol = metrics.height();
        const qreal width = symbol + 6 + metrics.horizontalAdvance(text());
        QColor color = palette().color(QPalette::WindowText);
        // While pressed, symbol and text are drawn at 60% opacity.
        if (isDown()) {
            color.setAlphaF(0.6f);
        }
        const qreal left = (this->width() - width) / 2;
        const qreal middle = height() / 2.0;
        painter.fillPath(symbolPath(Symbol::plusCircle, QRectF(left, middle - symbol / 2, symbol, symbol)),
                         color);
        painter.setPen(color);
        painter.drawText(QRectF(left + symbol + 6, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }
};

// A filled button in the accent colour with a symbol before its text, as wide as its place.
class VideoSettingsSection::ProminentSymbolButton : public QAbstractButton {
public:
    ProminentSymbolButton(Symbol symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(Font::buttonLabel());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + metrics.height() + 30, metrics.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = SystemColor::accent(palette());
        if (isDown()) {
            // The pressed look darkens the accent fill instead of fading the content.
            fill = fill.darker(115);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        const QFontMetricsF metrics(font());
        // Here the symbol is 90% of a text line, centred vertically, with the same 6-pixel gap
        // before the text.
        const qreal symbol = metrics.height() * 0.9;
        const qreal width = symbol + 6 + metrics.horizontalAdvance(text());
        const qreal left = (this->width() - width) / 2;
        painter.fillPath(symbolPath(symbol_, QRectF(left, (height() - symbol) / 2, symbol, symbol)),
                         Qt::white);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(left + symbol + 6, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

private:
    Symbol symbol_;
};

VideoSettingsSection::VideoSettingsSection(Store<AppFeature>& store, QWidget* parent)
    : QWidget(parent), store_(store), watcher_(new QFileSystemWatcher(this)) {
    auto* section = SettingsRows::column(this, 12);
    auto* headerRow = new QHBoxLayout();
    headerRow->setSpacing(8);
    header_ = new SectionHeader(QString(), "film", this);
    toggle_ = new ToggleSwitch(this);
    toggle_->setObjectName("videoSwitch");
    headerRow->addWidget(header_, 1);
    headerRow->addWidget(toggle_, 0, Qt::AlignVCenter);
    section->addLayout(headerRow);

    body_ = new ControlBackgroundStyle(this);
    body_->setObjectName("videoBody");
    body_->contentLayout()->setSpacing(16);
    section->addWidget(body_);
    // Each build function appends to the card's layout, so the order of these calls is the order
    // of the blocks on the card.
    buildBackgroundBlock(body_);
    buildOpacityBlock(body_);
    buildDisplayModeBlock(body_);
    buildLoopTypeBlock(body_);

    connect(toggle_, &QAbstractButton::clicked, this,
            [this](bool on) { store_.send(AppFeature::videoEnabledToggled{on}); });
    // Both watcher signals only re-render: render reads the file again and updates the watched
    // paths itself.
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, [this] { render(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { render(); });
    observation_ =
        store_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            const SettingsState& a = previous.settings;
            const SettingsState& b = current.settings;
            // Only the fields render reads trigger it; other settings changes leave the section
            // alone. A field that render starts reading must be added here too, or it will only
            // update on the next other change.
            if (a.videoEnabled != b.videoEnabled || a.backgroundVideoPath != b.backgroundVideoPath ||
                a.videoOpacity != b.videoOpacity || a.videoDisplayMode != b.videoDisplayMode ||
                a.videoLoopType != b.videoLoopType ||
                previous.isGeneratingReversedVideo != current.isGeneratingReversedVideo ||
                previous.reversedVideoProgress != current.reversedVideoProgress ||
                previous.reversedVideoReady != current.reversedVideoReady) {
                render();
            }
        });
    // retranslate ends in render, so this first call also draws the initial state.
    languageObservation_ = observeLanguage(this, [this] { retranslate(); });
    retranslate();
}

VideoSettingsSection::~VideoSettingsSection() = default;

void VideoSettingsSection::buildBackgroundBlock(QWidget* card) {
    // The block layout has no widget of its own; it goes into the card's layout once every part is
    // in it.
    auto* block = SettingsRows::column(nullptr, 12);
    backgroundTitle_ = rowTitle(QString(), card);
    block->addWidget(backgroundTitle_);

    selectButton_ = new DashedSelectButton(card);
    selectButton_->setObjectName("selectButton");
    block->addWidget(selectButton_);

    auto* fileRow = new FilledBox(Color::subtleFill, 8, card);
    fileRow_ = fileRow;
    fileRow_->setObjectName("fileRow");
    auto* row = new QHBoxLayout(fileRow_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    row->addWidget(new SymbolView(Symbol::film, 18, SystemColor::blue, fileRow_), 0, Qt::AlignVCenter);
    auto* names = SettingsRows::column(nullptr, 2);
    fileName_ = SettingsRows::text(13, QFont::Normal, nullptr, fileRow_);
    fileName_->setObjectName("fileName");
    fileName_->setMinimumWidth(40);
    // With an ignored horizontal size policy and a 40-pixel minimum, a long file name is cut off
    // instead of widening the card; the full name is in its tooltip.
    fileName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    fileKind_ = SettingsRows::text(11, QFont::Normal, SystemColor::secondaryLabel, fileRow_);
    // A fixed text that retranslate never changes.
    fileKind_->setText(QStringLiteral("MP4/GIF"));
    names->addWidget(fileName_);
    names->addWidget(fileKind_);
    row->addLayout(names, 1);
    changeButton_ =
        new StyledButton(QString(), StyledButton::Style::bordered, QMargins(10, 2, 10, 2), fileRow_);
    changeButton_->setObjectName("changeButton");
    deleteButton_ =
        new StyledButton(QString(), StyledButton::Style::bordered, QMargins(10, 2, 10, 2), fileRow_);
    deleteButton_->setObjectName("deleteButton");
    QPalette red = deleteButton_->palette();
    red.setColor(QPalette::ButtonText, SystemColor::red(red));
    deleteButton_->setPalette(red);
    row->addWidget(changeButton_, 0, Qt::AlignVCenter);
    row->addWidget(deleteButton_, 0, Qt::AlignVCenter);
    block->addWidget(fileRow_);

    warningBox_ = new FilledBox(warningFill, 8, card);
    warningBox_->setObjectName("warningBox");
    auto* warning = SettingsRows::column(warningBox_, 8);
    warning->setContentsMargins(12, 12, 12, 12);
    auto* message = new QHBoxLayout();
    message->setSpacing(6);
    message->addWidget(
        new SymbolView(Symbol::exclamationmarkTriangleFill, 15, SystemColor::orange, warningBox_), 0,
        Qt::AlignVCenter);
    warningText_ = SettingsRows::text(13, QFont::Normal, SystemColor::orange, warningBox_);
    warningText_->setWordWrap(true);
    message->addWidget(warningText_, 1);
    warning->addLayout(message);
    reselectButton_ = new ProminentSymbolButton(Symbol::arrowClockwise, warningBox_);
    reselectButton_->setObjectName("reselectButton");
    warning->addWidget(reselectButton_);
    block->addWidget(warningBox_);

    // The block goes into the card's box layout, below the header and before the blocks built
    // after it.
    static_cast<QBoxLayout*>(card->layout())->addLayout(block);

    // Select, change and reselect all send the same action; only delete differs.
    auto select = [this] {
        SendAppAction{store_}(AppFeature::selectVideoButtonTapped{});
    };
    connect(selectButton_, &QAbstractButton::clicked, this, select);
    connect(changeButton_, &QAbstractButton::clicked, this, select);
    connect(reselectButton_, &QAbstractButton::clicked, this, select);
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::removeVideoTapped{}); });
}

void VideoSettingsSection::buildOpacityBlock(QWidget* card) {
    opacityBlock_ = new QWidget(card);
    opacityBlock_->setObjectName("opacityBlock");
    auto* block = SettingsRows::column(opacityBlock_, 8);
    opacityTitle_ = rowTitle(QString(), opacityBlock_);
    block->addWidget(opacityTitle_);
    // The slider reads the stored opacity and sends each change to the store. It covers 0 to 1 in
    // steps of 0.01, and render tells it to read the value again through boundValueChanged.
    opacitySlider_ = new SteppedCircleSlider({[this] { return store_.state().settings.videoOpacity; },
                                              [this](double value) {
                                                  store_.send(AppFeature::videoOpacityChanged{value});
                                              }},
                                             {0, 1}, 0.01, true, opacityBlock_);
    opacitySlider_->setObjectName("videoOpacitySlider");
    block->addWidget(opacitySlider_);
    card->layout()->addWidget(opacityBlock_);
}

void VideoSettingsSection::buildDisplayModeBlock(QWidget* card) {
    displayModeBlock_ = new QWidget(card);
    displayModeBlock_->setObjectName("displayModeBlock");
    auto* block = SettingsRows::column(displayModeBlock_, 8);
    displayModeTitle_ = rowTitle(QString(), displayModeBlock_);
    block->addWidget(displayModeTitle_);
    auto* box = new FilledBox(Color::subtleFill, 8, displayModeBlock_);
    auto* rows = SettingsRows::column(box, 10);
    rows->setContentsMargins(10, 10, 10, 10);
    for (const VideoDisplayMode mode : kDisplayModes) {
        auto* row = new ChoiceRow(14, 10, Qt::AlignTop, box);
        // The object name is the prefix followed by the mode's raw value.
        row->setObjectName(QString("displayMode-") + toQString(rawValue(mode)));
        auto* texts = SettingsRows::column(nullptr, 2);
        const auto labels = choiceTexts(row, texts);
        row->contentLayout()->addLayout(texts, 1);
        rows->addWidget(row);
        // The row is kept with its label and description so retranslate can set their texts by
        // index.
        displayModeRows_.emplace_back(row, labels);
        connect(row, &ChoiceRow::clicked, this,
                [this, mode] { store_.send(AppFeature::videoDisplayModeChanged{mode}); });
    }
    block->addWidget(box);
    card->layout()->addWidget(displayModeBlock_);
}

void VideoSettingsSection::buildLoopTypeBlock(QWidget* card) {
    loopTypeBlock_ = new QWidget(card);
    loopTypeBlock_->setObjectName("loopTypeBlock");
    auto* block = SettingsRows::column(loopTypeBlock_, 8);
    loopTypeTitle_ = rowTitle(QString(), loopTypeBlock_);
    block->addWidget(loopTypeTitle_);
    auto* box = new FilledBox(Color::subtleFill, 8, loopTypeBlock_);
    auto* rows = SettingsRows::column(box, 10);
    rows->setContentsMargins(10, 10, 10, 10);
    for (const VideoLoopType type : kLoopTypes) {
        LoopRow loop;
        loop.row = new ChoiceRow(14, 10, Qt::AlignTop, box);
        loop.row->setObjectName(QString("loopType-") + toQString(rawValue(type)));
        auto* column = SettingsRows::column(nullptr, 6);
        auto* texts = SettingsRows::column(nullptr, 2);
        auto* labelRow = new QHBoxLayout();
        labelRow->setSpacing(6);
        loop.label = SettingsRows::text(13, QFont::Medium, nullptr, loop.row);
        labelRow->addWidget(loop.label, 0, Qt::AlignVCenter);
        // Only the bounce row gets a spinner, a ready mark and a progress block; render skips
        // these for the normal row.
        if (type == VideoLoopType::bounce) {
            loop.spinner = new ActivityIndicator(9, loop.row);
            loop.spinner->setObjectName("generatingSpinner");
            // The spinner sits in a fixed 14 by 14 frame. render shows and hides the frame,
            // reached through the spinner's parentWidget, rather than the spinner itself.
            auto* frame = new QWidget(loop.row);
            frame->setFixedSize(14, 14);
            auto* centre = new QHBoxLayout(frame);
            centre->setContentsMargins(0, 0, 0, 0);
            centre->addWidget(loop.spinner, 0, Qt::AlignCenter);
            labelRow->addWidget(frame, 0, Qt::AlignVCenter);
            // Hidden until render sees that a reversed copy is being generated.
            loop.spinner->parentWidget()->hide();
            loop.readyMark = new SymbolView(Symbol::checkmarkCircleFill, 13, SystemColor::green, loop.row);
            loop.readyMark->setObjectName("readyMark");
            labelRow->addWidget(loop.readyMark, 0, Qt::AlignVCenter);
        }
        labelRow->addStretch(1);
        texts->addLayout(labelRow);
        loop.description = SettingsRows::text(10, QFont::Normal, SystemColor::secondaryLabel, loop.row);
        loop.description->setWordWrap(true);
        loop.description->setMaximumHeight(2 * QFontMetrics(loop.description->font()).lineSpacing() + 2);
        texts->addWidget(loop.description);
        column->addLayout(texts);
        if (type == VideoLoopType::bounce) {
            loop.progressBlock = new QWidget(loop.row);
            loop.progressBlock->setObjectName("generationProgress");
            auto* progress = SettingsRows::column(loop.progressBlock, 4);
            loop.progressBar = new LinearProgressBar(4, loop.progressBlock);
            loop.progressBar->setObjectName("generationProgressBar");
            loop.progressText =
                SettingsRows::text(10, QFont::Normal, SystemColor::secondaryLabel, loop.progressBlock);
            progress->addWidget(loop.progressBar);
            progress->addWidget(loop.progressText);
            column->addWidget(loop.progressBlock);
        }
        loop.row->contentLayout()->addLayout(column, 1);
        rows->addWidget(loop.row);
        // Copied into loopRows_ by value; the widgets it points to belong to their Qt parents.
        loopRows_.push_back(loop);
        connect(loop.row, &ChoiceRow::clicked, this, [this, type] {
            // While a copy is generated, clicks on every loop row are ignored, and render dims the
            // normal row to half opacity.
            if (store_.state().isGeneratingReversedVideo) {
                return;  // a copy is being made: the choice waits for it
            }
            store_.send(AppFeature::videoLoopTypeChanged{type});
        });
    }
    block->addWidget(box);
    card->layout()->addWidget(loopTypeBlock_);
}

void VideoSettingsSection::render() {
    const AppFeature::State& state = store_.state();
    const SettingsState& settings = state.settings;
    toggle_->setChecked(settings.videoEnabled);
    // Disabling the card makes it take no clicks while the switch is off, and it fades to half
    // opacity over kAnimationMs.
    body_->setEnabled(settings.videoEnabled);
    setWidgetOpacity(body_, settings.videoEnabled ? 1.0 : 0.5, kAnimationMs);

    const auto& path = settings.backgroundVideoPath;
    // No path means none. A path that is a readable regular file means readable; anything else,
    // such as a deleted file or a folder, means notReadable. Exactly one of the select button, the
    // file row and the warning is then shown.
    if (!path) {
        fileState_ = FileState::none;
    } else {
        const QFileInfo info(toQString(*path));
        fileState_ = info.isFile() && info.isReadable() ? FileState::readable : FileState::notReadable;
        // Without a path fileName_ keeps its last text, but the file row is hidden then.
        fileName_->setText(info.fileName());
        fileName_->setToolTip(info.fileName());
    }
    // Called on every render, so the watched paths always follow the stored path.
    watch(path);
    selectButton_->setVisible(fileState_ == FileState::none);
    fileRow_->setVisible(fileState_ == FileState::readable);
    warningBox_->setVisible(fileState_ == FileState::notReadable);

    const bool hasPath = path.has_value();
    // These blocks show whenever a path is stored, even one that cannot be read.
    opacityBlock_->setVisible(hasPath);
    displayModeBlock_->setVisible(hasPath);
    loopTypeBlock_->setVisible(hasPath);
    // Tells the slider that the stored opacity may have changed.
    opacitySlider_->boundValueChanged();

    for (std::size_t i = 0; i < displayModeRows_.size(); ++i) {
        // Exactly one display mode row is marked: the one for the stored mode.
        displayModeRows_[i].first->setMarked(kDisplayModes[i] == settings.videoDisplayMode);
    }
    const bool generating = state.isGeneratingReversedVideo;
    for (std::size_t i = 0; i < loopRows_.size(); ++i) {
        const LoopRow& loop = loopRows_[i];
        const VideoLoopType type = kLoopTypes[i];
        loop.row->setMarked(type == settings.videoLoopType);
        // The normal row has none of the bounce row's extra widgets; it is only dimmed while a
        // copy is generated.
        if (type == VideoLoopType::normal) {
            setWidgetOpacity(loop.row, generating ? 0.5 : 1.0);
            continue;
        }
        loop.spinner->parentWidget()->setVisible(generating);
        // The ready mark needs both a finished reversed copy and bounce as the chosen loop type.
        loop.readyMark->setVisible(state.reversedVideoReady &&
                                   settings.videoLoopType == VideoLoopType::bounce);
        loop.progressBlock->setVisible(generating);
        // The bar gets the progress even while hidden, so it shows the current value as soon as
        // generation starts.
        loop.progressBar->setValue(state.reversedVideoProgress);
    }
}

void VideoSettingsSection::watch(const std::optional<std::string>& path) {
    // The file itself (it goes away or loses its read permission) and its folder (it comes back).
    QStringList wanted;
    if (path) {
        const QFileInfo info(toQString(*path));
        wanted.append(info.absolutePath());
        // A missing file cannot be watched. Its folder alone still reports the file coming back,
        // and the next render then adds the file.
        if (info.exists()) {
            wanted.append(info.absoluteFilePath());
        }
    }
    QStringList watched = watcher_->files() + watcher_->directories();
    wanted.sort();
    watched.sort();
    if (wanted == watched) {
        return;
    }
    // When the lists differ, every watched path is removed and the wanted ones are added, rather
    // than adding or removing only the difference.
    if (!watched.isEmpty()) {
        watcher_->removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        watcher_->addPaths(wanted);
    }
}

void VideoSettingsSection::showEvent(QShowEvent* event) {
    // Rendered before the base class handles the event, so the section is current when it first
    // appears.
    render();
    QWidget::showEvent(event);
}

bool VideoSettingsSection::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        render();  // the file may have changed while the window was in the background
    }
    return QWidget::event(event);
}

void VideoSettingsSection::retranslate() {
    header_->setTitle(toQString(localized("settings.videoSettings")));
    backgroundTitle_->setText(toQString(localized("settings.videoSettings.backgroundVideo")));
    selectButton_->setText(toQString(localized("settings.videoSettings.selectVideo")));
    changeButton_->setText(toQString(localized("settings.videoSettings.change")));
    deleteButton_->setText(toQString(localized("settings.videoSettings.delete")));
    warningText_->setText(toQString(localized("settings.videoSettings.fileNotReadable")));
    reselectButton_->setText(toQString(localized("settings.videoSettings.reselectVideo")));
    opacityTitle_->setText(toQString(localized("settings.videoSettings.videoOpacity")));
    displayModeTitle_->setText(toQString(localized("settings.videoSettings.monitorRange")));
    for (std::size_t i = 0; i < displayModeRows_.size(); ++i) {
        // Each display mode row takes its texts from the mode's display name and description.
        displayModeRows_[i].second.first->setText(toQString(displayName(kDisplayModes[i])));
        displayModeRows_[i].second.second->setText(toQString(displayDescription(kDisplayModes[i])));
    }
    loopTypeTitle_->setText(toQString(localized("settings.video.loopType")));
    for (std::size_t i = 0; i < loopRows_.size(); ++i) {
        loopRows_[i].label->setText(toQString(displayName(kLoopTypes[i])));
        loopRows_[i].description->setText(toQString(displayDescription(kLoopTypes[i])));
        // Only the bounce row has a progress text; the other rows leave it null.
        if (loopRows_[i].progressText) {
            loopRows_[i].progressText->setText(toQString(localized("settings.video.loopType.generating")));
        }
    }
    // Ends with render, which is also the first render when called from the constructor.
    render();
}

}  // namespace lumenvale
