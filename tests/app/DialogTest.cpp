// SPDX-FileCopyrightText: 2026 Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later
// The input prompt, the message box, the default error report, the handler wrapper and ending
// while a command runs in the pump.
#include "app/toolkit/Application.h"
#include "app/toolkit/Dialogs.h"
#include "app/toolkit/ListView.h"
#include "Drive.h"

#include <QClipboard>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <stdexcept>

using kelvaro::Text;
using kelvaro::ToUtf8;
using namespace kelvaro::ui;
using namespace testing_drive;

namespace {

struct Shown {
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList buttons;
};

// Fills the title for any dialog; text, icon and buttons are read only from a QMessageBox, so for
// the input prompt they keep their empty defaults and NoIcon.
Shown Read(QWidget* dialog) {
  Shown s;
  s.title = dialog->windowTitle();
  if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
    s.text = box->text();
    s.icon = box->icon();
    for (QAbstractButton* b : box->buttons()) s.buttons << b->text();
  }
  return s;
}

class DialogTest : public testing::Test {
 protected:
  // Every test here expects message boxes and error reports to carry this title, so it is set
  // before each test.
  void SetUp() override { Application::SetTitle(u"Kelvaro"); }
};

}  // namespace

// The prompt must open with the default both selected and focused, so the first keystroke replaces
// it rather than appending to it. The field holds at most 255 code units, and the dialog's minimum
// and maximum sizes are equal.
TEST_F(DialogTest, InputBoxOpensWithTheDefaultSelectedAndFocused) {
  WhenModalOpens([](QWidget* dialog) {
    auto* field = dialog->findChild<QLineEdit*>("Field");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("标题"));
    EXPECT_EQ(dialog->findChild<QLabel*>("Prompt")->text(), QStringLiteral("提示"));
    EXPECT_TRUE(dialog->findChild<QLabel*>("Prompt")->wordWrap());
    EXPECT_EQ(field->text(), QStringLiteral("default"));
    EXPECT_EQ(field->selectedText(), QStringLiteral("default"));
    EXPECT_EQ(dialog->focusWidget(), field);
    EXPECT_EQ(field->maxLength(), 255);
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());  // not resizable
    EXPECT_TRUE(Button(dialog, "OK")->isDefault());
    ASSERT_NE(Button(dialog, "Cancel"), nullptr);
    QTest::keyClicks(field, "typed");  // typing replaces the selected default
    QTest::keyClick(field, Qt::Key_Return);
  });
  // InputBox blocks in its own modal loop until the dialog closes, which is why the actions are
  // registered with WhenModalOpens beforehand.
  EXPECT_EQ(InputBox(u"标题", u"提示", u"default"), Text(u"typed"));
}

namespace {

QLineEdit* Field(QWidget* prompt) { return prompt->findChild<QLineEdit*>("Field"); }

// One way out of the input prompt opened with "default", and the text it gives.
struct WayOut {
  const char* name;
  void (*act)(QWidget* prompt);
  Text want;
  // PrintToStringParamName uses this to name each instance, so a failing case reads as
  // InputBox/InputBoxWayOutTest.GivesItsResult/Escape.
  friend void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }
};

class InputBoxWayOutTest : public DialogTest, public testing::WithParamInterface<WayOut> {};

}  // namespace

TEST_P(InputBoxWayOutTest, GivesItsResult) {
  // The action must be queued before InputBox is called, because InputBox returns only after the
  // dialog has been closed.
  WhenModalOpens(GetParam().act);
  EXPECT_EQ(ToUtf8(InputBox(u"c", u"p", u"default")), ToUtf8(GetParam().want));
}

// Every Cancel-like way out (Escape, the close box, Cancel, and even editing before Cancel) gives
// back the default, not the edited text. OK on an emptied field gives the empty text, not the
// default.
INSTANTIATE_TEST_SUITE_P(
    InputBox, InputBoxWayOutTest,
    testing::Values(
        WayOut{"Escape", [](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Escape); }, u"default"},
        WayOut{"CloseBox", [](QWidget* d) { CloseBox(d); }, u"default"},
        WayOut{"Cancel", [](QWidget* d) { QTest::mouseClick(Button(d, "Cancel"), Qt::LeftButton); }, u"default"},
        WayOut{"EditThenCancel",
               [](QWidget* d) {
                 QTest::keyClicks(Field(d), "other");
                 QTest::mouseClick(Button(d, "Cancel"), Qt::LeftButton);
               },
               u"default"},
        WayOut{"EmptiedThenOK",
               [](QWidget* d) {
                 // The default opens fully selected, so a single Delete empties the field.
                 QTest::keyClick(Field(d), Qt::Key_Delete);
                 QTest::mouseClick(Button(d, "OK"), Qt::LeftButton);
               },
               u""},
        WayOut{"BlanksKept",
               [](QWidget* d) {
                 QTest::keyClicks(Field(d), "  a b  ");
                 QTest::keyClick(Field(d), Qt::Key_Enter);
               },
               u"  a b  "},
        WayOut{"PasteOf300CharactersCutTo255",
               [](QWidget* d) {
                 // The field's 255-unit maximum cuts the paste, so 300 'x' become 255 before OK is
                 // pressed.
                 QApplication::clipboard()->setText(QString(300, QChar(u'x')));
                 QTest::keyClick(Field(d), Qt::Key_V, Qt::ControlModifier);
                 EXPECT_EQ(Field(d)->text().size(), 255);
                 QTest::mouseClick(Button(d, "OK"), Qt::LeftButton);
               },
               Text(255, u'x')}),
    testing::PrintToStringParamName());

