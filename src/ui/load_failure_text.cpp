#include "ui/load_failure_text.hpp"

namespace kerno {
namespace {

QString Cause(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NotFound:
      return QStringLiteral("файл не найден");
    case LoadFailure::NotPermitted:
      return QStringLiteral("нет прав на чтение файла");
    case LoadFailure::NotAFile:
      return QStringLiteral("это не обычный файл");
    case LoadFailure::TooLarge:
      return QStringLiteral("файл слишком велик: образ прошивки должен быть меньше 16 МиБ");
    case LoadFailure::ReadFailed:
      return QStringLiteral("ошибка чтения файла");
    case LoadFailure::Changed:
      return QStringLiteral("файл изменился во время чтения");
  }
  return QStringLiteral("неизвестная ошибка");
}

}  // namespace

QString LoadFailureText(const QString& path, LoadFailure failure) {
  return QStringLiteral("Не удалось загрузить прошивку из файла\n%1\n\nПричина: %2.").arg(path, Cause(failure));
}

}  // namespace kerno
