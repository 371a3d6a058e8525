// The video section: the background video or GIF with its opacity, its layout over the displays and its
// loop style. Its controls send the root's video actions, never `settingsChanged`.

#include <QAbstractButton>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <optional>
#include <string>
#include <vector>

#include "App/SendAppAction.h"
#include "App/SettingsMainContentView.h"
#include "Components/ActivityIndicator.h"
#include "Components/ChoiceRow.h"
#include "Components/Dimming.h"
#include "Components/FilledBox.h"
#include "Components/LinearProgressBar.h"
#include "Components/NamedSymbolView.h"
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

// Builds the video card and its two choice blocks. The header switch, the file buttons, the
// opacity slider and the choice rows send dedicated AppFeature actions through the store. The
// render callback passed to follow derives the layout from backgroundVideoPath: with no path the
// select button shows, with a readable regular file the file row shows, and with any other path
// the warning shows. The opacity, display-mode and loop-type blocks show whenever a path is
// stored. A QFileSystemWatcher keeps watch on that path, and its signals call tellFollowers so
// that render runs again when the disk changes.
constexpr auto kDisplayModes = allCases<VideoDisplayMode>();
constexpr auto kLoopTypes = allCases<VideoLoopType>();
constexpr int kDimmingMs = 200;

// A TintedLabel in the system font at the given size and weight; a null tint is passed on to
// TintedLabel as it is.
TintedLabel* text(qreal size, QFont::Weight weight, ColorFunction tint, const QString& content,
                  QWidget* parent) {
    auto* label = new TintedLabel(tint, Font::system(size, weight), parent);
    label->setText(content);
    return label;
}

