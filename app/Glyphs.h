#pragma once

#include <QPixmap>
#include <QString>

namespace vorlane {

// A button glyph from the resources by name ("PLAY", "PAUSE", "STOP"): a 1-bit
// bitmap whose white pixels are transparent. Null when it cannot be loaded.
QPixmap LoadGlyph(const QString& Name);

} // namespace vorlane
