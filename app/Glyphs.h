#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace vorlane {

// A button glyph from the resources by name ("PLAY", "PAUSE", "STOP"): a 1-bit
// bitmap whose white pixels are transparent and whose black ones are drawn in
// Ink (the palette's button text, so that they show on dark themes too). Null
// when it cannot be loaded.
QPixmap LoadGlyph(const QString& Name, QColor Ink = Qt::black);

} // namespace vorlane
