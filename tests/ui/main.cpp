#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/qt/kerno_application.hpp"

namespace {

QtMessageHandler qt_message_handler = nullptr;

// The offscreen platform warns of every window feature it lacks (raising, grabbing the keyboard,
// size hints); the tests need none of them.
void DropPlatformLimitWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (!message.startsWith(QStringLiteral("This plugin does not support")) && qt_message_handler != nullptr) {
    qt_message_handler(type, context, message);
  }
}

}  // namespace

// Windows are made on Qt's offscreen platform: no display is needed and nothing shows on one.
// KERNO_UI_TEST_PLATFORM names another (xcb, on a virtual display of the test's own). Port
// discovery sees no serial device of this machine and only the simulated devices that this
// process registers, whatever else runs beside it.
int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("KERNO_UI_TEST_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  const QTemporaryDir no_serial_devices;
  const QTemporaryDir simulated_ports;
  qputenv("KERNO_TTY_CLASS_DIR", no_serial_devices.path().toLocal8Bit());
  qputenv("KERNO_SIM_DIR", simulated_ports.path().toLocal8Bit());
  qt_message_handler = qInstallMessageHandler(DropPlatformLimitWarnings);

  kerno::KernoApplication application(argc, argv);
  application.setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
