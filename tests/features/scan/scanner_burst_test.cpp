#include "features/scan/scanner_burst.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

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
};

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
        layout->addWidget(log);
        layout->addWidget(field);
        new ScannerBurst(&frame, [this](const QString& code) { scans.push_back(code); });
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
            QKeyEvent event(QEvent::KeyPress, p.key, p.modifiers, p.text);
            event.setTimestamp(start == 0 ? 0 : time);
            QWidget* to = target ? target : QApplication::focusWidget();
            QApplication::sendEvent(to ? to : &frame, &event);
        }
    }
    bool enterReachedTheControl() const
    {
        return std::find(log->keys.begin(), log->keys.end(), Qt::Key_Return) != log->keys.end();
    }

    QWidget frame;
    KeyLog* log = nullptr;
    QLineEdit* field = nullptr;
    std::vector<QString> scans;
};

TEST_F(ScannerBurstTest, AFastRunEndedByEnterIsAScanAndItsEnterGoesNoFurther)
{
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::optional<QString> scan;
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
         QStringLiteral("QR77")},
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
        log->keys.clear();
        send({{Qt::Key_Escape, QString(), 0}}); // whatever came before ends here
        send(c.presses, 100000);
        if (c.scan) {
            ASSERT_EQ(scans.size(), 1u);
            EXPECT_EQ(scans.front(), *c.scan);
            EXPECT_FALSE(enterReachedTheControl());
        } else {
            EXPECT_TRUE(scans.empty());
            EXPECT_TRUE(enterReachedTheControl());
        }
    }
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
