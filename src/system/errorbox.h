// The "Error" message box of the platform layer, reachable from every layer
// that must tell the user about a failure (window creation, a missing level).
//
// The box is modal where a display can show one. Where none can (no display,
// no video subsystem) the text goes to standard error instead, so a run
// without a display never blocks. Tests that exercise a failing path install
// their own handler to capture the text instead of showing a box.
#pragma once

using ErrorBoxHandler = void (*)(const char* text);

// Shows text in a box captioned "Error" (or prints it on standard error).
void showErrorBox(const char* text);

// Replaces the handler; null restores the default. Returns the previous one.
ErrorBoxHandler setErrorBoxHandler(ErrorBoxHandler handler);
