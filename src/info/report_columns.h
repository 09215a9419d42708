// The columns of marrowgate-info's report: one list, read by the text
// table and by the JSON alike, so that a column is added, renamed or
// changed in one place. Each column gives a stream's value once, typed; the
// text shows it as a cell ("-" for none) and the JSON as a value (null for
// none).

#ifndef MARROWGATE_INFO_REPORT_COLUMNS_H_
#define MARROWGATE_INFO_REPORT_COLUMNS_H_

#include <cstdint>
#include <span>
#include <string>

#include "info/container_report.h"

namespace marrowgate {

// One stream's value in one column.
struct ReportValue {
  enum class Kind : uint8_t {
    kNone,      // unknown: "-", null
    kCount,     // a whole number
    kStreamId,  // a stream id: "0x10" in the text, 16 in the JSON
    kText,      // a word, as the codec's name
    kSeconds,   // "1.234 s" in the text, 1.234 in the JSON
    kFlag,      // true or false (the JSON alone shows such a column)
  };
  Kind kind = Kind::kNone;
  uint64_t count = 0;     // kCount, kStreamId
  double seconds = 0;     // kSeconds
  bool flag = false;      // kFlag
  const char* text = "";  // kText
};

struct ReportColumn {
  enum class Shown : uint8_t {
    kAlways,
    kWithGranules,  // when asked for (TextColumns::granules)
    kWhenCounted,   // when some stream counts more than 0
    kJsonOnly,      // in the JSON alone
  };
  const char* heading;   // the text table's heading
  const char* jsonName;  // the member of each stream's JSON object
  bool rightAligned;     // in the text table
  Shown shown;           // in the text table; the JSON has every column
  ReportValue (*value)(const StreamReport& stream);
};

// Every column, in the order both formats give them.
std::span<const ReportColumn> reportColumns();

// A value as the text table's cell.
std::string cellText(const ReportValue& value);

}  // namespace marrowgate

#endif  // MARROWGATE_INFO_REPORT_COLUMNS_H_
