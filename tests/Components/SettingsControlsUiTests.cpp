// The small controls of the settings page: the switch, the colour well and the row that leads to a page.

#include <QColorDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Components/ColorWell.h"
#include "Components/NavigationLinkRow.h"
#include "Components/TintedLabel.h"
#include "Components/ToggleSwitch.h"

namespace lumenvale {
namespace {

// setChecked by the program must not emit clicked, which is kept for user actions.
TEST(ToggleSwitch, ReportsTheUsersChangesButNotTheProgramsOnes) {
    ToggleSwitch toggle;
    toggle.show();
    QSignalSpy clicked(&toggle, &QAbstractButton::clicked);

    toggle.setChecked(true);
    EXPECT_TRUE(clicked.isEmpty()) << "set by the program";

    // A click flips checked from true to false, and clicked carries the new state.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_FALSE(clicked.at(0).at(0).toBool());
    EXPECT_FALSE(toggle.isChecked());

    // Space on the focused switch flips it back, and clicked reports true.
    toggle.setFocus();
    QTest::keyClick(&toggle, Qt::Key_Space);
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_TRUE(clicked.at(1).at(0).toBool());
}

TEST(NavigationLinkRow, TheWholeRowTakesTheClickTheSpaceBetweenItsChildrenIncluded) {
    NavigationLinkRow row;
    auto* title = new QLabel(QStringLiteral("Configure"));
    auto* chevron = new QLabel(QStringLiteral(">"));
    row.rowLayout()->addWidget(title);
    row.rowLayout()->addStretch(1);
    row.rowLayout()->addWidget(chevron);
    row.resize(400, 40);
    row.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    QSignalSpy clicked(&row, &QAbstractButton::clicked);

    // The labels are laid out inside the row, so their geometry is in the row's coordinates. The
    // middle point lies in the stretch, where no child is.
    const std::vector<QPoint> points{title->geometry().center(), QPoint(200, 20),
                                     chevron->geometry().center()};
    for (const QPoint& point : points) {
        QTest::mouseClick(&row, Qt::LeftButton, {}, point);
    }
    EXPECT_EQ(clicked.size(), 3);

    // With the focus on the row, Return counts as a click, giving a fourth.
    row.setFocus();
    QTest::keyClick(&row, Qt::Key_Return);
    EXPECT_EQ(clicked.size(), 4) << "Return too, with the focus on the row";
}

// A long title in a narrow column, as a translation makes it: cut off before the row grew with it.
TEST(NavigationLinkRow, ATitleThatWrapsMakesItsRowTallEnoughToShowIt) {
    QWidget column;
    auto* stack = new QVBoxLayout(&column);
    // The stretch below the row lets it take only the height it asks for, so a row that does not
    // grow with its title shows up as too short.
    auto* row = new NavigationLinkRow(&column);
    auto* title =
        new QLabel(QStringLiteral("Configurer les méthodes de déverrouillage et l'empreinte digitale"));
    title->setWordWrap(true);
    row->rowLayout()->addWidget(title, 1);
    row->rowLayout()->addWidget(new QLabel(QStringLiteral(">")));
    stack->addWidget(row);
    stack->addStretch(1);
    // At 220 pixels wide the title has to wrap.
    column.resize(220, 400);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));

    const int oneLine = title->fontMetrics().lineSpacing();
    // The title needs more than two line spacings at its width, which shows that it really wraps.
    ASSERT_GT(title->heightForWidth(title->width()), 2 * oneLine) << "the title wraps at this width";
    EXPECT_GE(title->height(), title->heightForWidth(title->width()));
    EXPECT_GE(row->height(), title->heightForWidth(title->width()) + 16) << "with the row's margins";
}

