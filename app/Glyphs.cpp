#include "app/Glyphs.h"

#include <QImage>

namespace vorlane {

QPixmap LoadGlyph(const QString& Name) {
    QImage image(QStringLiteral(":/glyphs/") + Name);
    if (image.isNull()) {
        return {};
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                image.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace vorlane
