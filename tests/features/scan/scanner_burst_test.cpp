#include "features/scan/scanner_burst.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace kelbrook {
namespace {

// A focusable control that is not a text field and notes the keys it is given.
class KeyLog : public QWidget {
public:
    explicit KeyLog(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }
    std::vector<int> keys;

protected:
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// One key press: the key, its text, and the time since the previous press (the first press of a
// case comes 1000 ms after the start).
struct Press {
    int key;
    QString text;
    unsigned long gapMs;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool repeat = false;
};

std::vector<int> keysOf(const std::vector<Press>& presses)
{
    std::vector<int> keys;
    for (const Press& p : presses)
        if (p.key != Qt::Key_Shift)
            keys.push_back(p.key);
    return keys;
}

Press ch(char c, unsigned long gapMs)
{
    const QChar q = QLatin1Char(c);
    const int key = q.isLetter() ? q.toUpper().unicode() : q.unicode();
    return {key, QString(q), gapMs, q.isUpper() ? Qt::ShiftModifier : Qt::NoModifier};
}

std::vector<Press> typed(const char* text, unsigned long gapMs, bool enter = true, unsigned long enterGapMs = 0)
{
    std::vector<Press> presses;
    for (const char* c = text; *c; ++c) {
        if (QChar(QLatin1Char(*c)).isUpper())
            presses.push_back({Qt::Key_Shift, QString(), 2, Qt::ShiftModifier}); // as a scanner sends it
        presses.push_back(ch(*c, gapMs));
    }
    if (enter)
        presses.push_back({Qt::Key_Return, QStringLiteral("\r"), enterGapMs ? enterGapMs : gapMs});
    return presses;
}

std::vector<Press> joined(std::vector<Press> a, const std::vector<Press>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The presses with the first one coming after a pause.
std::vector<Press> afterPause(std::vector<Press> presses, unsigned long pauseMs)
{
    presses.front().gapMs = pauseMs;
    return presses;
}

class ScannerBurstTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&frame);
        log = new KeyLog(&frame);
        field = new QLineEdit(&frame);
        button = new QPushButton(QStringLiteral("Save"), &frame);
        box = new QCheckBox(QStringLiteral("Deposit received"), &frame);
        combo = new QComboBox(&frame);
        combo->addItems({"Drill", "Router", "Nailer", "Wrench", "Xacto knife"});
        QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
        for (QWidget* w : std::initializer_list<QWidget*>{log, field, button, box, combo})
            layout->addWidget(w);
        QObject::connect(new ScannerBurst(&frame), &ScannerBurst::scanned, &frame,
                         [this](const QString& code) { scans.push_back(code); });
        frame.resize(400, 300);
        frame.show();
        frame.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
        log->setFocus();
    }

    // Sends the presses to the focused control (or to target), time-stamped as they would arrive.
    void send(const std::vector<Press>& presses, unsigned long start = 1000, QWidget* target = nullptr)
    {
        unsigned long time = start;
        for (const Press& p : presses) {
            time += p.gapMs;
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, p.key, p.modifiers, p.text, p.repeat);
                event.setTimestamp(start == 0 ? 0 : time + (type == QEvent::KeyRelease ? 1 : 0));
                QWidget* to = target ? target : QApplication::focusWidget();
                QApplication::sendEvent(to ? to : &frame, &event);
            }
        }
    }
    bool enterReachedTheControl() const
    {
        return std::find(log->keys.begin(), log->keys.end(), Qt::Key_Return) != log->keys.end();
    }
    // The keys the control was given, Shift left out.
    std::vector<int> loggedKeys() const
    {
        std::vector<int> out;
        for (int key : log->keys)
            if (key != Qt::Key_Shift)
                out.push_back(key);
        return out;
    }

    QWidget frame;
    KeyLog* log = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr; // Space presses it
    QCheckBox* box = nullptr;      // Space ticks it
    QComboBox* combo = nullptr;    // a letter picks the first item that starts with it
    int pressed = 0;
    std::vector<QString> scans;
};

TEST_F(ScannerBurstTest, AFastRunEndedByEnterIsAScanAndNoneOfItsKeysGoFurther)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::optional<QString> scan;
        int handTyped = 0; // keys typed by hand before a scan
    };
    const Case cases[] = {
        {"scanner", typed("EQ-2001", 8), QStringLiteral("EQ-2001")},
        {"scanner at the limit", typed("ab12", ScannerBurst::maxGapMs), QStringLiteral("ab12")},
        {"four characters", typed("A1B2", 5), QStringLiteral("A1B2")},
        {"three characters", typed("A1B", 5), std::nullopt},
        {"hand typing", typed("EQ-2001", 120), std::nullopt},
        {"a fast typist", typed("EQ-2001", ScannerBurst::maxGapMs + 1), std::nullopt},
        {"slow Enter", typed("EQ-2001", 8, true, 200), std::nullopt},
        {"hand typing, then a scan", joined(typed("xy", 150, false), afterPause(typed("QR77", 6), 500)),
         QStringLiteral("QR77"), 2},
        {"a pause inside", joined(typed("EQ-", 6, false), typed("20", 300)), std::nullopt},
        {"a control key inside",
         joined(joined(typed("EQ", 5, false), {{Qt::Key_C, "c", 5, Qt::ControlModifier}}), typed("-20", 5)),
         std::nullopt},
        {"an arrow key inside", joined(joined(typed("EQ", 5, false), {{Qt::Key_Down, "", 5}}), typed("-20", 5)),
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scans.clear();
        send({{Qt::Key_Escape, QString(), 0}}); // whatever came before ends here
        log->keys.clear();
        send(c.presses, 100000);
        if (c.scan) {
            ASSERT_EQ(scans.size(), 1u);
            EXPECT_EQ(scans.front(), *c.scan);
            EXPECT_FALSE(enterReachedTheControl());
            // Only what was typed by hand before the code reaches the control.
            const std::vector<int> all = keysOf(c.presses);
            EXPECT_EQ(loggedKeys(), std::vector<int>(all.begin(), all.begin() + c.handTyped));
        } else {
            EXPECT_TRUE(scans.empty());
            EXPECT_EQ(loggedKeys(), keysOf(c.presses)); // every key, in order
        }
    }
}

