#pragma once
// What the commands that draw a page share: the GUI application that fonts
// and painting need, and the page written as PDF, SVG or PNG through the
// checked replacement of tools/files.h.

#include "toolkit/report_model.h"
#include "tools/files.h"

#include <QGuiApplication>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace store {
class Table;
}

namespace tools {

// A GUI application drawing offscreen, as a page needs no display; none
// when the process has an application already. Qt's own notes stay out of
// the command's messages, and a system naming no language gets Russian.
std::unique_ptr<QGuiApplication> guiApplication();

// Builds the page of stored result NN of the data directory's results table
// (opened read-only, the result made current) with `build`, naming on
// standard error each of its values that does not fit its field (`damaged`
// then true). A message on standard error and false when there is no such
// result or the page cannot be built.
bool buildResultPage(const std::string& directory, std::int64_t number,
                     const std::function<toolkit::BuiltReport(store::Table&)>& build, toolkit::BuiltReport& page,
                     bool& damaged);

enum class PageFormat { Pdf, Svg, Png };

// The format the file name's suffix names (.pdf, .svg, .png in any letter case), or nothing.
std::optional<PageFormat> pageFormatOf(const std::string& path);

// Writes the page; on failure a message on standard error and false.
bool writePageFile(const toolkit::BuiltReport& page, PageFormat format, const OutputTarget& target);

}  // namespace tools
