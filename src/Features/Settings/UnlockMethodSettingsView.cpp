/*
 * Shows the unlock-method settings page as Qt widgets driven by a page store of
 * UnlockMethodSettingsFeature, and keeps that page in step with the root app store. The
 * constructor seeds the page with the root's unlock method and relays later root changes as
 * rootUnlockMethodChanged. A reduction hook sends each delegate action back to the root as
 * settingsChanged, using the settings current at that moment. Every page state change or language
 * change re-renders the whole page: status card, method rows, the configure row of the current
 * method, the set-up destination in a stacked widget, and the password-deletion sheet. The set-up
 * flow runs in its own store, created when the destination opens and dropped when it closes.
 */
#include "Features/Settings/UnlockMethodSettingsView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

#include "Components/ActivityIndicator.h"
#include "Components/LanguageObservation.h"
#include "Components/NamedSymbolView.h"
#include "Components/ScrollingColumn.h"
#include "Components/StyleTokens.h"
#include "Components/StyledButton.h"
#include "Components/SymbolTextRow.h"
#include "Components/SystemColor.h"
#include "Components/TintedLabel.h"
#include "Components/ToQString.h"
#include "Features/Settings/CredentialSetupView.h"
#include "Features/Settings/DeleteVerificationView.h"
#include "Features/Settings/SecurityStatusRow.h"
#include "Models/RawValueEnum.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using F = UnlockMethodSettingsFeature;
using TouchIDStatus = F::TouchIDStatus;

// buildPage and renderConfigure address configureRows_ by fixed index (0 PIN, 1 password, 2
// fingerprint, 3 gesture), so this order must match those indices.
constexpr auto kMethods = allCases<UnlockMethod>();

// The tint for anything that cannot be used: gray at half opacity.
QColor halfGray(const QPalette& palette) {
    return withAlpha(SystemColor::gray(palette), 0.5);
}

// Each method's own colour for its symbol. Gray is returned only for a value outside the four
// cases.
ColorFunction methodColor(UnlockMethod method) {
    switch (method) {
        case UnlockMethod::pin:
            return SystemColor::blue;
        case UnlockMethod::password:
            return SystemColor::purple;
        case UnlockMethod::touchID:
            return SystemColor::red;
        case UnlockMethod::gesture:
            return SystemColor::orange;
    }
    return SystemColor::gray;
}

// The text is a function rather than a string, so it is looked up again on every render and
// follows a change of language.
struct Badge {
    Symbol symbol;
    QString (*text)();
    ColorFunction color;
};

// The badges of the method rows: not set, not available, not enrolled, coming soon.
const Badge kNotSet{Symbol::circleSlash, [] { return toQString(localized("unlockMethod.notSet")); },
                    SystemColor::secondaryLabel};
const Badge kNotAvailable{
    Symbol::xmarkCircle, [] { return toQString(localized("unlockMethod.notAvailable")); }, SystemColor::gray};
const Badge kNotEnrolled{Symbol::exclamationmarkTriangle,
                         [] { return toQString(localized("unlockMethod.notEnrolled")); },
                         SystemColor::orangeText};
const Badge kComingSoon{Symbol::clock, [] { return toQString(localized("unlockMethod.comingSoon")); },
                        SystemColor::orangeText};

}  // namespace

// The chevron that returns to the settings page.
class UnlockMethodSettingsView::BackButton : public QAbstractButton {
public:
    explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(32, 32);  // the 16-point glyph with 8 points around it
    }

protected:
    // Paints the chevron in the accent colour, faded to 40% when disabled and darkened when
    // pressed. The focus ring is drawn only when focus arrived from the keyboard, so a mouse click
    // leaves no ring.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = SystemColor::accent(palette());
        if (!isEnabled()) {
            color = withAlpha(color, 0.4);
        } else if (isDown()) {
            color = color.darker(130);
        }
        // The inset is 9 on the left and 7 on the right, which places the glyph one point right of
        // centre in the 32-point box.
        painter.fillPath(symbolPath(Symbol::chevronLeft, QRectF(rect()).adjusted(9, 8, -7, -8)), color);
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            painter.setPen(QPen(color, 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
        }
    }
};