QVBoxLayout* column(QWidget* host, int spacing) {
    // With a host, the layout is installed on it; without one, the caller must nest it in another
    // layout.
    auto* layout = host ? new QVBoxLayout(host) : new QVBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A choice's description under its label: 10 points, secondary colour, at most two lines.
TintedLabel* choiceDescription(const QString& content, QWidget* parent) {
    auto* description = text(10, QFont::Normal, SystemColor::secondaryLabel, content, parent);
    description->setWordWrap(true);
    description->setMaximumLineCount(2);
    return description;
}

// A titled block of the card: its title in the row-title font over `body`, 8 points apart.
QWidget* titledBlock(const char* objectName, const QString& title, QWidget* parent, QVBoxLayout** body) {
    // body must point to a writable pointer. It receives the block's inner column, where the
    // caller adds controls under the title.
    auto* block = new QWidget(parent);
    block->setObjectName(QString::fromLatin1(objectName));
    *body = column(block, 8);
    (*body)->addWidget(rowTitle(title, block));
    return block;
}

// The rows of a choice list in a softly filled, rounded box.
QVBoxLayout* choiceBox(QVBoxLayout* into, QWidget* parent) {
    auto* box = new FilledBox(Color::subtleFill, 8, parent);
    // 10 pixels between the rows and 10 inside each edge of the box.
    auto* rows = column(box, 10);
    rows->setContentsMargins(10, 10, 10, 10);
    into->addWidget(box);
    return rows;
}

// A button as wide as its place with a symbol before its text, both centred: on a dashed, softly filled box
// (the select button), or filled with the accent colour (the reselect button).
class WideSymbolButton : public QAbstractButton {
public:
    enum class Look { dashed, prominent };

    WideSymbolButton(Look look, Symbol symbol, const QString& text, QWidget* parent)
        : QAbstractButton(parent), look_(look), symbol_(symbol) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFont(look == Look::dashed ? Font::bodyText() : Font::buttonLabel());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setText(text);
    }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        // The width is the text's advance plus one line height for the symbol, plus padding. For
        // example, with the dashed look, text 100 wide and 16 tall gives 100+16+40 by 16+40, that
        // is 156 by 56; the prominent look adds 30 by 10 instead.
        const QSize padding = look_ == Look::dashed ? QSize(40, 40) : QSize(30, 10);
        return QSize(metrics.horizontalAdvance(text()) + metrics.height(), metrics.height()) + padding;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = Qt::white;
        if (look_ == Look::dashed) {
            QPainterPath box;
            // The half-pixel inset puts the 1-pixel stroke on whole pixels, so the widget's edges
            // do not clip it.
            box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            painter.fillPath(box, Color::subtleFill(palette()));
            QColor dash = SystemColor::secondaryLabel(palette());
            // The dash colour keeps 60% of the secondary label colour's own alpha.
            dash.setAlphaF(dash.alphaF() * 0.6f);
            QPen pen(dash, 1);
            pen.setDashPattern({5, 5});
            painter.strokePath(box, pen);
            ink = palette().color(QPalette::WindowText);
            if (isDown()) {
                // While pressed, the text and symbol alpha is set to 0.6, whatever the window text
                // colour's own alpha is.
                ink.setAlphaF(0.6f);
            }
        } else {
            const QColor fill = SystemColor::accent(palette());
            painter.setPen(Qt::NoPen);
            // While pressed, darker(115) divides the fill's value by 1.15.
            painter.setBrush(isDown() ? fill.darker(115) : fill);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
        const QFontMetricsF metrics(font());
        // The symbol's square side is the line height, or 90% of it on the prominent look.
        const qreal symbol = metrics.height() * (look_ == Look::dashed ? 1.0 : 0.9);
        // The width of symbol, 6-pixel gap and text together, centred by left. For example, a
        // widget 300 wide with content 120 wide gives left 90.
        const qreal width = symbol + 6 + metrics.horizontalAdvance(text());
        const qreal left = (this->width() - width) / 2;
        painter.fillPath(symbolPath(symbol_, QRectF(left, (height() - symbol) / 2, symbol, symbol)), ink);
        painter.setPen(ink);
        // The text rectangle starts after the symbol and its gap.
        painter.drawText(QRectF(left + symbol + 6, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         text());
    }

private:
    Look look_;
    Symbol symbol_;
};

// Keeps a watch on the stored file (it goes away or loses its read permission) and on its folder (it comes
// back), so that the section shows at once what became of it.
void watch(QFileSystemWatcher* watcher, const std::optional<std::string>& path) {
    // The folder is always watched, and the file only while it exists, because a path that does
    // not exist cannot be added to a QFileSystemWatcher.
    QStringList wanted;
    if (path) {
        const QFileInfo info(toQString(*path));
        wanted.append(info.absolutePath());
        if (info.exists()) {
            wanted.append(info.absoluteFilePath());
        }
    }
    QStringList watched = watcher->files() + watcher->directories();
    // Both lists are sorted so the comparison ignores order; since render calls this on every
    // callback, an unchanged set leaves the watcher untouched.
    wanted.sort();
    watched.sort();
    if (wanted == watched) {
        return;
    }
    if (!watched.isEmpty()) {
        // On any difference, every watched path is removed and the wanted set is added anew.
        watcher->removePaths(watched);
    }
    if (!wanted.isEmpty()) {
        watcher->addPaths(wanted);
    }
}

}  // namespace

