#include <QIcon>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "app/about_box.hpp"
#include "app/kerno_application.hpp"
#include "app/start_up_guard.hpp"
#include "app/style_manager.hpp"
#include "kerno_version.hpp"
#include "process/posix_standard_descriptors.hpp"
#include "ui/qt/kerno_form.hpp"

int main(int argc, char* argv[]) {
  kerno::posix::OpenMissingStandardDescriptors();
  // Answered before the application object exists, so that it needs no display.
  const auto is_version = [](const char* argument) { return std::string_view(argument) == "--version"; };
  if (std::any_of(argv + 1, argv + argc, is_version)) {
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
