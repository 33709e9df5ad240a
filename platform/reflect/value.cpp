// Values of parsed data files. The only place that knows the text is JSON.
#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/reflect/reflect.h"

namespace engine {
namespace {

using json = nlohmann::json;

// A DataNode is a json element inside a DataTree; the view only carries its address.
const json& J(const DataNode* node) {
  static const json null;
  return node ? *static_cast<const json*>(static_cast<const void*>(node)) : null;
}
const DataNode* Node(const json* j) { return static_cast<const DataNode*>(static_cast<const void*>(j)); }

std::string Escape(std::string_view key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

bool DataValue::IsNull() const { return J(node_).is_null(); }
bool DataValue::IsBool() const { return J(node_).is_boolean(); }
bool DataValue::IsNumber() const { return J(node_).is_number(); }
bool DataValue::IsInteger() const {
  const json& j = J(node_);
  if (j.is_number_integer()) return true;
  if (j.is_number_float()) {
    const double d = j.get<double>();
    // Range first: converting a huge double to an integer is undefined.
    return std::abs(d) < 9.0e18 && d == static_cast<double>(static_cast<std::int64_t>(d));
  }
  return false;
}
bool DataValue::IsString() const { return J(node_).is_string(); }
bool DataValue::IsArray() const { return J(node_).is_array(); }
bool DataValue::IsObject() const { return J(node_).is_object(); }
bool DataValue::AsBool() const { return IsBool() && J(node_).get<bool>(); }
double DataValue::AsNumber() const { return IsNumber() ? J(node_).get<double>() : 0.0; }
std::int64_t DataValue::AsInteger() const {
  const json& j = J(node_);
  if (j.is_number_integer()) return j.get<std::int64_t>();
  if (j.is_number_float() && std::abs(j.get<double>()) < 9.0e18) return static_cast<std::int64_t>(j.get<double>());
  return 0;
}
std::string DataValue::AsString() const { return IsString() ? J(node_).get<std::string>() : std::string(); }
std::size_t DataValue::Size() const {
  const json& j = J(node_);
  return (j.is_array() || j.is_object()) ? j.size() : 0;
}
DataValue DataValue::At(std::size_t i) const {
  const json& j = J(node_);
  if (!j.is_array() || i >= j.size()) return DataValue(nullptr, pointer_ + "/" + std::to_string(i));
  return DataValue(Node(&j[i]), pointer_ + "/" + std::to_string(i));
}
DataValue DataValue::Get(std::string_view key) const {
  const json& j = J(node_);
  const std::string p = pointer_ + "/" + Escape(key);
  if (!j.is_object()) return DataValue(nullptr, p);
  auto it = j.find(std::string(key));
  return it == j.end() ? DataValue(nullptr, p) : DataValue(Node(&*it), p);
}
bool DataValue::Has(std::string_view key) const {
  const json& j = J(node_);
  return j.is_object() && j.contains(std::string(key));
}
std::vector<std::string> DataValue::Keys() const {
  std::vector<std::string> out;
  const json& j = J(node_);
  if (j.is_object())
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}
std::string DataValue::Dump() const {
  std::string s = J(node_).dump();
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

struct DataTree::Parsed {
  json value;
};
DataTree::DataTree() = default;
DataTree::~DataTree() = default;
DataValue DataTree::root() const { return DataValue(Node(&parsed_->value), ""); }

std::shared_ptr<const DataTree> DataTree::Parse(std::string_view text, const std::string& name, std::string& error) {
  std::shared_ptr<DataTree> tree(new DataTree());
  tree->parsed_ = std::make_unique<Parsed>();
  try {
    tree->parsed_->value = json::parse(text.begin(), text.end());
  } catch (const json::parse_error& e) {
    error = name + ": not valid JSON (byte " + std::to_string(e.byte) + "): " + e.what();
    return nullptr;
  }
  return tree;
}

std::string DataError::Text() const {
  return file + ": at " + (pointer.empty() ? std::string("/") : pointer) + ": " + message;
}

bool LoadContext::Fail(const DataValue& at, std::string expected) {
  std::string message = std::move(expected);
  if (at.Exists()) message += " (found " + at.Dump() + ")";
  errors_.push_back({file, at.pointer(), std::move(message)});
  return false;
}

}  // namespace engine