QWidget* SettingsMainContentView::videoSettingsSection() {
    auto* section = new SettingsSection(QStringLiteral("videoSettingsSection"),
                                        toQString(localized("settings.videoSettings")), "film");
    // The switch sits in the header: it stays usable while the card is off.
    auto* toggle = new ToggleSwitch();
    toggle->setObjectName(QStringLiteral("videoSwitch"));
    section->header()->addAccessory(toggle);
    connect(toggle, &QAbstractButton::clicked, this,
            [this](bool on) { store_.send(AppFeature::videoEnabledToggled{on}); });

    ControlBackgroundStyle* card = section->card();
    card->setObjectName(QStringLiteral("videoBody"));
    QVBoxLayout* body = section->cardLayout();
    body->setSpacing(16);

    // The background file: a select button, the file's row, or a warning when it can no longer be read.
    auto* background = column(nullptr, 12);
    background->addWidget(rowTitle(toQString(localized("settings.videoSettings.backgroundVideo")), card));

    auto* selectButton =
        new WideSymbolButton(WideSymbolButton::Look::dashed, Symbol::plusCircle,
                             toQString(localized("settings.videoSettings.selectVideo")), card);
    selectButton->setObjectName(QStringLiteral("selectButton"));
    background->addWidget(selectButton);

    auto* fileRow = new FilledBox(Color::subtleFill, 8, card);
    fileRow->setObjectName(QStringLiteral("fileRow"));
    auto* file = new QHBoxLayout(fileRow);
    file->setContentsMargins(12, 12, 12, 12);
    file->setSpacing(8);
    file->addWidget(new NamedSymbolView("film", 18, SystemColor::blue, fileRow), 0, Qt::AlignVCenter);
    auto* names = column(nullptr, 2);
    // The name of the file the user chose, cut in its middle when it is long, so its end shows too.
    auto* fileName = text(13, QFont::Normal, nullptr, {}, fileRow);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileName->setElideMode(Qt::ElideMiddle);
    // The Ignored horizontal policy lets the label shrink below its text width, so the middle
    // elision applies instead of the row widening.
    fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(fileName);
    names->addWidget(
        text(11, QFont::Normal, SystemColor::secondaryLabel, QStringLiteral("MP4/GIF"), fileRow));
    file->addLayout(names, 1);
    auto* changeButton = new StyledButton(toQString(localized("settings.videoSettings.change")),
                                          StyledButton::Style::bordered, QMargins(10, 2, 10, 2), fileRow);
    changeButton->setObjectName(QStringLiteral("changeButton"));
    auto* deleteButton = new StyledButton(toQString(localized("settings.videoSettings.delete")),
                                          StyledButton::Style::bordered, QMargins(10, 2, 10, 2), fileRow);
    deleteButton->setObjectName(QStringLiteral("deleteButton"));
    // Only the delete button's text colour changes, to the palette's red.
    QPalette red = deleteButton->palette();
    red.setColor(QPalette::ButtonText, SystemColor::red(red));
    deleteButton->setPalette(red);
    file->addWidget(changeButton, 0, Qt::AlignVCenter);
    file->addWidget(deleteButton, 0, Qt::AlignVCenter);
    background->addWidget(fileRow);

    auto* warningBox = new FilledBox(Color::warningFill, 8, card);
    warningBox->setObjectName(QStringLiteral("warningBox"));
    auto* warning = column(warningBox, 8);
    warning->setContentsMargins(12, 12, 12, 12);
    auto* message = new QHBoxLayout();
    message->setSpacing(6);
    message->addWidget(
        new NamedSymbolView("exclamationmark.triangle.fill", 15, SystemColor::orange, warningBox), 0,
        Qt::AlignVCenter);
    auto* warningText = text(13, QFont::Normal, SystemColor::orangeText,
                             toQString(localized("settings.videoSettings.fileNotReadable")), warningBox);
    warningText->setWordWrap(true);
    message->addWidget(warningText, 1);
    warning->addLayout(message);
    auto* reselectButton =
        new WideSymbolButton(WideSymbolButton::Look::prominent, Symbol::arrowClockwise,
                             toQString(localized("settings.videoSettings.reselectVideo")), warningBox);
    reselectButton->setObjectName(QStringLiteral("reselectButton"));
    warning->addWidget(reselectButton);
    background->addWidget(warningBox);
    body->addLayout(background);

    // One action serves the select, change and reselect buttons.
    auto select = [this] {
        SendAppAction{store_}(AppFeature::selectVideoButtonTapped{});
    };
    connect(selectButton, &QAbstractButton::clicked, this, select);
    connect(changeButton, &QAbstractButton::clicked, this, select);
    connect(reselectButton, &QAbstractButton::clicked, this, select);
    connect(deleteButton, &QAbstractButton::clicked, this,
            [this] { SendAppAction{store_}(AppFeature::removeVideoTapped{}); });

    // The video's opacity, its layout over the displays and its loop style: shown while a file is stored,
    // readable or not.
    QVBoxLayout* opacity = nullptr;
    QWidget* opacityBlock = titledBlock(
        "opacityBlock", toQString(localized("settings.videoSettings.videoOpacity")), card, &opacity);
    // Sends videoOpacityChanged instead of writing a settings field; render tells the slider to
    // re-read its getter.
    auto* slider = new SteppedCircleSlider(
        SteppedCircleSlider::Binding{
            [this] { return store_.state().settings.videoOpacity; },
            [this](double value) { store_.send(AppFeature::videoOpacityChanged{value}); },
        },
        SteppedCircleSliderModel::Range{0, 1}, 0.01, true, opacityBlock);
    slider->setObjectName(QStringLiteral("videoOpacitySlider"));
    opacity->addWidget(slider);
    body->addWidget(opacityBlock);
    QWidget* displayModes = displayModeOptions(card);
    body->addWidget(displayModes);
    QWidget* loopTypes = loopTypeOptions(card);
    body->addWidget(loopTypes);

    // Whether the stored file can be read is asked again at every change, whenever the file or its folder
    // changes on disk, and when the window becomes active. A change on disk reaches every control: the
    // preview shows the file that is there now (a new background replaces the old one under its name).
    auto* watcher = new QFileSystemWatcher(section);
    // Captures every widget pointer by value, along with the watcher and this.
    auto render = [=](const AppFeature::State& state) {
        const SettingsState& settings = state.settings;
        toggle->setChecked(settings.videoEnabled);
        card->setEnabled(settings.videoEnabled);
        // The dimming animates over kDimmingMs, unlike the immediate setWidgetOpacity calls in
        // other sections.
        setWidgetOpacity(card, settings.videoEnabled ? 1.0 : 0.5, kDimmingMs);

        const auto& path = settings.backgroundVideoPath;
        bool readable = false;
        if (path) {
            const QFileInfo info(toQString(*path));
            // Readable needs a regular file that can be read, so a folder at the path counts as
            // unreadable.
            readable = info.isFile() && info.isReadable();
            // A name held in the state takes precedence over the path's last component; the
            // tooltip shows the full name when the label elides it.
            const QString name =
                state.backgroundVideoName ? toQString(*state.backgroundVideoName) : info.fileName();
            fileName->setText(name);
            fileName->setToolTip(name);
        }
        // This also runs with no path, which leaves the watcher with nothing watched.
        watch(watcher, path);
        selectButton->setVisible(!path);
        // The file row and the warning never show together, and with no path neither shows.
        fileRow->setVisible(path && readable);
        warningBox->setVisible(path && !readable);
        opacityBlock->setVisible(path.has_value());
        displayModes->setVisible(path.has_value());
        loopTypes->setVisible(path.has_value());
        // The slider re-reads its getter on every render.
        slider->boundValueChanged();
    };
    follow(render);
    // The section is the context object, so both connections end when it is destroyed.
    connect(watcher, &QFileSystemWatcher::fileChanged, section, [this] { tellFollowers(); });
    connect(watcher, &QFileSystemWatcher::directoryChanged, section, [this] { tellFollowers(); });
    return section;
}

