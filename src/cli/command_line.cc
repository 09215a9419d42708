#include "cli/command_line.h"

#include <algorithm>
#include <optional>

#include "util/printable_name.h"

namespace marrowgate {

namespace {

constexpr std::string_view kOutOfMemoryWords = "out of memory";

// The built-in rows, after the program's own in --help.
constexpr OptionSpec kHelpRow = {"--help", "-h", "", "print this help and exit"};
constexpr OptionSpec kVersionRow = {"--version", "", "", "print the version and exit"};

// The help text starts at most this far in; a longer left part puts it on
// the next line.
constexpr size_t kWidestHelpColumn = 25;

// The row of `table` named `name`, long or short; table.size() for none.
size_t rowNamed(std::span<const OptionSpec> table, std::string_view name) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (name == table[i].name || (!table[i].shortName.empty() && name == table[i].shortName)) {
      return i;
    }
  }
  return table.size();
}

std::string quoted(std::string_view name) { return printableName(name); }

// A row's left part in --help: "-d, --output-dir DIR".
std::string leftPart(const OptionSpec& row) {
  std::string left = "  ";
  if (!row.shortName.empty()) {
    left += row.shortName;
    left += ", ";
  }
  left += row.name;
  if (!row.valueName.empty()) {
    left += ' ';
    left += row.valueName;
  }
  return left;
}

}  // namespace

bool CommandLine::has(size_t option) const {
  return std::any_of(options.begin(), options.end(),
                     [option](const GivenOption& given) { return given.option == option; });
}

std::string CommandLine::value(size_t option) const {
  for (const GivenOption& given : options) {
    if (given.option == option) return given.value;
  }
  return "";
}

std::vector<std::string> CommandLine::values(size_t option) const {
  std::vector<std::string> all;
  for (const GivenOption& given : options) {
    if (given.option == option) all.push_back(given.value);
  }
  return all;
}

CommandLine readCommandLine(std::span<const OptionSpec> table, int argc, const char* const* argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
      line.operands.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Both "--name VALUE" and "--name=VALUE"; a short name takes the next.
    std::string_view name = argument;
    std::optional<std::string_view> attached;
    if (const size_t equals = argument.find('=');
        argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      attached = argument.substr(equals + 1);
    }
    if (name == kHelpRow.name || name == kHelpRow.shortName || name == kVersionRow.name) {
      if (attached) {
        line.complaint = quoted(name) + " takes no value";
        return line;
      }
      (name == kVersionRow.name ? line.version : line.help) = true;
      return line;
    }
    const size_t row = rowNamed(table, name);
    if (row == table.size()) {
      line.complaint = "unknown option " + quoted(argument);
      return line;
    }
    const OptionSpec& spec = table[row];
    GivenOption given{row, ""};
    if (spec.valueName.empty()) {
      if (attached) {
        line.complaint = quoted(name) + " takes no value";
        return line;
      }
    } else if (attached) {
      given.value = *attached;
    } else if (i + 1 < argc) {
      given.value = argv[++i];
    } else {
      line.complaint = quoted(name) + " needs a value (" + std::string(spec.valueName) + ")";
      return line;
    }
    if (!spec.repeatable && line.has(row)) {
      line.complaint = quoted(name) + " is given twice";
      return line;
    }
    line.options.push_back(std::move(given));
  }
  return line;
}

std::string optionsHelp(std::span<const OptionSpec> table) {
  std::vector<const OptionSpec*> rows;
  for (const OptionSpec& row : table) rows.push_back(&row);
  rows.push_back(&kHelpRow);
  rows.push_back(&kVersionRow);
  size_t column = 0;
  for (const OptionSpec* row : rows) {
    const size_t width = leftPart(*row).size() + 2;
    if (width <= kWidestHelpColumn) column = std::max(column, width);
  }
  std::string text = "options:\n";
  for (const OptionSpec* row : rows) {
    std::string left = leftPart(*row);
    if (left.size() + 2 > column) {
      text += left + "\n";
      left.clear();
    }
    left.resize(column, ' ');
    text += left;
    for (const char c : row->help) {
      text += c;
      if (c == '\n') text.append(column, ' ');
    }
    text += '\n';
  }
  return text;
}

std::string programName(std::string_view argv0, std::string_view fallback) {
  const size_t slash = argv0.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  if (name.size() > 4) {
    std::string ending(name.substr(name.size() - 4));
    std::transform(ending.begin(), ending.end(), ending.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    if (ending == ".exe") name.remove_suffix(4);
  }
  return name.empty() ? std::string(fallback) : printableName(name);
}

std::string complaintLine(std::string_view program, std::string_view message) {
  return std::string(program) + ": " + std::string(message);
}

std::string outOfMemoryLine(std::string_view program) {
  return complaintLine(program, kOutOfMemoryWords);
}

std::string_view outOfMemoryLine(std::string_view program, std::span<char> buffer) {
  size_t length = 0;
  for (const std::string_view part : {program, std::string_view(": "), kOutOfMemoryWords}) {
    const size_t count = std::min(part.size(), buffer.size() - length);
    std::copy_n(part.begin(), count, buffer.begin() + length);
    length += count;
  }
  return std::string_view(buffer.data(), length);
}

std::string usageComplaint(std::string_view program, std::string_view usage,
                           std::string_view complaint) {
  return complaintLine(program, complaint) + "\n" + std::string(usage) + "\n(" +
         std::string(program) + " --help lists the options)";
}

}  // namespace marrowgate