TEST_F(ScannerBurstTest, ACodeScannedAtAButtonACheckBoxOrADropDownChangesNothingThere)
{
    struct Case {
        const char* name;
        QWidget* control;
        const char* code;
    };
    const Case cases[] = {
        {"button", button, "WX 12345"},
        {"check box", box, "WX 12345"},
        {"drop-down", combo, "RN-PN-1012"},
        {"drop-down, a code with a space", combo, "WX 12345"},
    };
    unsigned long start = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scans.clear();
        c.control->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), c.control);
        send(typed(c.code, 6), start += 10000);
        EXPECT_EQ(scans, std::vector<QString>{QString::fromLatin1(c.code)});
        QTest::qWait(static_cast<int>(ScannerBurst::maxGapMs) * 3); // nothing arrives late either
        EXPECT_EQ(pressed, 0);
        EXPECT_FALSE(button->isDown());
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isDown());
        EXPECT_EQ(combo->currentText(), "Drill");
    }
}

TEST_F(ScannerBurstTest, APersonsKeysReachTheirControlAfterOneGapAtMost)
{
    const auto waitFor = [](const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 2000); };
    // Space at the button and at the check box, and a letter at the drop-down, as a person presses them.
    button->setFocus();
    send({{Qt::Key_Space, QStringLiteral(" "), 0}}, 100000);
    EXPECT_TRUE(waitFor([&] { return pressed == 1; }));
    EXPECT_FALSE(button->isDown());
    box->setFocus();
    send({{Qt::Key_Space, QStringLiteral(" "), 0}}, 110000);
    EXPECT_TRUE(waitFor([&] { return box->isChecked(); }));
    combo->setFocus();
    send({ch('r', 0)}, 120000);
    EXPECT_TRUE(waitFor([&] { return combo->currentText() == "Router"; }));

    // Keys more than a gap apart: each goes on at the latest when the next one comes.
    log->setFocus();
    log->keys.clear();
    send(typed("ab", 150, false), 130000);
    EXPECT_EQ(log->keys, std::vector<int>{Qt::Key_A});
    EXPECT_TRUE(waitFor([&] { return log->keys.size() == 2; }));
    EXPECT_EQ(log->keys.back(), Qt::Key_B);

    // A held-down key, a key with Ctrl and Shift alone are never held back.
    const std::vector<Press> direct = {{Qt::Key_A, "a", 0, Qt::NoModifier, true},
                                       {Qt::Key_C, "c", 200, Qt::ControlModifier},
                                       {Qt::Key_Shift, QString(), 200, Qt::ShiftModifier}};
    for (const Press& p : direct) {
        log->keys.clear();
        send({p}, 140000);
        EXPECT_EQ(log->keys, std::vector<int>{p.key});
    }
}

// Keys can reach the frame's window while another window is the active one (the application's focus
// widget is then elsewhere or none): they start at the window's own focus widget, and count there.
TEST_F(ScannerBurstTest, AnInactiveWindowsFocusedControlIsWhereItsKeysStart)
{
    button->setFocus();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_NE(QApplication::focusWidget(), button);
    ASSERT_EQ(frame.focusWidget(), button);
    send(typed("WX 12345", 6), 100000, button);
    EXPECT_EQ(scans, std::vector<QString>{"WX 12345"});
    QTest::qWait(static_cast<int>(ScannerBurst::maxGapMs) * 3);
    EXPECT_EQ(pressed, 0);
}

TEST_F(ScannerBurstTest, ATextFieldWithTheFocusTakesTheScannersKeysAsTyping)
{
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    bool submitted = false;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { submitted = true; });
    send(typed("EQ-2001", 8));
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ(field->text(), "EQ-2001");
    EXPECT_TRUE(submitted);
}

TEST_F(ScannerBurstTest, PressesWithoutATimeOrFromAnotherWindowNeverCount)
{
    send(typed("EQ-2001", 8), 0); // no time stamps
    EXPECT_TRUE(scans.empty());

    QWidget other;
    auto* otherLog = new KeyLog(&other);
    other.show();
    send(typed("EQ-2001", 8), 5000, otherLog);
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ(otherLog->keys.back(), Qt::Key_Return);

    send(typed("EQ-2001", 8), 9000); // the frame's own window still counts
    EXPECT_EQ(scans, std::vector<QString>{"EQ-2001"});
}

} // namespace
} // namespace kelbrook
