#pragma once
// Message and entry boxes, number tests, keyboard polls and waits: the small
// user-interface services every part of the program calls. All of them run on
// the user-interface thread.

#include <atomic>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/Thread.h"

// Set by the main window's key handler when a key is pressed while no
// computation runs; read and cleared by InterruptRequested.
extern std::atomic<bool> KeyInterruptPending;

// Error sound, then a modal box captioned "Error" with the error icon.
// With quit, plays the farewell sound to its end and posts the quit message
// (exit code 0); it always returns to its caller.
void ErrorBox(const std::string& text, bool quit = false);
// The same box (without quit) where it explains what a command the user
// asked for did or did not do (platform::BoxTells::Explanation): shown also
// while a fit evaluates a point, where ErrorBox's is held.
void ExplainingErrorBox(const std::string& text);
// A message a worker thread left for the thread that started it
// (platform::Thread::DeferMessage), shown there as its box tells it:
// ErrorBox, or ExplainingErrorBox for an explanation.
void ShowDeferredMessage(const platform::Thread::DeferredMessage& message);

// Spins on the millisecond clock; returns at once for seconds <= 0.
void BusyWait(float seconds);

// Keyboard polls; they take messages from the queue and never dispatch them.
bool KeyPressed();
bool KeyPressedInWindow(platform::WindowHandle window);
bool WaitForKeyDown(platform::WindowHandle window, float seconds);
bool InterruptRequested(platform::WindowHandle window);
bool ReadKeyChar(int& code);
int ReadKeyEcho(platform::WindowHandle window);

// True when a regular file (or a link to one) stands under the name and
// opens for reading: platform::PresenceOfFile(path).Readable(). Where a file
// that cannot be read must not pass for none (a course, a table, a name to
// be written), ask PresenceOfFile (platform/FilePresence.h) itself.
bool FileExists(const std::string& path);

// Entry boxes: repeat with a beep until the text is a number; false on Cancel
// (value unchanged). A null prompt reads as "", a null caption as the default.
bool InputFloat(float& value, float defaultValue, bool showDefault, const char* prompt,
                const char* caption = nullptr);
bool InputPositiveFloat(float& value, float defaultValue, bool showDefault, const char* prompt,
                        const char* caption = nullptr);
bool InputFloatIn(platform::WindowHandle window, float& value, float defaultValue, bool showDefault,
                  const char* prompt, const char* caption = nullptr);
bool InputPositiveFloatIn(platform::WindowHandle window, float& value, float defaultValue,
                          bool showDefault, const char* prompt, const char* caption = nullptr);
// A count: the default shown as a whole number ("1", not "1.000000"); a
// non-negative number is asked for and its whole part taken.
bool InputCountIn(platform::WindowHandle window, int& value, int defaultValue, const char* prompt,
                  const char* caption = nullptr);
bool InputString(std::string& text, const char* prompt, const char* caption = nullptr);

// Whole numbers that come from a user, a form field or a file and size a
// loop, a row or an allocation. Every such number goes through these on
// its way to an int: a float or double beyond the int range (1e300, inf,
// nan) has no int, and a huge one that has runs for hours or writes
// millions of rows.
//
// The floor of value when it lies in [fewest, most]; nothing otherwise.
std::optional<int> WholeWithin(double value, int fewest, int most);
// The floor of value held to [fewest, most], for a count whose meaning
// has a natural end (a set that must exist); nan gives fewest.
int WholeHeldTo(double value, int fewest, int most);
// "<what> <value> lies outside the range <fewest> to <most>".
std::string WholeRefusalText(const std::string& what, double value, int fewest, int most);
// A whole number asked for in an entry box that starts at start. An entry
// whose floor lies outside [fewest, most] is refused: an error box names
// the entry and the range, and the answer is false as on Cancel (value
// unchanged), so a caller never sees a count it cannot use. The prompt,
// without a closing ':' or '=', names the number in the refusal.
bool InputWholeIn(platform::WindowHandle window, int& value, int start, int fewest, int most,
                  const char* prompt, const char* caption = nullptr);
// The value a number field of a form holds when IsNumber accepts its text:
// read as an entry box reads it (decimal only, within the float range).
float EnteredNumber(const char* text);

bool IsNumber(const char* text);
bool IsNonNegativeNumber(const char* text);
