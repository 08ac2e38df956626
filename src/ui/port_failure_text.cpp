/*
 * Builds the text for a port that failed to open: a fixed heading, then on a second line a Russian
 * cause chosen by the failure's kind. The group or the holding process is filled in when the
 * failure carries them.
 */
#include "ui/port_failure_text.hpp"

#include "serial/channel/line_settings.hpp"

namespace kerno {
namespace {

std::string Cause(const PortOpenFailure& failure) {
  switch (failure.cause) {
    case OpenFailureCause::Missing:
      return "Порт не найден: подключён ли адаптер?";
    case OpenFailureCause::NotSerial:
      return "Это не последовательный порт";
    case OpenFailureCause::SystemConsole:
      return "Это системная консоль: она не используется для загрузки";
    case OpenFailureCause::PermissionDenied:
      // With no group known, the advice to join one is left out. Otherwise the group name appears
      // twice, in the sentence and in the usermod command.
      return failure.group.empty() ? "Нет прав на порт"
                                   : "Нет прав на порт: добавьте пользователя в группу " + failure.group +
                                         " (sudo usermod -aG " + failure.group + " $USER) и войдите заново";
    case OpenFailureCause::Busy:
      return failure.holder_name.empty() ? "Порт занят другой программой"
                                         : "Порт занят другой программой: " + failure.holder_name + " (pid " +
                                               std::to_string(failure.holder_pid) + ")";
    case OpenFailureCause::NoResponse:
      return "Устройство не отвечает";
    case OpenFailureCause::SettingsRefused:
      return "Драйвер порта не принял настройки линии (" + LineSettingsText() + ")";
    case OpenFailureCause::None:
    // None and Other give an empty cause, so only the heading is shown, with no trailing newline.
    case OpenFailureCause::Other:
      break;
  }
  return "";
}

}  // namespace

std::string PortOpenFailureText(const PortOpenFailure& failure) {
  const std::string cause = Cause(failure);
  return cause.empty() ? "Ошибка порта (1)" : "Ошибка порта (1)\n" + cause;
}

}  // namespace kerno
