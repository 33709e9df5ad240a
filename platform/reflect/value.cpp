// Values of parsed data files. The only place that knows the text is JSON.
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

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

// A short form of a value for messages, at most about `budget` characters however large
// or deep the value is: containers stop once the budget is spent.
void Summarize(const json& j, std::string& out, std::size_t budget) {
  if (out.size() >= budget) return;
  if (j.is_string()) {
    const std::string& text = j.get_ref<const std::string&>();
    out += json(text.substr(0, budget)).dump(-1, ' ', false, json::error_handler_t::replace);
    return;
  }
  if (!j.is_array() && !j.is_object()) {
    out += j.dump();
    return;
  }
  const bool isArray = j.is_array();
  out += isArray ? '[' : '{';
  bool first = true;
  for (auto it = j.begin(); it != j.end() && out.size() < budget; ++it) {
    if (!first) out += ',';
    first = false;
    if (!isArray) out += json(it.key().substr(0, budget)).dump(-1, ' ', false, json::error_handler_t::replace) + ':';
    Summarize(*it, out, budget);
  }
  if (out.size() < budget) out += isArray ? ']' : '}';
}

// Builds the document through the library's own builder while keeping the place of the
// value being read, so an error names its JSON pointer, and refusing nesting past the limit
// before it is built.
class TreeReader {
 public:
  explicit TreeReader(json& root) : dom_(root, false) {}
  std::string error;  // "at /pointer: what" once reading stopped

  bool null() { return Value() && dom_.null(); }
  bool boolean(bool b) { return Value() && dom_.boolean(b); }
  bool number_integer(json::number_integer_t n) { return Value() && dom_.number_integer(n); }
  bool number_unsigned(json::number_unsigned_t n) { return Value() && dom_.number_unsigned(n); }
  bool number_float(json::number_float_t n, const json::string_t& text) {
    return Value() && dom_.number_float(n, text);
  }
  bool string(json::string_t& text) { return Value() && dom_.string(text); }
  bool binary(json::binary_t& b) { return Value() && dom_.binary(b); }
  bool start_object(std::size_t n) { return Value() && Open(false) && dom_.start_object(n); }
  bool key(json::string_t& k) {
    levels_.back().key = k;
    return dom_.key(k);
  }
  bool end_object() {
    levels_.pop_back();
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return Value() && Open(true) && dom_.start_array(n); }
  bool end_array() {
    levels_.pop_back();
    return dom_.end_array();
  }
  bool parse_error(std::size_t byte, const std::string& token, const nlohmann::detail::exception& e) {
    std::string what = e.what();
    if (const auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != what.npos)
      what = what.substr(close + 2);
    if (e.id == 406)  // a number the reader cannot hold, such as 1e400
      error = "at " + Pointer(true) + ": the number " + token.substr(0, 40) + " is out of range";
    else
      error = "not valid JSON (byte " + std::to_string(byte) + "): " + what;
    return false;
  }

 private:
  struct Level {
    bool isArray = false;
    std::size_t count = 0;  // values read so far in an array
    std::string key;        // the key being read in an object
  };
  // Called before each value: counts it in its array.
  bool Value() {
    if (!levels_.empty() && levels_.back().isArray) ++levels_.back().count;
    return true;
  }
  bool Open(bool isArray) {
    if (levels_.size() >= DataTree::kMaxNesting) {
      error = "at " + Pointer(false) + ": nested deeper than " + std::to_string(DataTree::kMaxNesting) + " levels";
      return false;
    }
    levels_.push_back({isArray, 0, {}});
    return true;
  }
  // The pointer of the value being read; `pending` when the failing value was not counted yet.
  std::string Pointer(bool pending) const {
    std::string out;
    for (const Level& l : levels_) {
      if (out.size() > 200) return out + "/...";
      if (!l.isArray) out += "/" + Escape(l.key);
      else out += "/" + std::to_string(pending && &l == &levels_.back() ? l.count : l.count == 0 ? 0 : l.count - 1);
    }
    return out.empty() ? "/" : out;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<Level> levels_;
};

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
bool DataValue::IsIntegerIn(std::int64_t min, std::int64_t max) const {
  return IsInteger() && AsInteger() >= min && AsInteger() <= max;
}
bool DataValue::IsFloat() const { return IsNumber() && std::abs(J(node_).get<double>()) <= FLT_MAX; }
std::int64_t DataValue::AsInteger() const {
  const json& j = J(node_);
  // Past the largest signed value it saturates, so a range check still refuses it.
  if (j.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(j.get<std::uint64_t>(), INT64_MAX));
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
  std::string s;
  Summarize(J(node_), s, 61);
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
  // Whatever the library throws becomes this file's error: no data file ends the program.
  try {
    TreeReader reader(tree->parsed_->value);
    if (!json::sax_parse(text.begin(), text.end(), &reader) || !reader.error.empty()) {
      error = name + ": " + (reader.error.empty() ? std::string("not valid JSON") : reader.error);
      return nullptr;
    }
  } catch (const json::exception& e) {
    error = name + ": not valid JSON: " + e.what();
    return nullptr;
  } catch (const std::bad_alloc&) {
    error = name + ": too large to read";
    return nullptr;
  }
  return tree;
}

std::string DataError::Text() const {
  return file + ": at " + (pointer.empty() ? std::string("/") : pointer) + ": " + message;
}

bool LoadContext::Fail(const DataValue& at, std::string expected) {
  // A file wrong everywhere is told by its first errors and a count.
  if (++errorCount_ > kKeptErrors) return false;
  std::string message = std::move(expected);
  if (at.Exists()) message += " (found " + at.Dump() + ")";
  errors_.push_back({file, at.pointer(), std::move(message)});
  return false;
}

}  // namespace engine