// One unlock method to choose: the mark, the method's symbol and name, and its badge. The whole row takes
// the click; a row that cannot be chosen is disabled.
class UnlockMethodSettingsView::MethodRow : public QAbstractButton {
public:
    // Builds the row's widgets once and holds no state; present() sets everything that depends on
    // the page. The object names let tests find the row, its mark and its badge.
    MethodRow(UnlockMethod method, QWidget* parent) : QAbstractButton(parent), method_(method) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setObjectName(QString("methodRow-") + toQString(rawValue(method)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(12);
        mark_ = new SymbolView(Symbol::circle, 20, SystemColor::secondaryLabel, this);
        mark_->setObjectName("mark");
        row->addWidget(mark_, 0, Qt::AlignVCenter);
        icon_ = new NamedSymbolView(std::string(symbolName(method)), 18, methodColor(method));
        row->addWidget(framedSymbol(icon_, 24, this), 0, Qt::AlignVCenter);
        name_ = new TintedLabel(nullptr, Font::rowTitle(), this);
        row->addWidget(name_, 0, Qt::AlignVCenter);
        row->addStretch(1);
        spinner_ = new ActivityIndicator(10, this);
        row->addWidget(spinner_, 0, Qt::AlignVCenter);
        badge_ = new SymbolTextRow(Symbol::circleSlash, 11, SystemColor::secondaryLabel, Font::system(11), 4,
                                   SymbolTextRow::Placement::leading, this);
        badge_->setObjectName("badge");
        row->addWidget(badge_, 0, Qt::AlignVCenter);
    }

    UnlockMethod method() const { return method_; }
    SymbolTextRow* badge() const { return badge_; }
    SymbolView* mark() const { return mark_; }

    // Recomputes the row from the state on every call. The row is enabled only when its method is
    // both available and configured. The mark is a filled check for the current method. The icon
    // and name gray out whenever the method is unavailable, even when it is the current one.
    void present(const F::State& state) {
        const bool current = state.currentMethod == method_;
        const bool selectable = state.isSelectable(method_);
        const bool available = state.isAvailable(method_);
        setEnabled(selectable);
        mark_->setSymbol(current ? Symbol::checkmarkCircleFill : Symbol::circle);
        // An unselectable row's mark stays half gray even when it is the current method. The
        // accent colour marks only a current method that can still be chosen.
        mark_->setTint(!selectable ? halfGray
                                   : (current ? SystemColor::accent : SystemColor::secondaryLabel));
        icon_->setTint(available ? methodColor(method_) : halfGray);
        name_->setTint(available ? nullptr : SystemColor::secondaryLabel);
        name_->setText(toQString(displayName(method_)));

        // Shows at most one badge. PIN and password show "not set" when unconfigured. Fingerprint
        // shows a spinner while checking, "not set" when the reader is available but the method is
        // not configured, or the reader's problem. Gesture always shows "coming soon".
        std::optional<Badge> badge;
        bool spinning = false;
        switch (method_) {
            case UnlockMethod::pin:
            case UnlockMethod::password:
                if (!state.isMethodConfigured(method_)) {
                    badge = kNotSet;
                }
                break;
            case UnlockMethod::touchID:
                switch (state.touchIDStatus) {
                    case TouchIDStatus::checking:
                        spinning = true;
                        break;
                    case TouchIDStatus::available:
                        if (!state.isMethodConfigured(method_)) {
                            badge = kNotSet;
                        }
                        break;
                    case TouchIDStatus::notAvailable:
                        badge = kNotAvailable;
                        break;
                    case TouchIDStatus::notEnrolled:
                        badge = kNotEnrolled;
                        break;
                }
                break;
            case UnlockMethod::gesture:
                badge = kComingSoon;
                break;
        }
        // Both the spinner and the badge are hidden unless chosen above, so a row never keeps a
        // badge from an earlier state.
        spinner_->setVisible(spinning);
        badge_->setVisible(badge.has_value());
        if (badge) {
            badge_->symbolView()->setSymbol(badge->symbol);
            badge_->setTint(badge->color);
            badge_->setText(badge->text());
        }
    }

    // The size comes from the layout of child widgets, because QAbstractButton has no content of
    // its own to measure.
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Paints only the keyboard focus ring; the child widgets draw everything else.
    void paintEvent(QPaintEvent*) override {
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(SystemColor::accent(palette()), 1.5));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
        }
    }

private:
    UnlockMethod method_;
    SymbolView* mark_;
    NamedSymbolView* icon_;
    TintedLabel* name_;
    ActivityIndicator* spinner_;
    SymbolTextRow* badge_;
};

