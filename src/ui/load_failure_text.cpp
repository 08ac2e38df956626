/*
 * Turns a failed firmware load into the message the user reads. LoadFailureText frames the path
 * and a cause. Cause maps the failure kind to a Russian phrase, and for a bad record it prefixes
 * the line number to the record fault that RecordCause names.
 */
#include "ui/load_failure_text.hpp"

namespace kerno {
namespace {

std::string RecordCause(RecordFaultKind kind) {
  switch (kind) {
    case RecordFaultKind::Malformed:
      return "запись искажена";
    case RecordFaultKind::Checksum:
      return "контрольная сумма записи не сходится";
    case RecordFaultKind::UnknownType:
      return "неизвестный тип записи";
    case RecordFaultKind::Overlap:
      return "данные записи перекрывают данные более ранней записи";
    case RecordFaultKind::SpanTooLarge:
      return "адреса образа занимают 16 МиБ или больше, а образ прошивки должен быть меньше 16 МиБ";
    case RecordFaultKind::CountMismatch:
      return "число записей данных не совпадает со счётчиком записей";
    case RecordFaultKind::MissingEnd:
      return "файл кончается без завершающей записи, возможно, он обрезан";
    case RecordFaultKind::AfterEnd:
      return "запись после завершающей записи";
  }
  // Reached only for a kind outside the listed enumerators, for instance one cast from an
  // unexpected integer. It gives a generic phrase rather than an empty one.
  return "неверная запись";
}

std::string Cause(const LoadError& error) {
  switch (error.kind) {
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
    case LoadFailure::BadRecord:
      return "строка " + std::to_string(error.record.line) + ": " + RecordCause(error.record.kind);
  }
  return "неизвестная ошибка";
}

}  // namespace

std::string LoadFailureText(const std::string& path, const LoadError& error) {
  // The path stands alone on the second line, and a blank line parts it from the cause, which ends
  // with a full stop.
  return "Не удалось загрузить прошивку из файла\n" + path + "\n\nПричина: " + Cause(error) + ".";
}

}  // namespace kerno
