/*
 * Builds the Russian text of the box shown when an upload's link fails. The text has a fixed
 * heading, then an optional line saying the device had confirmed the image, then the cause that
 * Cause picks for the status code.
 */
#include "ui/link_failure_text.hpp"

namespace kerno {
namespace {

std::string Cause(LinkStatus status) {
  switch (status) {
    case errStatus:
      return "Не удалось прочитать состояние порта: устройство отключено или разорвало связь";
    case errWrite:
      return "Запись в порт не продвигается: устройство отключено или перестало принимать данные";
    case errRead:
      return "Чтение из порта прервалось: устройство отключено или перестало передавать данные";
    case errNoData:
      return "Устройство перестало отвечать после передачи образа";
    case errClosing:
      return "Загрузка остановлена: окно закрыто";
    case errIncomplete:
      return "Загрузка остановлена до конца образа";
    // errNone and errOpen have no cause line, so the box shows only the heading and, when set, the
    // confirmation line.
    case errNone:
    case errOpen:
      break;
  }
  return "";
}

}  // namespace

std::string LinkFailureText(LinkStatus status, bool device_confirmed) {
  std::string text = "Ошибка порта (2)";
  if (device_confirmed) {
    text += "\nУстройство подтвердило приём образа до того, как связь прервалась";
  }
  const std::string cause = Cause(status);
  // An empty cause adds no trailing newline.
  return cause.empty() ? text : text + "\n" + cause;
}

}  // namespace kerno