// The configuration of one method: its symbol, title and subtitle, and a button or a status at the end.
class UnlockMethodSettingsView::ConfigureRow : public QWidget {
public:
    // Every row holds all four trailing widgets, and present() shows exactly one of them.
    ConfigureRow(UnlockMethod method, QWidget* parent) : QWidget(parent) {
        setObjectName(QString("configureRow-") + toQString(rawValue(method)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 8);
        row->setSpacing(12);
        row->addWidget(
            framedSymbol(new NamedSymbolView(std::string(symbolName(method)), 22, methodColor(method)), 28,
                         this),
            0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(4);
        title_ = new TintedLabel(nullptr, Font::system(14, QFont::Medium), this);
        subtitle_ = new TintedLabel(SystemColor::secondaryLabel, Font::system(12), this);
        subtitle_->setObjectName("subtitle");
        subtitle_->setWordWrap(true);
        texts->addWidget(title_);
        texts->addWidget(subtitle_);
        row->addLayout(texts, 1);
        button_ =
            new StyledButton(QString(), StyledButton::Style::borderedProminent, QMargins(16, 2, 16, 2), this);
        button_->setObjectName("configureButton");
        button_->setFont(Font::system(13, QFont::Medium));
        row->addWidget(button_, 0, Qt::AlignVCenter);
        spinner_ = new ActivityIndicator(14, this);
        row->addWidget(spinner_, 0, Qt::AlignVCenter);
        check_ = new SymbolView(Symbol::checkmarkCircleFill, 22, SystemColor::green, this);
        check_->setObjectName("enabledMark");
        row->addWidget(check_, 0, Qt::AlignVCenter);
        badge_ = new SymbolTextRow(Symbol::clock, 13, SystemColor::orangeText, Font::system(12), 4,
                                   SymbolTextRow::Placement::leading, this);
        badge_->setObjectName("badge");
        row->addWidget(badge_, 0, Qt::AlignVCenter);
    }

    enum class Trailing { button, spinner, check, badge };

    // Replaces the title and subtitle on each call. The caller sets the button's text and enabled
    // state, and the badge's text and colours, after this call.
    void present(const QString& title, const QString& subtitle, Trailing trailing) {
        title_->setText(title);
        subtitle_->setText(subtitle);
        button_->setVisible(trailing == Trailing::button);
        spinner_->setVisible(trailing == Trailing::spinner);
        check_->setVisible(trailing == Trailing::check);
        badge_->setVisible(trailing == Trailing::badge);
    }

    StyledButton* button() const { return button_; }
    SymbolTextRow* badge() const { return badge_; }

private:
    TintedLabel* title_;
    TintedLabel* subtitle_;
    StyledButton* button_;
    ActivityIndicator* spinner_;
    SymbolView* check_;
    SymbolTextRow* badge_;
};

// The page store starts from the root's current unlock method and shares the root's effect
// executor and dependencies.
UnlockMethodSettingsView::UnlockMethodSettingsView(Store<AppFeature>& root, QWidget* parent)
    : QWidget(parent), root_(root) {
    page_ = std::make_unique<PageStore>(F::State(root_.state().settings.unlockMethod), F{},
                                        root_.effects().sharedExecutor(), root_.dependencies());
    // The hook sees every action the page reduces; forwardToRoot ignores all of them except
    // delegate actions.
    page_->setReductionHook([this](const F::Action& action, const F::State&) { forwardToRoot(action); });

    stack_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    buildPage();
    // The stack holds the main page at index 0 and the set-up destination at index 1. Only
    // setCurrentWidget switches between them.
    destination_ = buildDestination();
    stack_->addWidget(mainPage_);
    stack_->addWidget(destination_);

    // Relays only a change of the unlock method, so unrelated root updates do not reach the page.
    // The page decides what the change means, not this view.
    rootObservation_ =
        root_.observe([this](const AppFeature::State& previous, const AppFeature::State& current) {
            if (previous.settings.unlockMethod != current.settings.unlockMethod) {
                page_->send(F::rootUnlockMethodChanged{current.settings.unlockMethod});
            }
        });
    // Any change of page state re-renders the whole view.
    pageObservation_ = page_->observe([this](const F::State&, const F::State&) { render(); });
    // A language change re-renders too, so every text set in render picks up the new strings.
    languageObservation_ = observeLanguage(this, [this] { render(); });
    // The first render, before any observation has fired.
    render();
}

// The page observation is dropped first so that no render runs while members are being destroyed.
// The deletion sheet is parented to the window rather than to this view, so it is deleted here
// explicitly.
UnlockMethodSettingsView::~UnlockMethodSettingsView() {
    pageObservation_ = {};
    delete deleteSheet_;
}

CredentialSetupView* UnlockMethodSettingsView::setupView() const {
    return setupView_;
}

DeleteVerificationView* UnlockMethodSettingsView::deleteSheet() const {
    return deleteSheet_;
}

// Reads the root's settings at the moment of forwarding and changes only the unlock method, so any
// other setting changed in the meantime is kept.
void UnlockMethodSettingsView::forwardToRoot(const F::Action& action) {
    const auto* delegate = std::get_if<F::delegate>(&action);
    if (!delegate) {
        return;
    }
    // Delegate::Action holds only setUnlockMethod, so this get finds it.
    const UnlockMethod method = std::get<F::Delegate::setUnlockMethod>(delegate->action).method;
    SettingsState settings = root_.state().settings;
    settings.unlockMethod = method;
    root_.send(AppFeature::settingsChanged{std::move(settings)});
}

void UnlockMethodSettingsView::buildPage() {
    mainPage_ = new QWidget(this);
    auto* page = new QVBoxLayout(mainPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QHBoxLayout();
    // The left and top margins subtract the back button's own 8-point padding, so its glyph rather
    // than its box sits near the 40-point page margin.
    header->setContentsMargins(40 - 8, 16 - 8, 40, 0);
    auto* back = new BackButton(mainPage_);
    back->setObjectName("backButton");
    // Back on the main page leaves the whole page by emitting dismissRequested.
    connect(back, &QAbstractButton::clicked, this, &UnlockMethodSettingsView::dismissRequested);
    header->addWidget(back);
    header->addStretch(1);
    page->addLayout(header);

    auto* scroll = new ScrollingColumn(48, 24, mainPage_);
    scroll->setObjectName("scrollArea");
    page->addWidget(scroll, 1);
    QWidget* content = scroll->column();
    QVBoxLayout* sections = scroll->columnLayout();

    // Creates a titled section card and stores its header in the given member so render can
    // retitle it. Returns the card so rows can be added to it.
    auto section = [&](const char* name, SectionHeader*& header, std::string icon) {
        auto* made = new SettingsSection(QString::fromLatin1(name), QString(), std::move(icon), content);
        header = made->header();
        sections->addWidget(made);
        return made->card();
    };

    // Security status.
    auto* status = section("statusSection", statusHeader_, "lock.shield");
    status->setObjectName("statusCard");
    // The status card holds, in order, the progress line, the check error with its divider, then
    // the PIN, password and fingerprint rows with dividers. renderStatus shows only the parts that
    // fit the state.
    progressLine_ = new QWidget(status);
    progressLine_->setObjectName("progressLine");
    auto* progress = new QHBoxLayout(progressLine_);
    progress->setContentsMargins(0, 16, 0, 16);
    progress->addStretch(1);
    progress->addWidget(new ActivityIndicator(13, progressLine_), 0, Qt::AlignVCenter);
    progressText_ = new TintedLabel(SystemColor::secondaryLabel, Font::system(13), progressLine_);
    progress->addWidget(progressText_, 0, Qt::AlignVCenter);
    progress->addStretch(1);
    status->contentLayout()->addWidget(progressLine_);

    checkError_ = new QWidget(status);
    checkError_->setObjectName("checkError");
    auto* error = new QHBoxLayout(checkError_);
    error->setContentsMargins(0, 8, 0, 8);
    checkErrorText_ = new SymbolTextRow(Symbol::exclamationmarkTriangleFill, 15, SystemColor::orangeText,
                                        Font::system(13), 6, SymbolTextRow::Placement::leading, checkError_);
    checkErrorText_->label()->setWordWrap(true);
    error->addWidget(checkErrorText_, 1);
    retryButton_ =
        new StyledButton(QString(), StyledButton::Style::bordered, QMargins(8, 2, 8, 2), checkError_);
    retryButton_->setObjectName("retryButton");
    retryButton_->setFont(Font::system(12));
    error->addWidget(retryButton_, 0, Qt::AlignVCenter);
    status->contentLayout()->addWidget(checkError_);
    checkErrorDivider_ = new Divider(status);
    status->contentLayout()->addWidget(checkErrorDivider_);
    // Retry asks the page to check the credentials again. The button is visible only after a
    // failed check.
    connect(retryButton_, &QPushButton::clicked, this, [this] { page_->send(F::retryCredentialCheck{}); });

    pinRow_ = new SecurityStatusRow(std::string(symbolName(UnlockMethod::pin)), SystemColor::blue, status);
    pinRow_->setObjectName("pinStatus");
    pinDivider_ = new Divider(status);
    passwordRow_ =
        new SecurityStatusRow(std::string(symbolName(UnlockMethod::password)), SystemColor::purple, status);
    passwordRow_->setObjectName("passwordStatus");
    passwordDivider_ = new Divider(status);
    touchIDRow_ =
        new SecurityStatusRow(std::string(symbolName(UnlockMethod::touchID)), SystemColor::red, status);
    touchIDRow_->setObjectName("touchIDStatus");
    for (QWidget* row :
         std::initializer_list<QWidget*>{pinRow_, pinDivider_, passwordRow_, passwordDivider_, touchIDRow_}) {
        status->contentLayout()->addWidget(row);
    }

    // Method choice.
    auto* methods = section("methodSection", methodHeader_, "checklist");
    // A divider follows every row except the gesture row, which is last in this order and so ends
    // the card without one.
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        auto* row = new MethodRow(kMethods[i], methods);
        methodRows_[i] = row;
        methods->contentLayout()->addWidget(row);
        if (kMethods[i] != UnlockMethod::gesture) {
            methods->contentLayout()->addWidget(new Divider(methods));
        }
        // Each row captures its own method, so a tap reports which method was chosen. A disabled
        // row emits no click.
        connect(row, &QAbstractButton::clicked, this,
                [this, method = kMethods[i]] { page_->send(F::methodRowTapped{method}); });
    }

    // Configuration of the current method.
    auto* configure = section("configureSection", configureHeader_, "gearshape");
    // All four configure rows are built here; renderConfigure shows only the row of the current
    // method.
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        configureRows_[i] = new ConfigureRow(kMethods[i], configure);
        configure->contentLayout()->addWidget(configureRows_[i]);
    }
    // The indices follow kMethods: 0 PIN, 1 password, 2 fingerprint. The gesture row's button has
    // no action connected.
    connect(configureRows_[0]->button(), &QPushButton::clicked, this,
            [this] { page_->send(F::openPINSetup{}); });
    connect(configureRows_[1]->button(), &QPushButton::clicked, this,
            [this] { page_->send(F::openPasswordSetup{}); });
    connect(configureRows_[2]->button(), &QPushButton::clicked, this,
            [this] { page_->send(F::enableTouchID{}); });

    // The description of the current method, shown under the cards and rewritten on each render.
    description_ = new TintedLabel(SystemColor::secondaryLabel, Font::system(12), content);
    description_->setObjectName("methodDescription");
    description_->setWordWrap(true);
    description_->setContentsMargins(0, 24, 0, 0);
    sections->addWidget(description_);
    sections->addStretch(1);
}

// Builds the empty shell of the set-up destination: a back button, a centred title, and a host
// that syncDestination fills with a new set-up view each time the destination opens.
QWidget* UnlockMethodSettingsView::buildDestination() {
    auto* destination = new QWidget(this);
    destination->setObjectName("setupDestination");
    auto* column = new QVBoxLayout(destination);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    header->setContentsMargins(40 - 8, 16 - 8, 40, 0);
    auto* back = new BackButton(destination);
    back->setObjectName("destinationBackButton");
    destinationBack_ = back;
    connect(back, &QAbstractButton::clicked, this, &UnlockMethodSettingsView::leaveDestination);
    destinationTitle_ = new QLabel(destination);
    destinationTitle_->setObjectName("destinationTitle");
    destinationTitle_->setFont(Font::sectionHeader());
    destinationTitle_->setAlignment(Qt::AlignCenter);
    header->addWidget(back);
    header->addWidget(destinationTitle_, 1);
    // A spacer as wide as the back button balances the header, so the title is centred on the page
    // rather than in the space left after the button.
    header->addSpacing(back->width());
    column->addLayout(header);
    destinationHost_ = new QWidget(destination);
    auto* host = new QVBoxLayout(destinationHost_);
    host->setContentsMargins(0, 16, 0, 0);
    host->setSpacing(0);
    column->addWidget(destinationHost_, 1);
    return destination;
}

// Only a show requested by the application sends onAppear. Spontaneous shows from the window
// system, such as restoring a minimised window, do not send it again.
void UnlockMethodSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) {
        page_->send(F::onAppear{});
    }
}

void UnlockMethodSettingsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Color::windowBackground(palette()));
}

// Redraws every part from the current page state. The two sync steps then create or tear down the
// destination and the sheet to match their flags.
void UnlockMethodSettingsView::render() {
    const F::State& state = page_->state();
    renderStatus(state);
    renderMethods(state);
    renderConfigure(state);
    syncDestination(state);
    syncSheet(state);
}

void UnlockMethodSettingsView::renderStatus(const F::State& state) {
    statusHeader_->setTitle(toQString(localized("unlockMethod.securityStatus")));
    progressText_->setText(toQString(localized("status.checkingSecurity")));
    // Three exclusive cases: while checking, the progress line shows; after a failed check, the
    // error shows with Retry; after an answered check, the stored credentials show.
    const bool checking = state.isCheckingCredentials;
    const bool failed = !checking && state.credentialCheckError.has_value();
    progressLine_->setVisible(checking);
    checkError_->setVisible(failed);
    checkErrorDivider_->setVisible(failed);
    if (failed) {
        // Without any keyring service there is nothing to unlock: say what provides one, not a bare status.
        checkErrorText_->setText(
            toQString(state.keyringServiceMissing
                          ? localized("settings.securityCheck.noServiceMessage")
                          : localizedFormat("credential.checkFailed", *state.credentialCheckError)));
        retryButton_->setText(toQString(localized("credential.tryAgain")));
    }
    // What is stored is shown only from a check that answered.
    const bool credentialsKnown = !checking && !failed;
    pinRow_->setVisible(credentialsKnown);
    pinDivider_->setVisible(credentialsKnown);
    passwordRow_->setVisible(credentialsKnown);
    passwordDivider_->setVisible(credentialsKnown);
    // The fingerprint row depends on the reader rather than the keyring, so it is still shown
    // after a failed keyring check.
    touchIDRow_->setVisible(!checking);

    pinRow_->setTitle(toQString(localized("unlockMethod.pinCode")));
    SecurityStatusRow::Status pin;
    pin.isConfigured = state.hasSavedPIN;
    // An unset PIN offers Set. A stored PIN has no action in this row; changing it goes through
    // the configure row.
    if (!state.hasSavedPIN) {
        pin.onAction = [this] {
            page_->send(F::openPINSetup{});
        };
        pin.actionTitle = toQString(localized("credential.pin.setCode"));
    }
    // The buttons wait for a check that has answered and could be read, so nothing is set up over
    // credentials that might already exist.
    pin.buttonsEnabled = state.canSetUpCredentials();
    pinRow_->setStatus(std::move(pin));

    passwordRow_->setTitle(toQString(localized("unlockMethod.password")));
    SecurityStatusRow::Status password;
    password.isConfigured = state.hasSavedPassword;
    // A stored password offers Delete, which the page turns into the verification sheet. An unset
    // password offers Set.
    if (state.hasSavedPassword) {
        password.onDelete = [this] {
            page_->send(F::requestPasswordDeletion{});
        };
    } else {
        password.onAction = [this] {
            page_->send(F::openPasswordSetup{});
        };
        password.actionTitle = toQString(localized("credential.password.set"));
    }
    password.buttonsEnabled = state.canSetUpCredentials();
    passwordRow_->setStatus(std::move(password));

    touchIDRow_->setTitle(toQString(localized("unlockMethod.touchID")));
    SecurityStatusRow::Status touchID;
    touchID.isConfigured = state.touchIDStatus == TouchIDStatus::available && state.isTouchIDEnabled;
    // Off is offered whenever fingerprint unlock is on, whatever the reader reports, so it can
    // still be turned off when the reader has become unavailable.
    if (state.isTouchIDEnabled) {
        touchID.onDelete = [this] {
            page_->send(F::disableTouchID{});
        };
    }
    SecurityStatusRow::CustomStatus custom;
    switch (state.touchIDStatus) {
        case TouchIDStatus::checking:
            custom = {toQString(localized("touchID.status.checking")), SystemColor::secondaryLabel,
                      Symbol::clock};
            break;
        case TouchIDStatus::available:
            if (state.isTouchIDEnabled) {
                custom = {toQString(localized("touchID.status.enabled")), SystemColor::green,
                          Symbol::checkmarkCircleFill};
            } else {
                custom = {toQString(localized("touchID.status.available")), SystemColor::blue,
                          Symbol::checkmarkCircle};
                touchID.onAction = [this] {
                    page_->send(F::enableTouchID{});
                };
                touchID.actionTitle = toQString(localized("unlockMethod.enable"));
            }
            break;
        case TouchIDStatus::notAvailable:
            custom = {toQString(localized("unlockMethod.notAvailable")), SystemColor::gray,
                      Symbol::xmarkCircle};
            break;
        case TouchIDStatus::notEnrolled:
            custom = {toQString(localized("unlockMethod.notEnrolled")), SystemColor::orangeText,
                      Symbol::exclamationmarkTriangle};
            break;
    }
    touchID.customStatus = custom;
    // The buttons stay disabled while a fingerprint test is running.
    touchID.buttonsEnabled = !state.isTestingTouchID;
    touchIDRow_->setStatus(std::move(touchID));
}