// Fault mended: "Tant que Lumenvale est / ouvert" wrapped in a row with room to spare: the label asked for
// its text's advance, a pixel short of what the wrapping layout needs for the last glyph.
TEST(TintedLabel, ARowTitleWithRoomStaysOnOneLine) {
    const char* titles[] = {"Tant que Lumenvale est ouvert", "Tant que l'écran est verrouillé",
                            "While Lumenvale is running", "Mientras Lumenvale esté abierto"};
    for (const char* text : titles) {
        // Each title is tried at five point sizes, since whether the advance falls short of the
        // wrapping layout's need changes with the size.
        for (const qreal points : {9.0, 10.0, 10.5, 11.0, 12.0}) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(points));
            QWidget row;
            auto* layout = new QHBoxLayout(&row);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSizeF(points);
            font.setWeight(QFont::Medium);
            auto* title = new TintedLabel(nullptr, font, &row);
            title->setWordWrap(true);
            title->setText(QString::fromUtf8(text));
            layout->addWidget(title);
            // The stretch takes the spare room, so the title keeps about its size hint.
            layout->addStretch(1);
            // The row is 200 pixels wider than the title's hint, leaving room to spare.
            row.resize(title->sizeHint().width() + 200, 100);
            row.show();
            // Less than two line spacings means one line.
            EXPECT_LT(title->heightForWidth(title->width()), 2 * title->fontMetrics().lineSpacing())
                << "one line";
        }
    }
}

// Fault mended: a choice's description of three lines, held to two lines of height, was drawn centred over
// the label above it.
TEST(TintedLabel, ADescriptionHeldToTwoLinesEndsTheSecondWithAnEllipsis) {
    QWidget column;
    auto* layout = new QVBoxLayout(&column);
    auto* title = new QLabel(QStringLiteral("Aller-retour"), &column);
    auto* description = new TintedLabel(nullptr, QFont(), &column);
    description->setWordWrap(true);
    // At most two lines are shown; at 220 pixels wide this text needs more.
    description->setMaximumLineCount(2);
    description->setText(
        QStringLiteral("Lit la vidéo à l'endroit puis à l'envers pour une boucle sans coupure. "
                       "Une copie inversée est d'abord préparée."));
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addStretch(1);
    column.resize(220, 300);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));

    // visibleText holds the shown lines joined by newlines. The second ends with the ellipsis
    // U+2026.
    const QStringList lines = description->visibleText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026))) << lines[1].toStdString();
    // One pixel over two line spacings is allowed.
    EXPECT_LE(description->height(), 2 * description->fontMetrics().lineSpacing() + 1);
    EXPECT_GE(description->y(), title->geometry().bottom()) << "below the label, not over it";

    // A short text shows in full, with no ellipsis left from the earlier one.
    description->setText(QStringLiteral("Plays from the start again."));
    EXPECT_EQ(description->visibleText(), QStringLiteral("Plays from the start again."));
}

TEST(ColorWell, EveryColourThePickerReportsGoesToTheBindingAndOutsideChangesDoNotComeBack) {
    QColor bound = Qt::black;
    std::vector<QColor> writes;
    QWidget window;
    // The binding's getter and setter capture the locals by reference. The setter logs each colour
    // it is given.
    auto* well = new ColorWell({[&] { return bound; },
                                [&](const QColor& c) {
                                    bound = c;
                                    writes.push_back(c);
                                }},
                               &window);
    window.show();
    // A click on the well opens its picker.
    QTest::mouseClick(well, Qt::LeftButton);
    QColorDialog* picker = well->picker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_FALSE(picker->isModal());
    EXPECT_TRUE(picker->testOption(QColorDialog::ShowAlphaChannel));
    EXPECT_TRUE(picker->testOption(QColorDialog::NoButtons)) << "every pick counts at once";

    QSignalSpy reported(picker, &QColorDialog::currentColorChanged);
    picker->setCurrentColor(QColor(255, 0, 0));
    picker->setCurrentColor(QColor(0, 0, 255, 128));
    // Each setCurrentColor reports at least once, so at least two reports.
    ASSERT_GE(reported.size(), 2);
    ASSERT_EQ(writes.size(), static_cast<std::size_t>(reported.size())) << "one write per colour reported";
    EXPECT_EQ(writes.back(), QColor(0, 0, 255, 128));
    const std::size_t picks = writes.size();

    bound = QColor(0, 200, 0);  // changed elsewhere
    // boundValueChanged pulls the new bound colour into the open picker.
    well->boundValueChanged();
    EXPECT_EQ(picker->currentColor(), QColor(0, 200, 0));
    EXPECT_EQ(writes.size(), picks) << "shown in the picker, not reported back as a pick";
}

}  // namespace
}  // namespace lumenvale
