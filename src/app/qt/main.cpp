#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "app/qt/about_box.hpp"
#include "app/qt/kerno_application.hpp"
#include "app/qt/start_up_guard.hpp"
#include "app/qt/style_manager.hpp"
#include "kerno_version.hpp"
#include "platform/posix_standard_descriptors.hpp"
#include "ui/qt/kerno_form.hpp"

namespace {

constexpr const char* kUsage =
    "usage: kerno [--help] [--version]\n"
    "\n"
    "Opens the window that uploads a firmware image to a device over a serial port: pick the\n"
    "port and the file, then press \"Старт\".\n"
    "\n"
    "  --help     print this text\n"
    "  --version  print the program's version\n"
    "\n"
    "environment: KERNO_TRACE=FILE adds a log of each upload's wire traffic to the regular\n"
    "             file FILE (see kerno-flash --trace)\n";

}  // namespace

int main(int argc, char* argv[]) {
  kerno::posix::OpenMissingStandardDescriptors();
  // Answered before the application object exists, so that they need no display.
  const auto given = [&](std::initializer_list<std::string_view> names) {
    return std::any_of(argv + 1, argv + argc, [&](const char* argument) {
      return std::find(names.begin(), names.end(), std::string_view(argument)) != names.end();
    });
  };
  if (given({"--help", "-h"})) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (given({"--version"})) {
    std::printf("kerno %s\n", kerno::kVersion);
    return 0;
  }
  kerno::KernoApplication Application(argc, argv);
  // The main window says when the program ends: a close in the middle of an upload must first
  // let the upload stop and its message box be read.
  Application.setQuitOnLastWindowClosed(false);

  return kerno::RunStartUp([&Application] {
    kerno::TrySetStyle(kerno::kAquaGraphite, true);

    kerno::TKernoForm KernoForm;
    KernoForm.setWindowIcon(QIcon(QStringLiteral(":/icons/kerno.png")));
    QObject::connect(
        &KernoForm, &kerno::TKernoForm::Finished, &Application, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    KernoForm.show();

    kerno::TAboutBox AboutBox;
    KernoForm.SetAboutBox(AboutBox);

    kerno::KernoApplication::exec();
    // The About box goes first, then the main window, whose destruction closes the port.
    return 0;
  });
}