void UnlockMethodSettingsView::renderMethods(const F::State& state) {
    methodHeader_->setTitle(toQString(localized("unlockMethod.selectMethod")));
    for (MethodRow* row : methodRows_) {
        row->present(state);
    }
}

void UnlockMethodSettingsView::renderConfigure(const F::State& state) {
    configureHeader_->setTitle(toQString(localized("unlockMethod.configure")));
    using Trailing = ConfigureRow::Trailing;
    const bool canSetUp = state.canSetUpCredentials();
    for (std::size_t i = 0; i < kMethods.size(); ++i) {
        // Only the current method's configure row is visible. The hidden rows are still updated
        // below, so switching methods shows them correct at once.
        configureRows_[i]->setVisible(kMethods[i] == state.currentMethod);
    }

    ConfigureRow* pin = configureRows_[0];
    pin->present(toQString(localized("unlockMethod.pinCode")),
                 state.hasSavedPIN ? toQString(localized("configure.pin.change"))
                                   : toQString(localized("configure.pin.setup")),
                 Trailing::button);
    pin->button()->setText(state.hasSavedPIN ? toQString(localized("credential.pin.change"))
                                             : toQString(localized("credential.pin.setCode")));
    // Same rule as the status rows: set-up waits for a check that has answered and could be read.
    pin->button()->setEnabled(canSetUp);
    // The new text may change the button's width, so the layout is asked to measure it again.
    pin->button()->updateGeometry();

    ConfigureRow* password = configureRows_[1];
    password->present(toQString(localized("unlockMethod.password")),
                      state.hasSavedPassword ? toQString(localized("configure.password.change"))
                                             : toQString(localized("configure.password.setup")),
                      Trailing::button);
    password->button()->setText(state.hasSavedPassword ? toQString(localized("credential.password.change"))
                                                       : toQString(localized("credential.password.set")));
    password->button()->setEnabled(canSetUp);
    password->button()->updateGeometry();

    ConfigureRow* touchID = configureRows_[2];
    const QString touchIDTitle = toQString(localized("unlockMethod.touchID"));
    // The trailing widget follows the reader: a spinner while checking, a check mark when enabled,
    // the Enable button when available but off, and a badge for a reader problem.
    switch (state.touchIDStatus) {
        case TouchIDStatus::checking:
            touchID->present(touchIDTitle, toQString(localized("touchID.subtitle.checking")),
                             Trailing::spinner);
            break;
        case TouchIDStatus::available:
            if (state.isTouchIDEnabled) {
                touchID->present(touchIDTitle, toQString(localized("touchID.subtitle.enabled")),
                                 Trailing::check);
            } else {
                touchID->present(touchIDTitle, toQString(localized("touchID.subtitle.tapEnable")),
                                 Trailing::button);
            }
            break;
        case TouchIDStatus::notAvailable:
            touchID->present(touchIDTitle, toQString(localized("touchID.subtitle.notAvailable")),
                             Trailing::badge);
            // The badge is shared by two states, so each case sets its own symbol, tints and text.
            // The notAvailable case tints the symbol and label separately; the notEnrolled case
            // tints the whole badge.
            touchID->badge()->symbolView()->setSymbol(Symbol::xmarkCircle);
            touchID->badge()->symbolView()->setTint(SystemColor::gray);
            touchID->badge()->label()->setTint(SystemColor::secondaryLabel);
            touchID->badge()->setText(toQString(localized("unlockMethod.notAvailable")));
            break;
        case TouchIDStatus::notEnrolled:
            touchID->present(touchIDTitle, toQString(localized("touchID.subtitle.notEnrolled")),
                             Trailing::badge);
            touchID->badge()->symbolView()->setSymbol(Symbol::exclamationmarkTriangle);
            touchID->badge()->setTint(SystemColor::orangeText);
            touchID->badge()->setText(toQString(localized("unlockMethod.notEnrolled")));
            break;
    }
    // The text and enabled state are set even while the button is hidden, so it is ready as soon
    // as the status becomes available.
    touchID->button()->setText(toQString(localized("unlockMethod.enable")));
    touchID->button()->setEnabled(!state.isTestingTouchID);
    touchID->button()->updateGeometry();

    // Gesture always shows the coming-soon badge, which keeps the clock symbol and orange set in
    // the constructor.
    ConfigureRow* gesture = configureRows_[3];
    gesture->present(toQString(localized("unlockMethod.secretGesture")),
                     toQString(localized("unlockMethod.drawPatternToUnlock")), Trailing::badge);
    gesture->badge()->setText(toQString(localized("unlockMethod.comingSoon")));

    switch (state.currentMethod) {
        case UnlockMethod::pin:
            description_->setText(toQString(localized("unlockMethod.pin.description")));
            break;
        case UnlockMethod::password:
            description_->setText(toQString(localized("unlockMethod.password.description")));
            break;
        case UnlockMethod::touchID:
            description_->setText(toQString(localized("unlockMethod.touchID.description")));
            break;
        case UnlockMethod::gesture:
            description_->setText(toQString(localized("unlockMethod.gesture.description")));
            break;
    }
}

