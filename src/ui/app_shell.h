#pragma once
// The application shell: the six windows created once in their order, and
// the end of the program.

#include <functional>
#include <string>

namespace ui {

// Where the windows find their tables: the directory createWindows was given.
const std::string& dataDirectoryPath();

// Makes the application title the boxes' caption and creates the windows in
// this order: MainForm, Form2, Form3, fmResult, FormDesc, Form6. The first
// becomes the main window.
void createWindows(const std::string& dataDirectory);
// Everything the program does before its event loop runs: Qt's Russian texts,
// the data directory found (and made on the first start, see data_location.h),
// the windows over it, the main window shown, and the operator told once what
// the first start made. The program and its start-up benchmark both start this way.
void startUp();
// Destroys the windows in reverse order and clears their references.
void destroyWindows();

class ResultKeeper;
// The keeper of results waiting on this computer (see result_keeper.h), made
// with the windows.
ResultKeeper& resultKeeper();

// The end of the program, reached by closing the main window. Results waiting
// on this computer are delivered if they can be; the operator is told how many
// still wait for the next start.
void endProgram();
// What ending the program finally does; by default it ends the event loop.
// Tests observe it instead. nullptr restores the default.
void setProgramEndHook(std::function<void()> hook);

}  // namespace ui
