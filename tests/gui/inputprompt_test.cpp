// The input prompt as its callers use it: PreparePrompt, exec(), then read
// the caller's 256-byte buffer. Keys are typed into the real edit while the
// prompt runs modally.
#include "gui/guitest.h"
#include "ui/InputBX.h"
#include "ui/uikit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <cstring>
#include <string>

using namespace kemsa;
using kemsa::guitest::Child;

namespace {

// QTest::keyClicks passes Latin-1 only; Korean arrives as key events that
// carry their text, as a keyboard layout delivers them.
void Type(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

using Buffer = std::array<char, TInpf::kBufferSize>;

// Fills the buffer as a caller does (empty text) and marks the bytes behind
// the terminator, so a stray write anywhere shows.
Buffer CallerBuffer()
{
    Buffer buffer;
    buffer.fill('#');
    buffer[0] = '\0';
    return buffer;
}

}  // namespace

class InputPromptTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        beeps_ = 0;
        ui::SetBeepHook([this]() { ++beeps_; });
    }
    void cleanup() { ui::SetBeepHook({}); }

    void prepareSetsMaskAndCaption()
    {
        TInpf prompt;
        Buffer buffer = CallerBuffer();
        Child<QLineEdit>(prompt, "InputEdit")->setText(QStringLiteral("left from before"));

        prompt.PreparePrompt(true, ui::Ko("암호를 입력하세요!"), buffer.data());
        QCOMPARE(Child<QLineEdit>(prompt, "InputEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(prompt.windowTitle(), ui::Ko("암호를 입력하세요!"));
        QVERIFY(Child<QLineEdit>(prompt, "InputEdit")->text().isEmpty());

        prompt.PreparePrompt(false, QStringLiteral("?"), buffer.data());
        QCOMPARE(Child<QLineEdit>(prompt, "InputEdit")->echoMode(), QLineEdit::Normal);
    }

    void answerIsWritten_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Enter in the edit") << 0;
        QTest::newRow("keypad Enter with the button focused") << 1;
        QTest::newRow("click OK") << 2;
    }
    void answerIsWritten()
    {
        QFETCH(int, how);
        TInpf prompt;
        Buffer buffer = CallerBuffer();
        prompt.PreparePrompt(true, ui::Ko("암호를 입력하세요"), buffer.data());

        // Checks inside the answer only record: it must always end the prompt.
        QWidget* focused = nullptr;
        guitest::AnswerNextModal([&](QWidget*) {
            focused = QApplication::focusWidget();
            Type(Child<QLineEdit>(prompt, "InputEdit"), ui::Ko("똠방a1"));
            if (how == 0) {
                QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Return);
            } else if (how == 1) {
                Child<QPushButton>(prompt, "OKBT")->setFocus();
                QTest::keyClick(Child<QPushButton>(prompt, "OKBT"), Qt::Key_Enter,
                                Qt::KeypadModifier);
            } else {
                QTest::mouseClick(Child<QPushButton>(prompt, "OKBT"), Qt::LeftButton);
            }
        });
        QCOMPARE(prompt.exec(), int(QDialog::Accepted));
        QCOMPARE(focused, Child<QLineEdit>(prompt, "InputEdit"));

        const std::string expected = ui::Bytes(ui::Ko("똠방a1"));  // 똠 is 8C 63 in CP949
        QCOMPARE(std::string(buffer.data()), expected);
        QCOMPARE(buffer[expected.size() + 1], '#');
    }

    void escapeLeavesBufferEmpty()
    {
        TInpf prompt;
        Buffer buffer = CallerBuffer();
        const Buffer before = buffer;
        prompt.PreparePrompt(true, ui::Ko("암호를 입력하세요!"), buffer.data());

        guitest::AnswerNextModal([&](QWidget*) {
            Type(Child<QLineEdit>(prompt, "InputEdit"), QStringLiteral("secret"));
            QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Escape);
        });
        QCOMPARE(prompt.exec(), int(QDialog::Rejected));
        QVERIFY(buffer == before);
    }

    // 127 Hangul syllables are 254 bytes: a 128th would need 256 and is
    // refused whole, a one-byte character still fits, the next one not.
    void answerHoldsAtMost255Bytes()
    {
        TInpf prompt;
        Buffer buffer = CallerBuffer();
        prompt.PreparePrompt(true, QStringLiteral("?"), buffer.data());
        const QString hangul = QString(127, QChar(0xAC00));  // 가

        QList<int> beepsAfterEachStep;
        guitest::AnswerNextModal([&](QWidget*) {
            for (const QString& step :
                 {hangul, ui::Ko("각"), QStringLiteral("x"), QStringLiteral("y")}) {
                Type(Child<QLineEdit>(prompt, "InputEdit"), step);
                beepsAfterEachStep << beeps_;
            }
            QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Return);
        });
        QCOMPARE(prompt.exec(), int(QDialog::Accepted));
        QCOMPARE(beepsAfterEachStep, QList<int>({0, 1, 1, 2}));

        QCOMPARE(std::strlen(buffer.data()), TInpf::kAnswerMax);
        QCOMPARE(ui::Text(buffer.data()), hangul + QStringLiteral("x"));
    }

    // A character CP949 cannot hold never reaches the answer.
    void characterWithoutCp949FormBeeps()
    {
        TInpf prompt;
        Buffer buffer = CallerBuffer();
        prompt.PreparePrompt(false, QStringLiteral("?"), buffer.data());

        guitest::AnswerNextModal([&](QWidget*) {
            Type(Child<QLineEdit>(prompt, "InputEdit"),
                 QStringLiteral("a") + QChar(0x0E01) + QStringLiteral("b"));  // Thai ko kai
            QTest::keyClick(Child<QLineEdit>(prompt, "InputEdit"), Qt::Key_Return);
        });
        QCOMPARE(prompt.exec(), int(QDialog::Accepted));
        QCOMPARE(beeps_, 1);
        QCOMPARE(std::string(buffer.data()), std::string("ab"));
    }

private:
    int beeps_ = 0;
};

QTEST_MAIN(InputPromptTest)
#include "inputprompt_test.moc"
