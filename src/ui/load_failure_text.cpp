#include "ui/load_failure_text.hpp"

namespace kerno {
namespace {

std::string Cause(LoadFailure failure) {
  switch (failure) {
    case LoadFailure::NotFound:
      return "файл не найден";
    case LoadFailure::NotPermitted:
      return "нет прав на чтение файла";
    case LoadFailure::NotAFile:
      return "это не обычный файл";
    case LoadFailure::TooLarge:
      return "файл слишком велик: образ прошивки должен быть меньше 16 МиБ";
    case LoadFailure::ReadFailed:
      return "ошибка чтения файла";
    case LoadFailure::Changed:
      return "файл изменился во время чтения";
  }
  return "неизвестная ошибка";
}

}  // namespace

std::string LoadFailureText(const std::string& path, LoadFailure failure) {
  return "Не удалось загрузить прошивку из файла\n" + path + "\n\nПричина: " + Cause(failure) + ".";
}

}  // namespace kerno