namespace {

// One way of closing a message box; every way closes it alike.
struct BoxClose {
  const char* name;
  void (*act)(QWidget* box);
  friend void PrintTo(const BoxClose& c, std::ostream* os) { *os << c.name; }
};

class MessageBoxCloseTest : public DialogTest, public testing::WithParamInterface<BoxClose> {};

}  // namespace

// Whatever way is used, ShowMessage returns only once no modal widget is left. The box has the
// application title, no icon and a single OK button.
TEST_P(MessageBoxCloseTest, ClosesTheBoxItShowed) {
  Shown shown;
  WhenModalOpens([&](QWidget* d) {
    shown = Read(d);
    GetParam().act(d);
  });
  ShowMessage(u"共找到了3个结果");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(shown.title, QStringLiteral("Kelvaro"));
  EXPECT_EQ(shown.text, QStringLiteral("共找到了3个结果"));
  EXPECT_EQ(shown.icon, QMessageBox::NoIcon);
  EXPECT_EQ(shown.buttons, QStringList{"OK"});
}

INSTANTIATE_TEST_SUITE_P(
    MessageBox, MessageBoxCloseTest,
    testing::Values(BoxClose{"Enter", [](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Return); }},
                    BoxClose{"Escape", [](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Escape); }},
                    BoxClose{"OK", [](QWidget* d) { QTest::mouseClick(Button(d, "OK"), Qt::LeftButton); }},
                    BoxClose{"CloseBox", [](QWidget* d) { CloseBox(d); }}),
    testing::PrintToStringParamName());

namespace {

// A failure's message and what the error report shows of it: a full stop is added when the
// message is not empty and its last code unit stands above ".".
struct FullStop {
  const char* name;
  const char16_t* message;
  const char16_t* shown;
  friend void PrintTo(const FullStop& f, std::ostream* os) { *os << f.name; }
};

class FullStopTest : public testing::TestWithParam<FullStop> {};

}  // namespace

TEST_P(FullStopTest, ErrorReportText) {
  EXPECT_EQ(ToUtf8(ErrorReportText(GetParam().message)), ToUtf8(GetParam().shown));
}

// The comparison is by code unit value against '.' (0x2E). '?' (0x3F), ':' (0x3A), digits and
// letters lie above it and get the stop. ')' (0x29), ',' (0x2C), '!' (0x21), '-' (0x2D) and the
// blank (0x20) lie below it and get none. '.' itself is not above, so no stop is doubled.
INSTANTIATE_TEST_SUITE_P(
    ErrorReport, FullStopTest,
    testing::Values(FullStop{"AfterALetter", u"Unknown Protocol", u"Unknown Protocol."},
                    FullStop{"AfterADigit", u"HTTP/1.1 404", u"HTTP/1.1 404."},
                    FullStop{"AfterAQuestionMark", u"why?", u"why?."},
                    FullStop{"AfterAColon", u"Host:", u"Host:."},
                    FullStop{"AfterAChineseCharacter", u"连接失败", u"连接失败."},
                    FullStop{"NoneAfterAFullStop", u"done.", u"done."},
                    FullStop{"NoneAfterAParenthesis", u"List index out of bounds (3)", u"List index out of bounds (3)"},
                    FullStop{"NoneAfterAComma", u"a,", u"a,"},
                    FullStop{"NoneAfterAnExclamationMark", u"stop!", u"stop!"},
                    FullStop{"NoneAfterAHyphen", u"a-", u"a-"},
                    FullStop{"NoneAfterABlank", u"blank ", u"blank "},
                    FullStop{"NoneForTheEmptyMessage", u"", u""}),
    testing::PrintToStringParamName());

