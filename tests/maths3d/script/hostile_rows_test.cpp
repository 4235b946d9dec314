// Every row of the nine maths classes (methods, accessors, statics, constructors) called with 0 to 17
// arguments of every kind and receivers of every kind: what comes back is a value or one of the classes'
// texts, and the sanitizers see nothing.
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/accessors.h"
#include "maths_rows_test_support.h"
#include "support/text_pattern.h"

namespace zt::testing {
namespace {

const char* const kClasses[] = {"Vec2",           "Vec3",    "Euler",   "Vec4",   "Quaternion",
                                "DualQuaternion", "Matrix2", "Matrix3", "Matrix4"};

// The texts a call may end with: the binding's arity and argument errors, the classes' TypeErrors, their
// range failures, and the array element reader's failures.
bool Allowed(const std::string& text, std::string& why) {
  static const TextPattern kForms[] = {
      TextPattern(R"(at least \d+ arguments? required in call to '[A-Za-z_0-9]+', got \d+)"),
      TextPattern(R"(argument '[A-Za-z0-9]+' was invalid in call to '[A-Za-z_0-9]+': [\s\S]+)"),
      TextPattern(R"(TypeError: (Not an? [A-Za-z0-9]+|[A-Za-z0-9]+ is not an? [A-Za-z0-9]+)!)"),
      TextPattern(R"(RangeError: (Vec2|Vec3|Vec4|Quaternion|Matrix|Matrix3) (column )?component index out of range)"),
      TextPattern(R"(RangeError: (Vec2|Vec3|Vec4|Quaternion) (index must be non-negative|stride must be positive))"),
      TextPattern(R"(RangeError: (dstOffset|srcOffset0|srcOffset1) must be non-negative)"),
      TextPattern(R"(Error: Unsupported coordinateSystem value)"),
      TextPattern(R"(Error: index out of range)"),
      // The float conversion of an element that is no number.
      TextPattern(R"(Error: (unable to convert string "[\s\S]*" to number|incorrect type \(\w+\) expecting a Number \(QXGF\)))"),
      // A receiver the VM cannot make an object of, before any binding runs.
      TextPattern(R"(TypeError: unable to access property of "[\s\S]*"\n?)"),
      TextPattern(R"(cannot call class as a function)"),
  };
  for (const TextPattern& form : kForms) {
    if (form.MatchesWhole(text)) return true;
  }
  why = text;
  return false;
}

class HostileRowsTest : public MathsRowsTest {
 protected:
  // One value of every kind, fresh maths objects included, each rooted until Release.
  std::vector<ztval> Pool() {
    std::vector<ztval> pool;
    auto root = [&](ztval v) {
      AddValueRoot(v);
      pool.push_back(v);
    };
    for (ztval v : {kUndefinedValue, kNullValue, N(std::nan("")), N(2147483648.0), N(-1), N(0), N(1.5), N(3),
                    N(15), N(2001), N(INFINITY), N(-1e300), MakeInt32Value(-2147483647 - 1), MakeBoolValue(true)}) {
      root(v);
    }
    for (const char* text : {"abc", "", "2", "zyx"}) root(S(text));
    for (const std::vector<double>& numbers : {std::vector<double>{}, std::vector<double>{1, 2, 3},
                                               std::vector<double>(20, 0.5)}) {
      root(NewZTLArrayFromDoubles(numbers)->ToValue());
    }
    // Elements that are no numbers.
    ZTLArray* mixed = NewZTLArrayFromDoubles(std::vector<double>(20, 1.0));
    root(mixed->ToValue());
    mixed->SetElement(1, S("q"));
    mixed->SetElement(2, kUndefinedValue);
    // Script-language arrays: twenty numbers, and twenty elements undefined at 1 and 5.
    QXArray* dense = NewScriptArray(20);
    QXArray* holed = NewScriptArray(20);
    for (uint64_t i = 0; i < 20; ++i) {
      dense->SetElement(i, N(0.25));
      if (i != 1 && i != 5) holed->SetElement(i, N(2));
    }
    root(dense->ToValue());
    root(holed->ToValue());
    QXObjectBase* plain = NewQXObjectBase(&OrdinaryObjectMethods);
    root(MakeObjectValue(plain));
    for (const char* name : kClasses) {
      root(JS_Construct(Global(std::string("ZT3D_") + name), nullptr, 0, nullptr));
    }
    return pool;
  }
  static void Release(const std::vector<ztval>& pool) {
    for (ztval v : pool) RemoveValueRoot(v);
  }
};

TEST_F(HostileRowsTest, EveryRowWithEveryKindOfArgument) {
  struct Target {
    std::string label;
    ztval function;
    bool construct;
  };
  std::vector<Target> targets;
  for (const char* name : kClasses) {
    const std::string class_name = std::string("ZT3D_") + name;
    for (const std::string& holder : {"[[" + class_name + "]]", class_name}) {
      QXObjectBase* object = Global(holder);
      for (KeyId key : object->GetShapeKeys()) {
        const ztval value = object->GetOwnSlot(key).value;
        const std::string label = holder + "." + ValueAsString(GetNameStringValue(key))->text();
        if (QXAccessor* accessor = ValueAsAccessor(value)) {
          targets.push_back({label + " get", MakeObjectValue(accessor->getter()), false});
          targets.push_back({label + " set", MakeObjectValue(accessor->setter()), false});
        } else if (IsCallableValue(value) && label.find(".constructor") == std::string::npos) {
          targets.push_back({label, value, false});
        }
      }
    }
    targets.push_back({class_name + " new", MakeObjectValue(Global(class_name)), true});
  }
  ASSERT_GT(targets.size(), 200u);

  std::mt19937 random(20261218);
  std::set<std::string> refused;
  int calls = 0;
  for (const Target& target : targets) {
    for (int32_t argc = 0; argc <= 17; ++argc) {
      for (int round = 0; round < 4; ++round) {
        // Fresh values each time: the calls change the maths objects they are given.
        const std::vector<ztval> pool = Pool();
        std::vector<ztval> args;
        for (int32_t i = 0; i < argc; ++i) args.push_back(pool[random() % pool.size()]);
        const ztval self = round == 0 ? pool[pool.size() - 1 - random() % 9] : pool[random() % pool.size()];
        SCOPED_TRACE(target.label + " with " + std::to_string(argc));
        const std::string thrown = Thrown([&] {
          if (target.construct) {
            JS_Construct(ValueAsObject(target.function), nullptr, argc, args.data());
          } else {
            JS_Call(self, target.function, argc, args.data());
          }
        });
        std::string why;
        if (!thrown.empty() && !Allowed(thrown, why)) refused.insert(target.label + ": " + why);
        Release(pool);
        ++calls;
      }
    }
  }
  EXPECT_TRUE(refused.empty()) << [&] {
    std::string all;
    for (const std::string& r : refused) all += r + "\n";
    return all;
  }();
  EXPECT_GT(calls, 10000);
}

}  // namespace
}  // namespace zt::testing
