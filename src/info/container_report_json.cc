// formatJson, apart from the rest so that only it needs nlohmann-json.

#include <nlohmann/json.hpp>

#include "info/container_report.h"
#include "info/report_columns.h"

namespace marrowgate {

namespace {

using Json = nlohmann::ordered_json;

// One value as JSON text. Only single values go through nlohmann-json: it
// takes memory to destroy an object or an array, in a destructor that
// cannot report running out of it, so that a report of thousands of
// streams would abort when memory runs out. The objects are laid out here,
// as dump(2) lays them out.
std::string valueText(const Json& value) {
  // A path need not be UTF-8; replacing what is not keeps dump() from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Appends `"name": value` at `indent`, and a comma unless it is the last.
void appendMember(std::string* text, size_t indent, const char* name, const Json& value,
                  bool last = false) {
  text->append(indent, ' ');
  *text += '"';
  *text += name;
  *text += "\": ";
  *text += valueText(value);
  *text += last ? "\n" : ",\n";
}

// A column's value as JSON.
Json jsonValue(const ReportValue& value) {
  switch (value.kind) {
    case ReportValue::Kind::kNone:
      return Json();
    case ReportValue::Kind::kCount:
    case ReportValue::Kind::kStreamId:
      return value.count;
    case ReportValue::Kind::kText:
      return value.text;
    case ReportValue::Kind::kSeconds:
      return value.seconds;
    case ReportValue::Kind::kFlag:
      return value.flag;
  }
  return Json();
}

}  // namespace

std::string formatJson(const ContainerReport& report) {
  std::string text = "{\n";
  appendMember(&text, 2, "input", report.inputPath);
  appendMember(&text, 2, "inputBytes", report.inputBytes);
  text += report.streams.empty() ? "  \"streams\": [],\n" : "  \"streams\": [\n";
  for (size_t i = 0; i < report.streams.size(); ++i) {
    const StreamReport& stream = report.streams[i];
    text += "    {\n";
    const std::span<const ReportColumn> columns = reportColumns();
    for (const ReportColumn& column : columns) {
      appendMember(&text, 6, column.jsonName, jsonValue(column.value(stream)),
                   &column == &columns.back());
    }
    text += i + 1 < report.streams.size() ? "    },\n" : "    }\n";
  }
  if (!report.streams.empty()) text += "  ],\n";

  text += "  \"outcome\": ";
  appendOutcomeJson(text, report.outcome, locationText(report), 4);
  text += "}\n";
  return text;
}

}  // namespace marrowgate