// Opens the destination when either set-up flag is on and closes it when both are off. While it is
// open, this only refreshes the title, so the running flow keeps its own state across renders.
void UnlockMethodSettingsView::syncDestination(const F::State& state) {
    const bool wanted = state.showPINSetup || state.showPasswordSetup;
    if (!wanted) {
        if (setupView_) {
            closeDestination();
        }
        return;
    }
    // The PIN flow wins if both flags are on.
    const bool pin = state.showPINSetup;
    // Whether a credential is already stored picks a "change" or "set" title and is passed into
    // the new flow's state.
    const bool existing = pin ? state.hasSavedPIN : state.hasSavedPassword;
    destinationTitle_->setText(pin ? (existing ? toQString(localized("credential.pin.change"))
                                               : toQString(localized("credential.pin.setCode")))
                                   : (existing ? toQString(localized("credential.password.change"))
                                               : toQString(localized("credential.password.set"))));
    if (setupView_) {
        return;
    }
    // Every opening starts a new flow, so none resumes where an earlier one stopped.
    setupStore_ = std::make_shared<SetupStore>(
        CredentialSetupFeature::State(pin ? UnlockMethod::pin : UnlockMethod::password, existing),
        CredentialSetupFeature{}, root_.effects().sharedExecutor(), root_.dependencies());
    setupView_ = new CredentialSetupView(setupStore_, destinationHost_);
    destinationHost_->layout()->addWidget(setupView_);
    connect(setupView_, &CredentialSetupView::dismissRequested, this,
            &UnlockMethodSettingsView::closeDestination);
    // Back is a way out like Cancel: it waits while a save runs.
    destinationBack_->setEnabled(!setupStore_->state().isSaving);
    // Back stays disabled for as long as the flow reports a save in progress.
    setupObservation_ =
        setupStore_->observe([this](const auto&, const CredentialSetupFeature::State& current) {
            destinationBack_->setEnabled(!current.isSaving);
        });
    stack_->setCurrentWidget(destination_);
}

