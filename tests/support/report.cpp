// The report reader: the one place the tests parse JSON.
#include <nlohmann/json.hpp>

#include <ostream>
#include <sstream>

#include "tests/support/support.h"

namespace test_support {

// Holds a report's text as a parsed JSON document and answers typed questions about it by JSON
// pointer. FromText, FromFile and FromOutput each leave either a document in parsed_ or a message
// in error_. The field readers go through At, which gives null when there is no document, so a
// failed report reads as having no fields instead of throwing.
struct Report::Parsed {
  nlohmann::json json;
};

namespace {

// The result points into the document `parsed` owns, so it must not outlive the last Report
// sharing it.
const nlohmann::json* At(const std::shared_ptr<const Report::Parsed>& parsed, std::string_view pointer) {
  if (!parsed) return nullptr;
  try {
    const nlohmann::json::json_pointer at{std::string(pointer)};
    return parsed->json.contains(at) ? &parsed->json.at(at) : nullptr;
  } catch (const nlohmann::json::exception&) {
    return nullptr;  // not a pointer at all
  }
}

}  // namespace

// The whole text must be one JSON value: anything but white space after it is an error here,
// unlike in FromOutput.
Report Report::FromText(std::string_view text) {
  Report r;
  r.text_ = std::string(text);
  auto parsed = std::make_shared<Parsed>();
  try {
    parsed->json = nlohmann::json::parse(r.text_);
    r.parsed_ = std::move(parsed);
  } catch (const nlohmann::json::exception& e) {
    r.error_ = e.what();
  }
  return r;
}

Report Report::FromFile(const fs::path& file) {
  if (!fs::is_regular_file(file)) {
    Report r;
    r.error_ = "no report at " + file.string();
    return r;
  }
  Report r = FromText(ReadText(file));
  // ReadText gives empty text for a file it can't read, which fails to parse and so ends up here
  // too.
  if (!r.error_.empty()) r.error_ = file.string() + ": " + r.error_;
  return r;
}

Report Report::FromOutput(std::string_view output) {
  // The report is the last object that starts a line with its first field.
  const auto at = output.rfind("{\n  \"frames\"");
  Report r;
  if (at == std::string_view::npos) {
    r.text_ = std::string(output);
    r.error_ = "no report in the output";
    return r;
  }
  r.text_ = std::string(output.substr(at));
  std::istringstream in(r.text_);
  auto parsed = std::make_shared<Parsed>();
  try {
    in >> parsed->json;  // reads one value; log lines after it are left alone
    r.parsed_ = std::move(parsed);
  } catch (const nlohmann::json::exception& e) {
    r.error_ = e.what();
  }
  return r;
}

bool Report::Has(std::string_view pointer) const { return At(parsed_, pointer) != nullptr; }

std::optional<long long> Report::Int(std::string_view pointer) const {
  const nlohmann::json* v = At(parsed_, pointer);
  // A number written as 3.0 is not an integer here and reads as nothing; Number takes both 3 and
  // 3.0.
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<long long>();
}

std::optional<double> Report::Number(std::string_view pointer) const {
  const nlohmann::json* v = At(parsed_, pointer);
  if (!v || !v->is_number()) return std::nullopt;
  return v->get<double>();
}

std::optional<std::string> Report::Text(std::string_view pointer) const {
  const nlohmann::json* v = At(parsed_, pointer);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

std::optional<bool> Report::Bool(std::string_view pointer) const {
  const nlohmann::json* v = At(parsed_, pointer);
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::vector<std::string> Report::Keys(std::string_view pointer) const {
  std::vector<std::string> keys;
  // Without the is_object test, an array would yield its indices as keys. The order is sorted
  // because nlohmann's default object is a std::map.
  if (const nlohmann::json* v = At(parsed_, pointer); v && v->is_object())
    for (const auto& item : v->items()) keys.push_back(item.key());
  return keys;
}

std::ostream& operator<<(std::ostream& out, const Report& report) {
  if (!report.error().empty()) out << "(" << report.error() << ")\n";
  return out << report.text();
}

}  // namespace test_support
