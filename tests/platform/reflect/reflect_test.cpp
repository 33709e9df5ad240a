// Components that describe themselves: private fields, a base class's fields and
// methods, const methods and a chosen overload, loaded from scene text.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/data/data.h"

using namespace engine;

namespace {

// Declares components whose Bind methods list what scene data may name, then builds scenes from
// JSON text with BuildFromText. A Lever's event holds calls named by object, component and method,
// so invoking it drives a Hinge or a Dial without the test calling them. The tests then read the
// members back, or match the error text for data that does not fit. The types have to be
// registered before the text is read, which SetUp does.
class Joint : public Component {
  // Followed by a semicolon, the macro leaves Bind declared and its body is written below the
  // classes. Lever and Dial put the body straight after the macro, where the builder is named b.
  REFLECT_TYPE(Joint);

 public:
  float strength = 1;
  int snaps = 0;
  void Snap() { ++snaps; }
};

// Swings towards its private limit; reports where it stands without changing it.
class Hinge : public Joint {
  REFLECT_TYPE(Hinge);

 public:
  float angle = 0;
  vec3 axis{0, 1, 0};
  std::string label;
  int swings = 0;

  void Swing() {
    ++swings;
    // The last step is cut short at limit_: with the default limit of 90, an angle of 85 goes to
    // 90 and not to 95.
    angle = std::min(angle + 10, limit_);
  }
  // The cast drops the fraction, so the text reads "at 40" where std::to_string on the float would
  // give "at 40.000000".
  void Report() const { Log::Info(label + " at " + std::to_string(static_cast<int>(angle))); }
  float limit() const { return limit_; }
  Transform* target() const { return target_.get(); }

 private:
  float limit_ = 90;
  Ref<Transform> target_;
};

void Joint::Bind(TypeBuilder<Joint>& b) {
  b.Field(REFLECT(strength));
  b.Method(REFLECT(Snap));
}

void Hinge::Bind(TypeBuilder<Hinge>& b) {
  // Inherit brings in Joint's field and method, so data can set strength and call Snap on a Hinge.
  // It comes first, and the unknown-field message lists strength before Hinge's own fields; moving
  // this call or reordering the fields below touches that expected text.
  b.Inherit<Joint>();
  b.Field(REFLECT(angle));
  b.Field(REFLECT(axis));
  b.Field(REFLECT(label));
  // Bind is a member of Hinge, which is why it can name private fields here.
  b.Field(REFLECT(limit_));
  b.Field(REFLECT(target_));
  b.Method(REFLECT(Swing));
  b.Method(REFLECT(Report));
}

class Lever : public Component {
  REFLECT_TYPE(Lever) { b.Field(REFLECT(onPull)); }

 public:
  BoundEvent<> onPull;
};

// Two overloads under one name: a call in data picks one by its argument.
class Dial : public Component {
  REFLECT_TYPE(Dial) {
    // Set has three overloads, so its name alone is ambiguous; the template argument says which
    // one is bound. The float overload gets no such line and stays out of reach of data.
    b.Method<void(int)>(REFLECT(Set));
    b.Method<void(const std::string&)>(REFLECT(Set));
  }