QWidget* SettingsMainContentView::displayModeOptions(QWidget* parent) {
    QVBoxLayout* block = nullptr;
    QWidget* options = titledBlock(
        "displayModeBlock", toQString(localized("settings.videoSettings.monitorRange")), parent, &block);
    QVBoxLayout* rows = choiceBox(block, options);
    std::vector<ChoiceRow*> choices;
    for (const VideoDisplayMode mode : kDisplayModes) {
        // No parent is given; adding the row to rows, a layout installed on the box, reparents it
        // there.
        auto* row = new ChoiceRow(14, 10, Qt::AlignTop);
        row->setObjectName(QStringLiteral("displayMode-") + toQString(rawValue(mode)));
        auto* texts = column(nullptr, 2);
        texts->addWidget(text(13, QFont::Medium, nullptr, toQString(displayName(mode)), row));
        texts->addWidget(choiceDescription(toQString(displayDescription(mode)), row));
        row->contentLayout()->addLayout(texts, 1);
        rows->addWidget(row);
        choices.push_back(row);
        // Sent on every click, also on the row already marked.
        connect(row, &ChoiceRow::clicked, this,
                [this, mode] { store_.send(AppFeature::videoDisplayModeChanged{mode}); });
    }
    // The callback holds its own copy of choices; entry i stands for kDisplayModes[i].
    follow([choices](const AppFeature::State& state) {
        for (std::size_t i = 0; i < choices.size(); ++i) {
            choices[i]->setMarked(kDisplayModes[i] == state.settings.videoDisplayMode);
        }
    });
    return options;
}