void UnlockMethodSettingsView::leaveDestination() {
    // A keyring write cannot be taken back once started: the flow decides, as for its own Cancel, and
    // closes the destination once its save has answered.
    if (setupStore_) {
        setupStore_->send(CredentialSetupFeature::cancelButtonTapped{});
    } else {
        // With no flow running there is no save to wait for, so the destination closes at once.
        closeDestination();
    }
}

// Switches back to the main page, stops observing the flow before dropping its store, and
// re-enables Back for the next opening. The page is told only if a set-up flag is still on, so a
// close that the page started itself does not send setupDestinationClosed a second time.
void UnlockMethodSettingsView::closeDestination() {
    stack_->setCurrentWidget(mainPage_);
    setupObservation_ = {};
    destinationBack_->setEnabled(true);
    if (setupView_) {
        setupView_->hide();
        setupView_->deleteLater();  // it may be emitting the signal that closes it
        setupView_ = nullptr;
    }
    setupStore_.reset();
    const F::State& state = page_->state();
    if (state.showPINSetup || state.showPasswordSetup) {
        page_->send(F::setupDestinationClosed{});
    }
}

// The sheet exists only while showDeletePasswordVerification is on. It is created once each time
// it is shown, and every render pushes the typed text and any error into it.
void UnlockMethodSettingsView::syncSheet(const F::State& state) {
    if (!state.showDeletePasswordVerification) {
        if (deleteSheet_) {
            deleteSheet_->hide();
            // Deletion is deferred because the sheet may be emitting the confirm or cancel signal
            // that led here.
            deleteSheet_->deleteLater();
            deleteSheet_ = nullptr;
        }
        return;
    }
    if (!deleteSheet_) {
        // Parented to the window rather than to this view so it covers the whole window; this is
        // why the destructor deletes it itself.
        deleteSheet_ = new DeleteVerificationView(toQString(localized("delete.password.title")),
                                                  toQString(localized("delete.enterCurrentPassword")),
                                                  DeleteVerificationView::InputType::password, window());
        connect(deleteSheet_, &DeleteVerificationView::inputValueEdited, this, [this](const QString& text) {
            page_->send(F::deleteVerificationPasswordChanged{text.toStdString()});
        });
        connect(deleteSheet_, &DeleteVerificationView::confirmed, this,
                [this] { page_->send(F::deletePasswordConfirmed{}); });
        connect(deleteSheet_, &DeleteVerificationView::cancelled, this,
                [this] { page_->send(F::deletePasswordCancelled{}); });
        deleteSheet_->show();
    }
    // The state holds the typed text. Writing it back on each render keeps the field equal to the
    // state, so any change the page makes to the text appears in the field.
    deleteSheet_->setInputValue(toQString(state.deleteVerificationPassword));
    deleteSheet_->setErrorMessage(state.deleteVerificationError
                                      ? std::optional<QString>(toQString(*state.deleteVerificationError))
                                      : std::nullopt);
}

}  // namespace lumenvale
