#include "platform/qt/GuiRuntime.h"

#include <QApplication>
#include <QFontDatabase>
#include <QInputDevice>
#include <QString>
#include <cassert>
#include <clocale>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/Platform.h"

namespace platform::qt {

namespace {

// Where fonts-dejavu-core puts the faces; registered directly when the font
// configuration of the machine does not list them.
constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu";
constexpr const char* kDejaVuFiles[] = {"DejaVuSans.ttf",         "DejaVuSans-Bold.ttf",
                                        "DejaVuSerif.ttf",        "DejaVuSerif-Bold.ttf",
                                        "DejaVuSansMono.ttf",     "DejaVuSansMono-Bold.ttf",
                                        "DejaVuSans-Oblique.ttf", "DejaVuSerif-Italic.ttf"};

void RegisterDejaVu() {
  if (QFontDatabase::families().contains(QStringLiteral("DejaVu Sans"))) return;
  for (const char* file : kDejaVuFiles) {
    const std::filesystem::path path = std::filesystem::path(kDejaVuFolder) / file;
    if (std::filesystem::exists(path)) {
      QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    }
  }
}

// The application object made here, when nobody made one before.
std::unique_ptr<QApplication>& OwnApplication() {
  static std::unique_ptr<QApplication> application;
  return application;
}

// Off the screen, the application runs on the "offscreen" platform whatever
// QT_QPA_PLATFORM says: a desktop profile's "xcb" or "wayland" without a
// display, an empty or unknown name, would end the program in the toolkit's
// start, before a batch run could write its report or flag. The argument
// outranks the variable, which stays as the user set it for the programs
// the program starts.
void MakeApplication(bool onScreen) {
  // The application's destructor takes its input devices off Qt's list of
  // devices, a global object of its own. Touching that list first makes it
  // outlive the application at exit (statics go in reverse order).
  QInputDevice::devices();
  // The application keeps references to its arguments for its lifetime.
  static char name[] = "taluvo";
  static char platformOption[] = "-platform";
  static char offscreen[] = "offscreen";
  static char* argv[] = {name, platformOption, offscreen, nullptr};
  static int argc = 3;
  if (onScreen) {
    argv[1] = nullptr;
    argc = 1;
  }
  OwnApplication() = std::make_unique<QApplication>(argc, argv);
  // The application object has taken the user's locale from the environment
  // (and with it the C library's number format). Every number the program
  // writes or reads in a file (results, reports, scans, parameter and
  // preference files) goes through that library, and a file must read the
  // same in any locale: numbers keep the C conventions, a decimal point and
  // no thousands separators. The character type stays the user's (UTF-8, as
  // the toolkit needs it for file names); letter case of ASCII words goes
  // through platform/AsciiCase.h, which no locale changes.
  std::setlocale(LC_NUMERIC, "C");
}

void EnsureApplication(bool onScreen) {
  static std::once_flag once;
  std::call_once(once, [onScreen] {
    if (QCoreApplication::instance() == nullptr) MakeApplication(onScreen);
    // A core application without the GUI part cannot render text.
    assert(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr);
    RegisterDejaVu();
  });
}

}  // namespace

void EnsureGuiApplication() {
  EnsureApplication(false);
}

void EnsureDesktopApplication() {
  EnsureApplication(true);
}

void EndGuiApplication() {
  OwnApplication().reset();
}

void EndToolkit() {
  Install(nullptr);
  EndGuiApplication();
}

}  // namespace platform::qt