QWidget* SettingsMainContentView::loopTypeOptions(QWidget* parent) {
    QVBoxLayout* block = nullptr;
    QWidget* options =
        titledBlock("loopTypeBlock", toQString(localized("settings.video.loopType")), parent, &block);
    QVBoxLayout* rows = choiceBox(block, options);
    // The loop fills these six pointers: normal and bounce take their rows, and the rest are made
    // only for the bounce case. The callback below dereferences all six, so kLoopTypes must
    // contain bounce and at least one other case.
    ChoiceRow* normal = nullptr;
    ChoiceRow* bounce = nullptr;
    QWidget* spinner = nullptr;
    NamedSymbolView* readyMark = nullptr;
    QWidget* progressBlock = nullptr;
    LinearProgressBar* progressBar = nullptr;
    for (const VideoLoopType type : kLoopTypes) {
        auto* row = new ChoiceRow(14, 10, Qt::AlignTop);
        row->setObjectName(QStringLiteral("loopType-") + toQString(rawValue(type)));
        auto* stack = column(nullptr, 6);
        auto* texts = column(nullptr, 2);
        auto* labelRow = new QHBoxLayout();
        labelRow->setSpacing(6);
        labelRow->addWidget(text(13, QFont::Medium, nullptr, toQString(displayName(type)), row), 0,
                            Qt::AlignVCenter);
        if (type == VideoLoopType::bounce) {
            // While the reversed copy is made: a spinner beside the label and the progress under the row.
            spinner = new QWidget(row);
            spinner->setFixedSize(14, 14);
            auto* centre = new QHBoxLayout(spinner);
            centre->setContentsMargins(0, 0, 0, 0);
            // The 14 by 14 holder centres the 9-point indicator.
            auto* indicator = new ActivityIndicator(9, spinner);
            indicator->setObjectName(QStringLiteral("generatingSpinner"));
            centre->addWidget(indicator, 0, Qt::AlignCenter);
            labelRow->addWidget(spinner, 0, Qt::AlignVCenter);
            readyMark = new NamedSymbolView("checkmark.circle.fill", 13, SystemColor::green, row);
            readyMark->setObjectName(QStringLiteral("readyMark"));
            labelRow->addWidget(readyMark, 0, Qt::AlignVCenter);
        }
        labelRow->addStretch(1);
        texts->addLayout(labelRow);
        texts->addWidget(choiceDescription(toQString(displayDescription(type)), row));
        stack->addLayout(texts);
        if (type == VideoLoopType::bounce) {
            progressBlock = new QWidget(row);
            progressBlock->setObjectName(QStringLiteral("generationProgress"));
            auto* progress = column(progressBlock, 4);
            progressBar = new LinearProgressBar(4, progressBlock);
            progressBar->setObjectName(QStringLiteral("generationProgressBar"));
            progress->addWidget(progressBar);
            progress->addWidget(text(10, QFont::Normal, SystemColor::secondaryLabel,
                                     toQString(localized("settings.video.loopType.generating")),
                                     progressBlock));
            stack->addWidget(progressBlock);
        }
        row->contentLayout()->addLayout(stack, 1);
        rows->addWidget(row);
        (type == VideoLoopType::bounce ? bounce : normal) = row;
        connect(row, &ChoiceRow::clicked, this, [this, type] {
            // The guard reads the store at click time, not the state last rendered.
            if (store_.state().isGeneratingReversedVideo) {
                return;  // a copy is being made: the choice waits for it
            }
            store_.send(AppFeature::videoLoopTypeChanged{type});
        });
    }
    follow([=](const AppFeature::State& state) {
        const bool generating = state.isGeneratingReversedVideo;
        // The marks depend only on the stored loop type: any value other than bounce marks the
        // normal row.
        const bool bounceStored = state.settings.videoLoopType == VideoLoopType::bounce;
        normal->setMarked(!bounceStored);
        bounce->setMarked(bounceStored);
        // Generation never dims the bounce row.
        setWidgetOpacity(normal, generating ? 0.5 : 1.0);
        spinner->setVisible(generating);
        // The ready mark shows only while the reversed copy is ready and bounce is the stored loop
        // type.
        readyMark->setVisible(state.reversedVideoReady && bounceStored);
        progressBlock->setVisible(generating);
        // The progress value is set on every callback, whether or not its block is visible.
        progressBar->setValue(state.reversedVideoProgress);
    });
    return options;
}

}  // namespace lumenvale
