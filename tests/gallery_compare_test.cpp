// The gallery's pictures of this run against those of the previous run. Each picture that changed is
// named with the number of its pixels that differ (as `compare -metric AE` counts them), and so is
// each picture without a previous one and each previous picture not taken this run. A change is for
// a person to look at, not a failure: the test prints the list, writes it to
// <test folder>/gallery_changes.txt and passes.
//
// The galleries write <test folder>/screenshots/; before they run, the fixture gallery_keep_previous
// moves the pictures left there to screenshots_previous/ (tests/gallery_keep_previous.cmake).
// KELBROOK_GALLERY_REFERENCE names another folder to compare with instead (a copy taken on main).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <set>
#include <vector>

namespace kelbrook {
namespace {

struct PictureChange {
    enum class Kind { changed, added, gone };
    QString name;
    Kind kind;
    std::int64_t differing = 0; // pixels, for a changed picture

    bool operator==(const PictureChange&) const = default;
};

// The pixels in which two pictures differ; pictures of other sizes differ in every pixel of the
// larger one.
std::int64_t differingPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return std::max(std::int64_t(a.width()) * a.height(), std::int64_t(b.width()) * b.height());
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    std::int64_t differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            differing += p[column] != q[column] ? 1 : 0;
    }
    return differing;
}

QStringList pictureNames(const QDir& folder)
{
    return folder.exists() ? folder.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name) : QStringList();
}

// Every picture of current that differs from its namesake in previous or has none, and every picture
// of previous that current lacks, by name.
std::vector<PictureChange> pictureChanges(const QDir& current, const QDir& previous)
{
    const QStringList taken = pictureNames(current);
    const QStringList before = pictureNames(previous);
    std::set<QString> names(taken.begin(), taken.end());
    names.insert(before.begin(), before.end());
    std::vector<PictureChange> changes;
    for (const QString& name : names) {
        if (!before.contains(name)) {
            changes.push_back({name, PictureChange::Kind::added});
            continue;
        }
        if (!taken.contains(name)) {
            changes.push_back({name, PictureChange::Kind::gone});
            continue;
        }
        const std::int64_t differing = differingPixels(QImage(current.filePath(name)), QImage(previous.filePath(name)));
        if (differing > 0)
            changes.push_back({name, PictureChange::Kind::changed, differing});
    }
    return changes;
}

QString reportLine(const PictureChange& change)
{
    switch (change.kind) {
    case PictureChange::Kind::changed:
        return QStringLiteral("changed  %1  AE %2").arg(change.name).arg(change.differing);
    case PictureChange::Kind::added:
        return QStringLiteral("new      %1  (no previous picture)").arg(change.name);
    case PictureChange::Kind::gone:
        break;
    }
    return QStringLiteral("gone     %1  (not taken this run)").arg(change.name);
}

void savePicture(const QString& path, QSize size, QColor fill, QPoint dot = {-1, -1})
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(fill);
    if (dot.x() >= 0)
        picture.setPixelColor(dot, Qt::black);
    ASSERT_TRUE(picture.save(path)) << path.toStdString();
}

TEST(GalleryCompare, NamesEachChangedNewAndGonePictureWithItsDifferingPixels)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir root(folder.path());
    ASSERT_TRUE(root.mkdir("current") && root.mkdir("previous"));
    const QDir current(root.filePath("current"));
    const QDir previous(root.filePath("previous"));
    const QColor paper(0xF6, 0xF1, 0xE7);
    struct Case {
        const char* name;
        bool now, before;
        QSize size, sizeBefore;
        QPoint dot, dotBefore;
    };
    const Case cases[] = {
        {"same.png", true, true, {40, 30}, {40, 30}, {-1, -1}, {-1, -1}},
        {"one_pixel.png", true, true, {40, 30}, {40, 30}, {39, 29}, {-1, -1}},
        {"moved_dot.png", true, true, {40, 30}, {40, 30}, {1, 1}, {2, 1}},
        {"wider.png", true, true, {50, 30}, {40, 30}, {-1, -1}, {-1, -1}},
        {"added.png", true, false, {40, 30}, {}, {-1, -1}, {}},
        {"gone.png", false, true, {}, {40, 30}, {}, {-1, -1}},
    };
    for (const Case& c : cases) {
        if (c.now)
            savePicture(current.filePath(c.name), c.size, paper, c.dot);
        if (c.before)
            savePicture(previous.filePath(c.name), c.sizeBefore, paper, c.dotBefore);
    }
    // Not a picture: not compared.
    QFile note(current.filePath("notes.txt"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));

    using Kind = PictureChange::Kind;
    const std::vector<PictureChange> expected = {
        {"added.png", Kind::added},          {"gone.png", Kind::gone},           {"moved_dot.png", Kind::changed, 2},
        {"one_pixel.png", Kind::changed, 1}, {"wider.png", Kind::changed, 1500},
    };
    EXPECT_EQ(pictureChanges(current, previous), expected);
    EXPECT_EQ(reportLine(expected[0]), "new      added.png  (no previous picture)");
    EXPECT_EQ(reportLine(expected[1]), "gone     gone.png  (not taken this run)");
    EXPECT_EQ(reportLine(expected[2]), "changed  moved_dot.png  AE 2");

    // Without a previous run every picture is new.
    const std::vector<PictureChange> first = pictureChanges(current, QDir(root.filePath("none")));
    EXPECT_EQ(first.size(), 5u);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](const PictureChange& c) { return c.kind == Kind::added; }));
}

TEST(GalleryCompare, ThisRunsPicturesAgainstThePreviousRun)
{
    const QDir tests(QCoreApplication::applicationDirPath());
    const QDir current(tests.filePath("screenshots"));
    const QString reference = qEnvironmentVariable("KELBROOK_GALLERY_REFERENCE");
    const QDir previous(reference.isEmpty() ? tests.filePath("screenshots_previous") : reference);
    const QStringList taken = pictureNames(current);
    ASSERT_FALSE(taken.isEmpty()) << "no pictures in " << current.path().toStdString() << ": run the galleries first";

    QStringList lines;
    if (pictureNames(previous).isEmpty())
        lines << QStringLiteral("no previous pictures in %1: every picture is new").arg(previous.path());
    const std::vector<PictureChange> changes = pictureChanges(current, previous);
    for (const PictureChange& change : changes)
        lines << reportLine(change);
    lines << QStringLiteral("%1 pictures against %2: %3 to look at")
                 .arg(taken.size())
                 .arg(previous.path())
                 .arg(changes.size());

    QFile report(tests.filePath("gallery_changes.txt"));
    ASSERT_TRUE(report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
    QTextStream out(&report);
    for (const QString& line : lines) {
        out << line << '\n';
        std::cout << line.toStdString() << '\n';
    }
    std::cout.flush();
}

} // namespace
} // namespace kelbrook
