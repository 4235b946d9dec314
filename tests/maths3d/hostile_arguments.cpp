// The hostile-arguments walk's fixture: the objects and arrays it feeds, and the walk over each body's
// arguments and the checks of each call, compiled once for every body.
#include "hostile_arguments.h"
#include "support/text_pattern.h"


namespace zt::testing {
namespace {

// The texts a maths body may fail with: its own, and those of the array reads and element conversions.
const TextPattern kAllowed(
    "TypeError: (Not an? (Vec2|Vec3|Vec4|Euler)!|\\w+ is not an? (Vec2|Vec3|Vec4|Euler|Quaternion|Matrix|Matrix3)!)|"
    "RangeError: ((Vec2|Vec3|Vec4|Matrix column|Matrix3 column) component index out of range|"
    "(Vec2|Vec3|Vec4) (index must be non-negative|stride must be positive)|Source array is null)|"
    "Error: (index out of range|REAL argument is \\w+|unable to convert string \".*\" to number|"
    "incorrect type \\(.*\\) expecting a Number \\(QXGF\\))");

}  // namespace

// Fills the tables the walk draws from, so it has to finish before the first Run: Table copies
// objects_ once per argument type and would not see anything added later.
void HostileArgumentsTest::SetUp() {
  Maths3DTest::SetUp();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  // Each class benign, then hostile; a plain object and null.
  for (bool hostile : {false, true}) {
    auto fill = [&](size_t i) {
      static constexpr float kBenign[] = {0.5f, -1, 2, 0.25f, 1, 0, -3, 4};
      const float kHostile[] = {nan, inf, -inf, -0.0f, 1e30f, 0, -1e-30f, 3};
      // The index wraps at eight, so a class with more components repeats the pattern: component 9
      // takes entry 1, which is inf in the hostile set.
      return hostile ? kHostile[i % 8] : kBenign[i % 8];
    };
    objects_.push_back(MakeFilled<ZT3D_Vec2>(fill));
    objects_.push_back(MakeFilled<ZT3D_Vec3>(fill));
    objects_.push_back(MakeFilled<ZT3D_Vec4>(fill));
    objects_.push_back(MakeFilled<ZT3D_Quaternion>(fill));
    objects_.push_back(MakeFilled<ZT3D_DualQuaternion>(fill));
    objects_.push_back(MakeFilled<ZT3D_Matrix2>(fill));
    objects_.push_back(MakeFilled<ZT3D_Matrix3>(fill));
    objects_.push_back(MakeFilled<ZT3D_Matrix>(fill));
    objects_.push_back(Keep(NewMathsObject<ZT3D_Euler>({fill(0), fill(1), fill(2)}, hostile ? "zzz" : "ZYX")));
  }
  objects_.push_back(Keep(NewObjectWithPrototype(nullptr)));
  objects_.push_back(nullptr);
  // Comes after the objects have their starting components, since Remember captures whatever it
  // finds at that moment.
  for (QXObjectBase* object : objects_) Remember(object);

  arrays_ = {nullptr, Array({}), Array({1}), Array({NAN, INFINITY, -0.0, 1e300, -1e300, 5, 6, 7, 8, 9})};
  ZTLArray* texts = NewZTLArray(4);
  Keep(texts->ToValue());
  // Element 1 is the one text that reads as a number, so an array read can convert it and still
  // meet a text beside it that does not convert.
  for (uint64_t i = 0; i < 4; ++i) texts->SetElement(i, MakeStringValueFromCString(i == 1 ? "12" : "abc"));
  arrays_.push_back(texts);
  ZTLArray* mixed = NewZTLArray(4);
  Keep(mixed->ToValue());
  mixed->SetElement(0, kUndefinedValue);
  mixed->SetElement(1, kNullValue);
  mixed->SetElement(2, MakeBoolValue(true));
  mixed->SetElement(3, MakeObjectValue(objects_[1]));
  arrays_.push_back(mixed);
}

void HostileArgumentsTest::Remember(QXObjectBase* object) {
  // A cast to a class the object does not have gives null and adds nothing, so each maths object
  // leaves an entry for its own class alone.
  auto remember = [&](auto* native) {
    if (native) restores_.push_back([native, c = native->c] { native->c = c; });
  };
  remember(TaggedCast<ZT3D_Vec2>(object));
  remember(TaggedCast<ZT3D_Vec3>(object));
  remember(TaggedCast<ZT3D_Vec4>(object));
  remember(TaggedCast<ZT3D_Quaternion>(object));
  remember(TaggedCast<ZT3D_DualQuaternion>(object));
  remember(TaggedCast<ZT3D_Matrix2>(object));
  remember(TaggedCast<ZT3D_Matrix3>(object));
  remember(TaggedCast<ZT3D_Matrix>(object));
  if (auto* euler = TaggedCast<ZT3D_Euler>(object)) {
    restores_.push_back([euler, c = euler->c, order = euler->order] {
      euler->c = c;
      euler->order = order;
    });
  }
}

std::vector<uint32_t> HostileArgumentsTest::Snapshot(QXObjectBase* object) {
  std::vector<uint32_t> bits;
  auto take = [&](const auto& c) {
    // Bits are kept rather than floats: an untouched NaN would differ from itself, and a 0 turned
    // into -0 would pass as equal.
    for (float f : c) bits.push_back(std::bit_cast<uint32_t>(f));
  };
  if (auto* v = TaggedCast<ZT3D_Vec2>(object)) take(v->c);
  if (auto* v = TaggedCast<ZT3D_Vec3>(object)) take(v->c);
  if (auto* v = TaggedCast<ZT3D_Vec4>(object)) take(v->c);
  if (auto* v = TaggedCast<ZT3D_Euler>(object)) {
    take(v->c);
    for (char ch : v->order) bits.push_back(static_cast<uint8_t>(ch));
  }
  // Quaternions and matrices match none of the casts above and give an empty list, so the
  // comparison in Try finds no change in them.
  return bits;
}

void HostileArgumentsTest::Try(const char* member, QXObjectBase* receiver, const Shape& shape, Call call,
                               const Picks& picks) {
  ++calls_;
  // Every call starts from the objects' first components, so that a write before a failure shows.
  for (const auto& restore : restores_) restore();
  const std::vector<uint32_t> before = Snapshot(receiver);
  std::string thrown;
  try {
    call(shape, picks);
    // A call that returns may well have changed its receiver, as setters do, so the checks below
    // are for failed calls only.
    return;
  } catch (const ZTScriptException&) {
    thrown = ThrownKindAndMessage();
  }
  // The count rises for each text outside the pattern, but only the first ten are reported: 25 of
  // them give ten messages and a total of 25.
  if (!kAllowed.MatchesWhole(thrown) && bad_texts_++ < 10) ADD_FAILURE() << member << " raised " << thrown;
  if (Snapshot(receiver) != before && changed_++ < 10) {
    ADD_FAILURE() << member << " changed its receiver, then raised " << thrown;
  }
}

void HostileArgumentsTest::RunObjects(const char* member, const Shape& shape, Call call, Picks& picks, size_t i) {
  if (i == shape.count) {
    RunVaried(member, shape, call, picks);
  } else if (shape.object[i]) {
    for (size_t object = 0; object < objects_.size(); ++object) {
      picks[i] = static_cast<uint16_t>(object);
      // With 20 objects, a body with two object arguments reaches RunVaried 400 times. Positions
      // after i are written again before they are read, so picks needs no reset between rounds.
      RunObjects(member, shape, call, picks, i + 1);
    }
  } else {
    RunObjects(member, shape, call, picks, i + 1);
  }
}

void HostileArgumentsTest::RunVaried(const char* member, const Shape& shape, Call call, const Picks& picks) {
  // Valid because the table for Self is filled in the order of objects_, so the same pick finds
  // the same object in both.
  QXObjectBase* receiver = shape.receiver_first ? objects_[picks[0]] : nullptr;
  Try(member, receiver, shape, call, picks);
  for (size_t i = 0; i < shape.count; ++i) {
    if (shape.object[i]) continue;
    for (size_t value = 0; value < shape.value_count[i]; ++value) {
      Picks varied = picks;
      varied[i] = static_cast<uint16_t>(value);
      Try(member, receiver, shape, call, varied);
    }
  }
}

void HostileArgumentsTest::ExpectEveryCallHeld() {
  std::printf("%zu bodies, %zu calls\n", members_, calls_);
  // The totals decide here, as the messages stop after ten.
  EXPECT_EQ(bad_texts_, 0u);
  EXPECT_EQ(changed_, 0u);
}

}  // namespace zt::testing
