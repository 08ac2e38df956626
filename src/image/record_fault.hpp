#pragma once

#include <cstddef>
#include <string>

namespace kerno {

// Why a line of a HEX or S-record file cannot go into an image.
enum class RecordFaultKind {
  Malformed,      // not a record: a wrong start, a character that is no hex digit, a wrong length
  Checksum,       // the record's checksum does not match its bytes
  UnknownType,    // a record type the format does not have
  Overlap,        // data for an address that an earlier record already filled
  SpanTooLarge,   // the addresses from the lowest to the highest span 16 MiB or more
  CountMismatch,  // an S5/S6 record counts other than the data records before it
  MissingEnd,     // the file ends without its end record: it may have been cut short
  AfterEnd,       // a record follows the end record
};

struct RecordFault {
  RecordFaultKind kind = RecordFaultKind::Malformed;
  std::size_t line = 0;  // counted from 1
  std::string detail;    // one line, in English, without the line number
};

}  // namespace kerno