namespace {

// One handler throws, one reads sub-item 3 of a new item that has none, and one only counts its
// runs. Together they show that the two failures do not stop later handlers.
struct Probe : QObject {
  int runs = 0;
  void Throws(QObject*) { throw std::runtime_error("Socket Error # 10061\nConnection refused"); }
  void ReadsMissingSubItem(QObject*) {
    ListView list;
    (void)list.Items().Add().SubItems()[3];
  }
  void Counts(QObject*) { ++runs; }
};

}  // namespace

// The triggers run from a timer inside a running event loop, as real clicks would. Each failure
// opens its own modal report, so WhenModalOpens is re-armed before each trigger.
TEST_F(DialogTest, EscapedFailuresAreReportedAndTheLoopGoesOn) {
  Probe probe;
  QAction throws, outOfBounds, counts;
  OnClick(&throws, &probe, &Probe::Throws);
  OnClick(&outOfBounds, &probe, &Probe::ReadsMissingSubItem);
  OnClick(&counts, &probe, &Probe::Counts);

  std::vector<Shown> reports;
  auto closeReport = [&](QWidget* d) {
    reports.push_back(Read(d));
    QTest::keyClick(KeyTarget(d), Qt::Key_Return);
  };
  QEventLoop loop;
  QTimer::singleShot(0, [&] {
    WhenModalOpens(closeReport);
    throws.trigger();
    WhenModalOpens(closeReport);
    outOfBounds.trigger();
    counts.trigger();
    loop.quit();
  });
  loop.exec();

  // The counting handler ran after both failures, so neither failure ended the loop.
  EXPECT_EQ(probe.runs, 1);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].title, QStringLiteral("Kelvaro"));
  EXPECT_EQ(reports[0].icon, QMessageBox::Critical);
  EXPECT_EQ(reports[0].buttons, QStringList{"OK"});
  // The message's last unit is 'd', above '.', so the stop is added after the whole two-line text.
  EXPECT_EQ(reports[0].text, QStringLiteral("Socket Error # 10061\nConnection refused."));
  // The last unit is ')', below '.', so this report gets no stop.
  EXPECT_EQ(reports[1].text, QStringLiteral("List index out of bounds (3)"));
  // The handler depth is back to zero after both failures, so the nesting count was unwound on
  // each throw.
  EXPECT_EQ(Application::HandlerDepth(), 0);
}

TEST_F(DialogTest, EmptyMessageShowsAnEmptyReport) {
  Shown shown;
  WhenModalOpens([&](QWidget* d) {
    shown = Read(d);
    CloseBox(d);
  });
  // Even an empty message gets a Critical report; the full-stop rule adds nothing to it.
  CallHandler([] { throw std::runtime_error(""); });
  EXPECT_EQ(shown.text, QString());
  EXPECT_EQ(shown.icon, QMessageBox::Critical);
}

namespace {

// A main form that asks the toolkit before it closes, as the program's main window does.
class Form : public QMainWindow {
 public:
  // Registering makes this form the one Application::MainForm returns, and the one whose closing
  // ends Application::Run.
  Form() { Application::RegisterForm(this); }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // When MayClose refuses, the close is ignored and the form stays open.
    if (Application::MayClose(this)) event->accept();
    else event->ignore();
  }
};

}  // namespace

// A close posted during a command and handled in ProcessMessages only marks the program as ending.
// The form stays open, a nested handler still runs, and the close takes effect once the outermost
// CallHandler returns. Run then returns 0.
TEST_F(DialogTest, CloseDuringThePumpEndsOnceTheCommandReturns) {
  Form form;
  ASSERT_EQ(Application::MainForm(), &form);
  std::vector<std::string> order;
  QTimer::singleShot(0, [&] {
    CallHandler([&] {
      QCoreApplication::postEvent(form.windowHandle(), new QCloseEvent);  // the close box
      ProcessMessages();
      order.push_back(form.isVisible() ? "open after pump" : "closed in pump");
      order.push_back(Application::Ending() ? "ending" : "not ending");
      CallHandler([&] { order.push_back("nested command"); });
      order.push_back(form.isVisible() ? "open at command end" : "closed before command end");
    });
    order.push_back(form.isVisible() ? "open after command" : "closed after command");
  });
  EXPECT_EQ(Application::Run(), 0);  // the loop ended
  EXPECT_EQ(order, (std::vector<std::string>{"open after pump", "ending", "nested command", "open at command end",
                                             "closed after command"}));
}

// With no command running, the close box closes the form and ends Run straight away. Ending is
// false again once Run has returned.
TEST_F(DialogTest, CloseWithNoCommandRunningEndsAtOnce) {
  Form form;
  QTimer::singleShot(0, [&] { CloseBox(&form); });
  EXPECT_EQ(Application::Run(), 0);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(Application::Ending());
}
