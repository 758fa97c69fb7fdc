/*
 * Loads a two-colour bitmap from the resources and recolours it pixel by pixel.
 */
#include "app/Glyphs.h"

#include <QImage>

namespace vorlane {

QPixmap LoadGlyph(const QString& Name, QColor Ink) {
    QImage image(QStringLiteral(":/glyphs/") + Name);
    if (image.isNull()) {
        return {};
    }
    // ARGB32 gives each pixel its own alpha; on an indexed image setPixel() would expect palette
    // indexes.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(
                x, y, image.pixel(x, y) == qRgb(255, 255, 255) ? qRgba(0, 0, 0, 0) : Ink.rgba());
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace vorlane
