#pragma once
// What every window of the program shares in its look: the title, the
// author's contact and the two faces the windows are drawn with.

#include <QFont>
#include <QString>

namespace ui {

// The program's contact constants: the author's e-mail and web page.
// Build options (FPI_CONTACT_EMAIL, FPI_CONTACT_URL).
inline const QString kAuthorEmail = QStringLiteral(FPI_CONTACT_EMAIL);
inline const QString kAuthorWebPage = QStringLiteral(FPI_CONTACT_URL);

// The application title: the taskbar entry and the caption of every message box.
inline const QString kApplicationTitle = QStringLiteral("Опросник FPI");

// The windows' face: "MS Sans Serif" first, falling back to a sans face of
// similar widths where it is not installed, at a size in pixels.
QFont sansFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// "Courier New", or the face of its widths where it is not installed.
QFont monoFont(int pixelSize, QFont::Weight weight = QFont::Normal);

}  // namespace ui