 public:
  int step = 0;
  std::string named;
  void Set(int s) { step = s; }
  void Set(const std::string& name) { named = name; }
  void Set(float) {}  // not for data
};

class ReflectTest : public ::testing::Test {
 protected:
  // Runs before each test. Joint is not registered by itself, as no scene here names it as a
  // component type; its members arrive through Hinge.
  void SetUp() override {
    Types::Register<Hinge>();
    Types::Register<Lever>();
    Types::Register<Dial>();
  }
  Engine engine;
};

TEST_F(ReflectTest, OwnPrivateAndBaseFieldsLoadAndABoundEventCallsEveryMethod) {
  std::string error;
  // Door and Lever become roots[0] and roots[1], while Frame is a child and is reached through
  // Door's transform. The target "Door/Frame" is a path from the root, and it is written before
  // the text gets to Frame.
  auto roots = BuildFromText(engine, R"({"objects": [
    {"name": "Door", "components": [{"type": "Hinge", "fields": {
       "strength": 3, "angle": 30, "axis": [1, 0, 0], "label": "door", "limit": 45, "target": "Door/Frame"}}],
     "children": [{"name": "Frame"}]},
    {"name": "Lever", "components": [{"type": "Lever", "fields": {"onPull": [
       {"target": "Door", "component": "Hinge", "method": "Swing"},
       {"target": "Door", "component": "Hinge", "method": "Report"},
       {"target": "Door", "component": "Hinge", "method": "Snap"}]}}]}]})",
                             "door.json", error);
  ASSERT_EQ(error, "");
  auto* hinge = roots[0]->GetComponent<Hinge>();
  ASSERT_NE(hinge, nullptr);
  EXPECT_FLOAT_EQ(hinge->strength, 3);  // the base's field
  EXPECT_FLOAT_EQ(hinge->angle, 30);
  EXPECT_EQ(hinge->axis, vec3(1, 0, 0));
  EXPECT_EQ(hinge->label, "door");
  EXPECT_FLOAT_EQ(hinge->limit(), 45);  // private, written without its underscore
  EXPECT_EQ(hinge->target(), roots[0]->transform().Find("Frame"));

  // The capture starts after the scene is built and before the first Invoke, so the two Report
  // lines are what it has to hold.
  LogCapture log;
  auto* lever = roots[1]->GetComponent<Lever>();
  // The calls run in the order of the data, Swing before Report, so a line shows the angle after
  // its swing: 30 to 40 on the first pull, then 45 on the second, where 50 would pass the limit.
  lever->onPull.Invoke();
  lever->onPull.Invoke();
  EXPECT_EQ(hinge->swings, 2);
  EXPECT_FLOAT_EQ(hinge->angle, 45);  // stopped by the private limit
  EXPECT_EQ(hinge->snaps, 2);         // the base's method
  ASSERT_EQ(log.lines().size(), 2u);  // the const method, after each swing
  EXPECT_EQ(log.lines()[0].text, "door at 40");
  EXPECT_EQ(log.lines()[1].text, "door at 45");
}

TEST_F(ReflectTest, AnUnknownFieldListsTheBasesFieldsFirstWithTheirTypes) {
  std::string error;
  BuildFromText(engine, R"({"objects": [{"name": "Door", "components": [{"type": "Hinge", "fields": {"angel": 3}}]}]})",
                "door.json", error);
  // The path leads through the JSON to the misspelt key, and the names are those used in data, so
  // limit_ and target_ appear without their underscores.
  EXPECT_NE(error.find("door.json: at /objects/0/components/0/fields/angel: unknown field 'angel' of Hinge; expected "
                       "one of: strength (number), angle (number), axis (3-vector), label (text), limit (number), "
                       "target (Transform)"),
            std::string::npos)
      << error;
}

TEST_F(ReflectTest, ACallPicksTheOverloadThatTakesItsArgument) {
  const TypeInfo* dial = Types::Find("Dial");
  ASSERT_NE(dial, nullptr);
  // Two of the three Set overloads are bound.
  ASSERT_EQ(dial->methods.size(), 2u);
  std::string error;
  auto roots = BuildFromText(engine, R"({"objects": [
    {"name": "Dial", "components": [{"type": "Dial"}]},
    {"name": "Lever", "components": [{"type": "Lever", "fields": {"onPull": [
       {"target": "Dial", "component": "Dial", "method": "Set", "arg": 3},
       {"target": "Dial", "component": "Dial", "method": "Set", "arg": "high"}]}}]}]})",
                             "dial.json", error);
  ASSERT_EQ(error, "");
  // One pull makes both calls: 3 goes to the int overload and "high" to the string one, so step
  // and named are both filled.
  roots[1]->GetComponent<Lever>()->onPull.Invoke();
  auto* d = roots[0]->GetComponent<Dial>();
  EXPECT_EQ(d->step, 3);
  EXPECT_EQ(d->named, "high");

  // 2.5 fits neither bound overload: it is not a whole number and not text. The float overload
  // could take it but is not bound, so loading reports an error instead of rounding to 2.
  BuildFromText(engine, R"({"objects": [{"name": "Lever", "components": [{"type": "Lever", "fields": {"onPull": [
       {"target": "Lever", "component": "Dial", "method": "Set", "arg": 2.5}]}}, {"type": "Dial"}]}]})",
                "dial.json", error);
  EXPECT_NE(error.find("at /objects/0/components/0/fields/onPull/0/arg: expected a whole number for Set"),
            std::string::npos)
      << error;
}

}  // namespace
