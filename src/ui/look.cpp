#include "ui/look.h"

#include "toolkit/window_util.h"

namespace ui {

// Where "MS Sans Serif" is missing, a face of Arial's widths keeps the captions
// within the room the pixel layout gives them; DejaVu Sans is the last resort.
QFont sansFont(int pixelSize, QFont::Weight weight)
{
    return toolkit::pixelFont(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, pixelSize,
        weight);
}

QFont monoFont(int pixelSize, QFont::Weight weight)
{
    return toolkit::pixelFont({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, pixelSize, weight);
}

}  // namespace ui
