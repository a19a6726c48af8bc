#pragma once
// One built page as a picture: SVG (vector, its texts as text) or PNG.
// Nothing here needs a window.

#include "toolkit/report_model.h"

class QIODevice;

namespace toolkit {

// The page as an SVG document sized in millimetres, one user unit a layout
// unit. Raises std::runtime_error when the device cannot be written.
void writeSvg(const BuiltReport& report, int page, QIODevice& device);

// The page as a PNG image on white at `dotsPerInch`. Raises
// std::runtime_error when the device cannot be written.
void writePng(const BuiltReport& report, int page, QIODevice& device, int dotsPerInch = 150);

}  // namespace toolkit
