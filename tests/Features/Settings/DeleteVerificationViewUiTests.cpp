// The sheet that guards a deletion, under the offscreen platform.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "Features/Settings/DeleteVerificationView.h"
#include "Services/LocalizationManager.h"

namespace lumenvale {
namespace {

using InputType = DeleteVerificationView::InputType;

// Builds a 600×500 parent window with the sheet as its child, then waits until the sheet is the
// active window so that key clicks reach its field. Through Qt's parent ownership, the window
// deletes the view when a Sheet goes out of scope.
struct Sheet {
    explicit Sheet(InputType type = InputType::password)
        : window(),
          view(new DeleteVerificationView("Delete <b>Password</b>?", "Type it to confirm.", type, &window)) {
        window.resize(600, 500);
        window.show();
        view->show();
        view->activateWindow();
        // A non-fatal check, so a sheet that never activates still lets the test run on to its own
        // checks.
        EXPECT_TRUE(QTest::qWaitForWindowActive(view));
    }
    // Children are looked up by object name, so these return null if the view stops setting those
    // names.
    QLineEdit* input() const { return view->findChild<QLineEdit*>("input"); }
    QPushButton* deleteButton() const { return view->findChild<QPushButton*>("deleteButton"); }
    QPushButton* cancelButton() const { return view->findChild<QPushButton*>("cancelButton"); }

    QWidget window;
    DeleteVerificationView* view;
};

// Text is typed first so that Delete is enabled; otherwise Return doing nothing would prove
// nothing. Return, keypad Enter and Return on the focused Delete button must all leave both
// signals silent. Only a real click confirms.
TEST(DeleteVerificationView, ReturnInTheFieldPressesNoButton) {
    Sheet sheet;
    QSignalSpy confirmed(sheet.view, &DeleteVerificationView::confirmed);
    QSignalSpy cancelled(sheet.view, &DeleteVerificationView::cancelled);
    QTest::keyClicks(sheet.input(), "hunter22");
    ASSERT_TRUE(sheet.deleteButton()->isEnabled());
    QTest::keyClick(sheet.input(), Qt::Key_Return);
    QTest::keyClick(sheet.input(), Qt::Key_Enter, Qt::KeypadModifier);
    sheet.deleteButton()->setFocus();
    QTest::keyClick(sheet.deleteButton(), Qt::Key_Return);
    EXPECT_EQ(confirmed.count(), 0);
    EXPECT_EQ(cancelled.count(), 0);
    EXPECT_TRUE(sheet.view->isVisible());
    // Window-modal blocks input to the parent window only, not to the whole application.
    EXPECT_EQ(sheet.view->windowModality(), Qt::WindowModal);

    // A click emits confirmed exactly once, and, as with Escape below, the view does not hide
    // itself.
    sheet.deleteButton()->click();
    EXPECT_EQ(confirmed.count(), 1);
    QTest::keyClick(sheet.input(), Qt::Key_Escape);  // Escape is Cancel; the caller closes the sheet
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_TRUE(sheet.view->isVisible());
}

// The button follows whether the text is empty, not whether it is blank: X enables it, Backspace
// disables it, and two spaces enable it again.
TEST(DeleteVerificationView, DeleteIsEnabledByAnyTypedCharacterSpacesIncluded) {
    Sheet sheet;
    QSignalSpy edits(sheet.view, &DeleteVerificationView::inputValueEdited);
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
    QTest::keyClick(sheet.input(), Qt::Key_X);
    EXPECT_TRUE(sheet.deleteButton()->isEnabled());
    QTest::keyClick(sheet.input(), Qt::Key_Backspace);
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
    QTest::keyClicks(sheet.input(), "  ");
    EXPECT_TRUE(sheet.deleteButton()->isEnabled());
    // keyClicks sends one key per character, so X, Backspace and the two spaces make four edits,
    // and the last one carries both spaces.
    ASSERT_EQ(edits.count(), 4);
    EXPECT_EQ(edits.last().at(0).toString(), "  ");
    // The programmatic setter must update the button too, not just typing.
    sheet.view->setInputValue("");
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());
}

TEST(DeleteVerificationView, APINFieldTakesAnyCharacterMaskedAndCentred) {
    Sheet sheet(InputType::pin);
    // In the source the doubled backslash is one character, so 14 characters are typed. Letters, a
    // backslash and a space all pass through, and this view applies no six-character limit.
    QTest::keyClicks(sheet.input(), "12ab\\ 34567890");
    EXPECT_EQ(sheet.view->inputValue(), "12ab\\ 34567890");
    EXPECT_EQ(sheet.input()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(sheet.input()->alignment() & Qt::AlignHCenter);
    // The PIN field is fixed at 200 pixels wide; the password field at 250.
    EXPECT_EQ(sheet.input()->width(), 200);
    EXPECT_EQ(sheet.input()->placeholderText(), QString::fromStdString(localized("delete.enterCurrentPIN")));

    Sheet password(InputType::password);
    EXPECT_EQ(password.input()->width(), 250);
    EXPECT_EQ(password.input()->placeholderText(),
              QString::fromStdString(localized("delete.enterCurrentPassword")));
}

// isVisibleTo asks whether the row would show whenever the view shows, so the check depends only
// on the row's own hidden state.
TEST(DeleteVerificationView, TheErrorRowShowsOnlyWhileAMessageIsSetAndTextsShowAsGiven) {
    Sheet sheet;
    auto* errorRow = sheet.view->findChild<QWidget*>("errorRow");
    EXPECT_FALSE(errorRow->isVisibleTo(sheet.view));
    sheet.view->setErrorMessage(QString("Incorrect password"));
    EXPECT_TRUE(errorRow->isVisibleTo(sheet.view));
    EXPECT_EQ(sheet.view->findChild<QLabel*>("errorText")->text(), "Incorrect password");
    sheet.view->setErrorMessage(std::nullopt);
    EXPECT_FALSE(errorRow->isVisibleTo(sheet.view));

    EXPECT_EQ(sheet.view->findChild<QLabel*>("title")->text(), "Delete <b>Password</b>?");
    // PlainText makes the tags appear as literal characters instead of bold text.
    EXPECT_EQ(sheet.view->findChild<QLabel*>("title")->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet.view->findChild<QLabel*>("message")->text(), "Type it to confirm.");
    // The sheet keeps a fixed 400×350 size inside its larger 600×500 parent.
    EXPECT_EQ(sheet.view->size(), QSize(400, 350));
}

}  // namespace
}  // namespace lumenvale
