// Paints the application icon (16 to 256 px) and the About box picture as PNG
// files into the folder given as argument; the build runs it and embeds the
// results as resources, so the artwork lives as code, not as binaries.

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// A record with a sound wave across it, on a transparent background; side is
// the square's edge in pixels.
void PaintRecord(QPainter& painter, double side) {
    const QPointF centre(side / 2, side / 2);
    QRadialGradient vinyl(centre, side / 2);
    vinyl.setColorAt(0.0, QColor(40, 44, 70));
    vinyl.setColorAt(0.9, QColor(18, 20, 34));
    vinyl.setColorAt(1.0, QColor(10, 11, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(vinyl);
    painter.drawEllipse(centre, side * 0.47, side * 0.47);

    if (side >= 40) { // grooves only where they can be seen
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 28), side / 160));
        for (double radius = 0.40; radius > 0.2; radius -= 0.045) {
            painter.drawEllipse(centre, side * radius, side * radius);
        }
    }

    QLinearGradient label(0, side * 0.3, side, side * 0.7);
    label.setColorAt(0.0, QColor(0, 190, 200));
    label.setColorAt(1.0, QColor(110, 80, 230));
    painter.setPen(Qt::NoPen);
    painter.setBrush(label);
    painter.drawEllipse(centre, side * 0.17, side * 0.17);

    QPainterPath wave;
    constexpr int steps = 64;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double x = side * (0.12 + 0.76 * t);
        const double envelope = 4 * t * (1 - t);
        const double y = side / 2 - side * 0.16 * envelope * std::sin(t * 6 * 3.14159265358979);
        if (i == 0) {
            wave.moveTo(x, y);
        } else {
            wave.lineTo(x, y);
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 214, 90), std::max(1.5, side / 24), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    painter.drawPath(wave);
}

QImage PaintPicture(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    PaintRecord(painter, side);
    return image;
}

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) {
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    bool ok = true;
    for (const int side : std::array{16, 32, 48, 96, 128, 256}) {
        ok = Save(PaintPicture(side), QStringLiteral("%1/icon-%2.png").arg(folder).arg(side)) && ok;
    }
    ok = Save(PaintPicture(150), folder + QStringLiteral("/about.png")) && ok;
    return ok ? 0 : 1;
}
